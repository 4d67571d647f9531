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
    const QString path = m_settings.slotFile(slotAt(k));
    // With the button picture gone the backing picture behind it shows: that
    // is the pressed look, kept while the file is looked at and while a message
    // box is open too.
    press.hadFocus = picture->hasFocus();
    picture->hide();
    RunEntry(k, path);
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

void SlotStrip::RunEntry(int k, const QString& path)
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
    press.claim = std::make_shared<std::atomic<int>>(int(PressClaim::Open));
    press.startupId.clear();
    // The file may sit on a file system that answers late or never: the bar
    // waits so long and no longer.
    QTimer::singleShot(m_pressLimitMs, this, [this, k, ticket, path] { giveUp(k, ticket, path); });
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
    Platform::Look look = pressLook(k, ticket, path);
    look.work = [strip = QPointer<SlotStrip>(this), k, ticket, path,
                 claim = press.claim](FileLooks& files) -> Platform::LookAnswer {
        FileFacts facts = files.fileFacts(path);
        const StartWay way = CaseOf(path, facts.kind).start;
        // A Linux program starts right here, in the same look; a desktop entry
        // first goes back for its launch feedback, which needs the display.
        if (way == StartWay::Direct) {
            const StartResult result = claimStart(*claim, [&] { return files.startDetached(path, &facts); });
            return [strip, k, ticket, path, result] {
                if (strip)
                    strip->startAnswered(k, ticket, path, result, {});
            };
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
    };
    m_platform.look(std::move(look));
}

SlotStrip::StartResult SlotStrip::claimStart(std::atomic<int>& claim, const std::function<bool()>& start)
{
    int open = int(PressClaim::Open);
    if (!claim.compare_exchange_strong(open, int(PressClaim::Starting)))
        return StartResult::NotTried;
    return start() ? StartResult::Started : StartResult::Failed;
}

Platform::Look SlotStrip::pressLook(int k, quint64 ticket, const QString& path)
{
    Platform::Look look;
    look.kind = Platform::Look::Kind::Press;
    look.path = path;
    look.stale = [claim = m_presses[size_t(k - 1)].claim] { return claim->load() == int(PressClaim::Answered); };
    // A mount that has stopped answering, or no thread: said at once.
    look.failed = [strip = QPointer<SlotStrip>(this), k, ticket, path] {
        if (strip)
            strip->giveUp(k, ticket, path);
    };
    return look;
}

void SlotStrip::giveUp(int k, quint64 ticket, const QString& path)
{
    Press& press = m_presses[size_t(k - 1)];
    // An answer that came in time may have a box open still (its nested loop
    // runs this timer): that press has its answer.
    if (!press.waiting || press.ticket != ticket || press.inBox)
        return;
    int open = int(PressClaim::Open);
    if (press.claim->compare_exchange_strong(open, int(PressClaim::Answered))) {
        // Nothing will start: the launch feedback ends now, not at its own limit.
        if (!press.startupId.isEmpty())
            m_platform.endStartup(press.startupId);
        press.startupId.clear();
        entryFailed(k, path);
        pressDone(k);
        return;
    }
    // The start has begun and may still succeed: the press ends without a
    // message, and the start's answer tells what came of it.
    if (open == int(PressClaim::Starting))
        pressDone(k);
}

void SlotStrip::startAnswered(int k, quint64 ticket, const QString& path, StartResult what, const QString& startupId)
{
    if (what != StartResult::Started && !startupId.isEmpty())
        m_platform.endStartup(startupId);
    // Given up on before it began: the user has been told.
    if (what == StartResult::NotTried)
        return;
    if (pressWaiting(k, ticket)) {
        if (what == StartResult::Failed)
            entryFailed(k, path);
        pressDone(k);
        return;
    }
    // A start that ended after the press did: a failure is still said.
    if (what == StartResult::Failed)
        m_platform.messageBox(cannotStartText(path));
}

void SlotStrip::startEntry(int k, quint64 ticket, const QString& path, StartWay way, std::optional<FileFacts> facts)
{
    Press& press = m_presses[size_t(k - 1)];
    // Launch feedback begins before the program does, here where the display is.
    const QString startupId = way == StartWay::DesktopEntry && facts ? m_platform.beginStartup(path, *facts)
                                                                     : QString();
    press.startupId = startupId;
    // Starting reads the file too (exec opens it), so it waits where the look did.
    Platform::Look look = pressLook(k, ticket, path);
    look.work = [strip = QPointer<SlotStrip>(this), k, ticket, path, way, facts = std::move(facts), startupId,
                 claim = press.claim](FileLooks& files) -> Platform::LookAnswer {
        const FileFacts* known = facts ? &*facts : nullptr;
        const StartResult result = claimStart(*claim, [&] {
            return way == StartWay::DesktopEntry ? files.startDesktopEntry(path, known, startupId)
                                                 : files.startDetached(path, known);
        });
        return [strip, k, ticket, path, result, startupId] {
            if (strip)
                strip->startAnswered(k, ticket, path, result, startupId);
        };
    };
    m_platform.look(std::move(look));
}

bool SlotStrip::pressWaiting(int k, quint64 ticket) const
{
    const Press& press = m_presses[size_t(k - 1)];
    return press.waiting && press.ticket == ticket;
}

void SlotStrip::refuseEntry(int k, const QString& path)
{
    // The press has its answer: nothing starts, and the limit says nothing more.
    m_presses[size_t(k - 1)].claim->store(int(PressClaim::Answered));
    pressMessage(k, QStringLiteral("実行可能ファイルではありません<") + PathAsText(path) + QLatin1Char('>'));
    pressDone(k);
}

QString SlotStrip::cannotStartText(const QString& path)
{
    return QStringLiteral("登録されているファイルの指定が異常です。確認して下さい<") + PathAsText(path)
        + QLatin1Char('>');
}

void SlotStrip::entryFailed(int k, const QString& path) { pressMessage(k, cannotStartText(path)); }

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
