#include "platform/iconimage.h"

#include "platform/iconreader.h"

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
        for (int y = 0; y < icon.height; ++y)
            std::memcpy(image.scanLine(y), icon.pixels.data() + static_cast<std::size_t>(y) * icon.width, rowBytes);
        return image;
    }
    if (icon.kind == iconreader::IconImage::Kind::Png) {
        QImage image;
        // The reader has checked the size the PNG header declares; a decoder that
        // disagrees has been handed something else, and the picture is refused.
        if (!image.loadFromData(icon.png.data(), static_cast<int>(icon.png.size()), "PNG") ||
            image.size() != QSize(icon.width, icon.height))
            return {};
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    return {};
}

} // namespace

QImage loadFirstIcon(const QString& path, int sizePx)
{
    const int size = sizePx > 0 ? sizePx : 32;
    QImage image = toImage(iconreader::firstIcon(QFile::encodeName(path).constData(), size));
    if (image.isNull() || image.size() == QSize(size, size))
        return image;
    // Drawn at the size asked for, as the system draws a large icon; small pixel art is
    // enlarged without blurring, anything else is resampled.
    const bool enlarging = image.width() < size && image.height() < size;
    return image.scaled(size, size, Qt::IgnoreAspectRatio,
                        enlarging ? Qt::FastTransformation : Qt::SmoothTransformation);
}
