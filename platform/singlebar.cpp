#include "platform/singlebar.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// How long a start waits for a bar that holds the lock to answer: one that is
// still starting listens within a moment, one that is ending lets go of the lock.
constexpr int kClaimMs = 10000;
// A bar in a nested loop (a menu, a message box) still answers; one that does
// not answer this fast is busy, and the request waits in its queue.
constexpr int kAnswerMs = 3000;

} // namespace

QString SingleBar::currentDisplay()
{
    return QGuiApplication::platformName() + QLatin1Char(' ') + qEnvironmentVariable("DISPLAY") + QLatin1Char(' ') +
           qEnvironmentVariable("WAYLAND_DISPLAY");
}

QString SingleBar::socketPath(const QString& runtimeDir, const QString& display, const QString& storePath)
{
    const QByteArray key = display.toUtf8() + '\n' + QDir::cleanPath(storePath).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return runtimeDir + QStringLiteral("/kestavor40-") + QString::fromLatin1(hash);
}

SingleBar::SingleBar(const QString& runtimeDir, const QString& display, const QString& storePath)
    : m_socketPath(socketPath(runtimeDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                                   : runtimeDir,
                              display, storePath))
{
}

SingleBar::~SingleBar()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleBar::tryLock()
{
    if (m_lockFd < 0) {
        // Close-on-exec: the programs the bar starts must not inherit the lock.
        m_lockFd = ::open(QFile::encodeName(m_socketPath + QStringLiteral(".lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lockFd < 0)
            return true; // no runtime folder to coordinate in: every start is a bar
    }
    return ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
}

SingleBar::Start SingleBar::claim()
{
    const QDeadlineTimer deadline(kClaimMs);
    do {
        if (tryLock()) {
            // A socket left by a bar that was killed is in the way of listen().
            QLocalServer::removeServer(m_socketPath);
            m_server = new QLocalServer(this);
            m_server->listen(m_socketPath);
            return Start::First;
        }
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(500)) {
            // The answer says the bar came forward; no answer in time means it
            // is busy and will see the request later.
            if (socket.waitForReadyRead(kAnswerMs) || socket.state() == QLocalSocket::ConnectedState)
                return Start::Forwarded;
            // Closed without an answer: that bar is ending; try again.
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return Start::NoAnswer;
}

void SingleBar::serve(std::function<void()> bringForward)
{
    if (!m_server)
        return;
    m_bringForward = std::move(bringForward);
    connect(m_server, &QLocalServer::newConnection, this, &SingleBar::answerWaiting);
    answerWaiting();
}

void SingleBar::answerWaiting()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        m_bringForward();
        socket->write("1");
        socket->disconnectFromServer();
    }
}
