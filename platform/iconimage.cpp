/*
 * Turns the icon a reader finds in a file into a square picture: its pixels or PNG bytes become a
 * QImage, which is then scaled to the wanted size, and a null image from a failed step passes
 * through the scaling unchanged.
 */
#include "platform/iconimage.h"

#include "iconreader/iconreader.h"
#include "platform/logging.h"

#include <QFile>

#include <cstring>

namespace {

QImage toImage(const iconreader::IconImage& icon)
{
    if (icon.kind == iconreader::IconImage::Kind::Pixels) {
        QImage image(icon.width, icon.height, QImage::Format_ARGB32);
        if (image.isNull())
            return {};
        const auto rowBytes = static_cast<std::size_t>(icon.width) * sizeof(std::uint32_t);
        // Source rows are packed with the top one first, so row y starts at pixel y * width: row 2
        // of a 32-pixel-wide icon starts at 64.
        for (int y = 0; y < icon.height; ++y)
            std::memcpy(image.scanLine(y), icon.pixels.data() + static_cast<std::size_t>(y) * icon.width, rowBytes);
        return image;
    }
    if (icon.kind == iconreader::IconImage::Kind::Png) {
        QImage image;
        if (!image.loadFromData(icon.png.data(), static_cast<int>(icon.png.size()), "PNG")) {
            qCDebug(lcPlatform, "an icon's PNG image does not decode");
            return {};
        }
        // The reader has checked the size the PNG header declares; a decoder that
        // disagrees has been handed something else, and the picture is refused.
        if (image.size() != QSize(icon.width, icon.height)) {
            qCDebug(lcPlatform, "an icon's PNG image is %dx%d, its header says %dx%d", image.width(), image.height(),
                    icon.width, icon.height);
            return {};
        }
        // The decoder picks its format from the PNG; converting gives both kinds of icon the same
        // one.
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    return {};
}

} // namespace

QImage fitIconSize(const QImage& image, int sizePx)
{
    if (image.isNull() || image.size() == QSize(sizePx, sizePx))
        return image;
    // Both sides must grow: 16x16 to 32 keeps hard pixels, but 16x48 is smoothed, since its height
    // shrinks.
    const bool enlarging = image.width() < sizePx && image.height() < sizePx;
    return image.scaled(sizePx, sizePx, Qt::IgnoreAspectRatio,
                        enlarging ? Qt::FastTransformation : Qt::SmoothTransformation);
}

QImage loadFirstIcon(const QString& path, int sizePx)
{
    // Zero or less means 32, for the reader and the final scaling alike.
    const int size = sizePx > 0 ? sizePx : 32;
    const iconreader::Result read = iconreader::firstIcon(QFile::encodeName(path).constData(), size);
    if (read.failure != iconreader::Failure::None)
        qCDebug(lcPlatform) << "no icon in" << path << ":" << iconreader::describe(read.failure);
    return fitIconSize(toImage(read.image), size);
}
