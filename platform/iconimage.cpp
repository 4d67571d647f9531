#include "platform/iconimage.h"

#include <QImageReader>

QImage loadFirstIcon(const QString& path, int)
{
    if (!path.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive))
        return {};
    QImageReader reader(path, "ico");
    return reader.read();
}
