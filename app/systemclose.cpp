#include "app/systemclose.h"

#include "platform/platform.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[kSignals.size()];
// The handler may only write to a pipe; the event loop reads the other end.
int g_writeFd = -1;

extern "C" void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = saved;
}

} // namespace

SystemClose::SystemClose(QWidget& mainWindow, Platform& platform, std::function<void()> beforeClose)
    : m_window(mainWindow)
    , m_platform(platform)
    , m_beforeClose(std::move(beforeClose))
{
    qApp->installEventFilter(this);

    int fds[2];
    if (g_writeFd != -1 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFd = fds[0];
    g_writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SystemClose::signalArrived);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
}

SystemClose::~SystemClose()
{
    if (m_readFd == -1)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    ::close(g_writeFd);
    ::close(m_readFd);
    g_writeFd = -1;
}

void SystemClose::signalArrived()
{
    char bytes[64];
    while (::read(m_readFd, bytes, sizeof bytes) > 0)
        continue;
    closeMainWindow();
    end();
}

void SystemClose::closeMainWindow()
{
    if (m_mainClosed)
        return;
    m_mainClosed = true;
    if (m_beforeClose)
        m_beforeClose();
    m_window.close();
}

bool SystemClose::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Quit:
        // The session manager's "die" arrives as this; Qt then closes the windows
        // that are visible and quits, so a hidden bar has to be closed here. The
        // program's own end (exit) sends none.
        if (watched == qApp)
            closeMainWindow();
        break;
    case QEvent::Close:
        // Seen before the window handles it. The bar never refuses a close: a
        // visible bar is closed once it is hidden, a hidden one at once.
        if (watched == &m_window && !m_mainClosed) {
            if (m_window.isHidden())
                mainWindowClosed();
            else
                m_closeSeen = true;
        }
        break;
    case QEvent::Hide:
        // Sent once the window is no longer visible.
        if (watched == &m_window) {
            if (m_closeSeen && !m_mainClosed)
                mainWindowClosed();
        } else if (m_mainClosed && !event->spontaneous() && watched->isWidgetType()
                   && static_cast<QWidget*>(watched)->isWindow()) {
            endWhenNoWindowIsOpen();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SystemClose::mainWindowClosed()
{
    m_mainClosed = true;
    endWhenNoWindowIsOpen();
}

void SystemClose::endWhenNoWindowIsOpen()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        // Menus, tips and the tray's own window are not windows the user closes.
        const Qt::WindowType type = window->windowType();
        if (window == &m_window || !window->isVisible() || type == Qt::Popup || type == Qt::ToolTip
            || type == Qt::Desktop || window->windowFlags().testFlag(Qt::BypassWindowManagerHint)
            || window->testAttribute(Qt::WA_DontShowOnScreen))
            continue;
        return;
    }
    end();
}

void SystemClose::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_platform.endProgram();
}
