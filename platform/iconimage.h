#pragma once

#include <QImage>
#include <QString>

// The first icon of an EXE, DLL or ICO file as a picture of about sizePx square;
// a null image when the file gives no usable icon.
QImage loadFirstIcon(const QString& path, int sizePx);
