/*
 * Checks the pictures built into the program from XPM art. One test looks each picture up by name
 * and compares its size, number of colours and main colour with a table. Another decodes the same
 * art with DecodeArt and with Qt's own reader and expects equal images. The last feeds DecodeArt
 * small texts that each break the form it accepts, and expects a null image for every one.
 */
#include <QColor>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QTest>

#include "resources/pictures.h"

#include "resources/down.xpm"
#include "resources/icon16.xpm"
#include "resources/icon32.xpm"
#include "resources/image2.xpm"
#include "resources/image3.xpm"
#include "resources/jump1.xpm"
#include "resources/jump10.xpm"
#include "resources/jump20.xpm"
#include "resources/jump30.xpm"
#include "resources/logo.xpm"
#include "resources/off.xpm"

#include <vector>

class tst_resources_pictures final : public QObject {
    Q_OBJECT
private slots:
    void picture_data();
    void picture();
    void artReadAsQtReadsIt();
    void artOfAnotherFormIsRefused_data();
    void artOfAnotherFormIsRefused();
};

void tst_resources_pictures::picture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // The colour most pixels have; an invalid colour means the picture has no single ground to check.
    QTest::addColumn<QColor>("ground");

    const QColor yellow(255, 255, 0);
    const QColor none(Qt::transparent);
    QTest::newRow("program icon 32") << "icon32" << QSize(32, 32) << none;
    QTest::newRow("program icon 16") << "icon16" << QSize(16, 16) << none;
    QTest::newRow("logo strip") << "logo" << QSize(11, 32) << QColor(0, 255, 0);
    QTest::newRow("exit button") << "off" << QSize(16, 9) << yellow;
    QTest::newRow("hide button") << "down" << QSize(13, 9) << yellow;
    QTest::newRow("jump 1") << "jump1" << QSize(9, 9) << yellow;
    QTest::newRow("jump 10") << "jump10" << QSize(9, 9) << yellow;
    QTest::newRow("jump 20") << "jump20" << QSize(9, 9) << yellow;
    QTest::newRow("jump 30") << "jump30" << QSize(9, 9) << yellow;
    QTest::newRow("not executable") << "image2" << QSize(32, 32) << QColor(192, 192, 192);
    QTest::newRow("other executable") << "image3" << QSize(32, 32) << QColor();
}

void tst_resources_pictures::picture()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QColor, ground);

    // A common format with plain, not premultiplied, alpha makes the pixel values comparable with
    // the table's colours.
    const QImage image = Picture(name).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!image.isNull(), qPrintable(name));
    QCOMPARE(image.size(), size);

    // Key 0 is a fully transparent pixel. The check below takes it off through contains(0), which
    // counts as 1 when present, so 17 keys with transparency among them still pass as 16 colours.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // All of them are drawn for a 16-colour display; transparency is not a colour.
    QVERIFY(counts.size() - counts.contains(0) <= 16);

    if (!ground.isValid())
        return;
    // The search starts at key 0, which may not occur at all; its count is then -1, so the first
    // real colour replaces it.
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(most, -1))
            most = it.key();
    // A transparent ground has no colour worth comparing, so its alpha is enough.
    if (ground.alpha() == 0)
        QCOMPARE(qAlpha(most), 0);
    else
        QCOMPARE(QColor::fromRgba(most), ground);
}

// The art's own reader gives, pixel for pixel, what Qt's XPM reader gives.
void tst_resources_pictures::artReadAsQtReadsIt()
{
    const char* const* art[] = {down_xpm,   icon16_xpm, icon32_xpm, image2_xpm, image3_xpm, jump1_xpm,
                                jump10_xpm, jump20_xpm, jump30_xpm, logo_xpm,   off_xpm};
    for (const char* const* xpm : art) {
        // Both images go to one format first, because QImage does not compare images of different
        // formats as equal.
        const QImage ours = DecodeArt(xpm).convertToFormat(QImage::Format_ARGB32);
        const QImage qts = QImage(xpm).convertToFormat(QImage::Format_ARGB32);
        // On a failure the header line of the art is shown, which tells which picture it was.
        QVERIFY2(!ours.isNull(), xpm[0]);
        QCOMPARE(ours, qts);
    }
}

void tst_resources_pictures::artOfAnotherFormIsRefused_data()
{
    QTest::addColumn<QStringList>("lines");
    // The header gives width, height, number of colours and characters per pixel. This is proper
    // XPM, but the reader takes one character per pixel.
    QTest::newRow("two characters a pixel") << QStringList{"1 1 1 2", "ab c #000000", "ab"};
    QTest::newRow("a colour by name") << QStringList{"1 1 1 1", "a c red", "a"};
    QTest::newRow("a short colour") << QStringList{"1 1 1 1", "a c #00000", "a"};
    QTest::newRow("not hexadecimal") << QStringList{"1 1 1 1", "a c #00000G", "a"};
    // The header promises two pixels in the row and the row has one, so reading on would pass its
    // end.
    QTest::newRow("a short row") << QStringList{"2 1 1 1", "a c #000000", "a"};
    // The row uses b, which the colour table does not define.
    QTest::newRow("a key with no colour") << QStringList{"1 1 1 1", "a c #000000", "b"};
    QTest::newRow("no size") << QStringList{"1 1", "a c #000000", "a"};
    QTest::newRow("too large") << QStringList{"100000 1 1 1", "a c #000000", "a"};
}

void tst_resources_pictures::artOfAnotherFormIsRefused()
{
    QFETCH(QStringList, lines);
    // Owns the characters that the pointers in xpm refer to, so it must live until DecodeArt has
    // returned.
    std::vector<QByteArray> bytes;
    for (const QString& line : lines)
        bytes.push_back(line.toLatin1());
    std::vector<const char*> xpm;
    for (const QByteArray& line : bytes)
        xpm.push_back(line.constData());
    // The reader gets neither a line count nor an ending null pointer; only the header says how
    // many lines follow. For 1 1 1 1 that is one colour and one row.
    QVERIFY(DecodeArt(xpm.data()).isNull());
}

QTEST_MAIN(tst_resources_pictures)
#include "tst_resources_pictures.moc"
