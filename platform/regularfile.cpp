#include "platform/regularfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    if (path.isEmpty() || maxBytes < 0)
        return std::nullopt;
    const QByteArray native = QFile::encodeName(path);
    // Only a regular file is opened at all: opening a named pipe, even without
    // waiting, would release a writer that waits in open(). The check after
    // the open covers a file swapped in between, and O_NONBLOCK keeps that
    // case from waiting.
    struct stat st { };
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        QByteArray buffer(qsizetype(std::min<qint64>(maxBytes, std::max<qint64>(st.st_size, 0) + 1)), '\0');
        qsizetype got = 0;
        bool failed = false;
        while (got < buffer.size()) {
            const ssize_t n = ::pread(fd, buffer.data() + got, size_t(buffer.size() - got), off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failed = true;
            if (n <= 0)
                break;
            got += n;
        }
        if (!failed) {
            buffer.truncate(got);
            bytes = buffer;
        }
    }
    ::close(fd);
    return bytes;
}
