#include "platform/wayland/layershell.h"

#include "kestavor-layer-shell-client.h"
#include "kestavor-xdg-activation-v1-client.h"
#include "kestavor-xdg-shell-client.h"
#include "platform/files/barenvironment.h"
#include "platform/logging.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unistd.h>
#include <wayland-client.h>

namespace layershell {

namespace {

bool g_chosen = false;

// The version the bar speaks: 4 brings keyboard focus on demand.
constexpr uint32_t kVersion = 4;

void seeGlobalName(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        *static_cast<bool*>(data) = true;
}

void seeGlobalRemoved(void*, wl_registry*, uint32_t) { }

const wl_registry_listener kProbeListener = {seeGlobalName, seeGlobalRemoved};

// The input the client last got: a popup's grab names the serial of the press
// or key that opened it. Kept on Qt's own queue, where it is seen as it comes.
struct Input {
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    std::atomic<uint32_t> serial{0};
};

void pointerEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) { }
void pointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) { }
void pointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) { }
void pointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t)
{
    static_cast<Input*>(data)->serial = serial;
}
void pointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) { }

// Version 1: only the events up to axis are ever sent.
const wl_pointer_listener kPointerListener = {pointerEnter, pointerLeave, pointerMotion, pointerButton, pointerAxis,
                                              nullptr,      nullptr,      nullptr,       nullptr,       nullptr};

void keyboardKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { ::close(fd); }
void keyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) { }
void keyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) { }
void keyboardKey(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t, uint32_t)
{
    static_cast<Input*>(data)->serial = serial;
}
void keyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { }

const wl_keyboard_listener kKeyboardListener = {keyboardKeymap, keyboardEnter,     keyboardLeave,
                                                keyboardKey,    keyboardModifiers, nullptr};

void seatCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    auto* input = static_cast<Input*>(data);
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !input->pointer) {
        input->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(input->pointer, &kPointerListener, input);
    } else if (!pointer && input->pointer) {
        wl_pointer_destroy(input->pointer);
        input->pointer = nullptr;
    }
    if (keyboard && !input->keyboard) {
        input->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(input->keyboard, &kKeyboardListener, input);
    } else if (!keyboard && input->keyboard) {
        wl_keyboard_destroy(input->keyboard);
        input->keyboard = nullptr;
    }
}

const wl_seat_listener kSeatListener = {seatCapabilities, nullptr};

void pinged(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }

const xdg_wm_base_listener kBaseListener = {pinged};

struct Binding {
    wl_registry* registry = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
    uint32_t version = 0;
    xdg_wm_base* base = nullptr;
    xdg_activation_v1* activation = nullptr;
    Input* input = nullptr;
    // kwin (the compositor that offers the Plasma shell) puts a layer surface
    // in its stacking layer when it maps it, and keeps it there whatever layer
    // the surface asks for later: a new layer takes effect at a new map.
    bool layerAtMapOnly = false;
};

void bindShell(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* binding = static_cast<Binding*>(data);
    if (!binding->shell && std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        binding->version = std::min(version, kVersion);
        binding->shell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, binding->version));
    } else if (!binding->base && std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        binding->base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(binding->base, &kBaseListener, nullptr);
    } else if (!binding->input->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
        binding->input->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(binding->input->seat, &kSeatListener, binding->input);
    } else if (!binding->activation && std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        binding->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    } else if (std::strcmp(interface, "org_kde_plasma_shell") == 0) {
        binding->layerAtMapOnly = true;
    }
}

const wl_registry_listener kBindListener = {bindShell, seeGlobalRemoved};

// One layer surface of the bar's window, from its show to its hide (Qt makes a
// new wl_surface at each show).
struct Surface {
    zwlr_layer_surface_v1* layer = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_shell_v1_layer onLayer = ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
    zwlr_layer_surface_v1_keyboard_interactivity keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
};

void configured(void*, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t, uint32_t)
{
    // The bar has one size; the acknowledged state takes effect at Qt's next commit.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
}

void closedByCompositor(void*, zwlr_layer_surface_v1*)
{
    // The output went away; the bar comes back at its next show.
    qCDebug(lcPlatform) << "the compositor closed the bar's layer surface";
}

const zwlr_layer_surface_v1_listener kSurfaceListener = {configured, closedByCompositor};

