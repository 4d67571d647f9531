#include "slots/dropfile.h"
#include "settings/conversions.h"

QString DroppedFile(const QList<QUrl>& urls, const QString& thisHost)
{
    if (urls.size() != 1)
        return {};
    const QUrl& url = urls.first();
    if (!url.isValid() || url.scheme() != u"file")
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0
        && (thisHost.isEmpty() || host.compare(thisHost, Qt::CaseInsensitive) != 0))
        return {};
    // Not toLocalFile(): it keeps a host as the start of the path. A "%2F"
    // would be a slash inside one name, which no file name can hold.
    if (url.path(QUrl::PrettyDecoded).contains(QLatin1String("%2F"), Qt::CaseInsensitive))
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    return path.startsWith(QLatin1Char('/')) && NamesAFile(path) ? path : QString();
}
