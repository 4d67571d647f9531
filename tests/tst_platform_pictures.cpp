#include "platform/iconimage.h"
#include "platform/picturebudget.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QTest>

namespace {

using testsupport::writeFile;

QByteArray svgOf(const QByteArray& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"32\" "
           "height=\"32\">"
        + body + "</svg>";
}

QByteArray repeated(const QByteArray& element, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += element;
    return out;
}

// Groups a, b, c... each holding `fan` uses of the one before, the first
// holding a rectangle; the last is drawn. useFirst puts the uses before the
// elements they name.
QByteArray fanOut(int levels, int fan, const QByteArray& href = "xlink:href", bool useFirst = false)
{
    QByteArray defs = "<rect id=\"l0\" width=\"1\" height=\"1\"/>";
    for (int level = 1; level < levels; ++level)
        defs += "<g id=\"l" + QByteArray::number(level) + "\">"
            + repeated("<use " + href + "=\"#l" + QByteArray::number(level - 1) + "\"/>", fan) + "</g>";
    const QByteArray drawn = "<g>" + repeated("<use " + href + "=\"#l" + QByteArray::number(levels - 1) + "\"/>", fan)
        + "</g>";
    return useFirst ? svgOf(drawn + "<defs>" + defs + "</defs>") : svgOf("<defs>" + defs + "</defs>" + drawn);
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// A PNG that declares width x height and holds no pixel data: a decoder that
// trusts it reserves the whole image before it finds the data missing.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    const QByteArray ihdr = "IHDR" + bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    const QByteArray idat = "IDAT";
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + ihdr + bigEndian(crc32(ihdr)) + bigEndian(0) + idat
        + bigEndian(crc32(idat));
}

} // namespace

class tst_pictures : public QObject {
    Q_OBJECT

private slots:
    void rasterBudget_data();
    void rasterBudget();
    void svgBudget_data();
    void svgBudget();
    void refusedPictureIsNoPicture_data();
    void refusedPictureIsNoPicture();
};

void tst_pictures::rasterBudget_data()
{
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("refused");
    const auto argb = QImage::Format_ARGB32;
    QTest::newRow("icon") << QSize(32, 32) << argb << false;
    QTest::newRow("at the side limit") << QSize(1024, 1024) << argb << false;
    QTest::newRow("one past in width") << QSize(1025, 1) << argb << true;
    QTest::newRow("one past in height") << QSize(1, 1025) << argb << true;
    QTest::newRow("8000 x 8000") << QSize(8000, 8000) << argb << true;
    QTest::newRow("no size declared") << QSize() << argb << true;
    QTest::newRow("zero width") << QSize(0, 32) << argb << true;
    // 16 bits a channel, and the copy the bar draws from: 12 MiB.
    QTest::newRow("1024 square at 64 bits") << QSize(1024, 1024) << QImage::Format_RGBA64 << false;
    // 32-bit floats a channel: 16 MiB decoded, 4 more for the copy.
    QTest::newRow("1024 square at 128 bits") << QSize(1024, 1024) << QImage::Format_RGBA32FPx4 << true;
    QTest::newRow("smaller at 128 bits") << QSize(1024, 512) << QImage::Format_RGBA32FPx4 << false;
}

void tst_pictures::rasterBudget()
{
    QFETCH(QSize, declared);
    QFETCH(QImage::Format, format);
    QFETCH(bool, refused);
    QCOMPARE(!picturebudget::rasterRefusal(declared, format).isEmpty(), refused);
}

void tst_pictures::svgBudget_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain drawing") << svgOf("<rect width=\"32\" height=\"32\" fill=\"red\"/>") << false;
    QTest::newRow("a few uses") << fanOut(3, 10) << false;
    QTest::newRow("fan-out 3 x 1000") << fanOut(3, 1000) << true;
    QTest::newRow("fan-out 3 x 1000, uses first") << fanOut(3, 1000, "xlink:href", true) << true;
    QTest::newRow("fan-out 3 x 1000, plain href") << fanOut(3, 1000, "href") << true;
    // 1 + 50 x (1 + 101): about 5 000 drawn.
    QTest::newRow("fan-out 2 x 50") << fanOut(2, 50) << false;
    // 1 + 100 x (1 + 201): just past 20 000 drawn from 300 elements.
    QTest::newRow("fan-out 2 x 100") << fanOut(2, 100) << true;
    QTest::newRow("elements at the limit") << svgOf(repeated("<rect/>", picturebudget::kMaxSvgElements - 1))
                                           << false;
    QTest::newRow("elements past the limit") << svgOf(repeated("<rect/>", picturebudget::kMaxSvgElements)) << true;
    QTest::newRow("use inside what it names") << svgOf("<g id=\"a\"><rect/><use xlink:href=\"#a\"/></g>") << true;
    QTest::newRow("two uses naming each other")
        << svgOf("<g id=\"a\"><use xlink:href=\"#b\"/></g><g id=\"b\"><use xlink:href=\"#a\"/></g>") << true;
    QTest::newRow("use naming no element") << svgOf("<use xlink:href=\"#nothing\"/><rect/>") << false;
    QTest::newRow("not XML") << QByteArray("<svg><rect></svg>") << true;
    QTest::newRow("compressed") << QByteArray("\x1f\x8b\x08\x00", 4) << true;
}

void tst_pictures::svgBudget()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, refused);
    QCOMPARE(!picturebudget::svgRefusal(document).isEmpty(), refused);
}

void tst_pictures::refusedPictureIsNoPicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("shown");
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    QTest::newRow("small PNG") << png << QByteArray("png") << true;
    QTest::newRow("PNG declaring 8000 x 8000") << pngHeaderOnly(8000, 8000) << QByteArray("png") << false;
    QTest::newRow("the same named svg") << pngHeaderOnly(8000, 8000) << QByteArray("svg") << false;
    QTest::newRow("plain drawing") << svgOf("<rect width=\"32\" height=\"32\" fill=\"red\"/>") << QByteArray("svg")
                                   << true;
    QTest::newRow("SVG fan-out") << fanOut(3, 1000) << QByteArray("svg") << false;
    QTest::newRow("SVG fan-out named png") << fanOut(3, 1000) << QByteArray("png") << false;
}

// A refused picture gives no image, whichever way it is fitted.
void tst_pictures::refusedPictureIsNoPicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QFETCH(bool, shown);
    for (const PictureFit fit : {PictureFit::Scaled, PictureFit::Theme}) {
        const QImage image = decodePicture(bytes, format, 32, fit, QStringLiteral("test"));
        QCOMPARE(!image.isNull(), shown);
        if (shown) {
            QCOMPARE(image.size(), QSize(32, 32));
            QCOMPARE(image.pixel(8, 8), qRgb(255, 0, 0));
        }
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tst_pictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform_pictures.moc"
