#include "platform/x11/x11.h"

#include "platform/logging.h"
#include "platform/x11/xcbreply.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <sys/socket.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#endif

namespace x11 {
namespace {

#if QT_CONFIG(xcb)

// The atoms this file uses. Each costs a round trip to the X server when
// asked for on its own, so all are asked for together as soon as the
// platform is made (askEarly), and later uses find the answer waiting.
constexpr const char* kNetWmState = "_NET_WM_STATE";
constexpr const char* kSkipTaskbar = "_NET_WM_STATE_SKIP_TASKBAR";
constexpr const char* kSystemTray = "_NET_SYSTEM_TRAY_S0";
constexpr const char* kWmState = "WM_STATE";
// A property of the program's own, appended to (by nothing) for the time of its change.
constexpr const char* kTimeProbe = "_KESTAVOR_TIME";
// The client message a new owner of a manager selection sends to the root window.
constexpr const char* kManager = "MANAGER";

struct AtomCache {
    struct Entry {
        const char* name;
        bool onlyIfExists;
        bool asked = false;
        bool known = false;
        xcb_intern_atom_cookie_t cookie{};
        xcb_atom_t atom = XCB_ATOM_NONE;
    };
    // The tray's selection is only looked up: asking would make the atom.
    Entry entries[6] = {{kNetWmState, false}, {kSkipTaskbar, false}, {kSystemTray, true},
                        {kWmState, false},    {kTimeProbe, false},   {kManager, false}};

    Entry& entry(const char* name)
    {
        for (Entry& e : entries)
            if (std::strcmp(e.name, name) == 0)
                return e;
        std::abort(); // only the names above are used
    }
    // Qt keeps one connection to the X server for the program's life.
    void ask(xcb_connection_t* c, Entry& e)
    {
        if (e.known || e.asked)
            return;
        e.cookie = xcb_intern_atom(c, e.onlyIfExists, uint16_t(std::strlen(e.name)), e.name);
        e.asked = true;
    }
};

AtomCache& atomCache()
{
    static AtomCache cache;
    return cache;
}

// The atom of one of the names above; for the tray's selection,
// XCB_ATOM_NONE while no client has made it an atom (asked again next time).
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    AtomCache& cache = atomCache();
    AtomCache::Entry& e = cache.entry(name);
    cache.ask(c, e);
    if (e.known)
        return e.atom;
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, e.cookie, nullptr));
    e.asked = false;
    e.atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    e.known = e.atom != XCB_ATOM_NONE;
    return e.atom;
}

