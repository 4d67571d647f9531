#pragma once

#include "platform/filekind.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QIcon;
class QMenu;
class QWidget;

// What a look at files may ask of the system. Each call may wait on the file
// system for as long as it takes, so the windows make them only inside a look
// (Platform::look), away from the user-interface thread; none touches a window.
class FileLooks {
public:
    virtual ~FileLooks() = default;

    // The first icon of the file, exactly sizePx square in device pixels; a null image for no icon.
    virtual QImage firstIcon(const QString& path, int sizePx) = 0;
    // What the file at path is, from one look at its type, permissions and first bytes
    // (and, for a Windows program, the folders above it); never waits on a named pipe or a device.
    virtual FileFacts fileFacts(const QString& path) = 0;
    // The icon of the user's icon theme with this name (then hicolor's, then the
    // shared pixmaps), or the image at this absolute path, exactly sizePx square
    // in device pixels; a null image when there is none.
    virtual QImage themeIcon(const QString& nameOrPath, int sizePx) = 0;

    // The starts wait on the file system too (exec reads the file).
    // Starts the file as a new process, detached, no shell, no arguments; false when it fails.
    // facts are what fileFacts said of it during this press; without them the start looks itself.
    virtual bool startDetached(const QString& path, const FileFacts* facts = nullptr) = 0;
    // Starts the desktop entry at path as the desktop does, without a shell; false when it fails.
    // facts as for startDetached. A startupId that is not "" goes to the program in
    // DESKTOP_STARTUP_ID. Touches neither the display nor the toolkit's windows.
    virtual bool startDesktopEntry(const QString& path, const FileFacts* facts = nullptr,
                                   const QString& startupId = {}) = 0;

    // True where the looks count both on one mount (by the text of their paths;
    // a name of the icon theme lies where the theme's folders lie): whatever
    // holds up a look at one holds up a look at the other, so a look at one
    // may look at the other too. False where it cannot tell.
    virtual bool oneMount(const QString& a, const QString& b)
    {
        Q_UNUSED(a);
        Q_UNUSED(b);
        return false;
    }
};

// What the notification-area icon reports, valued by the mouse message the
// bar knows each by.
enum class TrayEvent {
    MouseMove = 512, // the pointer came over the icon
    LeftDown = 513,
    LeftDoubleClick = 515,
    RightDown = 516,
    MiddleDown = 519,
};

// Everything the windows need of the toolkit and the system, in one place.
// The program passes a QtPlatform; tests pass a FakePlatform that records the
// calls and answers from a script, so no test waits in a modal loop.
// It has none of the file calls: those are made in a look, on a worker.
class Platform {
public:
    // How long a press waits for its file before it says the file cannot be
    // started: long enough for a disk that sleeps to wake, short enough that
    // a hung file system is reported rather than waited on. A mount whose
    // oldest look has waited longer than this takes no more looks for now.
    static constexpr int kLookLimitMs = 3000;

    // The part of a look that runs on the user-interface thread, with what the
    // look found.
    using LookAnswer = std::function<void()>;
    // A look at one file, made away from the user-interface thread.
    struct Look {
        enum class Kind {
            Picture, // what a slot shows: waits while its mount does not answer
            Press,   // a press waits on it: answered as failed at once where it cannot be made
        };
        Kind kind = Kind::Picture;
        // The file it looks at: looks at one file wait for each other, and a
        // mount (told by the path's text) whose looks have stopped answering
        // takes no more. A name of the icon theme has a mount of its own.
        QString path;
        // Looks at the file with the calls given; its answer then runs on the
        // user-interface thread.
        std::function<LookAnswer(FileLooks& files)> work;
        // True once nobody waits for the answer: a look not yet begun is then
        // dropped. Asked on any thread.
        std::function<bool()> stale;
        // Runs on the user-interface thread in place of the answer when the
        // look cannot be made (its mount has stopped answering, no thread could
        // be had); may be empty.
        LookAnswer failed;
    };

    // Receives each notification-area event.
    using TrayCallback = std::function<void(TrayEvent event)>;

    virtual ~Platform() = default;

