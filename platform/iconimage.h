#pragma once

#include <QImage>
#include <QString>

// The first icon of an EXE, DLL or ICO file as a picture of about sizePx square;
// a null image when the file gives no usable icon.
QImage loadFirstIcon(const QString& path, int sizePx);

// The picture at exactly sizePx square, as the system draws an icon of another
// size: small pixel art is enlarged without blurring, anything else resampled.
QImage fitIconSize(const QImage& image, int sizePx);
