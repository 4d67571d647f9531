#include "app/qtstartup.h"
#include "platform/files/barenvironment.h"
#include "platform/logging.h"
#include "platform/wayland/layershell.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

QByteArray preferredQtPlatform(const QByteArray& qtQpaPlatform, const QByteArray& waylandDisplay,
                               const QByteArray& sessionType, const QByteArray& display)
{
    const bool wayland = !waylandDisplay.isEmpty() || sessionType == "wayland";
    if (!qtQpaPlatform.isEmpty() || !wayland || display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
}

PlatformChoice barPlatform(const QByteArray& forced, const QByteArray& qtQpaPlatform, const QByteArray& waylandDisplay,
                           const QByteArray& sessionType, const QByteArray& display,
                           const std::function<bool()>& offersLayerShell)
{
    if (forced == "x11")
        return {QByteArrayLiteral("xcb"), false};
    if (forced == "wayland")
        return {QByteArrayLiteral("wayland"), offersLayerShell()};
    if (!qtQpaPlatform.isEmpty())
        return {{}, qtQpaPlatform.startsWith("wayland") && offersLayerShell()};
    if (!waylandDisplay.isEmpty() && offersLayerShell())
        return {QByteArrayLiteral("wayland"), true};
    return {preferredQtPlatform(qtQpaPlatform, waylandDisplay, sessionType, display), false};
}

bool descriptorsFree(int needed)
{
    std::vector<int> opened;
    opened.reserve(std::size_t(needed));
    while (int(opened.size()) < needed) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        opened.push_back(fd);
    }
    const bool enough = int(opened.size()) == needed;
    for (const int fd : opened)
        ::close(fd);
    return enough;
}

void choosePlatformPlugin()
{
    const PlatformChoice choice = barPlatform(qgetenv("KESTAVOR_PLATFORM"), qgetenv("QT_QPA_PLATFORM"),
                                              qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"),
                                              qgetenv("DISPLAY"), layershell::compositorOffers);
    if (!choice.qtPlatform.isEmpty())
        barenvironment::setForBarOnly("QT_QPA_PLATFORM", choice.qtPlatform);
    if (choice.layerShell)
        layershell::choose();
}

void substituteFonts()
{
    // The Japanese Windows UI font; IPA P Gothic has the same proportional design.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
}

void loadToolkitTranslations()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void nameDesktopEntry() { QGuiApplication::setDesktopFileName(QStringLiteral(KESTAVOR_APP_ID)); }

namespace {

enum class Peer { Answers, Silent, Absent };

// Connects to a Unix socket (ABSTRACT: in the abstract namespace) and sends
// what a D-Bus client sends first; a bus answers it at once (with the ways to
// authenticate it knows).
Peer askSocket(const QByteArray& name, bool abstract, const QDeadlineTimer& deadline)
{
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const int offset = abstract ? 1 : 0;
    if (name.isEmpty() || name.size() + offset >= int(sizeof address.sun_path))
        return Peer::Absent;
    std::memcpy(address.sun_path + offset, name.constData(), std::size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(offset + name.size())
                                  + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Peer::Absent;
    Peer peer = Peer::Absent;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        static const char kAuth[] = "\0AUTH\r\n";
        peer = Peer::Silent;
        if (::send(fd, kAuth, sizeof kAuth - 1, MSG_NOSIGNAL) == ssize_t(sizeof kAuth - 1)) {
            pollfd answer{fd, POLLIN, 0};
            int ready;
            do
                ready = ::poll(&answer, 1, int(deadline.remainingTime()));
            while (ready < 0 && errno == EINTR);
            char reply[64];
            if (ready > 0 && ::recv(fd, reply, sizeof reply, 0) > 0)
                peer = Peer::Answers;
        }
    } else if (errno == EAGAIN) {
        peer = Peer::Silent; // its queue is full: nobody takes connections there
    }
    ::close(fd);
    return peer;
}

// The value of KEY in one address entry ("unix:path=/run/user/1000/bus,guid=..."),
// with its %XX escapes undone.
std::optional<QByteArray> addressValue(const QByteArray& entry, const QByteArray& key)
{
    const int colon = entry.indexOf(':');
    for (const QByteArray& pair : entry.mid(colon + 1).split(',')) {
        if (pair.startsWith(key + '='))
            return QByteArray::fromPercentEncoding(pair.mid(key.size() + 1));
    }
    return std::nullopt;
}

} // namespace

bool sessionBusAnswers(const QByteArray& address, const QByteArray& runtimeDir, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    if (address.isEmpty())
        return !runtimeDir.isEmpty() && askSocket(runtimeDir + "/bus", false, deadline) == Peer::Answers;
    // libdbus tries the entries in turn and takes the first that connects.
    for (const QByteArray& entry : address.split(';')) {
        if (entry.isEmpty())
            continue;
        if (!entry.startsWith("unix:"))
            return true;
        Peer peer = Peer::Absent;
        if (const auto path = addressValue(entry, "path"))
            peer = askSocket(*path, false, deadline);
        else if (const auto abstract = addressValue(entry, "abstract"))
            peer = askSocket(*abstract, true, deadline);
        else if (addressValue(entry, "runtime") == QByteArray("yes"))
            peer = runtimeDir.isEmpty() ? Peer::Absent : askSocket(runtimeDir + "/bus", false, deadline);
        else
            return true;
        if (peer == Peer::Answers)
            return true;
        if (peer == Peer::Silent)
            return false;
    }
    // Nothing there to connect to: libdbus says so at once.
    return true;
}

void avoidUnansweringSessionBus()
{
    const QByteArray given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (sessionBusAnswers(given, qgetenv("XDG_RUNTIME_DIR"), 500))
        return;
    qCDebug(lcApp) << "no session bus that answers, running without one:"
                   << (given.isEmpty() ? QByteArray("(none set)") : given);
    // An address of no known kind: libdbus and GIO refuse it at once, and
    // neither starts a bus (GIO would, with dbus-launch, at each launch of a
    // desktop entry) nor waits for one. For the whole run: the programs the
    // bar starts get the address as it was given, and find their own bus.
    barenvironment::setForBarOnly("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}
