#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// One look at a name: what stat says of it and, for a regular file, its first bytes.
struct FileLook {
    bool exists = false;
    bool missing = false; // nothing by that name (rather than a name that cannot be looked at)
    bool regular = false;
    bool folder = false;
    // Up to the bytes asked for, when it is a regular file that could be read.
    std::optional<QByteArray> head;
};

// Looks at path once: a stat, and for a regular file up to maxBytes from its
// start. Opening a named pipe to read would wait for a writer, and a device may
// never answer, so only a regular file is opened, without blocking, and
// checked once open, in case it was replaced. A file whose size reads 0 (procfs,
// some FUSE file systems) is read to its end all the same.
FileLook lookAtFile(const QString& path, qint64 maxBytes);

// Up to maxBytes from the start of the file at path when it is a regular file;
// nullopt for anything else or when it cannot be read.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);
