#pragma once

#include <functional>
#include <memory>

class QObject;
class QWidget;
class QWindow;

// What the program needs of an X11 window manager that Qt does not ask for.
// Everywhere else (Wayland, the offscreen platform of the tests) these do nothing.
namespace x11 {

// Keeps the top-level window out of the taskbar (_NET_WM_STATE_SKIP_TASKBAR),
// which Qt does not ask for for tool windows, until it is put back (on false).
// The state is written before every map and asked for again once the window is
// mapped, so a native window that is hidden and shown again, or made anew,
// keeps it; putting the window back removes it, mapped or not.
void setSkipTaskbar(QWidget& window, bool on);

// Writes the window's WM_TRANSIENT_FOR again, naming its transient parent, so
// that a window manager that dropped the relation while the parent was withdrawn
// takes it up again (and stacks the window above its parent).
void renewTransientFor(QWindow& window);

// While one lives, a mouse press on a window of the program that the open modal
// window blocks (the bar, the tray icon: they take no input meanwhile) calls
// bringBack with the modal window, so that the user can find and answer it.
class PressWhileModal {
public:
    explicit PressWhileModal(void (*bringBack)(QWindow& modal));
    ~PressWhileModal();
    PressWhileModal(const PressWhileModal&) = delete;
    PressWhileModal& operator=(const PressWhileModal&) = delete;

private:
    struct Filter;
    Filter* m_filter;
};

// Makes the next map of the window a normal one: a window the window manager
// took out of the minimised state itself still asks for it in its WM_HINTS
// (Qt 6.4 leaves them as they were), and would be mapped minimised again.
void mapNormally(QWidget& window);

// Calls then once the program has heard the X server's time of now (then at
// once where there is no X11 window): window managers that prevent focus
// stealing weigh an activation by the last time the program heard of, which for
// a window that never had the focus may lie before the user's last action,
// though the user has just asked for the window (a second start).
void afterServerTime(QWidget& window, std::function<void()> then);

// Whether a system tray owns the X selection _NET_SYSTEM_TRAY_S0, asked of the
// X server alone (no D-Bus): one short round trip.
bool systemTrayOwned();

// Calls arrived each time a system tray (or another manager of a selection)
// announces itself to the root window, for as long as the object returned
// lives; nothing is asked of the X server meanwhile.
std::unique_ptr<QObject> watchTrayManagers(std::function<void()> arrived);

// Asks the X server now for the atoms the functions here use, without waiting
// for the answers, so that their first calls find them there.
void askEarly();

// Sends what is queued for the X server and waits until it has handled it.
void sync();

// Ends the program's connection to the X server, which then destroys every
// window of the program at once. For the very end of the program: a thread
// stuck in the kernel on a file system that never answers keeps the process,
// and with it every descriptor not closed by then, alive.
void hangUp();

} // namespace x11
