#pragma once

class QString;
class QWidget;

// Names for screen readers of controls other than picture boxes (which keep
// their own: PictureBox::setScreenReaderName), given so that Qt's
// screen-reader bridge starts after the bar's window has been mapped. The
// first name given, like the first widget shown, starts the bridge: a
// connection to the session bus that takes about a millisecond. Started after
// the map, it overlaps the work of the X server and the window manager, as it
// does for any Qt window; started while the bar is being built, it came on top
// of it.

// The control's accessible name; until giveWaitingNames has run for its
// window, the name waits.
void setScreenReaderName(QWidget& control, const QString& name);

// Gives every waiting name of the window's controls; later names are given at once.
void giveWaitingNames(QWidget& window);
