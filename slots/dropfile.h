#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The file a drop names: the path of the one local file: URL it carries; ""
// for several URLs, none, or a URL of another scheme or host.
QString DroppedFile(const QList<QUrl>& urls);
