#include "slots/slotstrip.h"

#include "platform/platform.h"
#include "settings/conversions.h"
#include "settings/settingsstore.h"
#include "slots/slotcases.h"
#include "widgets/picturebox.h"

#include <optional>

void SlotStrip::SlotButton_MouseDown(int k, int button)
{
    if (button == 2) {
        openSlotMenu(k, false);
        return;
    }
    if (button != 1)
        return;
    PictureBox* picture = buttonPicture(k);
    if (!picture)
        return;
    CurrentPath = m_settings.slotFile(slotAt(k));
    // With the button picture gone the backing picture behind it shows: that
    // is the pressed look, kept while a message box is open too.
    const bool hadFocus = picture->hasFocus();
    picture->hide();
    RunEntry();
    picture->show();
    // A message box takes the focus, and the bar gives it back to a visible control.
    if (hadFocus)
        picture->setFocus();
}

void SlotStrip::SlotButton_MouseUp(int k)
{
    if (PictureBox* picture = buttonPicture(k))
        picture->show();
}

void SlotStrip::SlotButton_Activated(int k)
{
    SlotButton_MouseDown(k, 1);
    SlotButton_MouseUp(k);
}

void SlotStrip::RunEntry() { runEntry(CurrentPath); }

void SlotStrip::runEntry(const QString& path)
{
    if (path.isEmpty())
        return;
    // A stored value that is no path is a file that cannot be started,
    // whatever it ends in: its text would name another file than it says.
    const bool named = NamesAFile(path);
    // The file is looked at once: here when its ending leaves it to what the
    // file is, else by the start itself; what this look learnt is handed on.
    std::optional<FileFacts> facts;
    if (named && NeedsFileKind(path))
        facts = m_platform.fileFacts(path);
    const StartWay way = CaseOf(path, facts ? facts->kind : FileKind::Other).start;
    if (named && way == StartWay::Refused) {
        m_platform.messageBox(QStringLiteral("実行可能ファイルではありません<") + PathAsText(path) + QLatin1Char('>'));
        return;
    }
    bool started = false;
    if (named && way == StartWay::DesktopEntry) {
        const QString startupId = facts ? m_platform.beginStartup(path, *facts) : QString();
        started = m_platform.startDesktopEntry(path, facts ? &*facts : nullptr, startupId);
        if (!started && !startupId.isEmpty())
            m_platform.endStartup(startupId);
    } else if (named) {
        started = m_platform.startDetached(path, facts ? &*facts : nullptr);
    }
    if (!started)
        m_platform.messageBox(QStringLiteral("登録されているファイルの指定が異常です。確認して下さい<")
                              + PathAsText(path) + QLatin1Char('>'));
}
