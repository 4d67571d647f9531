#pragma once

#include <QByteArray>

#include <functional>

// Choices about the toolkit that are made once, as the program starts.

// The Qt platform to use, from the environment's QT_QPA_PLATFORM, WAYLAND_DISPLAY,
// XDG_SESSION_TYPE and DISPLAY: on a Wayland session a client can neither place
// its window nor keep it on top, so the bar runs on XWayland (xcb) where there is
// an X server, unless the user has chosen a platform. Empty: leave Qt's choice.
QByteArray preferredQtPlatform(const QByteArray& qtQpaPlatform, const QByteArray& waylandDisplay,
                               const QByteArray& sessionType, const QByteArray& display);

// The platform of the bar: on Wayland with the layer shell (OFFERS_LAYER_SHELL
// asks the compositor, only when it matters) the bar is a layer surface, which
// stands at its place; else as preferredQtPlatform. FORCED (KESTAVOR_PLATFORM)
// "x11" or "wayland" chooses one whatever the rest say.
struct PlatformChoice {
    QByteArray qtPlatform; // empty: leave QT_QPA_PLATFORM as it is
    bool layerShell = false;
    bool operator==(const PlatformChoice&) const = default;
};
PlatformChoice barPlatform(const QByteArray& forced, const QByteArray& qtQpaPlatform, const QByteArray& waylandDisplay,
                           const QByteArray& sessionType, const QByteArray& display,
                           const std::function<bool()>& offersLayerShell);

// Descriptors the program needs beyond those already open: the toolkit's
// connection and pipes, the store's file, its log and its index, a started
// program's pipes, with room to spare.
constexpr int kDescriptorsNeeded = 20;
// True when that many more descriptors can be opened now (none is kept open).
bool descriptorsFree(int needed = kDescriptorsNeeded);

// Applies barPlatform to this process's environment; call before QApplication.
void choosePlatformPlugin();

// Font names the windows use that this system knows under other names; call
// once QApplication exists.
void substituteFonts();

// Qt's own texts (the file dialog's title and buttons, say) in the user's
// language where a translation is installed; call once QApplication exists.
void loadToolkitTranslations();

// Names the installed desktop entry (by the application's id) as the one the
// program's windows belong to, so that task lists and docks on Wayland show its
// name and icon; on X11 they match the entry's StartupWMClass to WM_CLASS. Call
// once QApplication exists, before any window is made.
void nameDesktopEntry();

// Whether libdbus, given the session bus address ADDRESS (DBUS_SESSION_BUS_ADDRESS)
// and the runtime folder RUNTIME_DIR (XDG_RUNTIME_DIR), would reach a bus
// without waiting for ever or starting one. False when no address is set and
// RUNTIME_DIR holds no "bus" socket that answers (libdbus would then start a
// bus that outlives the bar), and when a Unix socket of the address takes the
// connection but does not answer the first step of the handshake within
// TIMEOUT_MS (Qt would wait for it for ever). Addresses of other kinds are
// left to libdbus.
bool sessionBusAnswers(const QByteArray& address, const QByteArray& runtimeDir, int timeoutMs);

// Before QApplication: where the session bus would not answer, the bar runs
// without one for good (the accessibility bridge, the tray's D-Bus side and
// GIO's launches then go without it; the XEmbed tray needs none), and the
// programs it starts get the environment it was given.
void avoidUnansweringSessionBus();
