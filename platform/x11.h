#pragma once

class QWidget;

// What the program needs of an X11 window manager that Qt does not ask for.
// Everywhere else (Wayland, the offscreen platform of the tests) these do nothing.
namespace x11 {

// Keeps the top-level window out of the taskbar (_NET_WM_STATE_SKIP_TASKBAR)
// for the rest of its life: Qt does not ask for it for tool windows. The state
// is written before every map and asked for again once the window is mapped,
// so a native window that is hidden and shown again, or made anew, keeps it.
void keepOutOfTaskbar(QWidget& window);

} // namespace x11