// Adds the state to the window or removes it: in the window's _NET_WM_STATE
// property while the window is not mapped (the window manager reads it when the
// window is mapped), and by the client message of the EWMH to the root window
// for a window the window manager manages, mapped or minimised (it owns the
// property of those).
void changeWmState(WId id, const char* stateName, bool on)
{
    const auto window = xcb_window_t(id);
    xcb_connection_t* c = connection();
    if (window == XCB_WINDOW_NONE) // no X window yet: the caller asks again once there is one
        return;
    if (!c) {
        qCDebug(lcPlatform, "%s not changed: no X11 connection (platform %s)", stateName,
                qPrintable(QGuiApplication::platformName()));
        return;
    }
    const xcb_atom_t wmState = atom(c, kNetWmState);
    const xcb_atom_t state = atom(c, stateName);
    const xcb_atom_t icccmState = atom(c, kWmState);
    if (wmState == XCB_ATOM_NONE || state == XCB_ATOM_NONE || icccmState == XCB_ATOM_NONE) {
        qCDebug(lcPlatform, "%s not changed: its atoms cannot be read", stateName);
        return;
    }
    // The questions go out together: one round trip, not four. The property
    // is only needed while the window is not mapped.
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(c, window);
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(c, window);
    const xcb_get_property_cookie_t propertyAsked = xcb_get_property(c, 0, window, wmState, XCB_ATOM_ATOM, 0, 1024);
    const xcb_get_property_cookie_t managedAsked = xcb_get_property(c, 0, window, icccmState, icccmState, 0, 1);
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryAsked, nullptr));
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesAsked, nullptr));
    const Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(c, propertyAsked, nullptr));
    const Reply<xcb_get_property_reply_t> managed(xcb_get_property_reply(c, managedAsked, nullptr));
    if (!geometry || !attributes) {
        qCDebug(lcPlatform, "%s not changed: window 0x%x cannot be read", stateName, window);
        return;
    }
    // The window manager keeps WM_STATE on the windows it manages, minimised
    // ones included; a window it does not manage (not mapped yet, or
    // withdrawn) has none, or Withdrawn (0), and needs no request.
    const bool isManaged = managed && managed->format == 32 && xcb_get_property_value_length(managed.get()) >= 4
        && *static_cast<const uint32_t*>(xcb_get_property_value(managed.get())) != 0;

    if (attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
        std::vector<xcb_atom_t> others;
        bool present = false;
        if (property && property->type == XCB_ATOM_ATOM && property->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property.get()));
            const int count = xcb_get_property_value_length(property.get()) / int(sizeof(xcb_atom_t));
            for (int i = 0; i < count; ++i) {
                if (atoms[i] == state)
                    present = true;
                else
                    others.push_back(atoms[i]);
            }
        }
        if (on && !present)
            xcb_change_property(c, XCB_PROP_MODE_APPEND, window, wmState, XCB_ATOM_ATOM, 32, 1, &state);
        else if (!on && present && others.empty())
            xcb_delete_property(c, window, wmState);
        else if (!on && present)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, wmState, XCB_ATOM_ATOM, 32, uint32_t(others.size()),
                                others.data());
    }

    if (attributes->map_state == XCB_MAP_STATE_UNMAPPED && !isManaged) {
        xcb_flush(c);
        return;
    }
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = wmState;
    message.data.data32[0] = on ? 1 : 0; // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
    message.data.data32[1] = state;
    message.data.data32[3] = 1; // the request comes from an application
    xcb_send_event(c, 0, geometry->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

bool selectionOwned(const char* selection)
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    const xcb_atom_t name = atom(c, selection);
    if (name == XCB_ATOM_NONE)
        return false; // nobody ever named it, so nobody owns it
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, name), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// WM_HINTS: flags, input, initial_state, then six fields we leave alone.
void setNormalInitialState(WId id)
{
    xcb_connection_t* c = connection();
    const auto window = xcb_window_t(id);
    if (!c || window == XCB_WINDOW_NONE)
        return;
    const Reply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr));
    if (!property || property->type != XCB_ATOM_WM_HINTS || property->format != 32
        || xcb_get_property_value_length(property.get()) < int(3 * sizeof(uint32_t)))
        return;
    constexpr uint32_t kStateHint = 1u << 1;
    constexpr uint32_t kNormalState = 1;
    const int count = xcb_get_property_value_length(property.get()) / int(sizeof(uint32_t));
    std::vector<uint32_t> hints(static_cast<const uint32_t*>(xcb_get_property_value(property.get())),
                                static_cast<const uint32_t*>(xcb_get_property_value(property.get())) + count);
    if ((hints[0] & kStateHint) && hints[2] == kNormalState)
        return;
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(hints.size()), hints.data());
    xcb_flush(c);
}

