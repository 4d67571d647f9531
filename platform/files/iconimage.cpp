#include "platform/files/iconimage.h"

#include "iconreader/iconreader.h"
#include "platform/files/picturebudget.h"
#include "platform/logging.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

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
        if (!image.loadFromData(icon.png.data(), static_cast<int>(icon.png.size()), "PNG")) {
            qCDebug(lcFiles, "an icon's PNG image does not decode");
            return {};
        }
        // The reader has checked the size the PNG header declares; a decoder that
        // disagrees has been handed something else, and the picture is refused.
        if (image.size() != QSize(icon.width, icon.height)) {
            qCDebug(lcFiles, "an icon's PNG image is %dx%d, its header says %dx%d", image.width(), image.height(),
                    icon.width, icon.height);
            return {};
        }
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    return {};
}

} // namespace

QImage fitIconSize(const QImage& image, int sizePx)
{
    if (image.isNull() || image.size() == QSize(sizePx, sizePx))
        return image;
    const bool enlarging = image.width() < sizePx && image.height() < sizePx;
    return image.scaled(sizePx, sizePx, Qt::IgnoreAspectRatio,
                        enlarging ? Qt::FastTransformation : Qt::SmoothTransformation);
}

QImage loadFirstIcon(const QString& path, int sizePx)
{
    const int size = sizePx > 0 ? sizePx : 32;
    const iconreader::Result read = iconreader::firstIcon(QFile::encodeName(path).constData(), size);
    if (read.failure != iconreader::Failure::None)
        qCDebug(lcFiles) << "no icon in" << path << ":" << iconreader::describe(read.failure);
    return fitIconSize(toImage(read.image), size);
}

QImage decodePicture(const QByteArray& bytes, const QByteArray& format, int sizePx, PictureFit fit, const QString& name)
{
    if (bytes.isEmpty() || sizePx <= 0)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The two kinds the themes hold are told by their first bytes, as the
    // toolkit's own sniffing tells them; only other bytes are sniffed by every
    // image plugin, which loads them all.
    QByteArray kind = bytes.startsWith("\x89PNG\r\n\x1a\n") ? QByteArray("png")
        : bytes.startsWith("<svg ")                         ? QByteArray("svg")
                                                            : QImageReader::imageFormat(&buffer);
    if (kind.isEmpty())
        kind = format.toLower();
    buffer.seek(0);
    const bool scalable = kind == "svg" || kind == "svgz";
    // An SVG document is counted before its renderer sees it: a few kilobytes
    // of <use> can ask for a billion elements drawn, and a render cannot be
    // stopped once begun. Within the counts a render at icon size is quick.
    if (scalable) {
        if (const QString why = picturebudget::svgRefusal(bytes); !why.isEmpty()) {
            qCDebug(lcFiles) << "picture refused:" << name << why;
            return {};
        }
    }
    QImageReader reader(&buffer, kind);
    reader.setAllocationLimit(int(picturebudget::kMaxDecodeBytes >> 20));
    const QSize natural = reader.size();
    if (!scalable) {
        if (const QString why = picturebudget::rasterRefusal(natural, reader.imageFormat()); !why.isEmpty()) {
            qCDebug(lcFiles) << "picture refused:" << name << why;
            return {};
        }
    }
    const QSize target = natural.scaled(sizePx, sizePx, Qt::KeepAspectRatio);
    if ((scalable || fit == PictureFit::Scaled) && !natural.isEmpty()
        && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcFiles) << "picture not decoded:" << name << reader.errorString();
        return {};
    }
    if (fit == PictureFit::Theme && !scalable) {
        // The theme's pictures are made smaller when larger than asked for, as
        // the toolkit's own icons are drawn (its pixmaps scale as images do;
        // a pixmap itself is for the user-interface thread alone).
        if (image.width() > sizePx || image.height() > sizePx)
            image = image
                        .convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                 : QImage::Format_RGB32)
                        .scaled(image.size().scaled(sizePx, sizePx, Qt::KeepAspectRatio), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    }
    return fitIconSize(image.convertToFormat(QImage::Format_ARGB32), sizePx);
}
