#include "platform/qtplatform.h"

#include "platform/statusnotifierhosts.h"
#include "platform/x11/startupnotify.h"
#include "platform/x11/x11.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// On the XEmbed path Qt draws the icon in a top-level widget of this class,
// which the tray host embeds; nothing else reports the pointer over the icon.
bool isXEmbedIcon(const QObject* object) { return object->isWidgetType() && object->inherits("QSystemTrayIconSys"); }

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
//
// Qt's icon is made only after the first frame of the program's first window:
// making it starts Qt's D-Bus thread and waits on the bus (authentication, the
// watcher's owner), work the bar's first frame does not need. Until then the
// tip, the picture and the menu are kept here, and whether there is a tray at
// all is asked of the X server alone.
//
// Qt chooses between the two once for the program's whole run, as it makes the
// first icon: D-Bus where a StatusNotifierItem host is registered then, XEmbed
// otherwise. So the icon is made only once there is a tray of either kind (a
// host that registers after the bar, as at a login, still gets it), and until
// then both are watched for here: the X tray's announcement on the root window,
// and the hosts on the session bus.
struct QtPlatform::Tray final : QObject {
    Tray()
    {
        // Application-wide: it sees the first exposure of the program's window,
        // and Qt makes its XEmbed icon widget anew whenever the panel's tray
        // changes (a panel restarted, or one started after the bar).
        qApp->installEventFilter(this);
    }

    void add(const QString& tip, const QIcon& picture, std::function<QMenu*()> menu)
    {
        m_tip = tip;
        m_picture = picture;
        m_makeMenu = std::move(menu);
        m_menu = nullptr;
        m_wanted = true;
        if (icon) {
            show();
        } else if (!m_waiting) {
            m_waiting = true;
            // A window that never gets exposed (mapped on another desktop) must
            // not keep the icon away for long.
            QTimer::singleShot(500, this, [this] { makeSoon(); });
        }
    }

    void modify(const QString& tip, const QIcon& picture)
    {
        m_tip = tip;
        m_picture = picture;
        if (icon) {
            icon->setIcon(picture);
            icon->setToolTip(tip);
        }
    }

    void remove()
    {
        m_wanted = false;
        if (icon)
            icon->hide();
    }

    bool available()
    {
        // A hide before the icon exists waits for the icon, so that the answer
        // is the one the icon will have.
        if (m_wanted && !icon) {
            m_waiting = false;
            makeWhereATrayIs(true);
        }
        if (icon && m_onDBus)
            return hosts().registered();
        return x11::systemTrayOwned() || (m_hosts && m_hosts->registered());
    }

    void deliver(TrayEvent event)
    {
        if (event == TrayEvent::MouseMove)
            m_pointerSeen = true;
        else if (!m_pointerSeen && onDBus())
            deliver(TrayEvent::MouseMove);
        if (callback)
            callback(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Enter || type == QEvent::MouseMove) && isXEmbedIcon(watched))
            deliver(TrayEvent::MouseMove);
        else if (type == QEvent::Expose && watched->isWindowType())
            exposed(static_cast<QWindow*>(watched));
        return false;
    }

    std::unique_ptr<QSystemTrayIcon> icon;
    TrayCallback callback;
    std::function<void(bool)> shownCallback;

