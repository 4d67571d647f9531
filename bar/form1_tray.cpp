#include "bar/form1.h"

#include "platform/platform.h"
#include "settings/settingsstore.h"

#include <QMenu>

void Form1::AddTrayIcon()
{
    // The tray takes its picture from the window icon, which is Image1 from here on.
    setWindowIcon(Image1);
    m_platform.trayAdd(m_platform.timeOfDay(), windowIcon(), [this] { return &popMenu(); });
}

void Form1::UpdateTrayIcon()
{
    setWindowIcon(Image1);
    m_platform.trayModify(QStringLiteral("Kestavor V4.0"), windowIcon());
}

void Form1::RemoveTrayIcon() { m_platform.trayRemove(); }

void Form1::Form_MouseMove(TrayEvent event)
{
    switch (event) {
    case TrayEvent::MouseMove:
        UpdateTrayIcon();
        break;
    case TrayEvent::LeftDown:
        showBar();
        break;
    case TrayEvent::RightDown:
        m_platform.popupMenu(popMenu());
        break;
    case TrayEvent::LeftDoubleClick:
    case TrayEvent::MiddleDown:
        break;
    }
}

void Form1::menu_reload_Click() { showBar(); }

void Form1::menu_ENDT_Click()
{
    // Ends without closing the window, so the QueryUnload steps do not run again.
    SettingsStore::SaveGroup exit(m_store);
    SaveBarPosition(BarSettings::Spelling::Mixed);
    RemoveTrayIcon();
    m_platform.endProgram();
}
