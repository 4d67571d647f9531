#include "app/qtstartup.h"

#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

QByteArray preferredQtPlatform(const QByteArray& qtQpaPlatform, const QByteArray& waylandDisplay,
                               const QByteArray& sessionType, const QByteArray& display)
{
    const bool wayland = !waylandDisplay.isEmpty() || sessionType == "wayland";
    if (!qtQpaPlatform.isEmpty() || !wayland || display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
}

bool descriptorsFree(int needed)
{
    std::vector<int> opened;
    opened.reserve(std::size_t(needed));
    while (int(opened.size()) < needed) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        opened.push_back(fd);
    }
    const bool enough = int(opened.size()) == needed;
    for (const int fd : opened)
        ::close(fd);
    return enough;
}

void choosePlatformPlugin()
{
    const QByteArray platform = preferredQtPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                                                    qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

void substituteFonts()
{
    // The Japanese Windows UI font; IPA P Gothic has the same proportional design.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
}

void loadToolkitTranslations()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
