/*
 * Prepares Qt's surroundings: the platform choice goes through the environment, so it must be made
 * before the application object is constructed, while the translator needs that object to exist
 * already.
 */
#include "platform/qtstartup.h"

#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QByteArray preferredQtPlatform(const QByteArray& qtQpaPlatform, const QByteArray& waylandDisplay,
                               const QByteArray& sessionType, const QByteArray& display)
{
    const bool wayland = !waylandDisplay.isEmpty() || sessionType == "wayland";
    // An explicit QT_QPA_PLATFORM wins; a Wayland session with DISPLAY ":0" gives "xcb", but
    // without DISPLAY the result is empty and Qt chooses.
    if (!qtQpaPlatform.isEmpty() || !wayland || display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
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
    // installTranslator takes no ownership, so the application as parent keeps the translator
    // alive and frees it.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
