#pragma once

#include "platform/platform.h"

#include <QIcon>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QAction;

// A platform for tests: records every call in `calls` (one readable line each)
// and answers from scripts, so nothing ever waits in a modal loop.
class FakePlatform final : public Platform, public FileLooks {
public:
    // What popupMenu does: trigger the action whose text starts with this (after
    // removing '&'), or dismiss the menu when the script is empty or says "".
    std::deque<QString> menuChoices;
    // Runs inside popupMenu and popupMenuAt while the menu is "open", before the choice.
    std::function<void(QMenu&)> onPopupMenu;
    // Answers of pickOpenFile in order; nullopt is a cancel. Empty script: cancel.
    std::deque<std::optional<QString>> pickedFiles;
    // Runs while a message box is "open" (to look at the widgets at that moment).
    std::function<void(const QString&)> onMessageBox;
    // Runs inside showModal, while the window is "open".
    std::function<void(QWidget&)> onShowModal;
    // Answers of startDetached; by default every start succeeds.
    std::function<bool(const QString&)> startResult = [](const QString&) { return true; };
    // firstIcon answers: the icon reader unless an answer is set for the path.
    QMap<QString, QImage> icons;
    bool useIconReader = true;
    // fileFacts answers by path; any other path is a plain file (FileKind::Other).
    QMap<QString, FileFacts> facts;
    // themeIcon answers by name or path; any other gives no icon.
    QMap<QString, QImage> themeIcons;
    // Answers of startDesktopEntry; by default every start succeeds.
    std::function<bool(const QString&)> entryStartResult = [](const QString&) { return true; };
    QStringList startedEntries;
    // What beginStartup answers (every call, whatever the facts); the id each entry start was given.
    QString startupId;
    QStringList entryStartupIds;
    // Looks run at once, work and answer, unless deferred: then the look waits in
    // pendingLooks until a test runs it with finishLook, in any order it likes,
    // or answers it as the workers answer one they cannot make, with failLook.
    bool deferLooks = false;
    std::deque<Look> pendingLooks;
    // The size of each group of looks asked for together (looks), in order;
    // each of its looks then runs or waits as a look of its own.
    std::vector<size_t> lookGroups;
    // What oneMount answers, for any two paths: false gives each picture a
    // look of its own beside the look at its slot's file.
    bool allOnOneMount = false;
    bool firstFrame = false;

    double tpp = 15;
    QSize screenTwips{12000, 9000};
    QString time = QStringLiteral("09:05:30");
    bool hasTray = true;
    // What framePlaced and screens answer: placed, on one screen of 800 x 600.
    bool placed = true;
    QList<QRect> screenRects{QRect(0, 0, 800, 600)};
    // availableAreas' answer; empty: the screens themselves.
    QList<QRect> availableRects;
    // What placesKnown answers: false as on native Wayland.
    bool knowsPlaces = true;
    std::function<void()> placeCheckCallback;
    // What the bar asked to hear when the icon theme changes; a test calls it as the toolkit would.
    std::function<void()> themeChangeCallback;

    QStringList calls;
    QStringList messages;
    QStringList started;
    QStringList menuTitles; // the menu's title for each popup
    int beeps = 0;
    int endProgramCalls = 0;
    std::optional<bool> topmost;     // the last setTopmost state
    QMap<QString, bool> skipTaskbar; // the last setSkipTaskbar state of each window, by object name
    QString trayTip;
    bool trayShown = false;
    QMenu* trayMenu = nullptr;
    TrayCallback trayCallback;
    std::function<void(bool)> trayShownCallback;
    QStringList pickFilters;
    QStringList pickStarts;

    // A panel's tray takes the icon in, the way the real tray reports it.
    void trayShownInHost()
    {
        hasTray = true;
        if (trayShownCallback)
            trayShownCallback(true);
    }
    // The last tray that held the icon goes (its panel quits).
    void trayGoneFromHost()
    {
        hasTray = false;
        if (trayShownCallback)
            trayShownCallback(false);
    }

    // Runs the deferred look at index i, work and answer, as the workers would.
    void finishLook(size_t i = 0)
    {
        Look look = std::move(pendingLooks.at(i));
        pendingLooks.erase(pendingLooks.begin() + qsizetype(i));
        if (LookAnswer answer = look.work(*this))
            answer();
    }
    // Answers the deferred look at index i as failed, without its work.
    void failLook(size_t i = 0)
    {
        Look look = std::move(pendingLooks.at(i));
        pendingLooks.erase(pendingLooks.begin() + qsizetype(i));
        if (look.failed)
            look.failed();
    }
    void finishLooks()
    {
        while (!pendingLooks.empty())
            finishLook();
    }

    // Delivers a notification-area event the way the real tray does.
    void trayEvent(TrayEvent event)
    {
        if (trayCallback)
            trayCallback(event);
    }

    void messageBox(const QString& text) override;
    void beep() override;
    void popupMenu(QMenu& menu) override;
    // Recorded as "popupMenu TITLE at CONTROL"; chooses from menuChoices as popupMenu does.
    void popupMenuAt(QMenu& menu, QWidget& control) override;
    std::optional<QString> pickOpenFile(const QString& filter, const QString& startPath) override;
    bool startDetached(const QString& path, const FileFacts* facts = nullptr) override;
    QImage firstIcon(const QString& path, int sizePx) override;
    FileFacts fileFacts(const QString& path) override;
    QImage themeIcon(const QString& nameOrPath, int sizePx) override;
    void look(Look look) override;
    void looks(std::vector<Look> looks) override
    {
        lookGroups.push_back(looks.size());
        for (Look& one : looks)
            look(std::move(one));
    }
    bool oneMount(const QString&, const QString&) override { return allOnOneMount; }
    void firstFrameShown() override { firstFrame = true; }
    bool startDesktopEntry(const QString& path, const FileFacts* facts = nullptr,
                           const QString& startupId = {}) override;
    QString beginStartup(const QString& path, const FileFacts& facts) override;
    void endStartup(const QString& id) override;
    // Asks for the menu at once, to record it.
    void trayAdd(const QString& tip, const QIcon& icon, std::function<QMenu*()> menu) override;
    void trayModify(const QString& tip, const QIcon& icon) override;
    void trayRemove() override;
    bool trayAvailable() override { return hasTray; }
    void setTrayCallback(TrayCallback callback) override { trayCallback = std::move(callback); }
    void setTrayShownCallback(std::function<void(bool)> callback) override { trayShownCallback = std::move(callback); }
    void setTopmost(QWidget& window, bool on) override;
    void setSkipTaskbar(QWidget& window, bool on) override;
    void restoreWindow(QWidget& window) override;
    void activateWindow(QWidget& window) override;
    void showModal(QWidget& window) override;
    void endProgram() override;
    bool framePlaced(const QWidget&) override { return placed; }
    QList<QRect> screens() override { return screenRects; }
    QList<QRect> availableAreas() override { return availableRects.isEmpty() ? screenRects : availableRects; }
    bool placesKnown(const QWidget&) override { return knowsPlaces; }
    void setPlaceCheckCallback(std::function<void()> callback) override { placeCheckCallback = std::move(callback); }
    void setThemeChangeCallback(std::function<void()> callback) override { themeChangeCallback = std::move(callback); }
    double twipsPerPixelX() override { return tpp; }
    QSize screenSizeTwips() override { return screenTwips; }
    QString timeOfDay() override { return time; }

private:
    void chooseFrom(QMenu& menu);
};
