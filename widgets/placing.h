#pragma once

#include "widgets/twips.h"

#include <QLabel>
#include <QSize>
#include <QWidget>
#include <algorithm>

// Places and sizes of the windows and their controls are kept in twips; these
// put them there through the one twips helper. place() is the one way a
// control is placed.
namespace placing {

inline void place(QWidget& control, double left, double top, double width, double height, double twipsPerPixel)
{
    control.setGeometry(twips::toPixels(left, top, width, height, twipsPerPixel));
}

// A one-line label is never cut short where the face runs wider than the one
// its width was chosen for: it grows to the right, where the windows leave room.
inline void fitWidth(QLabel& label) { label.resize(std::max(label.width(), label.sizeHint().width()), label.height()); }

// A window's Left and Top are those of its outer frame, in twips. Qt keeps a
// window's pos() as the frame's place (before the window is mapped there is no
// frame yet and pos() is where the frame will go), and move() places the frame,
// so both directions agree with or without a window manager.
inline float left(const QWidget& window, double twipsPerPixel)
{
    return float(twips::fromPixels(window.pos().x(), twipsPerPixel));
}

inline float top(const QWidget& window, double twipsPerPixel)
{
    return float(twips::fromPixels(window.pos().y(), twipsPerPixel));
}

inline void setLeft(QWidget& window, double left, double twipsPerPixel)
{
    window.move(twips::toPixels(left, twipsPerPixel), window.pos().y());
}

inline void setTop(QWidget& window, double top, double twipsPerPixel)
{
    window.move(window.pos().x(), twips::toPixels(top, twipsPerPixel));
}

// Puts a window of the given size in the middle of a screen of the given size,
// both in twips.
inline void centre(QWidget& window, double width, double height, QSize screen, double twipsPerPixel)
{
    window.move(twips::toPixels((screen.width() - width) / 2, twipsPerPixel),
                twips::toPixels((screen.height() - height) / 2, twipsPerPixel));
}

} // namespace placing
