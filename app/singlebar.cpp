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
#include <cstdio>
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

// Why PATH is not ours alone (a folder, not a link, owned by this user, that
// nobody else may enter); "" when it is.
QString notPrivate(const QByteArray& path, mode_t othersMayNot)
{
    struct stat facts;
    if (::lstat(path.constData(), &facts) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(facts.st_mode))
        return QStringLiteral("シンボリックリンクです");
    if (!S_ISDIR(facts.st_mode))
        return QStringLiteral("フォルダではありません");
    if (facts.st_uid != ::getuid())
        return QStringLiteral("持ち主が別のユーザーです");
    if ((facts.st_mode & othersMayNot) != 0)
        return QStringLiteral("他のユーザーにも開いています (%1)").arg(facts.st_mode & 0777, 4, 8, QLatin1Char('0'));
    return {};
}

// The store's own folder, made where it is missing: the one place of the
// user's that every start finds without a runtime folder. Others may read it
// (the user may have opened it so) but not write to it.
QString besideStore(const QString& storePath)
{
    const QString folder = QFileInfo(storePath).absolutePath();
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return notPrivate(path, 022).isEmpty() ? folder : QString();
}

void say(const QString& line) { std::fprintf(stderr, "kestavor40: %s\n", line.toUtf8().constData()); }

} // namespace

QString SingleBar::privateFolder(QString* refusal)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/kestavor40-") + QString::number(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (const QString why = notPrivate(path, 077); !why.isEmpty()) {
        if (refusal)
            *refusal = QStringLiteral("%1 は自分だけのフォルダではないので使いません: %2").arg(folder, why);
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
    QString refusal;
    bool besideTheStore = false;
    if (folder.isEmpty()) {
        folder = privateFolder(&refusal);
        // Another user's folder in its place must never let two bars run: the
        // lock goes beside the store, and the socket into a fresh folder.
        if (folder.isEmpty()) {
            folder = besideStore(storePath);
            besideTheStore = true;
        }
    }
    if (!folder.isEmpty()) {
        m_lockPath = socketPath(folder, display, storePath) + QStringLiteral(".lock");
        m_socketPath = socketPath(folder, display, storePath);
        // sun_path holds 107 bytes and the end: a longer path gets a name of its
        // own in the private folder, made from the long one.
        sockaddr_un address;
        if (besideTheStore || !socketAddress(QFile::encodeName(m_socketPath), address)) {
            m_socketName = hashedName(m_socketPath.toUtf8());
            const QString shorter = besideTheStore ? QString() : privateFolder(&refusal);
            m_socketPath = shorter.isEmpty() ? QString() : shorter + QLatin1Char('/') + m_socketName;
        }
    }
    if (!refusal.isEmpty())
        say(refusal + (m_lockPath.isEmpty() ? QString() : QStringLiteral("。代わりの場所を使います")));
    if (m_lockPath.isEmpty())
        say(QStringLiteral("既に動いているバーを確かめる場所がありません。このバーは確かめずに動きます"));
}

SingleBar::~SingleBar()
{
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
    if (!m_freshFolder.isEmpty())
        ::rmdir(QFile::encodeName(m_freshFolder).constData());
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
            qCDebug(lcApp) << "no lock in the runtime folder:" << m_lockPath << std::strerror(errno);
            return true; // no runtime folder to coordinate in: every start is a bar
        }
    }
    return ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
}

bool SingleBar::listenHere()
{
    // A folder of its own, made now, by the one start that holds the lock;
    // the lock file names it for the later starts.
    if (m_socketPath.isEmpty() && !m_socketName.isEmpty()) {
        QByteArray fresh = QFile::encodeName(QDir::tempPath()) + "/kestavor40-XXXXXX";
        if (!::mkdtemp(fresh.data()))
            return false;
        m_freshFolder = QFile::decodeName(fresh);
        m_socketPath = m_freshFolder + QLatin1Char('/') + m_socketName;
    }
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

void SingleBar::nameSocket()
{
    const QByteArray line = (m_listenFd >= 0 ? QFile::encodeName(m_socketPath) : QByteArray()) + '\n';
    if (::ftruncate(m_lockFd, 0) != 0 || ::pwrite(m_lockFd, line.constData(), size_t(line.size()), 0) != line.size())
        qCDebug(lcApp) << "cannot name the socket in" << m_lockPath << std::strerror(errno);
}

std::optional<QByteArray> SingleBar::namedSocket() const
{
    char text[sizeof(sockaddr_un::sun_path) + 1];
    const ssize_t n = ::pread(m_lockFd, text, sizeof text, 0);
    const char* end = n > 0 ? static_cast<const char*>(std::memchr(text, '\n', size_t(n))) : nullptr;
    if (!end)
        return std::nullopt; // not written yet: that bar is just starting
    return QByteArray(text, end - text);
}

SingleBar::Asked SingleBar::askRunningBar() const
{
    const std::optional<QByteArray> path = namedSocket();
    if (!path)
        return Asked::Refused;
    // A bar that could not listen anywhere never answers; there is no point waiting for it.
    if (path->isEmpty())
        return Asked::Silent;
    sockaddr_un address;
    if (!path->startsWith('/') || !socketAddress(*path, address))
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
                qCDebug(lcApp) << "cannot listen for later starts at" << m_socketPath << std::strerror(errno);
            if (m_lockFd >= 0)
                nameSocket();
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