void toQtQueue(void* proxy)
{
    if (proxy)
        wl_proxy_set_queue(static_cast<wl_proxy*>(proxy), nullptr);
}

// A menu of the bar, shown as a popup of its layer surface: the compositor puts
// it beside the bar, gives it the pointer and the keyboard, and closes it at a
// press elsewhere.
struct Popup {
    QPointer<QWidget> menu;
    QPointer<QWindow> window;
    xdg_surface* xdg = nullptr;
    xdg_popup* popup = nullptr;
    QPoint at; // where the compositor put it, relative to the bar
    bool configured = false;
};

void popupSurfaceConfigured(void* data, xdg_surface* surface, uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<Popup*>(data)->configured = true;
}

const xdg_surface_listener kPopupSurfaceListener = {popupSurfaceConfigured};

void popupPlaced(void* data, xdg_popup*, int32_t x, int32_t y, int32_t, int32_t)
{
    static_cast<Popup*>(data)->at = QPoint(x, y);
}

void popupDone(void* data, xdg_popup*)
{
    // Seen where Qt reads the display; the menu closes on its own thread.
    if (QWidget* menu = static_cast<Popup*>(data)->menu)
        QMetaObject::invokeMethod(menu, &QWidget::close, Qt::QueuedConnection);
}

// Version 1: repositioned never comes.
const xdg_popup_listener kPopupListener = {popupPlaced, popupDone, nullptr};

struct Token {
    QString text;
    bool done = false;
};

void tokenDone(void* data, xdg_activation_token_v1*, const char* text)
{
    auto* token = static_cast<Token*>(data);
    token->text = QString::fromUtf8(text);
    token->done = true;
}

const xdg_activation_token_v1_listener kTokenListener = {tokenDone};

