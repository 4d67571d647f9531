/*
 * Words the no-screen error and, while a guard lives, diverts Qt's log to a handler that queues
 * ordinary messages and turns a fatal one into that error and exit status 1. The handler and queue
 * are globals, so only one guard may live at a time.
 */
#include "app/nodisplay.h"

#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

QString noDisplayMessage(const QByteArray& qtQpaPlatform, const QByteArray& display, const QByteArray& waylandDisplay)
{
    const auto shown = [](const char* name, const QByteArray& value) {
        return value.isEmpty() ? QStringLiteral("%1 は未設定").arg(QLatin1String(name))
                               : QStringLiteral("%1=%2").arg(QLatin1String(name), QString::fromLocal8Bit(value));
    };
    QStringList tried;
    if (!qtQpaPlatform.isEmpty())
        tried << shown("QT_QPA_PLATFORM", qtQpaPlatform);
    // Listed even when unset, so the parentheses are never empty: with all three empty they hold
    // "DISPLAY は未設定".
    tried << shown("DISPLAY", display);
    if (!waylandDisplay.isEmpty())
        tried << shown("WAYLAND_DISPLAY", waylandDisplay);
    return QStringLiteral("表示できる画面がありません (%1)").arg(tried.join(QStringLiteral(", ")));
}

namespace {

QtMessageHandler g_previous = nullptr;
// The toolkit's messages while the guard lives, as they would have been
// printed, passed on if it starts.
std::vector<QByteArray> g_held;

void holdOrExit(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        // Formatted now, because the context is only valid during this call.
        g_held.push_back(qFormatLogMessage(type, context, text).toLocal8Bit());
        return;
    }
    const QString line = noDisplayMessage(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    // The held lines are dropped on this path, as no destructor will run.
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
    // Nothing of the half-made application can be cleaned up safely from here.
    std::_Exit(1);
}

} // namespace

NoDisplayGuard::NoDisplayGuard() { g_previous = qInstallMessageHandler(holdOrExit); }

NoDisplayGuard::~NoDisplayGuard()
{
    // Restored first, so that nothing is added to g_held while it is printed.
    qInstallMessageHandler(g_previous);
    for (const QByteArray& line : std::exchange(g_held, {}))
        std::fprintf(stderr, "%s\n", line.constData());
}
