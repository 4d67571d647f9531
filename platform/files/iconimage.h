#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The first icon of an EXE, DLL or ICO file as a picture of about sizePx square;
// a null image when the file gives no usable icon.
QImage loadFirstIcon(const QString& path, int sizePx);

// The picture at exactly sizePx square, as the system draws an icon of another
// size: small pixel art is enlarged without blurring, anything else resampled.
QImage fitIconSize(const QImage& image, int sizePx);

// How a picture is brought to the size asked for.
enum class PictureFit {
    // Drawn or scaled to the size, keeping its shape: an icon source.
    Scaled,
    // As the icon theme draws its pictures: scalable ones drawn at the size,
    // the others only ever made smaller.
    Theme,
};

// The picture in bytes (format names it when its content does not) at exactly
// sizePx square, decoded within the picture budgets (platform/files/picturebudget.h);
// a null image when it cannot be read or is refused, the reason logged with name.
QImage decodePicture(const QByteArray& bytes, const QByteArray& format, int sizePx, PictureFit fit,
                     const QString& name);