void syncConnection()
{
    if (xcb_connection_t* c = connection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void askForAtoms()
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    AtomCache& cache = atomCache();
    for (AtomCache::Entry& e : cache.entries)
        cache.ask(c, e);
    xcb_flush(c);
}

#else

void changeWmState(WId, const char* stateName, bool)
{
    qCDebug(lcPlatform, "%s not changed: built without X11", stateName);
}
bool selectionOwned(const char*) { return false; }
void setNormalInitialState(WId) { }
void syncConnection() { }
void askForAtoms() { }

#endif

// The X window the widget has now, without making one.
WId nativeWindow(QWidget& widget)
{
    const QWindow* window = widget.windowHandle();
    return window && window->handle() ? window->winId() : 0;
}

class SkipTaskbar final : public QObject {
    Q_OBJECT
public:
    explicit SkipTaskbar(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
        watchNativeWindow();
    }

    void set(bool on)
    {
        m_on = on;
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window) {
            if (event->type() == QEvent::WinIdChange) {
                watchNativeWindow();
                apply();
                m_neverMapped = true;
            } else if (event->type() == QEvent::Show && !event->spontaneous()) {
                // Show comes before the map: the property now, the request once the
                // window is mapped. Qt may make a new X window during the show (it
                // does after a change of the stays-on-top flag), which only the
                // request reaches. A window made since its last show, and so never
                // mapped, has the property already.
                if (!m_neverMapped)
                    apply();
                m_neverMapped = false;
                m_requestWhenMapped = true;
            }
        } else if (watched == m_native && event->type() == QEvent::Expose && m_requestWhenMapped
                   && m_native->isExposed()) {
            m_requestWhenMapped = false;
            // After this expose has been painted: the request waits for the
            // server's answer, and the first frame need not wait with it.
            QTimer::singleShot(0, this, [this] { apply(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchNativeWindow()
    {
        QWindow* native = m_window.windowHandle();
        if (native == m_native)
            return;
        if (m_native)
            m_native->removeEventFilter(this);
        m_native = native;
        if (m_native)
            m_native->installEventFilter(this);
    }

    void apply() { changeWmState(nativeWindow(m_window), kSkipTaskbar, m_on); }

    QWidget& m_window;
    QPointer<QWindow> m_native;
    bool m_on = true;
    bool m_requestWhenMapped = false;
    bool m_neverMapped = false;
};

} // namespace

void setSkipTaskbar(QWidget& window, bool on)
{
    auto* keeper = window.findChild<SkipTaskbar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!keeper) {
        if (!on)
            return; // never left out, so nothing to undo
        keeper = new SkipTaskbar(window);
    }
    keeper->set(on); // a window not made yet gets it when it is made
}

#if QT_CONFIG(xcb)

void renewTransientFor(QWindow& window)
{
    xcb_connection_t* c = connection();
    const QWindow* parent = window.transientParent();
    if (!c || !window.handle() || !parent || !parent->handle())
        return;
    const auto parentId = xcb_window_t(parent->winId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &parentId);
    xcb_flush(c);
}

struct PressWhileModal::Filter final : QAbstractNativeEventFilter {
    explicit Filter(void (*bring)(QWindow&))
        : bringBack(bring)
    {
        // Qt takes the mouse through XInput 2 where the server has it, so the
        // presses come as that extension's events.
        if (xcb_connection_t* c = connection())
            xinputOpcode = x11::xinputOpcode(c);
    }

    // The window a press went to, or none when the event is no press.
    xcb_window_t pressedWindow(const xcb_generic_event_t* event) const
    {
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_BUTTON_PRESS)
            return reinterpret_cast<const xcb_button_press_event_t*>(event)->event;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        // XI_ButtonPress (4); the event window follows the event type, device,
        // time, button and root window, 24 bytes from the start.
        constexpr uint16_t kXIButtonPress = 4;
        if (kind == XCB_GE_GENERIC && xinputOpcode && generic->extension == xinputOpcode
            && generic->event_type == kXIButtonPress) {
            xcb_window_t window;
            std::memcpy(&window, reinterpret_cast<const char*>(event) + 24, sizeof window);
            return window;
        }
        return XCB_WINDOW_NONE;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const xcb_window_t pressed = pressedWindow(static_cast<const xcb_generic_event_t*>(message));
        if (pressed == XCB_WINDOW_NONE || QApplication::activePopupWidget())
            return false;
        QWindow* modal = QGuiApplication::modalWindow();
        if (!modal || !modal->handle())
            return false;
        for (QWindow* window : QGuiApplication::allWindows()) {
            if (!window->handle() || xcb_window_t(window->winId()) != pressed)
                continue;
            // The modal window itself, and the windows that belong to it, take input.
            for (const QWindow* w = window; w; w = w->transientParent())
                if (w == modal)
                    return false;
            QPointer<QWindow> target(modal);
            QMetaObject::invokeMethod(
                modal,
                [this, target] {
                if (target)
                    bringBack(*target);
                },
                Qt::QueuedConnection);
            return false;
        }
        return false;
    }

    void (*bringBack)(QWindow&);
    uint8_t xinputOpcode = 0;
};

PressWhileModal::PressWhileModal(void (*bringBack)(QWindow& modal))
    : m_filter(new Filter(bringBack))
{
    if (qApp)
        qApp->installNativeEventFilter(m_filter);
}

PressWhileModal::~PressWhileModal()
{
    if (qApp)
        qApp->removeNativeEventFilter(m_filter);
    delete m_filter;
}

namespace {

// The server tells the time of a property change; Qt takes it as its time of
// now when it handles the event, before the queued call runs.
struct ServerTime final : QObject, QAbstractNativeEventFilter {
    ServerTime(xcb_window_t window, xcb_atom_t probe, std::function<void()> then)
        : m_window(window)
        , m_probe(probe)
        , m_then(std::move(then))
    {
        qApp->installNativeEventFilter(this);
        // A server that never answers must not keep the request back for long.
        QTimer::singleShot(500, this, [this] { done(); });
    }
    ~ServerTime() override { qApp->removeNativeEventFilter(this); }
    ServerTime(const ServerTime&) = delete;
    ServerTime& operator=(const ServerTime&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
            if (change->window == m_window && change->atom == m_probe)
                QMetaObject::invokeMethod(
                    this, [this] { done(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void done()
    {
        if (!m_then)
            return;
        const std::function<void()> then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        then();
    }

    xcb_window_t m_window;
    xcb_atom_t m_probe;
    std::function<void()> m_then;
};

} // namespace

void afterServerTime(QWidget& window, std::function<void()> then)
{
    xcb_connection_t* c = connection();
    const auto id = xcb_window_t(nativeWindow(window));
    const xcb_atom_t probe = c && id != XCB_WINDOW_NONE ? atom(c, kTimeProbe) : xcb_atom_t(XCB_ATOM_NONE);
    if (probe == XCB_ATOM_NONE) {
        then();
        return;
    }
    new ServerTime(id, probe, std::move(then));
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, probe, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
}

namespace {

// Qt listens to the root window's structure, which is where the message goes.
struct TrayManagerWatch final : QObject, QAbstractNativeEventFilter {
    explicit TrayManagerWatch(std::function<void()> then)
        : arrived(std::move(then))
    {
        if (xcb_connection_t* c = connection())
            manager = atom(c, kManager);
        qApp->installNativeEventFilter(this);
    }
    ~TrayManagerWatch() override { qApp->removeNativeEventFilter(this); }
    TrayManagerWatch(const TrayManagerWatch&) = delete;
    TrayManagerWatch& operator=(const TrayManagerWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && manager != XCB_ATOM_NONE
            && (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
            && static_cast<const xcb_client_message_event_t*>(message)->type == manager)
            QMetaObject::invokeMethod(this, arrived, Qt::QueuedConnection);
        return false;
    }

    std::function<void()> arrived;
    xcb_atom_t manager = XCB_ATOM_NONE;
};

} // namespace

std::unique_ptr<QObject> watchTrayManagers(std::function<void()> arrived)
{
    if (!qApp)
        return std::make_unique<QObject>();
    return std::make_unique<TrayManagerWatch>(std::move(arrived));
}

#else

void renewTransientFor(QWindow&) { }

std::unique_ptr<QObject> watchTrayManagers(std::function<void()>) { return std::make_unique<QObject>(); }

void afterServerTime(QWidget&, std::function<void()> then) { then(); }

struct PressWhileModal::Filter { };
PressWhileModal::PressWhileModal(void (*)(QWindow&))
    : m_filter(nullptr)
{
}
PressWhileModal::~PressWhileModal() = default;

#endif

void mapNormally(QWidget& window) { setNormalInitialState(nativeWindow(window)); }

bool systemTrayOwned() { return selectionOwned(kSystemTray); }

void askEarly() { askForAtoms(); }

void sync() { syncConnection(); }

} // namespace x11

void x11::hangUp()
{
#if QT_CONFIG(xcb)
    if (xcb_connection_t* c = connection()) {
        xcb_flush(c);
        ::shutdown(xcb_get_file_descriptor(c), SHUT_RDWR);
    }
#endif
}

#include "x11.moc"