    // Modal box: caption "KESTAVOR V4.0", one OK button, no icon, plain text.
    virtual void messageBox(const QString& text) = 0;
    // The system's default alert sound.
    virtual void beep() = 0;
    // Shows the menu at the pointer; returns after the chosen action's handler has run.
    virtual void popupMenu(QMenu& menu) = 0;
    // The same, opened from the keyboard: the menu's corner at the control's lower left.
    virtual void popupMenuAt(QMenu& menu, QWidget& control) = 0;
    // Open-file dialog for one existing file, starting at startPath;
    // nullopt when cancelled or when the dialog fails.
    virtual std::optional<QString> pickOpenFile(const QString& filter, const QString& startPath) = 0;
    // Runs the look away from the user-interface thread; its answer (or its
    // failed) then runs on that thread. Looks asked for before firstFrameShown
    // wait until then, so that the bar is on the screen before any file is
    // looked at.
    virtual void look(Look look) = 0;
    // Pictures looked at together (a page's): those whose files lie on one
    // mount share a thread, and their answers come in one turn of the event
    // loop, so that the page is drawn once.
    virtual void looks(std::vector<Look> looks)
    {
        for (Look& one : looks)
            look(std::move(one));
    }
    // The bar's first frame is on the screen.
    virtual void firstFrameShown() = 0;
    // Launch feedback (the busy pointer, the focus for the new window), on the
    // user-interface thread: for a desktop entry whose facts say StartupNotify=true,
    // on X11, tells the window manager that a launch begins and returns its id for
    // startDesktopEntry; on Wayland, returns the compositor's activation token;
    // "" otherwise. The launch ends by itself when the program's window appears,
    // or after a time limit.
    virtual QString beginStartup(const QString& path, const FileFacts& facts) = 0;
    // Ends the launch at once (its start failed); "" is none.
    virtual void endStartup(const QString& id) = 0;

    // The notification-area icon. The menu is the one to show for a right press
    // where the tray host draws menus itself; it is asked for when the icon
    // needs it, after the bar's first frame.
    virtual void trayAdd(const QString& tip, const QIcon& icon, std::function<QMenu*()> menu) = 0;
    virtual void trayModify(const QString& tip, const QIcon& icon) = 0;
    virtual void trayRemove() = 0;
    // False where the desktop has no notification area at all.
    virtual bool trayAvailable() = 0;
    virtual void setTrayCallback(TrayCallback callback) = 0;
    // Called with true when a notification area has taken the icon in: at its
    // add, or later, when a panel with a tray or a StatusNotifierItem host starts
    // after the program; with false when the last one holding it has gone.
    virtual void setTrayShownCallback(std::function<void(bool shown)> callback) = 0;

    // Keeps the top-level window above all others, or returns it to the ordinary
    // layer; either way the window stays where it is and is made visible.
    virtual void setTopmost(QWidget& window, bool on) = 0;
    // Asks the window manager to leave the window out of the taskbar (on), or to
    // give it its taskbar button back (off); a window of its own with a taskbar
    // button can be minimised to it, one without cannot. A window that belongs
    // to another keeps its kind.
    virtual void setSkipTaskbar(QWidget& window, bool on) = 0;
    // Shows the top-level window where it was, out of the minimised state
    // however it got there (by the program or by the window manager).
    virtual void restoreWindow(QWidget& window) = 0;
    // Gives the shown window the keyboard focus, at the user's request that
    // reached the program from outside its windows (the tray icon, a second
    // start), so that the window manager grants it even to a window that has
    // never had the focus.
    virtual void activateWindow(QWidget& window) = 0;
    // Shows the window modally and returns when it has closed.
    virtual void showModal(QWidget& window) = 0;
    // Ends the program at once: every window goes, no further events.
    virtual void endProgram() = 0;

    // True once the window manager has mapped the window and reported where its
    // frame is; it stays true while the window is hidden again (it keeps its place).
    virtual bool framePlaced(const QWidget& window) = 0;
    // The screens, in pixels, in the coordinates of window places.
    virtual QList<QRect> screens() = 0;
    // The same screens less what panels take (the area windows go in), in the same order.
    virtual QList<QRect> availableAreas() { return screens(); }
    // False where the platform cannot say where this window is, nor place it
    // (native Wayland, but for the bar as a layer surface): there its place is
    // never read or changed, and a stored place is kept as it was.
    virtual bool placesKnown(const QWidget&) { return true; }
    // Called when a window's place should be looked at again: when screens are
    // added, removed or resized, and once a window has first been placed (its
    // frame is known from then on).
    virtual void setPlaceCheckCallback(std::function<void()>) { }
    // Called when the toolkit says the icon theme changed, once the looks know
    // the new theme: the slots' pictures should be looked at again.
    virtual void setThemeChangeCallback(std::function<void()>) { }

    virtual double twipsPerPixelX() = 0;
    virtual QSize screenSizeTwips() = 0;
    // Local time of day as HH:MM:SS on a 24-hour clock.
    virtual QString timeOfDay() = 0;
};
