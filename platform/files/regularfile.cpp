#include "platform/files/regularfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Up to maxBytes from fd's start. The size stat gives is only where the buffer
// starts: the file is read until it ends, so a file that reads larger than its
// size says is read whole too.
std::optional<QByteArray> readUpTo(int fd, qint64 size, qint64 maxBytes)
{
    constexpr qint64 kFirstChunk = 4096;
    QByteArray buffer(qsizetype(std::min<qint64>(maxBytes, std::max<qint64>(size, 0) + 1)), '\0');
    if (size <= 0)
        buffer.resize(qsizetype(std::min(maxBytes, kFirstChunk)));
    qsizetype got = 0;
    for (;;) {
        if (got == buffer.size()) {
            if (got >= maxBytes)
                break;
            buffer.resize(qsizetype(std::min<qint64>(maxBytes, qint64(got) * 2)));
        }
        const ssize_t n = ::read(fd, buffer.data() + got, size_t(buffer.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    buffer.truncate(got);
    return buffer;
}

} // namespace

FileLook lookAtFile(const QString& path, qint64 maxBytes)
{
    FileLook look;
    if (path.isEmpty() || maxBytes < 0)
        return look;
    const QByteArray native = QFile::encodeName(path);
    // Only a regular file is opened at all: opening a named pipe, even without
    // waiting, would release a writer that waits in open(). The check after
    // the open covers a file swapped in between, and O_NONBLOCK keeps that
    // case from waiting.
    struct stat st { };
    if (::stat(native.constData(), &st) != 0) {
        look.missing = errno == ENOENT || errno == ENOTDIR;
        return look;
    }
    look.exists = true;
    look.regular = S_ISREG(st.st_mode);
    look.folder = S_ISDIR(st.st_mode);
    if (!look.regular)
        return look;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return look;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        look.head = readUpTo(fd, qint64(st.st_size), maxBytes);
    ::close(fd);
    return look;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    return lookAtFile(path, maxBytes).head;
}
