#include "platform/x11/startupnotify.h"

#include "platform/logging.h"
#include "platform/x11/xcbreply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSysInfo>
#include <QTimer>

#include <string>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#endif

namespace x11 {

namespace {

// The longest word of a host or an entry's name in an id: with them the id
// stays well within a message's value.
constexpr qsizetype kMaxIdWord = 64;

QString idWord(const QString& text)
{
    QString word = text.left(kMaxIdWord);
    for (QChar& ch : word) {
        const bool kept = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')
            || ch == u'.' || ch == u'_' || ch == u'+';
        if (!kept)
            ch = u'_';
    }
    return word;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

// Keys whose values are texts for a person to read, which may be cut.
bool isText(const char* key) { return qstrcmp(key, "NAME") == 0 || qstrcmp(key, "DESCRIPTION") == 0; }

// VALUE as KEY's value is written in a message, or nothing when it is left out.
QByteArray messageValue(const char* key, const QString& value)
{
    const bool text = isText(key);
    std::u32string kept;
    for (const char32_t c : value.toUcs4()) {
        if (!isControl(c))
            kept += c;
        else if (!text)
            return {}; // a name changed would name something else
    }
    const bool quoted = kept.find_first_of(U" \"\\") != std::u32string::npos;
    const qsizetype room = kMaxStartupValueBytes - (quoted ? 2 : 0);
    QByteArray written;
    for (const char32_t c : kept) {
        QByteArray piece = QString::fromUcs4(&c, 1).toUtf8();
        if (c == U'"' || c == U'\\')
            piece.prepend('\\');
        if (written.size() + piece.size() > room) {
            if (!text)
                return {};
            break;
        }
        written += piece;
    }
    if (written.isEmpty())
        return {};
    return quoted ? '"' + written + '"' : written;
}

} // namespace

QString startupId(const QString& program, qint64 pid, const QString& host, const QString& name, int n, quint32 time)
{
    QString id = idWord(program) + u'-' + QString::number(pid) + u'-' + idWord(host) + u'-' + idWord(name) + u'-'
        + QString::number(n);
    if (time != 0)
        id += QStringLiteral("_TIME") + QString::number(time);
    return id;
}

QByteArray startupMessage(const char* kind, const QList<std::pair<const char*, QString>>& keys)
{
    QByteArray message(kind);
    message += ':';
    for (const auto& [key, value] : keys) {
        const QByteArray written = messageValue(key, value);
        if (written.isEmpty())
            continue;
        message += ' ';
        message += key;
        message += '=';
        message += written;
    }
    return message;
}

QList<QByteArray> startupMessagePieces(const QByteArray& message)
{
    constexpr qsizetype kPiece = 20;
    QByteArray whole = message;
    whole += '\0';
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < whole.size(); at += kPiece) {
        QByteArray piece = whole.mid(at, kPiece);
        piece.append(kPiece - piece.size(), '\0');
        pieces << piece;
    }
    return pieces;
}

#if QT_CONFIG(xcb)

namespace {

// A window manager that ends nothing itself, and a program that never names
// the id on its window (xterm, xmessage), would keep the busy pointer: 15 s
// covers the cold start of a large program and is what most launchers allow.
constexpr int kStartupTimeoutMs = 15000;

// The X server time of the last press or key the program was given.
quint32 g_userTime = 0;

// A child of the application, so that it goes before the event dispatcher does.
struct UserTimeFilter final : QObject, QAbstractNativeEventFilter {
    explicit UserTimeFilter(xcb_connection_t* c)
        : QObject(qApp)
    {
        xinputOpcode = x11::xinputOpcode(c);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE || kind == XCB_KEY_PRESS
            || kind == XCB_KEY_RELEASE) {
            g_userTime = reinterpret_cast<const xcb_button_press_event_t*>(event)->time;
            return false;
        }
        // XInput 2's key and button events (2 to 5) have their time 12 bytes
        // from the start, after the event type and the device.
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (kind == XCB_GE_GENERIC && xinputOpcode && generic->extension == xinputOpcode && generic->event_type >= 2
            && generic->event_type <= 5)
            std::memcpy(&g_userTime, reinterpret_cast<const char*>(event) + 12, sizeof g_userTime);
        return false;
    }

