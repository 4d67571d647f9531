#include "slots/slotstrip.h"

#include "platform/platform.h"
#include "settings/conversions.h"
#include "settings/settingsstore.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QScreen>

namespace {

// The first entry of each is the one selected; the others let a Linux program,
// or a picture as an icon source, be picked at all.
const QString kProgramFilter = QStringLiteral("*.exe,*.com,*.bat,*.pif,*.lnk|*.exe;*.com;*.bat;*.pif;*.lnk"
                                              "|アプリケーション (*.desktop)|*.desktop|すべてのファイル (*)|*");
const QString kIconFilter = QStringLiteral("*.exe,*.ico|*.exe;*.ico|*.png;*.svg;*.xpm;*.ico|*.png;*.svg;*.xpm;*.ico"
                                           "|すべてのファイル (*)|*");

// A path as the text of a menu line: shown as text, which also keeps a tab from
// opening QAction's shortcut column, cut in its middle to fit within maxWidth
// pixels, and "&" doubled, as QAction reads it as the access-key mark.
QString menuLineText(const QString& path, const QFontMetrics& metrics, int maxWidth)
{
    const QString shown = QLatin1Char('<') + PathAsText(path) + QLatin1Char('>');
    return metrics.elidedText(shown, Qt::ElideMiddle, maxWidth).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Both pickers share the dialog's FileName: each starts from the last confirmed
// choice of either. A cancel or a failing dialog gives nothing and keeps FileName.
std::optional<QString> pickFile(Platform& platform, const QString& filter, QString& fileName)
{
    std::optional<QString> chosen = platform.pickOpenFile(filter, fileName);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    fileName = *chosen;
    return chosen;
}

} // namespace

void SlotStrip::SlotButton_MenuRequested(int k) { openSlotMenu(k, true); }

void SlotStrip::openSlotMenu(int k, bool atButton)
{
    m_menuPosition = k;
    const QString p = m_settings.slotFile(slotAt(k));
    // Half the screen's width at most: the menu always fits, wherever it opens.
    QMenu& menu = editMenu();
    const QScreen* screen = menu.screen();
    const int maxWidth = screen ? screen->availableGeometry().width() / 2 : 640;
    menu_fname->setText(menuLineText(p, QFontMetrics(menu.font()), maxWidth));
    // Modal: the chosen command has run when this returns.
    if (PictureBox* button = buttonPicture(k); atButton && button)
        m_platform.popupMenuAt(menu, *button);
    else
        m_platform.popupMenu(menu);
}

std::optional<QString> SlotStrip::PickProgramFile() { return pickFile(m_platform, kProgramFilter, CMDialog1_FileName); }

std::optional<QString> SlotStrip::PickIconFile() { return pickFile(m_platform, kIconFilter, CMDialog1_FileName); }

// A store call that returns false has told the user already; the command then
// stops, and the position is redrawn only for what the store really holds.

void SlotStrip::menu_EDITER_Click()
{
    // A cancel leaves the slot, its icon source and its pictures as they were.
    if (const std::optional<QString> path = PickProgramFile())
        registerProgram(m_menuPosition, *path);
}

void SlotStrip::registerProgram(int k, const QString& path)
{
    const int n = slotAt(k);
    if (!m_settings.clearIconSource(n))
        return;
    if (!m_settings.storeSlotFile(n, path))
        return;
    // Drawn after the store changed, so an EXE shows its own icon, not the dropped source.
    ShowSlotIcon(k, path);
}

void SlotStrip::menu_change_Click()
{
    const int n = slotAt(m_menuPosition);
    const QString path = m_settings.slotFile(n);
    if (path.isEmpty()) {
        m_platform.messageBox(QStringLiteral("変更するアイコンがありません"));
        return;
    }
    const std::optional<QString> source = PickIconFile();
    if (!source)
        return;
    if (!m_settings.storeIconSource(n, *source))
        return;
    ShowSlotIcon(m_menuPosition, path);
}

void SlotStrip::menu_iconback_Click()
{
    const int n = slotAt(m_menuPosition);
    if (!m_settings.clearIconSource(n))
        return;
    ShowSlotIcon(m_menuPosition, m_settings.slotFile(n));
}

void SlotStrip::menu_ERASE_Click()
{
    const int n = slotAt(m_menuPosition);
    if (!m_settings.clearSlotFile(n))
        return;
    // The slot is empty now; an icon source left behind by a failed removal shows
    // nothing and is dropped by the next register.
    m_settings.clearIconSource(n);
    clearPosition(m_menuPosition);
    nameButton(m_menuPosition, QString());
}
