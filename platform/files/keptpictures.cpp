#include "platform/files/keptpictures.h"

#include <QFile>

#include <optional>
#include <sys/stat.h>

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

} // namespace

bool KeptPictures::Identity::operator==(const Identity& other) const
{
    return device == other.device && inode == other.inode && size == other.size && sameTime(modified, other.modified)
        && sameTime(changed, other.changed);
}

QImage KeptPictures::picture(const QString& path, int sizePx, int way, const std::function<QImage()>& make)
{
    struct stat st { };
    if (path.contains(QChar(u'\0')) || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return make();
    const Identity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    const QString key = QString::number(way) + QLatin1Char(' ') + QString::number(sizePx) + QLatin1Char(' ') + path;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_kept.constFind(key);
        if (found != m_kept.cend() && found->identity == identity)
            return found->image;
    }
    QImage image = make();
    const std::lock_guard lock(m_mutex);
    if (m_kept.size() >= kMostKept)
        m_kept.clear();
    m_kept.insert(key, {identity, image});
    return image;
}
