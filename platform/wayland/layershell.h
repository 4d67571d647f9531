#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QWidget;

// The bar as a layer surface on Wayland compositors that offer the layer-shell
// protocol: it stands at its place (margins from the output's top-left corner),
// above or below the windows, out of the task list. Built only with the Wayland
// feature; without it nothing is offered and nothing is done.
namespace layershell {

// Whether the compositor WAYLAND_DISPLAY names offers the layer shell: one
// connection and one look at its globals, before the toolkit starts.
bool compositorOffers();

// The program runs its bar as a layer surface: set before QApplication, with
// what Qt's Wayland platform needs for it in the environment.
void choose();

// Makes BAR a layer surface each time it is shown, and its menus popups of it,
// for as long as the returned object lives; null when the layer shell is not
// chosen. Made before the bar is first shown.
std::unique_ptr<QObject> attach(QWidget& bar);

// Whether the bar's window is made a layer surface at its shows: its place is
// then its margins, which the program chooses and knows.
bool active();

// A token of the compositor's xdg-activation for a program the bar starts now
// (APPID, its desktop entry's name without .desktop), for the program to hand
// its first window, which the compositor then activates; "" where the bar is
// no layer surface or the compositor offers no activation.
QString activationToken(const QString& appId);

// The layer of the bar: "top" while it is kept on top, else "bottom". Other
// windows are left as they are.
void setTopmost(QWidget& window, bool on);

} // namespace layershell
