#include "platform/files/keptpictures.h"

#include "platform/files/regularfile.h"

#include <QCryptographicHash>
#include <QFile>

#include <linux/magic.h>
#include <optional>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The local file systems that set a file's change time themselves at every
// change of its bytes, whatever the writer asks for (or cannot change at all).
bool changeTimeIsKept(const QByteArray& path)
{
    struct statfs fs { };
    if (::statfs(path.constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case EROFS_SUPER_MAGIC_V1:
    case ISOFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The hash of the file's bytes when it is a regular file of the size stat
// gave; "" when it cannot be read as that.
QByteArray hashOf(const QString& path, off_t size)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, qint64(size) + 1);
    if (!bytes || bytes->size() != size)
        return {};
    return QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256);
}

} // namespace

bool KeptPictures::Identity::operator==(const Identity& other) const
{
    return device == other.device && inode == other.inode && size == other.size && sameTime(modified, other.modified)
        && sameTime(changed, other.changed);
}

QImage KeptPictures::picture(const QString& path, int sizePx, int way, const std::function<QImage()>& make)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st { };
    if (path.contains(QChar(u'\0')) || ::stat(native.constData(), &st) != 0)
        return make();
    const Identity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    const QString key = QString::number(way) + QLatin1Char(' ') + QString::number(sizePx) + QLatin1Char(' ') + path;
    std::optional<Kept> known;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_kept.constFind(key);
        if (found != m_kept.cend() && found->identity == identity)
            known = *found;
    }
    if (known && (known->hash.isEmpty() || hashOf(path, st.st_size) == known->hash))
        return known->image;
    // Hashed before the picture is made: a change in between makes it again next time, never the other way.
    QByteArray hash;
    if (S_ISREG(st.st_mode) && !changeTimeIsKept(native)) {
        if (st.st_size <= kMaxHashedBytes) {
            hash = hashOf(path, st.st_size);
            if (hash.isEmpty())
                return make();
        }
    }
    QImage image = make();
    const std::lock_guard lock(m_mutex);
    if (m_kept.size() >= kMostKept)
        m_kept.clear();
    m_kept.insert(key, {identity, image, hash});
    return image;
}
