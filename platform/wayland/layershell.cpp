#include "platform/wayland/layershell.h"

#include "kestavor-layer-shell-client.h"
#include "platform/logging.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>
#include <wayland-client.h>

namespace layershell {

namespace {

bool g_chosen = false;

constexpr char kBarName[] = "Form1";
// The version the bar speaks: 4 brings keyboard focus on demand.
constexpr uint32_t kVersion = 4;

void seeGlobalName(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        *static_cast<bool*>(data) = true;
}

void seeGlobalRemoved(void*, wl_registry*, uint32_t) { }

const wl_registry_listener kProbeListener = {seeGlobalName, seeGlobalRemoved};

struct Binding {
    wl_registry* registry = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
    uint32_t version = 0;
};

void bindShell(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* binding = static_cast<Binding*>(data);
    if (binding->shell || std::strcmp(interface, zwlr_layer_shell_v1_interface.name) != 0)
        return;
    binding->version = std::min(version, kVersion);
    binding->shell = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, binding->version));
}

const wl_registry_listener kBindListener = {bindShell, seeGlobalRemoved};

// One layer surface of the bar's window, from its show to its hide (Qt makes a
// new wl_surface at each show).
struct Surface {
    zwlr_layer_surface_v1* layer = nullptr;
    wl_surface* surface = nullptr;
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

class LayerBar final : public QObject {
public:
    LayerBar(wl_display* display)
        : m_display(display)
    {
        m_queue = wl_display_create_queue(display);
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), m_queue);
        m_binding.registry = wl_display_get_registry(wrapped);
        wl_proxy_wrapper_destroy(wrapped);
        wl_registry_add_listener(m_binding.registry, &kBindListener, &m_binding);
        wl_display_roundtrip_queue(display, m_queue);
        if (m_binding.shell)
            wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(m_binding.shell), nullptr);
    }

    ~LayerBar() override
    {
        drop();
        if (m_binding.shell) {
            if (m_binding.version >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
                zwlr_layer_shell_v1_destroy(m_binding.shell);
            else
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_binding.shell));
        }
        wl_registry_destroy(m_binding.registry);
        wl_event_queue_destroy(m_queue);
    }
    LayerBar(const LayerBar&) = delete;
    LayerBar& operator=(const LayerBar&) = delete;

    bool ready() const { return m_binding.shell != nullptr; }

    void setTopmost(bool on)
    {
        m_topmost = on;
        if (m_surface.layer && m_binding.version >= ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION) {
            zwlr_layer_surface_v1_set_layer(m_surface.layer, layer());
            wl_surface_commit(m_surface.surface);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->objectName() == QLatin1String(kBarName))
                prepare(*widget);
        } else if (watched == m_window) {
            if (event->type() == QEvent::Expose && m_window->isVisible() && !m_surface.layer)
                make();
            else if (event->type() == QEvent::Hide)
                drop();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    zwlr_layer_shell_v1_layer layer() const
    {
        return m_topmost ? ZWLR_LAYER_SHELL_V1_LAYER_TOP : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
    }

    // Before Qt's platform window is shown: a window that bypasses the window
    // manager gets no shell role from Qt, so the layer role can be given to it.
    void prepare(QWidget& bar)
    {
        QWindow* window = bar.windowHandle();
        if (!window)
            return;
        m_topmost = bar.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // Qt's Wayland platform puts a window it shows at 0,0, having no place to
        // learn; the place is the layer surface's margins, kept here.
        m_place = window->position();
        if (!window->flags().testFlag(Qt::BypassWindowManagerHint))
            window->setFlags(window->flags() | Qt::BypassWindowManagerHint);
        if (window != m_window) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = window;
            window->installEventFilter(this);
            connect(window, &QWindow::xChanged, this, &LayerBar::place);
            connect(window, &QWindow::yChanged, this, &LayerBar::place);
        }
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
        m_surface.layer = zwlr_layer_shell_v1_get_layer_surface(wrappedShell, surface, nullptr, layer(), "kestavor40");
        wl_proxy_wrapper_destroy(wrappedShell);
        m_surface.surface = surface;
        zwlr_layer_surface_v1_add_listener(m_surface.layer, &kSurfaceListener, this);
        zwlr_layer_surface_v1_set_size(m_surface.layer, uint32_t(m_window->width()), uint32_t(m_window->height()));
        zwlr_layer_surface_v1_set_anchor(m_surface.layer,
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        zwlr_layer_surface_v1_set_exclusive_zone(m_surface.layer, 0);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            m_surface.layer,
            m_binding.version >= ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND_SINCE_VERSION
                ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        setMargins();
        wl_surface_commit(surface);
        wl_display_roundtrip_queue(m_display, m_queue);
        // Later configures (an output changed) are answered on Qt's own queue.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(m_surface.layer), nullptr);
        m_window->setPosition(m_place);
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

    wl_display* m_display;
    wl_event_queue* m_queue = nullptr;
    Binding m_binding;
    QPointer<QWindow> m_window;
    Surface m_surface;
    QPoint m_place;
    bool m_topmost = false;
};

LayerBar* g_bar = nullptr;

} // namespace

bool compositorOffers()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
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
    qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
    // Qt's Wayland platform otherwise moves every top-level window it places to
    // the screen's corner: the bar's place is its margins, and it is kept.
    qputenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS", "1");
}

std::unique_ptr<QObject> attach()
{
    if (!g_chosen || !qApp || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    auto* display = static_cast<wl_display*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("wl_display"));
    if (!display)
        return nullptr;
    auto bar = std::make_unique<LayerBar>(display);
    if (!bar->ready())
        return nullptr;
    qApp->installEventFilter(bar.get());
    g_bar = bar.get();
    QObject::connect(bar.get(), &QObject::destroyed, [] { g_bar = nullptr; });
    return bar;
}

bool active() { return g_bar != nullptr; }

void setTopmost(QWidget&, bool on)
{
    if (g_bar)
        g_bar->setTopmost(on);
}

} // namespace layershell
