#pragma once

#include <QImage>
#include <QStringView>

// The program's pixel art, compiled in. Built straight from the XPM data, so
// no image plug-in is looked up at start-up.
// Names: icon32, icon16, logo, off, down, jump1, jump10, jump20, jump30,
// image2, image3. A null image for any other name.
QImage Picture(QStringView name);

// One picture's XPM data as the art is written (one character per pixel,
// colours #RRGGBB or None); a null image for any other XPM.
QImage DecodeArt(const char* const* xpm);
