#pragma once

#include <QObject>
#include <functional>

class Platform;
class QSocketNotifier;
class QWidget;

// The system closing the program. SIGTERM, SIGINT, SIGHUP and a request to quit
// the application (the desktop session ending) close the main window the way its
// close box does, so that its close handling runs, and then end the program.
// Once the main window has been closed in any other way (its close box), the
// program ends as soon as no other window of it is open; hiding it ends nothing.
// Only one may exist at a time: signals belong to the process.
// beforeClose runs when the system, not the user, closes the main window: no
// one is there to answer a box then.
class SystemClose final : public QObject {
    Q_OBJECT
public:
    SystemClose(QWidget& mainWindow, Platform& platform, std::function<void()> beforeClose = {});
    ~SystemClose() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void signalArrived();
    void closeMainWindow();
    void mainWindowClosed();
    void endWhenNoWindowIsOpen();
    void end();

    QWidget& m_window;
    Platform& m_platform;
    std::function<void()> m_beforeClose;
    QSocketNotifier* m_notifier = nullptr;
    int m_readFd = -1;
    bool m_closeSeen = false;  // a close of the main window is under way
    bool m_mainClosed = false; // the main window has been closed
    bool m_ended = false;
};
