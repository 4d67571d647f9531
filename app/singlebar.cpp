#include "app/singlebar.h"
#include "platform/logging.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long a start waits for a bar that holds the lock to take its request:
// one that is still starting listens within a moment, one that is ending lets
// go of the lock.
constexpr int kClaimMs = 10000;
// A bar in a nested loop (a menu, a message box) still answers; one that does
// not answer this fast is stopped or stuck, and this start says so.
constexpr int kAnswerMs = 3000;
constexpr int kRetryMs = 50;

bool socketAddress(const QByteArray& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // An empty path would bind to a name the kernel picks.
    if (path.isEmpty() || path.size() >= int(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), path.size());
    return true;
}

QString hashedName(const QByteArray& key)
{
    return QStringLiteral("kestavor40-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

// Ours alone: a folder (not a link), owned by this user, that nobody else may enter.
bool privateToUs(const QByteArray& path)
{
    struct stat facts;
    return ::lstat(path.constData(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == ::getuid()
        && (facts.st_mode & 077) == 0;
}

} // namespace

QString SingleBar::privateFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/kestavor40-") + QString::number(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!privateToUs(path)) {
        qCDebug(lcPlatform) << "the folder for the one-bar check is not private:" << folder;
        return {};
    }
    return folder;
}

QString SingleBar::currentDisplay()
{
    return QGuiApplication::platformName() + QLatin1Char(' ') + qEnvironmentVariable("DISPLAY") + QLatin1Char(' ')
        + qEnvironmentVariable("WAYLAND_DISPLAY");
}

QString SingleBar::socketPath(const QString& runtimeDir, const QString& display, const QString& storePath)
{
    const QByteArray key = display.toUtf8() + '\n' + QDir::cleanPath(storePath).toUtf8();
    return runtimeDir + QLatin1Char('/') + hashedName(key);
}

SingleBar::SingleBar(const QString& runtimeDir, const QString& display, const QString& storePath)
{
    QString folder = runtimeDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                          : runtimeDir;
    // Qt gives none when its own fallback is not the user's (someone else made
    // /tmp/runtime-<user>): the lock would land in the root folder and hold nothing.
    if (folder.isEmpty())
        folder = privateFolder();
    if (folder.isEmpty())
        return;
    m_lockPath = socketPath(folder, display, storePath) + QStringLiteral(".lock");
    m_socketPath = socketPath(folder, display, storePath);
    // sun_path holds 107 bytes and the end: a longer path gets a name of its own
    // in the private folder, made from the long one.
    sockaddr_un address;
    if (!socketAddress(QFile::encodeName(m_socketPath), address)) {
        const QString shorter = privateFolder();
        m_socketPath = shorter.isEmpty() ? QString() : shorter + QLatin1Char('/') + hashedName(m_socketPath.toUtf8());
    }
}

SingleBar::~SingleBar()
{
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleBar::tryLock()
{
    if (m_lockFd < 0) {
        // Close-on-exec: the programs the bar starts must not inherit the lock.
        m_lockFd = m_lockPath.isEmpty()
            ? -1
            : ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockFd < 0) {
            qCDebug(lcPlatform) << "no lock in the runtime folder:" << m_lockPath << std::strerror(errno);
            return true; // no runtime folder to coordinate in: every start is a bar
        }
    }
    return ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
}

bool SingleBar::listenHere()
{
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        return false;
    // A socket left by a bar that was killed is in the way; the lock says it is dead.
    ::unlink(path.constData());
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 16) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    return true;
}

SingleBar::Asked SingleBar::askRunningBar() const
{
    sockaddr_un address;
    if (!socketAddress(QFile::encodeName(m_socketPath), address))
        return Asked::Refused;
    // Without blocking: a bar that stops taking requests fills its queue, and
    // a blocking connect would then wait for room for ever.
    const QDeadlineTimer deadline(kAnswerMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return Asked::Refused;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            const bool queueFull = errno == EAGAIN;
            ::close(fd);
            if (!queueFull)
                return Asked::Refused;
            if (deadline.hasExpired())
                return Asked::Silent;
            QThread::msleep(kRetryMs);
            continue;
        }
        pollfd answer{fd, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&answer, 1, int(deadline.remainingTime()));
        while (ready < 0 && errno == EINTR);
        char byte = 0;
        Asked asked = Asked::Refused; // closed without an answer: that bar is ending
        if (ready == 0)
            asked = Asked::Silent;
        else if (ready > 0 && ::read(fd, &byte, 1) == 1)
            asked = Asked::Answered;
        ::close(fd);
        return asked;
    }
}

SingleBar::Start SingleBar::claim()
{
    const QDeadlineTimer deadline(kClaimMs);
    do {
        if (tryLock()) {
            // Without a socket the bar still runs; later starts then find no answer.
            if (!listenHere())
                qCDebug(lcPlatform) << "cannot listen for later starts at" << m_socketPath << std::strerror(errno);
            return Start::First;
        }
        switch (askRunningBar()) {
        case Asked::Answered:
            return Start::Forwarded;
        case Asked::Silent:
            return Start::NoAnswer;
        case Asked::Refused:
            break;
        }
        QThread::msleep(kRetryMs);
    } while (!deadline.hasExpired());
    return Start::NoAnswer;
}

void SingleBar::serve(std::function<void()> bringForward)
{
    if (m_listenFd < 0)
        return;
    m_bringForward = std::move(bringForward);
    m_notifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleBar::answerWaiting);
    answerWaiting();
}

void SingleBar::answerWaiting()
{
    int fd;
    while ((fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        m_bringForward();
        // The start that asked may be gone already: no SIGPIPE for that.
        ::send(fd, "1", 1, MSG_NOSIGNAL);
        ::close(fd);
    }
}
