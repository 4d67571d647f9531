/*
 * Stands in for the platform in tests. The methods put a line in calls before doing anything else,
 * so hooks and nested calls show up after the call that led to them; look is the exception and
 * records nothing itself. Answers come from queues, maps and functions the test fills in
 * beforehand, and queue entries are used up from the front, one per request.
 */
#include "tests/support/fakeplatform.h"

#include "platform/files/iconimage.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

void FakePlatform::messageBox(const QString& text)
{
    calls << QStringLiteral("messageBox ") + text;
    messages << text;
    if (onMessageBox)
        onMessageBox(text);
}

void FakePlatform::beep()
{
    calls << QStringLiteral("beep");
    ++beeps;
}

void FakePlatform::popupMenu(QMenu& menu)
{
    calls << QStringLiteral("popupMenu ") + menu.title();
    menuTitles << menu.title();
    chooseFrom(menu);
}

void FakePlatform::popupMenuAt(QMenu& menu, QWidget& control)
{
    calls << QStringLiteral("popupMenu %1 at %2").arg(menu.title(), control.objectName());
    menuTitles << menu.title();
    chooseFrom(menu);
}

// The hook runs before the script is read, so it can still queue the choice for this very popup.
// Each popup uses up one entry, even an empty one or one that matches no action.
void FakePlatform::chooseFrom(QMenu& menu)
{
    if (onPopupMenu)
        onPopupMenu(menu);
    if (menuChoices.empty())
        return;
    const QString choice = menuChoices.front();
    // Taken off before the action runs: if the action opens another menu, that popup gets the next
    // entry and not this one again.
    menuChoices.pop_front();
    if (choice.isEmpty())
        return;
    for (QAction* action : menu.actions()) {
        // The first match in menu order wins, and submenus are not searched. With the choice
        // "Open", an action "&Open..." is compared as "Open..." and matches.
        if (QString(action->text()).remove(QLatin1Char('&')).startsWith(choice)) {
            action->trigger();
            return;
        }
    }
}

std::optional<QString> FakePlatform::pickOpenFile(const QString& filter, const QString& startPath)
{
    calls << QStringLiteral("pickOpenFile ") + filter + QStringLiteral(" start=") + startPath;
    pickFilters << filter;
    pickStarts << startPath;
    if (pickedFiles.empty())
        return std::nullopt;
    // A queued nullopt is a cancel, while a queued empty string is returned as a path.
    const bool cancelled = !pickedFiles.front().has_value();
    const QString path = pickedFiles.front().value_or(QString());
    pickedFiles.pop_front();
    if (cancelled)
        return std::nullopt;
    return path;
}

bool FakePlatform::startDetached(const QString& path, const FileFacts*)
{
    calls << QStringLiteral("startDetached ") + path;
    // Noted before the result is known, so refused starts are listed too.
    started << path;
    return startResult(path);
}

QImage FakePlatform::firstIcon(const QString& path, int sizePx)
{
    calls << QStringLiteral("firstIcon ") + path;
    // Scripted answers come at the size asked for, as the real platform's do.
    if (icons.contains(path))
        return fitIconSize(icons.value(path), sizePx);
    return useIconReader ? loadFirstIcon(path, sizePx) : QImage();
}

FileFacts FakePlatform::fileFacts(const QString& path)
{
    calls << QStringLiteral("fileFacts ") + path;
    return facts.value(path);
}

QImage FakePlatform::themeIcon(const QString& nameOrPath, int sizePx)
{
    calls << QStringLiteral("themeIcon ") + nameOrPath;
    return themeIcons.contains(nameOrPath) ? fitIconSize(themeIcons.value(nameOrPath), sizePx) : QImage();
}

// When not deferred, the work and its answer both finish before this returns, on the caller's
// thread. Work that gives back an empty answer ends the look silently.
void FakePlatform::look(Look look)
{
    if (deferLooks) {
        pendingLooks.push_back(std::move(look));
        return;
    }
    if (LookAnswer answer = look.work(*this))
        answer();
}

bool FakePlatform::startDesktopEntry(const QString& path, const FileFacts*, const QString& id)
{
    calls << QStringLiteral("startDesktopEntry ") + path;
    // Both lists grow together, so the same index in each belongs to the same start.
    startedEntries << path;
    entryStartupIds << id;
    return entryStartResult(path);
}

QString FakePlatform::beginStartup(const QString& path, const FileFacts&)
{
    calls << QStringLiteral("beginStartup ") + path;
    return startupId;
}

void FakePlatform::endStartup(const QString& id) { calls << QStringLiteral("endStartup ") + id; }

void FakePlatform::trayAdd(const QString& tip, const QIcon&, std::function<QMenu*()> menu)
{
    calls << QStringLiteral("trayAdd ") + tip;
    trayTip = tip;
    trayShown = true;
    trayMenu = menu ? menu() : nullptr;
}

void FakePlatform::trayModify(const QString& tip, const QIcon&)
{
    calls << QStringLiteral("trayModify ") + tip;
    trayTip = tip;
}

// The tip and menu are left as they were, so a test can still read them afterwards.
void FakePlatform::trayRemove()
{
    calls << QStringLiteral("trayRemove");
    trayShown = false;
}

void FakePlatform::setTopmost(QWidget& window, bool on)
{
    calls << QStringLiteral("setTopmost %1 %2")
                 .arg(window.objectName(), on ? QStringLiteral("on") : QStringLiteral("off"));
    topmost = on;
    window.show();
}

void FakePlatform::setSkipTaskbar(QWidget& window, bool on)
{
    calls << QStringLiteral("setSkipTaskbar %1 %2")
                 .arg(window.objectName(), on ? QStringLiteral("on") : QStringLiteral("off"));
    skipTaskbar[window.objectName()] = on;
}

void FakePlatform::restoreWindow(QWidget& window)
{
    calls << QStringLiteral("restoreWindow ") + window.objectName();
    // Clears only the minimized bit, so a window that was also maximized comes back maximized.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
}

void FakePlatform::activateWindow(QWidget& window)
{
    calls << QStringLiteral("activateWindow ") + window.objectName();
    window.activateWindow();
}

void FakePlatform::showModal(QWidget& window)
{
    calls << QStringLiteral("showModal ") + window.objectName();
    window.show();
    if (onShowModal)
        onShowModal(window);
}

// Returns to the caller, so the code after the call still runs in a test.
void FakePlatform::endProgram()
{
    calls << QStringLiteral("endProgram");
    ++endProgramCalls;
}
