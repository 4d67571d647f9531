#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// What a picture may cost before it is decoded. A slot shows at most 32 x 32
// device pixels times the screen's scale factor, so a picture far larger than
// that is never worth its decode, and one that asks for a huge one is refused
// unread rather than left to stall the bar.
namespace picturebudget {

// The largest width and height a raster picture may declare.
constexpr int kMaxSide = 1024;
// The most memory one decode may take: the decoded image and its copy in the
// format the bar draws.
constexpr qint64 kMaxDecodeBytes = qint64(16) << 20;
// The most elements an SVG document may hold.
constexpr int kMaxSvgElements = 10000;
// The most elements an SVG document may draw, each <use> drawing the element
// it names (and all that one holds) once more.
constexpr qint64 kMaxSvgDrawn = 20000;

// The bytes a decode of a picture of this size and format takes, with the
// copy in 32-bit ARGB when the format is another.
qint64 decodeBytes(QSize size, QImage::Format format);

// Why a raster picture that declares this size and format must not be
// decoded; empty when it may.
QString rasterRefusal(QSize declared, QImage::Format format);

// Why an SVG document must not be rendered: too many elements, too many drawn
// through <use>, a <use> inside what it names, or no readable XML at all;
// empty when it may. The count stops as soon as a budget is passed.
QString svgRefusal(const QByteArray& document);

} // namespace picturebudget
