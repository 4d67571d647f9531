#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The file a drop names: the path of the one local file: URL it carries; ""
// for several URLs, none, a URL of another scheme or host, or a path that
// names no file. Local hosts are the empty one, "localhost" and THIS_HOST
// (the machine's host name), in any case.
QString DroppedFile(const QList<QUrl>& urls, const QString& thisHost);