private:
    void exposed(QWindow* window)
    {
        if (!window->isExposed())
            return;
        QWidget* xembed = xembedIconWidget();
        if (xembed && xembed->windowHandle() == window) {
            // The panel's tray has taken the icon in. Qt destroys the widget
            // when that tray goes, and makes a new one for the next.
            m_onDBus = false;
            if (!m_embedded) {
                m_embedded = xembed;
                connect(xembed, &QObject::destroyed, this, [this] {
                    // A tray that replaces the one gone takes the new widget in soon after.
                    QTimer::singleShot(kTrayGoneMs, this, [this] { updateShown(); });
                });
            }
            updateShown();
        } else if (m_waiting) {
            // The event is seen before the window paints in answer to it; the
            // icon comes after, once the frame is on the screen.
            makeSoon();
        }
    }

    void makeSoon()
    {
        if (!m_waiting)
            return;
        m_waiting = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
            if (m_wanted && !icon) {
                x11::sync();
                makeWhereATrayIs(false);
            }
            },
            Qt::QueuedConnection);
    }

    // Makes the icon if a tray of either kind is there; else watches for one.
    // wait: the hosts' answer is waited for (a hide before the icon exists).
    void makeWhereATrayIs(bool wait)
    {
        if (icon || !m_wanted)
            return;
        if (x11::systemTrayOwned()) {
            make();
            return;
        }
        StatusNotifierHosts& known = hosts();
        known.start();
        if (wait)
            known.waitForAnswer();
        if (known.registered()) {
            make();
        } else if (!m_managerWatch) {
            m_managerWatch = x11::watchTrayManagers([this] {
                if (m_wanted && !icon && x11::systemTrayOwned())
                    make();
            });
        }
    }

    StatusNotifierHosts& hosts()
    {
        if (!m_hosts) {
            m_hosts = std::make_unique<StatusNotifierHosts>(QDBusConnection::sessionBus());
            connect(m_hosts.get(), &StatusNotifierHosts::changed, this, [this](bool registered) {
                if (!icon && registered)
                    makeWhereATrayIs(false);
                else
                    updateShown();
            });
        }
        return *m_hosts;
    }

    void make()
    {
        m_waiting = false;
        m_managerWatch.reset();
        icon = std::make_unique<QSystemTrayIcon>();
        // Queued, as the shell posts its notifications: on XEmbed Qt reports a
        // press from inside its icon widget's own mouse handler, and the bar's
        // answer may open menu_POP and end with removing the icon, which
        // deletes that widget under the handler still running.
        connect(
            icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger:
                deliver(TrayEvent::LeftDown);
                break;
            case QSystemTrayIcon::DoubleClick:
                deliver(TrayEvent::LeftDoubleClick);
                break;
            case QSystemTrayIcon::Context:
                deliver(TrayEvent::RightDown);
                break;
            case QSystemTrayIcon::MiddleClick:
                deliver(TrayEvent::MiddleDown);
                break;
            case QSystemTrayIcon::Unknown:
                break;
            }
            },
            Qt::QueuedConnection);
        show();
    }

    void show()
    {
        icon->setIcon(m_picture);
        icon->setToolTip(m_tip);
        // Shown even when there is no tray at the moment: Qt then watches for one
        // and puts the icon there as soon as a panel offers a tray again, without
        // any polling.
        icon->show();
        if (!m_kindKnown) {
            // Qt's XEmbed icon makes its widget as it is first shown into the tray
            // there is; on D-Bus there is none, and the icon is held while a host
            // is there to show it.
            m_kindKnown = true;
            m_onDBus = !xembedIconWidget();
            if (m_onDBus)
                hosts().start();
        }
        // The D-Bus host draws the menu itself and needs it handed over. On XEmbed
        // Qt would pop a context menu up by itself besides reporting the press,
        // which the bar answers with the same menu, so it gets none there.
        const bool dbus = onDBus();
        if (dbus && !m_menu && m_makeMenu)
            m_menu = m_makeMenu();
        icon->setContextMenu(dbus ? m_menu.data() : nullptr);
        if (dbus && m_menu && !m_menuWatched) {
            // A host that draws the menu opens it without any press reaching us.
            m_menuWatched = true;
            connect(m_menu, &QMenu::aboutToShow, this, [this] {
                if (!m_pointerSeen && onDBus())
                    deliver(TrayEvent::MouseMove);
            });
        }
        updateShown();
    }

    // Tells the bar when the icon comes into a notification area (a
    // StatusNotifierItem is in the host's area once registered) and when the
    // last that held it goes.
    void updateShown()
    {
        // A removed icon (the program is ending) tells nothing more.
        if (!m_wanted)
            return;
        const bool shown = icon && (m_onDBus ? hosts().registered() : !m_embedded.isNull());
        if (shown == m_shown)
            return;
        m_shown = shown;
        if (shownCallback)
            shownCallback(shown);
    }

    // Such a host reports no pointer over the icon, only presses, and its first
    // press stands for the pointer having come over the icon first.
    bool onDBus() const { return icon && m_onDBus; }

    static constexpr int kTrayGoneMs = 500;

    QString m_tip;
    QIcon m_picture;
    std::function<QMenu*()> m_makeMenu;
    QPointer<QMenu> m_menu;
    std::unique_ptr<StatusNotifierHosts> m_hosts;
    std::unique_ptr<QObject> m_managerWatch; // while no tray of either kind is there
    QPointer<QWidget> m_embedded;            // the XEmbed icon widget a tray has taken in
    bool m_wanted = false;
    bool m_waiting = false;
    bool m_kindKnown = false;
    bool m_onDBus = false;
    bool m_shown = false;
    bool m_pointerSeen = false;
    bool m_menuWatched = false;
};

QtPlatform::QtPlatform()
    : m_tray(std::make_unique<Tray>())
    , m_placeWatcher(watchPlaces())
{
    // Answered while the store is opened and the bar is built.
    x11::askEarly();
    x11::watchUserTime();
}

QtPlatform::~QtPlatform() = default;

void QtPlatform::trayAdd(const QString& tip, const QIcon& icon, std::function<QMenu*()> menu)
{
    m_tray->add(tip, icon, std::move(menu));
}

void QtPlatform::trayModify(const QString& tip, const QIcon& icon) { m_tray->modify(tip, icon); }

void QtPlatform::trayRemove() { m_tray->remove(); }

const QSystemTrayIcon* QtPlatform::trayIcon() const { return m_tray->icon.get(); }

bool QtPlatform::trayAvailable() { return m_tray->available(); }

void QtPlatform::setTrayCallback(TrayCallback callback) { m_tray->callback = std::move(callback); }

void QtPlatform::setTrayShownCallback(std::function<void(bool)> callback)
{
    m_tray->shownCallback = std::move(callback);
}