class LayerBar final : public QObject {
public:
    LayerBar(wl_display* display, QWidget& bar)
        : m_display(display)
        , m_bar(&bar)
    {
        m_binding.input = &m_input;
        m_queue = wl_display_create_queue(display);
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), m_queue);
        m_binding.registry = wl_display_get_registry(wrapped);
        wl_proxy_wrapper_destroy(wrapped);
        wl_registry_add_listener(m_binding.registry, &kBindListener, &m_binding);
        wl_display_roundtrip_queue(display, m_queue);
        // From here on their events come with Qt's own.
        toQtQueue(m_binding.shell);
        toQtQueue(m_binding.base);
        toQtQueue(m_input.seat);
        toQtQueue(m_input.pointer);
        toQtQueue(m_input.keyboard);
    }

    ~LayerBar() override
    {
        dropPopup();
        drop();
        if (m_binding.shell) {
            if (m_binding.version >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
                zwlr_layer_shell_v1_destroy(m_binding.shell);
            else
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_binding.shell));
        }
        if (m_input.pointer)
            wl_pointer_destroy(m_input.pointer);
        if (m_input.keyboard)
            wl_keyboard_destroy(m_input.keyboard);
        if (m_input.seat)
            wl_seat_destroy(m_input.seat);
        if (m_binding.base)
            xdg_wm_base_destroy(m_binding.base);
        if (m_binding.activation)
            xdg_activation_v1_destroy(m_binding.activation);
        wl_registry_destroy(m_binding.registry);
        wl_event_queue_destroy(m_queue);
    }
    LayerBar(const LayerBar&) = delete;
    LayerBar& operator=(const LayerBar&) = delete;

    bool ready() const { return m_binding.shell != nullptr; }

    bool isBar(const QWidget& window) const { return &window == m_bar; }

    void setTopmost(bool on)
    {
        m_topmost = on;
        applyLayer();
    }

    // A token for a program the bar starts, from the input that started it,
    // on the bar's surface; the compositor answers at once, and one that does
    // not leaves the start without feedback rather than the bar waiting.
    QString activationToken(const QString& appId)
    {
        if (!m_binding.activation || !m_surface.surface)
            return {};
        auto* activation = static_cast<xdg_activation_v1*>(wl_proxy_create_wrapper(m_binding.activation));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(activation), m_queue);
        xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
        wl_proxy_wrapper_destroy(activation);
        Token token;
        xdg_activation_token_v1_add_listener(request, &kTokenListener, &token);
        if (m_input.seat && m_input.serial)
            xdg_activation_token_v1_set_serial(request, m_input.serial, m_input.seat);
        if (!appId.isEmpty())
            xdg_activation_token_v1_set_app_id(request, appId.toUtf8().constData());
        xdg_activation_token_v1_set_surface(request, m_surface.surface);
        xdg_activation_token_v1_commit(request);
        for (int tries = 0; tries < 4 && !token.done; ++tries)
            if (wl_display_roundtrip_queue(m_display, m_queue) < 0)
                break;
        xdg_activation_token_v1_destroy(request);
        return token.text;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow()) {
            auto* widget = static_cast<QWidget*>(watched);
            const bool show = event->type() == QEvent::Show;
            if (widget == m_bar) {
                if (show)
                    prepare(*widget);
            } else if (widget->windowType() == Qt::Popup) {
                if (show)
                    preparePopup(*widget);
            } else if (widget->windowType() != Qt::ToolTip) {
                noteOwnWindow(*widget, show);
                // Once the window is up or gone.
                QTimer::singleShot(0, this, &LayerBar::applyLayer);
            }
        } else if (watched == m_window) {
            if (event->type() == QEvent::Expose && m_window->isVisible() && !m_surface.layer)
                make();
            else if (event->type() == QEvent::Hide) {
                dropPopup();
                drop();
            }
        } else if (watched == m_popup.window) {
            if (event->type() == QEvent::Expose && m_popup.window->isVisible() && !m_popup.popup)
                makePopup();
            else if (event->type() == QEvent::Hide)
                dropPopup();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A bar kept on top stands above ordinary windows, its own among them. The
    // windows it opens (the count dialog, the help, a message, the file dialog)
    // belong above it, as on X11, but a layer is above or below every window at
    // once: while one of them is open the bar stands below. It also lets go of
    // the keyboard then, which a compositor would otherwise leave with the bar
    // rather than give to the new window.
    zwlr_layer_shell_v1_layer layer() const
    {
        return m_topmost && !ownWindowShown() ? ZWLR_LAYER_SHELL_V1_LAYER_TOP : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
    }

    zwlr_layer_surface_v1_keyboard_interactivity keyboard() const
    {
        return m_binding.version >= ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND_SINCE_VERSION
                && !ownWindowShown()
            ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
            : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
    }

    // The program's windows but the bar, its menus and tooltips, as they show and hide.
    void noteOwnWindow(QWidget& window, bool shown)
    {
        m_ownWindows.removeAll(nullptr);
        if (!shown)
            m_ownWindows.removeAll(&window);
        else if (!m_ownWindows.contains(&window))
            m_ownWindows.append(&window);
    }

    bool ownWindowShown() const
    {
        return std::any_of(m_ownWindows.begin(), m_ownWindows.end(),
                           [](const QPointer<QWidget>& window) { return window && window->isVisible(); });
    }

    void applyLayer()
    {
        if (!m_surface.layer)
            return;
        bool layerChanged = false;
        if (m_binding.version >= ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION && layer() != m_surface.onLayer) {
            m_surface.onLayer = layer();
            zwlr_layer_surface_v1_set_layer(m_surface.layer, m_surface.onLayer);
            layerChanged = true;
        }
        const bool keyboardChanged = keyboard() != m_surface.keyboard;
        if (keyboardChanged) {
            m_surface.keyboard = keyboard();
            zwlr_layer_surface_v1_set_keyboard_interactivity(m_surface.layer, m_surface.keyboard);
        }
        if (layerChanged && m_binding.layerAtMapOnly)
            remap();
        else if (layerChanged || keyboardChanged)
            wl_surface_commit(m_surface.surface);
    }

    // Before Qt's platform window is shown: a window that bypasses the window
    // manager gets no shell role from Qt, so the layer role can be given to it.
    void prepare(QWidget& bar)
    {
        QWindow* window = bar.windowHandle();
        if (!window)
            return;
        m_topmost = bar.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        m_place = window->position();
        bypass(*window);
        if (window != m_window) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = window;
            window->installEventFilter(this);
            connect(window, &QWindow::xChanged, this, &LayerBar::place);
            connect(window, &QWindow::yChanged, this, &LayerBar::place);
        }
    }

    static void bypass(QWindow& window)
    {
        if (!window.flags().testFlag(Qt::BypassWindowManagerHint))
            window.setFlags(window.flags() | Qt::BypassWindowManagerHint);
    }

    // At the first expose, before Qt attaches the first buffer: the role, its
    // state, and the compositor's first configure answered.
    void make()
    {
        auto* surface = static_cast<wl_surface*>(
            QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", m_window));
        if (!surface)
            return;
        auto* wrappedShell = static_cast<zwlr_layer_shell_v1*>(wl_proxy_create_wrapper(m_binding.shell));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrappedShell), m_queue);
        m_surface.onLayer = layer();
        m_surface.layer = zwlr_layer_shell_v1_get_layer_surface(wrappedShell, surface, nullptr, m_surface.onLayer,
                                                                "kestavor40");
        wl_proxy_wrapper_destroy(wrappedShell);
        m_surface.surface = surface;
        zwlr_layer_surface_v1_add_listener(m_surface.layer, &kSurfaceListener, this);
        m_surface.keyboard = keyboard();
        setUpRole();
        m_window->setPosition(m_place);
    }

    // The role's state, its first commit (without a picture) and the
    // compositor's first configure answered; later configures (an output
    // changed) are answered on Qt's own queue.
    void setUpRole()
    {
        zwlr_layer_surface_v1_set_size(m_surface.layer, uint32_t(m_window->width()), uint32_t(m_window->height()));
        zwlr_layer_surface_v1_set_anchor(m_surface.layer,
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        zwlr_layer_surface_v1_set_exclusive_zone(m_surface.layer, 0);
        zwlr_layer_surface_v1_set_keyboard_interactivity(m_surface.layer, m_surface.keyboard);
        setMargins();
        wl_surface_commit(m_surface.surface);
        wl_display_roundtrip_queue(m_display, m_queue);
        toQtQueue(m_surface.layer);
    }

    // The bar unmapped and mapped again on its new layer: the compositor forgets
    // the role's state with the picture, and Qt attaches its picture anew at
    // the next paint.
    void remap()
    {
        wl_surface_attach(m_surface.surface, nullptr, 0, 0);
        wl_surface_commit(m_surface.surface);
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(m_surface.layer), m_queue);
        zwlr_layer_surface_v1_set_layer(m_surface.layer, m_surface.onLayer);
        setUpRole();
        if (m_bar)
            m_bar->update();
    }

    void setMargins() { zwlr_layer_surface_v1_set_margin(m_surface.layer, m_place.y(), 0, 0, m_place.x()); }

    // The window moved by the program (while shown; a hidden one is placed at its show).
    void place()
    {
        if (!m_surface.layer || m_window->position() == m_place)
            return;
        m_place = m_window->position();
        setMargins();
        wl_surface_commit(m_surface.surface);
    }

    // Before Qt takes the wl_surface away at a hide.
    void drop()
    {
        if (!m_surface.layer)
            return;
        zwlr_layer_surface_v1_destroy(m_surface.layer);
        m_surface = {};
    }

    // A menu of the bar shown while the bar stands: a popup of the bar. One
    // opened while the bar is hidden (from the tray) stays the window Qt makes
    // of it, as do the menus of other windows (a text box's in a dialog), which
    // Qt makes popups of their own windows.
    void preparePopup(QWidget& menu)
    {
        QWindow* window = menu.windowHandle();
        const QWidget* owner = menu.parentWidget();
        if (!window || !owner || owner->window() != m_bar || !m_surface.layer || !m_binding.base || m_popup.popup)
            return;
        bypass(*window);
        if (m_popup.window && m_popup.window != window)
            m_popup.window->removeEventFilter(this);
        m_popup.menu = &menu;
        m_popup.window = window;
        window->installEventFilter(this);
    }

    void makePopup()
    {
        auto* surface = static_cast<wl_surface*>(
            QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", m_popup.window));
        if (!surface || !m_surface.layer)
            return;
        auto* base = static_cast<xdg_wm_base*>(wl_proxy_create_wrapper(m_binding.base));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(base), m_queue);
        xdg_positioner* positioner = xdg_wm_base_create_positioner(base);
        // Qt placed the menu at the pointer, on the screen; the compositor keeps
        // it on the output.
        const QPoint at = m_popup.window->position() - m_place;
        xdg_positioner_set_size(positioner, m_popup.window->width(), m_popup.window->height());
        xdg_positioner_set_anchor_rect(positioner, at.x(), at.y(), 1, 1);
        xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
        xdg_positioner_set_gravity(positioner, XDG_POSITIONER_ANCHOR_BOTTOM_RIGHT);
        xdg_positioner_set_constraint_adjustment(positioner,
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X
                                                     | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y
                                                     | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X
                                                     | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
        m_popup.xdg = xdg_wm_base_get_xdg_surface(base, surface);
        wl_proxy_wrapper_destroy(base);
        m_popup.configured = false;
        m_popup.at = at;
        xdg_surface_add_listener(m_popup.xdg, &kPopupSurfaceListener, &m_popup);
        m_popup.popup = xdg_surface_get_popup(m_popup.xdg, nullptr, positioner);
        xdg_popup_add_listener(m_popup.popup, &kPopupListener, &m_popup);
        zwlr_layer_surface_v1_get_popup(m_surface.layer, m_popup.popup);
        xdg_positioner_destroy(positioner);
        if (m_input.seat && m_input.serial)
            xdg_popup_grab(m_popup.popup, m_input.seat, m_input.serial);
        wl_surface_commit(surface);
        // The configure answers the commit; a compositor that never sends it
        // leaves the menu unmapped rather than the bar waiting.
        for (int tries = 0; tries < 4 && !m_popup.configured; ++tries)
            if (wl_display_roundtrip_queue(m_display, m_queue) < 0)
                break;
        toQtQueue(m_popup.xdg);
        toQtQueue(m_popup.popup);
        // Where it really is, so that Qt's idea of the pointer's place holds.
        m_popup.window->setPosition(m_place + m_popup.at);
    }

    // Before Qt takes the menu's wl_surface away.
    void dropPopup()
    {
        if (m_popup.popup)
            xdg_popup_destroy(m_popup.popup);
        if (m_popup.xdg)
            xdg_surface_destroy(m_popup.xdg);
        m_popup.popup = nullptr;
        m_popup.xdg = nullptr;
    }

    wl_display* m_display;
    QPointer<QWidget> m_bar;
    QList<QPointer<QWidget>> m_ownWindows;
    wl_event_queue* m_queue = nullptr;
    Input m_input;
    Binding m_binding;
    QPointer<QWindow> m_window;
    Surface m_surface;
    QPoint m_place;
    bool m_topmost = false;
    Popup m_popup;
};

