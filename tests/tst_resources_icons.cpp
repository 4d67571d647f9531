/*
 * Checks how a desktop icon of a given size is laid out from the 16 and 32 pixel art, and that the
 * finished PNG files follow that layout. PlanIcon gives the art to use, the whole-number factor to
 * enlarge it by and the margin around it. The plan test compares these with a table; the madeIcons
 * test uses the same plan to work out each expected pixel of the files.
 */
#include "tools/iconplan.h"

#include <QImage>
#include <QTest>

// The desktop icons made at build time (ICON_DIR) from the pixel art (ART16, ART32).
class tst_resources_icons : public QObject {
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void madeIcons_data();
    void madeIcons();
};

void tst_resources_icons::plan_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("art");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("inset");
    QTest::newRow("16") << 16 << 16 << 1 << 0;
    // The margin is half of what is left over: (22 - 16) / 2 = 3.
    QTest::newRow("22: the 16 art, centred") << 22 << 16 << 1 << 3;
    QTest::newRow("24: the 16 art, centred") << 24 << 16 << 1 << 4;
    QTest::newRow("32") << 32 << 32 << 1 << 0;
    // The 32 art would fit just once and leave a margin of 8, so the smaller art wins by filling
    // the icon.
    QTest::newRow("48: three times the 16 art, filling it") << 48 << 16 << 3 << 0;
    QTest::newRow("64") << 64 << 32 << 2 << 0;
    QTest::newRow("128") << 128 << 32 << 4 << 0;
    QTest::newRow("256") << 256 << 32 << 8 << 0;
    // Twice the 16 art would cover 32 pixels too; on such a tie the larger art is taken.
    QTest::newRow("40: the 32 art, centred") << 40 << 32 << 1 << 4;
    // A factor of 0 means no plan. The pixel test divides by the factor, so its sizes must be ones
    // that fit.
    QTest::newRow("8: nothing fits") << 8 << 0 << 0 << 0;
}

void tst_resources_icons::plan()
{
    QFETCH(int, size);
    QFETCH(int, art);
    QFETCH(int, factor);
    QFETCH(int, inset);
    const IconPlan plan = PlanIcon(size, {16, 32});
    QCOMPARE(plan.art, art);
    QCOMPARE(plan.factor, factor);
    QCOMPARE(plan.inset, inset);
}

void tst_resources_icons::madeIcons_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

// Each icon is its art, every pixel a whole block of the same colour (nearest
// neighbour, nothing blended), on a transparent margin.
void tst_resources_icons::madeIcons()
{
    QFETCH(int, size);
    const QImage icon =
        QImage(QStringLiteral(ICON_DIR "/kestavor40-%1.png").arg(size)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(size, size));
    const IconPlan plan = PlanIcon(size, {16, 32});
    const QImage art = QImage(QString::fromUtf8(plan.art == 16 ? ART16 : ART32)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(art.width(), plan.art);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Maps an icon pixel back to its art pixel. At size 22, x = 18 gives (18 - 3) / 1 =
            // 15, the last column, and x = 19 gives 16, which is margin.
            const int ax = (x - plan.inset) / plan.factor;
            const int ay = (y - plan.inset) / plan.factor;
            const bool inside = x >= plan.inset && y >= plan.inset && ax < art.width() && ay < art.height();
            const QRgb expected = inside ? art.pixel(ax, ay) : qRgba(0, 0, 0, 0);
            // Two fully transparent pixels count as equal whatever colour values lie under them.
            if (qAlpha(expected) == 0 && qAlpha(icon.pixel(x, y)) == 0)
                continue;
            QVERIFY2(icon.pixel(x, y) == expected, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
}

QTEST_MAIN(tst_resources_icons)
#include "tst_resources_icons.moc"
