/*
 * Checks how a start copes with a session bus socket that accepts a connection but never replies.
 * Real Unix sockets in a temporary folder play the buses, and a table of addresses is run through
 * sessionBusAnswers(). A last test puts a mute address into the process environment, calls
 * avoidUnansweringSessionBus() and compares what this process then sees with what a started
 * program would be given.
 */
#include "app/qtstartup.h"
#include "platform/files/barenvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A listening Unix socket at PATH; an answering one replies to the first
// line it gets, as a bus does, a silent one takes connections and says nothing.
class Listener {
public:
    Listener(const QString& path, bool answers)
    {
        // Zeroed, so the name copied below without its terminator still ends in a null byte.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 4);
        // Without a thread nobody calls accept(), yet the kernel still completes a connect from
        // the listen queue, so the client sees an open but mute peer.
        if (answers)
            m_thread = std::thread([fd = m_fd] {
                const int peer = ::accept(fd, nullptr, nullptr);
                if (peer < 0)
                    return;
                char line[64];
                if (::recv(peer, line, sizeof line, 0) > 0)
                    ::send(peer, "REJECTED EXTERNAL\r\n", 19, MSG_NOSIGNAL);
                ::close(peer);
            });
    }
    // Shutting down first wakes a thread still blocked in accept(), as when a row never contacts
    // the bus; join() would otherwise hang. The descriptor is closed last, once the thread no
    // longer uses it.
    ~Listener()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::thread m_thread;
};

} // namespace

class tst_app_sessionbus : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void muteBusIsNoneForTheBarAlone();
};

void tst_app_sessionbus::answers_data()
{
    QTest::addColumn<QString>("address"); // %1: a folder holding "bus" (answers), "silent" and nothing else
    QTest::addColumn<bool>("runtimeBus"); // the runtime folder is that folder
    QTest::addColumn<bool>("usable");
    QTest::newRow("none set, a bus in the runtime folder") << "" << true << true;
    QTest::newRow("none set, none in the runtime folder") << "" << false << false;
    QTest::newRow("a bus") << "unix:path=%1/bus,guid=0123" << false << true;
    // arg() fills only %1, the lowest marker, so %2F survives as the escaped slash.
    QTest::newRow("an escaped path") << "unix:path=%1%2Fbus" << false << true;
    QTest::newRow("a socket that never answers") << "unix:path=%1/silent" << false << false;
    QTest::newRow("nothing there, then a bus") << "unix:path=%1/gone;unix:path=%1/bus" << false << true;
    QTest::newRow("the runtime folder's bus") << "unix:runtime=yes" << true << true;
    // A missing socket counts as usable, unlike a silent one: the test is for a bus that would
    // keep callers waiting.
    QTest::newRow("nothing there") << "unix:path=%1/gone" << false << true;
    QTest::newRow("another kind") << "tcp:host=localhost,port=1" << false << true;
}

void tst_app_sessionbus::answers()
{
    QFETCH(QString, address);
    QFETCH(bool, runtimeBus);
    QFETCH(bool, usable);
    // Declared before the listeners, so the folder is removed only after both have closed.
    QTemporaryDir folder;
    Listener bus(folder.filePath("bus"), true);
    Listener silent(folder.filePath("silent"), false);
    // Never created, so it stands for a runtime folder without a bus.
    const QByteArray empty = QFile::encodeName(folder.filePath("empty"));
    QCOMPARE(sessionBusAnswers(address.arg(folder.path()).toUtf8(),
                               runtimeBus ? QFile::encodeName(folder.path()) : empty, 300),
             usable);
}

// The bar and GIO's launches run without the mute bus for the whole run; the
// programs the bar starts are given the address as it was.
void tst_app_sessionbus::muteBusIsNoneForTheBarAlone()
{
    QTemporaryDir folder;
    Listener silent(folder.filePath("silent"), false);
    const QByteArray address = "unix:path=" + QFile::encodeName(folder.filePath("silent"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    avoidUnansweringSessionBus();
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    const std::vector<QByteArray> forProgram = barenvironment::forStartedProgram();
    QCOMPARE(std::count(forProgram.begin(), forProgram.end(), "DBUS_SESSION_BUS_ADDRESS=" + address), 1);
    // The count above would miss a second entry carrying the replacement value.
    QVERIFY(std::none_of(forProgram.begin(), forProgram.end(),
                         [](const QByteArray& v) { return v == "DBUS_SESSION_BUS_ADDRESS=disabled:"; }));
}

QTEST_GUILESS_MAIN(tst_app_sessionbus)
#include "tst_app_sessionbus.moc"