LayerBar* g_bar = nullptr;

} // namespace

bool compositorOffers()
{
    // Without Qt's Wayland platform (qt6-wayland) the bar cannot be a layer
    // surface, and asking Qt for it would end the program.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                              + QLatin1String("/platforms/libqwayland-generic.so")))
        return false;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool offered = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kProbeListener, &offered);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offered;
}

void choose()
{
    g_chosen = true;
    // Qt's Wayland platform gives no shell role to a window that bypasses the
    // window manager; the bar's window takes the layer role instead.
    barenvironment::setForBarOnly("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
    // Qt's Wayland platform otherwise moves every top-level window it places to
    // the screen's corner: the bar's place is its margins, and it is kept.
    barenvironment::setForBarOnly("QT_WAYLAND_DISABLE_FIXED_POSITIONS", "1");
}

std::unique_ptr<QObject> attach(QWidget& window)
{
    if (!g_chosen || !qApp || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    auto* display = static_cast<wl_display*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("wl_display"));
    if (!display)
        return nullptr;
    auto bar = std::make_unique<LayerBar>(display, window);
    if (!bar->ready())
        return nullptr;
    qApp->installEventFilter(bar.get());
    g_bar = bar.get();
    QObject::connect(bar.get(), &QObject::destroyed, [] { g_bar = nullptr; });
    return bar;
}

bool active() { return g_bar != nullptr; }

QString activationToken(const QString& appId) { return g_bar ? g_bar->activationToken(appId) : QString(); }

void setTopmost(QWidget& window, bool on)
{
    // Only the bar is a layer surface; the count dialog kept on top is an
    // ordinary window, which stands above the bar anyway.
    if (g_bar && g_bar->isBar(window))
        g_bar->setTopmost(on);
}

} // namespace layershell
