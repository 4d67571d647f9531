#include "platform/qtplatform.h"

#include <QIcon>
#include <QSystemTrayIcon>

struct QtPlatform::Tray {
    QSystemTrayIcon icon;
    TrayCallback callback;
};

QtPlatform::QtPlatform()
    : m_tray(std::make_unique<Tray>())
{
}

QtPlatform::~QtPlatform() = default;

void QtPlatform::trayAdd(const QString& tip, const QIcon& icon, QMenu*)
{
    m_tray->icon.setIcon(icon);
    m_tray->icon.setToolTip(tip);
    m_tray->icon.show();
}

void QtPlatform::trayModify(const QString& tip, const QIcon& icon)
{
    m_tray->icon.setIcon(icon);
    m_tray->icon.setToolTip(tip);
}

void QtPlatform::trayRemove() { m_tray->icon.hide(); }

bool QtPlatform::trayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtPlatform::setTrayCallback(TrayCallback callback) { m_tray->callback = std::move(callback); }