    uint8_t xinputOpcode = 0;
};

// The atoms of the protocol and of the windows it watches, asked for together.
enum AtomIndex { kInfoBegin, kInfo, kClientList, kStartupId, kUtf8, kClientLeader, kCurrentDesktop, kAtomCount };
constexpr const char* kAtomNames[kAtomCount] = {"_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO", "_NET_CLIENT_LIST",
                                                "_NET_STARTUP_ID",         "UTF8_STRING",       "WM_CLIENT_LEADER",
                                                "_NET_CURRENT_DESKTOP"};

// The launches not ended yet; their sequences end when the window manager
// takes up a window that carries the id (its _NET_STARTUP_ID, or its client
// leader's), or at the time limit.
class Startups final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit Startups(xcb_connection_t* c)
        : QObject(qApp)
        , m_c(c)
    {
        xcb_intern_atom_cookie_t cookies[kAtomCount];
        for (int i = 0; i < kAtomCount; ++i)
            cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
        for (int i = 0; i < kAtomCount; ++i) {
            const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
            m_atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        int screenNumber = 0;
        char* host = nullptr;
        int display = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screenNumber))
            std::free(host);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; it.rem && i < screenNumber; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            it = xcb_setup_roots_iterator(xcb_get_setup(c));
            screenNumber = 0;
        }
        m_screen = screenNumber;
        m_root = it.data->root;
        // Qt already hears the root's property changes; the mask is kept as it is, and added to.
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_root), nullptr));
        if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
        }
        qApp->installNativeEventFilter(this);
    }
    ~Startups() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    QString begin(const StartupLaunch& launch)
    {
        const QString id = startupId(QCoreApplication::applicationName(), qint64(::getpid()),
                                     QSysInfo::machineHostName(), launch.idName, ++m_count, g_userTime);
        if (m_pending.isEmpty())
            m_known = clients();
        const quint32 desktop = cardinal(m_root, m_atoms[kCurrentDesktop]);
        send(startupMessage("new",
                            {{"ID", id},
                             {"NAME", launch.name.isEmpty() ? launch.idName : launch.name},
                             {"SCREEN", QString::number(m_screen)},
                             {"BIN", launch.bin},
                             {"ICON", launch.icon},
                             {"DESKTOP", desktop == kNone ? QString() : QString::number(desktop)},
                             {"TIMESTAMP", g_userTime ? QString::number(g_userTime) : QString()},
                             {"WMCLASS", launch.wmClass},
                             {"APPLICATION_ID", launch.applicationId}}));
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, id] {
            qCDebug(lcPlatform, "launch %s: no window within the time limit", qPrintable(id));
            end(id);
        });
        timer->start(kStartupTimeoutMs);
        m_pending.insert(id, timer);
        return id;
    }

    void end(const QString& id)
    {
        if (QTimer* timer = m_pending.take(id))
            timer->deleteLater();
        send(startupMessage("remove", {{"ID", id}}));
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (m_pending.isEmpty() || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->window == m_root && change->atom == m_atoms[kClientList])
            QTimer::singleShot(0, this, [this] { lookAtNewClients(); });
        return false;
    }

private:
    static constexpr quint32 kNone = 0xffffffff;

    QSet<xcb_window_t> clients()
    {
        QSet<xcb_window_t> windows;
        const Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, m_root, m_atoms[kClientList], XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (list && list->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
            const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
            for (int i = 0; i < count; ++i)
                windows.insert(ids[i]);
        }
        return windows;
    }

    quint32 cardinal(xcb_window_t window, xcb_atom_t name)
    {
        const Reply<xcb_get_property_reply_t> value(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, name, XCB_ATOM_ANY, 0, 1), nullptr));
        if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) < 4)
            return kNone;
        return *static_cast<const quint32*>(xcb_get_property_value(value.get()));
    }

    QString startupIdOf(xcb_window_t window)
    {
        const Reply<xcb_get_property_reply_t> value(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, m_atoms[kStartupId], XCB_ATOM_ANY, 0, 256),
                                   nullptr));
        if (!value || value->format != 8)
            return {};
        return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(value.get())),
                                 xcb_get_property_value_length(value.get()));
    }

    void lookAtNewClients()
    {
        if (m_pending.isEmpty())
            return;
        const QSet<xcb_window_t> now = clients();
        for (const xcb_window_t window : now) {
            if (m_known.contains(window))
                continue;
            QString id = startupIdOf(window);
            if (!m_pending.contains(id)) {
                const quint32 leader = cardinal(window, m_atoms[kClientLeader]);
                if (leader != kNone && leader != window)
                    id = startupIdOf(leader);
            }
            if (m_pending.contains(id)) {
                qCDebug(lcPlatform, "launch %s: its window 0x%x is there", qPrintable(id), window);
                end(id);
            }
        }
        m_known = now;
    }

    // Each message goes out under a window of its own, which names it while its
    // pieces are put together again; the window is needed for its id alone.
    void send(const QByteArray& text)
    {
        if (m_atoms[kInfoBegin] == XCB_ATOM_NONE || m_atoms[kInfo] == XCB_ATOM_NONE)
            return;
        const xcb_window_t sender = xcb_generate_id(m_c);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, sender, m_root, -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        bool first = true;
        for (const QByteArray& piece : startupMessagePieces(text)) {
            xcb_client_message_event_t message;
            std::memset(&message, 0, sizeof message);
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 8;
            message.window = sender;
            message.type = m_atoms[first ? kInfoBegin : kInfo];
            std::memcpy(message.data.data8, piece.constData(), 20);
            xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&message));
            first = false;
        }
        xcb_destroy_window(m_c, sender);
        xcb_flush(m_c);
    }

    xcb_connection_t* m_c;
    xcb_atom_t m_atoms[kAtomCount]{};
    xcb_window_t m_root = XCB_WINDOW_NONE;
    int m_screen = 0;
    int m_count = 0;
    QHash<QString, QTimer*> m_pending;
    QSet<xcb_window_t> m_known;
};

// Made at the first launch, with the application as its parent: it goes with it.
Startups* startups()
{
    static QPointer<Startups> made;
    if (!made && qApp) {
        if (xcb_connection_t* c = connection()) {
            made = new Startups(c);
        }
    }
    return made;
}

} // namespace

QString beginStartup(const StartupLaunch& launch)
{
    Startups* s = startups();
    if (!s) {
        qCDebug(lcPlatform, "no launch feedback: no X11 display (platform %s)",
                qPrintable(QGuiApplication::platformName()));
        return {};
    }
    return s->begin(launch);
}

void endStartup(const QString& id)
{
    if (id.isEmpty())
        return;
    if (Startups* s = startups())
        s->end(id);
}

void watchUserTime()
{
    static bool watching = false;
    xcb_connection_t* c = connection();
    if (watching || !c || !qApp)
        return;
    watching = true;
    qApp->installNativeEventFilter(new UserTimeFilter(c));
}

#else

QString beginStartup(const StartupLaunch&) { return {}; }
void endStartup(const QString&) { }
void watchUserTime() { }

#endif

} // namespace x11
