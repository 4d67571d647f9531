#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <mutex>
#include <sys/types.h>
#include <time.h>

// Pictures already made from a file, kept while the file stays the same: its
// device, inode, size, modification and change times. A page step back onto
// the same slots then costs a stat for each, not a read and a decode. Where
// the file system may keep those times when the bytes change (any but the
// local ones that set the change time themselves: FUSE, SFTP, WebDAV, NFS
// mounts, where a copy that keeps times leaves all of them as they were), a
// small file's bytes are hashed too, and compared before its kept picture is
// used. Safe on any thread; no file work is done under its lock.
class KeptPictures final {
public:
    // The most pictures kept; past it the whole set is dropped and made again.
    static constexpr int kMostKept = 256;
    // The largest file whose bytes are hashed (icons are a few kilobytes); a
    // larger one on such a file system is judged by its times alone.
    static constexpr qint64 kMaxHashedBytes = 256 << 10;

    // The picture of the file at path for sizePx and the way (a caller's own
    // number) it is made: the kept one while the file is unchanged, else what
    // make gives, kept for next time. A path that names nothing is never kept.
    QImage picture(const QString& path, int sizePx, int way, const std::function<QImage()>& make);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Identity& other) const;
    };
    struct Kept {
        Identity identity;
        QImage image;
        // The hash of the bytes where the times cannot tell a change; empty where they can.
        QByteArray hash;
    };
    std::mutex m_mutex;
    QHash<QString, Kept> m_kept;
};
