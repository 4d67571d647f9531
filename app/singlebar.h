#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSocketNotifier;

// One bar per display and store: the first start holds a lock in the user's
// runtime folder (or a private folder of ours where there is none) and listens on a Unix-domain socket next to it; a
// later start finds the lock held, connects, and the first bar is asked to come forward. The lock is an flock() on an
// open file, which the kernel drops when its holder dies however it dies, so a killed bar never blocks the next start.
// The lock file names the socket, for a socket that cannot be next to it: a runtime folder's path too long for a
// socket, or, where another user has taken our private folder's name in the temporary folder, a lock beside the store
// and a socket in a fresh folder of the holder's own.
// (Plain sockets rather than QLocalServer: Qt's network library and the nine
// it loads cost a start-up some 2 ms, and a local socket needs none of them.)
class SingleBar final : public QObject {
    Q_OBJECT
public:
    enum class Start {
        First,     // this start is the bar: call serve() once it is up
        Forwarded, // a running bar was asked to come forward
        NoAnswer,  // a running bar holds the lock but takes no requests
    };

    // RUNTIME_DIR empty: QStandardPaths' runtime location ($XDG_RUNTIME_DIR).
    SingleBar(const QString& runtimeDir, const QString& display, const QString& storePath);
    ~SingleBar() override;

    // Decides whether this start is the bar; waits at most a few seconds for
    // a bar that is just starting or just ending, and for a running bar's answer.
    Start claim();
    // From now on every later start calls BRING_FORWARD, also those that
    // came while the bar was starting.
    void serve(std::function<void()> bringForward);

    // The screen this process shows on, as part of the key (the platform and
    // the display variables); call once QGuiApplication exists.
    static QString currentDisplay();
    // The socket's path for this runtime folder, display and store.
    static QString socketPath(const QString& runtimeDir, const QString& display, const QString& storePath);
    // The folder used when there is no runtime folder, and for socket names
    // too long for one: kestavor40-<uid> in the temporary folder, made with
    // mode 0700; "" when it cannot be made or is not this user's alone (then
    // REFUSAL, when given, says why).
    static QString privateFolder(QString* refusal = nullptr);

private:
    bool tryLock();
    bool listenHere();
    enum class Asked { Answered, Silent, Refused };
    Asked askRunningBar() const;
    void answerWaiting();
    // Writes the socket's path (or "" where there is none) and an end of line
    // into the lock file, which the holder alone writes.
    void nameSocket();
    // What the lock file names; nullopt while it is not written yet.
    std::optional<QByteArray> namedSocket() const;

    QString m_lockPath;    // "": no folder to coordinate in
    QString m_socketPath;  // "": no socket, or one in a fresh folder not made yet
    QString m_socketName;  // the socket's name in a folder other than the lock's
    QString m_freshFolder; // the folder made for the socket by this start, if any
    int m_lockFd = -1;
    int m_listenFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void()> m_bringForward;
};
