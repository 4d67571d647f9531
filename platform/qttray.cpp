#include "platform/qtplatform.h"

#include "platform/traycodes.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// On the XEmbed path Qt draws the icon in a top-level widget of this class,
// which the tray host embeds; nothing else reports the pointer over the icon.
bool isXEmbedIcon(const QObject* object)
{
    return object->isWidgetType() && object->inherits("QSystemTrayIconSys");
}

QWidget* xembedIconWidget()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isXEmbedIcon(widget))
            return widget;
    }
    return nullptr;
}

} // namespace

// Qt shows the icon one of two ways on Linux: as a StatusNotifierItem on D-Bus,
// where the host draws the icon, its tip and its menu and reports presses only;
// or through the XEmbed tray of an X11 panel, where Qt's own little window sits
// in the panel and sees every mouse event.
struct QtPlatform::Tray final : QObject {
    explicit Tray(QtPlatform& platform)
        : m_platform(platform)
    {
        // Queued, as the shell posts its notifications: on XEmbed Qt reports a
        // press from inside its icon widget's own mouse handler, and the bar's
        // answer may open menu_POP and end with removing the icon, which
        // deletes that widget under the handler still running.
        connect(&icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger:
                deliver(traycode::kLeftDown);
                break;
            case QSystemTrayIcon::DoubleClick:
                deliver(traycode::kLeftDoubleClick);
                break;
            case QSystemTrayIcon::Context:
                deliver(traycode::kRightDown);
                break;
            case QSystemTrayIcon::MiddleClick:
                deliver(traycode::kMiddleDown);
                break;
            case QSystemTrayIcon::Unknown:
                break;
            }
        }, Qt::QueuedConnection);
        // Application-wide, because Qt makes its icon widget anew whenever the
        // panel's tray changes (a panel restarted, or one started after the bar).
        qApp->installEventFilter(this);
    }

    void deliver(int code)
    {
        if (callback)
            callback(TrayX(code, m_platform.twipsPerPixelX()));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Enter || type == QEvent::MouseMove) && isXEmbedIcon(watched))
            deliver(traycode::kMouseMove);
        return false;
    }

    QSystemTrayIcon icon;
    TrayCallback callback;

private:
    QtPlatform& m_platform;
};

QtPlatform::QtPlatform()
    : m_tray(std::make_unique<Tray>(*this))
    , m_placeWatcher(watchPlaces())
{
}

QtPlatform::~QtPlatform() = default;

void QtPlatform::trayAdd(const QString& tip, const QIcon& icon, QMenu* menu)
{
    m_tray->icon.setIcon(icon);
    m_tray->icon.setToolTip(tip);
    // Shown even when there is no tray yet: Qt then watches for one and puts
    // the icon there as soon as a panel offers a tray, without any polling.
    m_tray->icon.show();
    // The D-Bus host draws the menu itself and needs it handed over. On XEmbed
    // Qt would pop a context menu up by itself besides reporting the press,
    // which the bar answers with the same menu, so it gets none there.
    const bool dbusPath = !xembedIconWidget() && QSystemTrayIcon::isSystemTrayAvailable();
    m_tray->icon.setContextMenu(dbusPath ? menu : nullptr);
}

void QtPlatform::trayModify(const QString& tip, const QIcon& icon)
{
    m_tray->icon.setIcon(icon);
    m_tray->icon.setToolTip(tip);
}

void QtPlatform::trayRemove() { m_tray->icon.hide(); }

const QSystemTrayIcon& QtPlatform::trayIcon() const { return m_tray->icon; }

bool QtPlatform::trayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtPlatform::setTrayCallback(TrayCallback callback) { m_tray->callback = std::move(callback); }
