#include "slots/slotstrip.h"

#include "platform/platform.h"
#include "settings/conversions.h"
#include "settings/settingsstore.h"
#include "slots/slotcases.h"
#include "widgets/picturebox.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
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
    // A press still waiting for its file is all this position does meanwhile.
    Press& press = m_presses[size_t(k - 1)];
    if (press.waiting)
        return;
    CurrentPath = m_settings.slotFile(slotAt(k));
    // With the button picture gone the backing picture behind it shows: that
    // is the pressed look, kept while the file is looked at and while a message
    // box is open too.
    press.hadFocus = picture->hasFocus();
    picture->hide();
    m_pressing = k;
    RunEntry();
}

void SlotStrip::SlotButton_MouseUp(int k)
{
    if (k < 1 || k > kDisplayPositions || m_presses[size_t(k - 1)].waiting)
        return;
    if (PictureBox* picture = buttonPicture(k))
        picture->show();
}

void SlotStrip::SlotButton_Activated(int k)
{
    SlotButton_MouseDown(k, 1);
    SlotButton_MouseUp(k);
}

void SlotStrip::RunEntry() { runEntry(m_pressing, CurrentPath); }

void SlotStrip::runEntry(int k, const QString& path)
{
    if (path.isEmpty() || !NamesAFile(path)) {
        // A stored value that is no path is a file that cannot be started,
        // whatever it ends in: its text would name another file than it says.
        if (!path.isEmpty())
            entryFailed(k, path);
        pressDone(k);
        return;
    }
    Press& press = m_presses[size_t(k - 1)];
    press.waiting = true;
    const quint64 ticket = ++press.ticket;
    // The file may sit on a file system that answers late or never: the bar
    // waits so long and no longer, and an answer after that is dropped.
    press.deadline = std::make_shared<std::atomic<bool>>(false);
    QTimer::singleShot(m_pressLimitMs, this, [this, k, ticket, path] {
        Press& late = m_presses[size_t(k - 1)];
        // An answer that came in time may have a box open still (its nested
        // loop runs this timer): that press has its answer.
        if (!late.waiting || late.ticket != ticket || late.inBox)
            return;
        late.deadline->store(true);
        ++late.ticket;
        entryFailed(k, path);
        pressDone(k);
    });
    // The file is looked at once: here when its ending leaves it to what the
    // file is, else by the start itself; what this look learnt is handed on.
    if (!NeedsFileKind(path)) {
        if (CaseOf(path, FileKind::Other).start == StartWay::Refused) {
            refuseEntry(k, path);
            return;
        }
        startEntry(k, ticket, path, StartWay::Direct, std::nullopt);
        return;
    }
    m_platform.look([strip = QPointer<SlotStrip>(this), k, ticket, path,
                     deadline = press.deadline](FileLooks& files) -> Platform::LookAnswer {
        FileFacts facts = files.fileFacts(path);
        const StartWay way = CaseOf(path, facts.kind).start;
        // A Linux program starts right here, in the same look; a desktop entry
        // first goes back for its launch feedback, which needs the display.
        if (way == StartWay::Direct) {
            const bool started = !deadline->load() && files.startDetached(path, &facts);
            return startAnswer(strip, k, ticket, path, started, {});
        }
        return [strip, k, ticket, path, way, facts = std::move(facts)] {
            if (!strip || !strip->pressWaiting(k, ticket))
                return;
            if (way == StartWay::Refused) {
                strip->refuseEntry(k, path);
                return;
            }
            strip->startEntry(k, ticket, path, way, facts);
        };
    });
}

Platform::LookAnswer SlotStrip::startAnswer(QPointer<SlotStrip> strip, int k, quint64 ticket, const QString& path,
                                            bool started, const QString& startupId)
{
    return [strip, k, ticket, path, started, startupId] {
        if (!strip)
            return;
        if (!started && !startupId.isEmpty())
            strip->m_platform.endStartup(startupId);
        if (!strip->pressWaiting(k, ticket))
            return;
        if (!started)
            strip->entryFailed(k, path);
        strip->pressDone(k);
    };
}

void SlotStrip::startEntry(int k, quint64 ticket, const QString& path, StartWay way, std::optional<FileFacts> facts)
{
    // Launch feedback begins before the program does, here where the display is.
    const QString startupId = way == StartWay::DesktopEntry && facts ? m_platform.beginStartup(path, *facts)
                                                                     : QString();
    // Starting reads the file too (exec opens it), so it waits where the look did.
    m_platform.look([strip = QPointer<SlotStrip>(this), k, ticket, path, way, facts = std::move(facts), startupId,
                     deadline = m_presses[size_t(k - 1)].deadline](FileLooks& files) -> Platform::LookAnswer {
        // Nothing starts once the bar has given up on the press.
        const FileFacts* known = facts ? &*facts : nullptr;
        const bool started = !deadline->load()
            && (way == StartWay::DesktopEntry ? files.startDesktopEntry(path, known, startupId)
                                              : files.startDetached(path, known));
        return startAnswer(strip, k, ticket, path, started, startupId);
    });
}

bool SlotStrip::pressWaiting(int k, quint64 ticket) const
{
    const Press& press = m_presses[size_t(k - 1)];
    return press.waiting && press.ticket == ticket;
}

void SlotStrip::refuseEntry(int k, const QString& path)
{
    pressMessage(k, QStringLiteral("実行可能ファイルではありません<") + PathAsText(path) + QLatin1Char('>'));
    pressDone(k);
}

void SlotStrip::entryFailed(int k, const QString& path)
{
    pressMessage(k,
                 QStringLiteral("登録されているファイルの指定が異常です。確認して下さい<") + PathAsText(path)
                     + QLatin1Char('>'));
}

void SlotStrip::pressMessage(int k, const QString& text)
{
    Press& press = m_presses[size_t(k - 1)];
    press.inBox = true;
    m_platform.messageBox(text);
    press.inBox = false;
}

void SlotStrip::pressDone(int k)
{
    if (k < 1 || k > kDisplayPositions)
        return;
    Press& press = m_presses[size_t(k - 1)];
    press.waiting = false;
    PictureBox* picture = buttonPicture(k);
    if (!picture)
        return;
    picture->show();
    // A message box takes the focus, and the bar gives it back to a visible control.
    if (press.hadFocus)
        picture->setFocus();
    press.hadFocus = false;
}
