#include "slots/dropfile.h"

QString DroppedFile(const QList<QUrl>& urls)
{
    if (urls.size() != 1)
        return {};
    const QUrl& url = urls.first();
    if (!url.isValid() || url.scheme() != u"file" || !(url.host().isEmpty() || url.host() == u"localhost"))
        return {};
    const QString path = url.toLocalFile();
    return path.startsWith(QLatin1Char('/')) ? path : QString();
}
