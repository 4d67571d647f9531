#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusPendingCall;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// Whether a StatusNotifierItem host (a panel or a desktop that draws such icons)
// is there: asked of the StatusNotifierWatcher on the session bus, and followed
// as hosts and the watcher come and go (its StatusNotifierHostRegistered and
// StatusNotifierHostUnregistered signals, its owner on the bus). Nothing goes
// to the bus before start.
class StatusNotifierHosts final : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierHosts(const QDBusConnection& bus, QObject* parent = nullptr);
    ~StatusNotifierHosts() override;

    // Starts following the watcher and asks it once; a second call does nothing.
    void start();
    bool started() const { return m_started; }
    // The last answer: false before the first, and while there is no watcher.
    bool registered() const { return m_registered; }
    // Waits for the question on its way, for at most its time limit.
    void waitForAnswer();

signals:
    // A host has come where there was none, or the last one has gone.
    void changed(bool registered);

private slots:
    void hostsChanged();

private:
    void ask();
    void answered(QDBusPendingCallWatcher* call);
    void set(bool registered);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_owner = nullptr;
    QDBusPendingCallWatcher* m_asking = nullptr;
    bool m_started = false;
    bool m_registered = false;
};
