// Makes the PNG icons the desktop installs from the XPM pixel art, at build time:
//   pngicons OUTDIR SIZE... -- ART.xpm...
// writes OUTDIR/kestavor40-SIZE.png for each size, as PlanIcon says.
#include "tools/iconplan.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdio>
#include <map>

// Returns 2 for wrong usage and 1 for a failure. It stops at the first failure, and icons written
// before that stay on disk.
int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const qsizetype split = args.indexOf(QStringLiteral("--"));
    // The separator needs index 2 or more, to leave room for OUTDIR and one size; a missing one
    // gives -1 and fails too.
    if (args.size() < 4 || split < 2) {
        std::fprintf(stderr, "usage: pngicons OUTDIR SIZE... -- ART.xpm...\n");
        return 2;
    }
    // Keyed by side, so a later picture of the same side replaces the earlier one.
    std::map<int, QImage> arts;
    for (const QString& path : args.mid(split + 1)) {
        QImage art(path, "XPM");
        if (art.isNull() || art.width() != art.height()) {
            std::fprintf(stderr, "pngicons: %s is not a square XPM picture\n", qPrintable(path));
            return 1;
        }
        arts[art.width()] = art.convertToFormat(QImage::Format_ARGB32);
    }
    QList<int> sides;
    for (const auto& [side, art] : arts)
        sides << side;

    const QDir out(args.front());
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    for (const QString& sizeText : args.mid(1, split - 1)) {
        // Text that isn't a number becomes 0, which no picture fits, so it ends in the error
        // below.
        const int size = sizeText.toInt();
        const IconPlan plan = PlanIcon(size, sides);
        if (plan.art == 0) {
            std::fprintf(stderr, "pngicons: no picture fits %s pixels\n", qPrintable(sizeText));
            return 1;
        }
        const QImage& art = arts.at(plan.art);
        QImage icon(size, size, QImage::Format_ARGB32);
        // A new QImage starts uninitialised, and the margin is never drawn over.
        icon.fill(Qt::transparent);
        // Nearest neighbour by hand: every pixel of the art becomes a block.
        for (int y = 0; y < art.height(); ++y)
            for (int x = 0; x < art.width(); ++x) {
                // With a 16-pixel picture and size 40, the factor is 2 and the inset 4, so pixel
                // (1, 0) fills columns 6 and 7 of rows 4 and 5.
                const QRgb pixel = art.pixel(x, y);
                for (int dy = 0; dy < plan.factor; ++dy)
                    for (int dx = 0; dx < plan.factor; ++dx)
                        icon.setPixel(plan.inset + x * plan.factor + dx, plan.inset + y * plan.factor + dy, pixel);
            }
        const QString path = out.filePath(QStringLiteral("kestavor40-%1.png").arg(size));
        if (!icon.save(path, "PNG")) {
            std::fprintf(stderr, "pngicons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
