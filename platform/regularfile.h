#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Up to maxBytes from the start of the file at path when it is a regular file;
// nullopt for anything else or when it cannot be read. Opening a named pipe to
// read would wait for a writer, and a device may never answer, so the file is
// opened without blocking and checked once open, in case it was replaced.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);
