/*
 * Checks how much a picture may cost before it is decoded, and how an icon's file is found in a
 * theme. The helpers build the inputs: SVG documents, PNG headers and whole theme trees written
 * from short layout lines. The theme tests write such a tree into a temporary folder, in some
 * cases have gtk-update-icon-cache index it, and ask findThemeIconFile or an IconThemeIndex for a
 * name and size. A written picture takes its colour from its path, so comparing images with what
 * QIcon shows tells which file was chosen.
 */
#include "platform/files/iconimage.h"
#include "platform/files/icontheme.h"
#include "platform/files/picturebudget.h"
#include "platform/files/regularfile.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <utime.h>

namespace {

using testsupport::writeFile;

// Wraps body in a 32 x 32 root that declares the xlink prefix, so that both xlink:href and plain
// href work inside it. The root is an element too, which matters to the rows that sit exactly at
// the element limit.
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
    // With levels 3 and fan 10, l1 holds ten uses of l0 and l2 ten uses of l1. Counting each use
    // and what it names, l1 draws 1 + 10 x 2 = 21 elements, l2 1 + 10 x 22 = 221, and the group
    // below 1 + 10 x 222 = 2221, from 36 elements in the document.
    for (int level = 1; level < levels; ++level)
        defs += "<g id=\"l" + QByteArray::number(level) + "\">"
            + repeated("<use " + href + "=\"#l" + QByteArray::number(level - 1) + "\"/>", fan) + "</g>";
    const QByteArray drawn = "<g>" + repeated("<use " + href + "=\"#l" + QByteArray::number(levels - 1) + "\"/>", fan)
        + "</g>";
    // With the drawn group first, a reader meets names whose elements it has not seen yet, so a
    // count made in one forward pass could miss what they stand for.
    return useFirst ? svgOf(drawn + "<defs>" + defs + "</defs>") : svgOf("<defs>" + defs + "</defs>" + drawn);
}

// The checksum that ends a PNG chunk, worked out bit by bit with the reflected polynomial and
// inverted at both ends. A wrong one could make a decoder reject the header before it looks at the
// declared size, and the test would then pass for the wrong reason.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would disturb the upper 24 bits of crc as well.
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    // PNG stores its numbers high byte first: 8000 is 0x1f40 and becomes 00 00 1f 40. The length
    // of 4 is passed on because a zero byte would otherwise end the string.
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// A PNG that declares width x height and holds no pixel data: a decoder that
// trusts it reserves the whole image before it finds the data missing.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // The type and 13 bytes of data: 4 of width, 4 of height and 5 more, given with their length
    // since three of them are zero.
    const QByteArray ihdr = "IHDR" + bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    const QByteArray idat = "IDAT";
    // After the signature, a chunk is its data length, its type, its data and a checksum over type
    // and data but not the length. The IDAT chunk says length 0, so the file is in order up to the
    // place where pixels would follow.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + ihdr + bigEndian(crc32(ihdr)) + bigEndian(0) + idat
        + bigEndian(crc32(idat));
}

// A colour of its own for each file of a theme, so that the picture shown names the file.
QColor colourOf(const QString& path)
{
    // Each channel lies between 30 and 229. A hash of 1234567 gives 167 + 30 = 197 for red, 6172 %
    // 200 + 30 = 202 for green and 30 + 30 = 60 for blue.
    const size_t hash = qHash(path);
    return QColor(int(hash % 200) + 30, int(hash / 200 % 200) + 30, int(hash / 40000 % 200) + 30);
}

// Writes the files of a theme layout under root. Each line is one file:
//   png PATH WxH   a picture in the file's colour, its lower right quarter half transparent
//   svg PATH       a 32 x 32 drawing in the file's colour
//   text PATH TEXT with "|" for line breaks
bool writeLayout(const QString& root, const QStringList& layout)
{
    for (const QString& line : layout) {
        // Splitting at spaces means that PATH itself can hold none. TEXT may: its words are joined
        // again further down, so "[Icon Theme]" survives. value() gives an empty string for a
        // missing word where an index would read past the list.
        const QStringList words = line.split(u' ');
        const QString path = root + u'/' + words.value(1);
        QDir().mkpath(QFileInfo(path).path());
        // Taken from the path below root and not from the full path, so a layout has the same
        // colours in whatever temporary folder it is written.
        const QColor colour = colourOf(words.value(1));
        if (words[0] == u"png") {
            const QStringList size = words.value(2).split(u'x');
            QImage picture(size.value(0).toInt(), size.value(1).toInt(), QImage::Format_ARGB32);
            picture.fill(colour);
            QPainter painter(&picture);
            // Source mode replaces the pixels together with their alpha. Painted the usual way,
            // the half transparent white would blend into the opaque fill and the picture would
            // stay opaque, so the comparisons would not cover alpha.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(picture.width() / 2, picture.height() / 2, picture.width(), picture.height(),
                             QColor(255, 255, 255, 128));
            painter.end();
            if (!picture.save(path, "PNG"))
                return false;
        } else if (words[0] == u"svg") {
            // The rectangle fills the upper 20 of 32 rows and leaves the lower 12 transparent, so
            // alpha counts in the drawings too.
            if (!writeFile(path, svgOf("<rect width=\"32\" height=\"20\" fill=\"" + colour.name().toLatin1() + "\"/>")))
                return false;
        } else if (!writeFile(path, words.mid(2).join(u' ').replace(u'|', u'\n').toUtf8())) {
            return false;
        }
    }
    return true;
}

// Itself a layout line for writeLayout. The folders differ in type so that the rows meet different
// matching rules: Threshold at 16 and 32, Fixed at 48, and a Scalable one that covers 8 to 512. A
// folder listed here need not exist; writeLayout makes just those that a file is put into.
const QString kHicolorIndex = QStringLiteral(
    "text a/hicolor/index.theme [Icon Theme]|Name=Hicolor|Directories=16x16/apps,32x32/apps,48x48/apps,"
    "32x32/actions,scalable/apps||[16x16/apps]|Size=16|Context=Applications|Type=Threshold||"
    "[32x32/apps]|Size=32|Context=Applications|Type=Threshold||[48x48/apps]|Size=48|Context=Applications|Type=Fixed||"
    "[32x32/actions]|Size=32|Context=Actions|Type=Threshold||"
    "[scalable/apps]|Size=128|MinSize=8|MaxSize=512|Context=Applications|Type=Scalable|");

} // namespace

// QTest runs the private slots as tests and takes those ending in _data as their tables, so the
// two helpers stand under plain private. They can still use QFETCH, which reads the row being run.
class tst_platform_pictures : public QObject {
    Q_OBJECT

private:
    // Builds each theme's icon-theme.cache under root; false where the tool is missing.
    bool cacheThemes(const QString& root);
    void findsWhatTheToolkitFinds(const QString& root);

private slots:
    void rasterBudget_data();
    void rasterBudget();
    void svgBudget_data();
    void svgBudget();
    void refusedPictureIsNoPicture_data();
    void refusedPictureIsNoPicture();
    void themeFindsWhatTheToolkitFinds_data();
    void themeFindsWhatTheToolkitFinds();
    void longNamesEndAtOnce_data();
    void longNamesEndAtOnce();
    void changedFoldersSeenAtTheNextLook_data();
    void changedFoldersSeenAtTheNextLook();
    void damagedCacheGivesNoWrongFile_data();
    void damagedCacheGivesNoWrongFile();
};

void tst_platform_pictures::rasterBudget_data()
{
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("refused");
    const auto argb = QImage::Format_ARGB32;
    QTest::newRow("icon") << QSize(32, 32) << argb << false;
    // 1024 is the longest side let through. The next two rows are one pixel wide or high and need
    // about 4 KB, so a refusal there is due to the side and not to the memory.
    QTest::newRow("at the side limit") << QSize(1024, 1024) << argb << false;
    QTest::newRow("one past in width") << QSize(1025, 1) << argb << true;
    QTest::newRow("one past in height") << QSize(1, 1025) << argb << true;
    QTest::newRow("8000 x 8000") << QSize(8000, 8000) << argb << true;
    // QSize() is -1 x -1, the invalid size Qt's image reader gives when it cannot tell one. An
    // unknown size is refused and not found out by decoding.
    QTest::newRow("no size declared") << QSize() << argb << true;
    QTest::newRow("zero width") << QSize(0, 32) << argb << true;
    // 16 bits a channel, and the copy the bar draws from: 12 MiB.
    QTest::newRow("1024 square at 64 bits") << QSize(1024, 1024) << QImage::Format_RGBA64 << false;
    // 32-bit floats a channel: 16 MiB decoded, 4 more for the copy.
    QTest::newRow("1024 square at 128 bits") << QSize(1024, 1024) << QImage::Format_RGBA32FPx4 << true;
    // 8 MiB decoded and 2 more for the copy. The format refused in the row above passes once the
    // sum is smaller, so it is the memory that counts and not the format.
    QTest::newRow("smaller at 128 bits") << QSize(1024, 512) << QImage::Format_RGBA32FPx4 << false;
}

void tst_platform_pictures::rasterBudget()
{
    QFETCH(QSize, declared);
    QFETCH(QImage::Format, format);
    QFETCH(bool, refused);
    // The refusal is a text with the reason; an empty one means that the picture may be decoded.
    QCOMPARE(!picturebudget::rasterRefusal(declared, format).isEmpty(), refused);
}

void tst_platform_pictures::svgBudget_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain drawing") << svgOf("<rect width=\"32\" height=\"32\" fill=\"red\"/>") << false;
    QTest::newRow("a few uses") << fanOut(3, 10) << false;
    // Drawn out, l1 is 2001 elements, l2 2,002,001 and the whole 2,002,002,001, from 3006 in the
    // document. The next two rows change the order and the attribute, and the count has to see
    // through both.
    QTest::newRow("fan-out 3 x 1000") << fanOut(3, 1000) << true;
    QTest::newRow("fan-out 3 x 1000, uses first") << fanOut(3, 1000, "xlink:href", true) << true;
    QTest::newRow("fan-out 3 x 1000, plain href") << fanOut(3, 1000, "href") << true;
    // 1 + 50 x (1 + 101): about 5 000 drawn.
    QTest::newRow("fan-out 2 x 50") << fanOut(2, 50) << false;
    // 1 + 100 x (1 + 201): just past 20 000 drawn from 300 elements.
    QTest::newRow("fan-out 2 x 100") << fanOut(2, 100) << true;
    // The svg element counts as well, so one rectangle fewer than kMaxSvgElements reaches the
    // limit exactly, and the next row is one past it.
    QTest::newRow("elements at the limit") << svgOf(repeated("<rect/>", picturebudget::kMaxSvgElements - 1)) << false;
    QTest::newRow("elements past the limit") << svgOf(repeated("<rect/>", picturebudget::kMaxSvgElements)) << true;
    // The use would draw the group that holds it, without end. The next row makes the same circle
    // by way of a second group, so comparing a use with its own parent is not enough to find it.
    QTest::newRow("use inside what it names") << svgOf("<g id=\"a\"><rect/><use xlink:href=\"#a\"/></g>") << true;
    QTest::newRow("two uses naming each other")
        << svgOf("<g id=\"a\"><use xlink:href=\"#b\"/></g><g id=\"b\"><use xlink:href=\"#a\"/></g>") << true;
    // A name that leads nowhere draws nothing, so it adds no cost and is no reason to refuse.
    QTest::newRow("use naming no element") << svgOf("<use xlink:href=\"#nothing\"/><rect/>") << false;
    QTest::newRow("not XML") << QByteArray("<svg><rect></svg>") << true;
    // The length is given because the last byte is zero. Elements cannot be counted in bytes that
    // are not readable XML, so a compressed drawing is refused as it stands.
    QTest::newRow("compressed") << QByteArray("\x1f\x8b\x08\x00", 4) << true;
}

void tst_platform_pictures::svgBudget()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, refused);
    QCOMPARE(!picturebudget::svgRefusal(document).isEmpty(), refused);
}

void tst_platform_pictures::refusedPictureIsNoPicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("shown");
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        // The buffer is closed at the end of this block, so png is complete when the first row
        // copies it.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    QTest::newRow("small PNG") << png << QByteArray("png") << true;
    QTest::newRow("PNG declaring 8000 x 8000") << pngHeaderOnly(8000, 8000) << QByteArray("png") << false;
    // The format is a label that need not fit the bytes. A wrong one must not lead past the
    // limits, so this row names a PNG svg and the last one names an SVG png.
    QTest::newRow("the same named svg") << pngHeaderOnly(8000, 8000) << QByteArray("svg") << false;
    QTest::newRow("plain drawing") << svgOf("<rect width=\"32\" height=\"32\" fill=\"red\"/>") << QByteArray("svg")
                                   << true;
    QTest::newRow("SVG fan-out") << fanOut(3, 1000) << QByteArray("svg") << false;
    QTest::newRow("SVG fan-out named png") << fanOut(3, 1000) << QByteArray("png") << false;
}

// A refused picture gives no image, whichever way it is fitted.
void tst_platform_pictures::refusedPictureIsNoPicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QFETCH(bool, shown);
    for (const PictureFit fit : {PictureFit::Scaled, PictureFit::Theme}) {
        const QImage image = decodePicture(bytes, format, 32, fit, QStringLiteral("test"));
        QCOMPARE(!image.isNull(), shown);
        if (shown) {
            // The 16 x 16 PNG comes out at 32 x 32 under both fits. Both shown pictures are red
            // all over, so scaling cannot change the pixel looked at; qRgb is opaque, so the alpha
            // is checked with it.
            QCOMPARE(image.size(), QSize(32, 32));
            QCOMPARE(image.pixel(8, 8), qRgb(255, 0, 0));
        }
    }
}

void tst_platform_pictures::themeFindsWhatTheToolkitFinds_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    // %1 takes the theme to inherit from. This theme has a 48-pixel folder and base a 32-pixel
    // one, so a look-up for 32 that went by size before theme would wrongly pass over this theme's
    // picture.
    const QString mine = QStringLiteral("text a/mine/index.theme [Icon Theme]|Name=Mine|Inherits=%1|Directories="
                                        "48x48/apps||[48x48/apps]|Size=48|Context=Applications|Type=Fixed|");
    const QString base = QStringLiteral("text a/base/index.theme [Icon Theme]|Name=Base|Directories=32x32/apps||"
                                        "[32x32/apps]|Size=32|Context=Applications|Type=Threshold|");

    QTest::newRow("the size asked for") << QStringList{kHicolorIndex, "png a/hicolor/16x16/apps/x.png 16x16",
                                                       "png a/hicolor/32x32/apps/x.png 32x32",
                                                       "png a/hicolor/48x48/apps/x.png 48x48"}
                                        << "hicolor"
                                        << "x" << 32;
    QTest::newRow("nearest, larger") << QStringList{kHicolorIndex, "png a/hicolor/48x48/apps/x.png 48x48"} << "hicolor"
                                     << "x" << 32;
    // 16 and 48 both lie 16 away from 32. No row says which file should win; the answer is what
    // QIcon picks.
    QTest::newRow("equally near") << QStringList{kHicolorIndex, "png a/hicolor/16x16/apps/x.png 16x16",
                                                 "png a/hicolor/48x48/apps/x.png 48x48"}
                                  << "hicolor"
                                  << "x" << 32;
    // For 64 the 48-pixel picture is 16 away and the 32-pixel one 32 away. Neither is large
    // enough.
    QTest::newRow("twice the density") << QStringList{kHicolorIndex, "png a/hicolor/32x32/apps/x.png 32x32",
                                                      "png a/hicolor/48x48/apps/x.png 48x48"}
                                       << "hicolor"
                                       << "x" << 64;
    // The file is neither square nor of the size its folder states, so the way it is fitted into
    // 32 x 32 has to agree with the toolkit too.
    QTest::newRow("not square") << QStringList{kHicolorIndex, "png a/hicolor/48x48/apps/x.png 64x30"} << "hicolor"
                                << "x" << 32;
    // The scalable folder covers 32 by its range, while the 16-pixel PNG lies outside its own.
    QTest::newRow("PNG and SVG in one theme")
        << QStringList{kHicolorIndex, "svg a/hicolor/scalable/apps/x.svg", "png a/hicolor/16x16/apps/x.png 16x16"}
        << "hicolor"
        << "x" << 32;
    QTest::newRow("SVG alone") << QStringList{kHicolorIndex, "svg a/hicolor/scalable/apps/x.svg"} << "hicolor"
                               << "x" << 32;
    QTest::newRow("the user's theme first") << QStringList{kHicolorIndex,
                                                           mine.arg("base"),
                                                           base,
                                                           "png a/mine/48x48/apps/x.png 48x48",
                                                           "png a/base/32x32/apps/x.png 32x32",
                                                           "png a/hicolor/32x32/apps/x.png 32x32"}
                                            << "mine"
                                            << "x" << 32;
    QTest::newRow("then what it inherits")
        << QStringList{kHicolorIndex, mine.arg("base"), base, "png a/base/32x32/apps/x.png 32x32",
                       "png a/hicolor/32x32/apps/x.png 32x32"}
        << "mine"
        << "x" << 32;
    QTest::newRow("then hicolor") << QStringList{kHicolorIndex, mine.arg("base"), base,
                                                 "png a/hicolor/16x16/apps/x.png 16x16"}
                                  << "mine"
                                  << "x" << 32;
    // Both folders fit 32 equally well. Their files differ in path and so in colour, which makes a
    // different choice visible.
    QTest::newRow("two folders of the size")
        << QStringList{kHicolorIndex, "png a/hicolor/32x32/apps/x.png 32x32", "png a/hicolor/32x32/actions/x.png 32x32"}
        << "hicolor"
        << "x" << 32;
    // b/hicolor has no index.theme of its own and adds pictures to the theme described under a.
    // The exact size lies in the later path and the poorer one in the first.
    QTest::newRow("pictures under a later search path")
        << QStringList{kHicolorIndex, "png b/hicolor/32x32/apps/x.png 32x32", "png a/hicolor/48x48/apps/x.png 48x48"}
        << "hicolor"
        << "x" << 32;
    QTest::newRow("a theme that does not exist")
        << QStringList{kHicolorIndex, "png a/hicolor/32x32/apps/x.png 32x32"} << "no-such-theme"
        << "x" << 32;
    // No x-more exists, so the name loses its last dashed part and x is looked up. The picture
    // lies in an Actions folder here and in an Applications folder in the next row.
    QTest::newRow("name shortened at a dash")
        << QStringList{kHicolorIndex, "png a/hicolor/32x32/actions/x.png 32x32"} << "hicolor"
        << "x-more" << 32;
    QTest::newRow("shortened name, an application's picture")
        << QStringList{kHicolorIndex, "png a/hicolor/32x32/apps/x.png 32x32"} << "hicolor"
        << "x-more" << 32;
    // p is no theme but a fallback search path, where pictures lie without folders or an index. A
    // PNG and an SVG of the same name show which of them is taken.
    QTest::newRow("loose pictures") << QStringList{kHicolorIndex, "png p/x.png 20x20", "svg p/x.svg"} << "hicolor"
                                    << "x" << 32;
    QTest::newRow("nowhere") << QStringList{kHicolorIndex, "png a/hicolor/32x32/apps/y.png 32x32"} << "hicolor"
                             << "x" << 32;
}

// The look-up reads the theme itself but finds, and draws, what the toolkit's
// own theme icons show: from the folders' listings, and again from the
// icon-theme.cache files the system's packages build.
void tst_platform_pictures::themeFindsWhatTheToolkitFinds()
{
    for (const bool cached : {false, true}) {
        // A new tree for each pass, so that an answer kept for the first one's paths cannot serve
        // the second. The pass without caches comes first and has been compared even where the
        // tool is missing and the row is skipped.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QFETCH(QStringList, layout);
        QVERIFY(writeLayout(root.path(), layout));
        if (cached && !cacheThemes(root.path()))
            QSKIP("gtk-update-icon-cache is missing (gtk-update-icon-cache)");
        findsWhatTheToolkitFinds(root.path());
    }
}

bool tst_platform_pictures::cacheThemes(const QString& root)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gtk-update-icon-cache"));
    if (tool.isEmpty())
        return false;
    for (const QString& searchPath : {QStringLiteral("a"), QStringLiteral("b")}) {
        const QDir dir(root + u'/' + searchPath);
        // A layout without b gives an empty list here. -f rewrites a cache that looks up to date,
        // which the tests that change a theme and cache it again rely on. -t does without an
        // index.theme, which b/hicolor lacks. A failing tool ends the whole run, since the rows
        // would otherwise no longer test a cache.
        for (const QString& theme : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // A theme without pictures gets no cache.
            if (QProcess::execute(tool,
                                  {QStringLiteral("-f"), QStringLiteral("-t"), QStringLiteral("-q"),
                                   dir.filePath(theme)})
                != 0)
                qFatal("gtk-update-icon-cache failed on %s", qPrintable(dir.filePath(theme)));
        }
    }
    return true;
}

// Takes two ways to one icon and compares the pictures: QIcon with its own theme settings, and
// findThemeIconFile given the same places, followed by reading and decoding the file it names.
void tst_platform_pictures::findsWhatTheToolkitFinds(const QString& rootPath)
{
    QFETCH(QString, theme);
    QFETCH(QString, name);
    QFETCH(int, size);
    const QDir root(rootPath);
    const QStringList searchPaths{root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("b"))};
    const QStringList loose{root.filePath(QStringLiteral("p"))};

    // These settings belong to the whole process and outlast a row, so they are set again before
    // each question.
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setFallbackSearchPaths(loose);
    QIcon::setThemeName(theme);
    QImage expected;
    // The ratio of 1.0 makes the size count in pixels whatever the screen. QIcon may give a
    // smaller pixmap than asked for, so fitIconSize brings it to the full size before the
    // comparison.
    const QPixmap pixmap = QIcon::fromTheme(name).pixmap(QSize(size, size), 1.0);
    if (!pixmap.isNull())
        expected = fitIconSize(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), size);

    const QString file = findThemeIconFile(IconThemePlaces{searchPaths, theme, QIcon::fallbackThemeName(), loose}, name,
                                           size);
    QImage found;
    if (!file.isEmpty()) {
        const std::optional<QByteArray> bytes = readRegularFile(file, 1 << 20);
        QVERIFY(bytes);
        found = decodePicture(*bytes, QFileInfo(file).suffix().toLatin1(), size, PictureFit::Theme, file);
    }
    // The rows compare pictures, not nothing; without a fallback theme a
    // theme that does not exist gives nothing too.
    const QByteArrayView tag(QTest::currentDataTag());
    if (!tag.startsWith("a theme that does not exist"))
        QCOMPARE(expected.isNull(), tag == "nowhere");
    QCOMPARE(found.isNull(), expected.isNull());
    QCOMPARE(found, expected);
}

void tst_platform_pictures::longNamesEndAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found"); // below the theme's folder, "" for nothing
    // Exactly kMaxNameBytes long: two bytes for "x-" and one for each letter after it.
    const QString longest = QStringLiteral("x-") + QString(IconThemeIndex::kMaxNameBytes - 2, u'a');
    QTest::newRow("100,000 dashes") << QString(100000, u'-') << "";
    QTest::newRow("a picture's name, then 100,000 dashes") << u'x' + QString(100000, u'-') << "32x32/apps/x.png";
    // Shortening takes parts off the end, so the letters are what remains here; the x behind the
    // dash is not tried on its own.
    QTest::newRow("100,000 letters, a dash and a picture's name") << QString(100000, u'a') + QStringLiteral("-x") << "";
    QTest::newRow("a picture's name, a dash and 100,000 letters")
        << QStringLiteral("x-") + QString(100000, u'a') << "32x32/apps/x.png";
    QTest::newRow("a picture's name, then 50,000 dashed letters")
        << u'x' + QStringLiteral("-a").repeated(50000) << "32x32/apps/x.png";
    QTest::newRow("the longest name a file can have") << longest << "32x32/apps/" + longest + ".png";
    // One byte too many for a file. The cut has to go back to the dash: dropping just the last
    // letter would give the longest name, whose picture exists, and so a file the name does not
    // stand for.
    QTest::newRow("one letter longer") << longest + u'a' << "32x32/apps/x.png";
    // U+00E9 takes two bytes in UTF-8, so half as many letters fill the limit. The name fits but
    // no file has it, and the fallback ends at x.
    QTest::newRow("the longest name in two-byte letters")
        << QStringLiteral("x-") + QString((IconThemeIndex::kMaxNameBytes - 2) / 2, QChar(0x00e9)) << "32x32/apps/x.png";
}

// A name's fallback from a-b-c to a-b to a takes no longer than the name is
// long: a name longer than a file's can be is cut straight to what fits.
void tst_platform_pictures::longNamesEndAtOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    QTemporaryDir root;
    const QString longest = QStringLiteral("x-") + QString(IconThemeIndex::kMaxNameBytes - 2, u'a');
    QVERIFY(writeLayout(root.path(),
                        {kHicolorIndex, "png a/hicolor/32x32/apps/x.png 32x32",
                         "png a/hicolor/32x32/apps/" + longest + ".png 32x32"}));
    const IconThemePlaces places{{root.filePath(QStringLiteral("a"))}, QStringLiteral("hicolor"), QString(), {}};
    // An empty expectation stays empty; with the folder put before it, it would name the theme's
    // folder and not "nothing found".
    const QString expected = found.isEmpty() ? QString() : root.filePath(QStringLiteral("a/hicolor/") + found);
    IconThemeIndex index;
    QCOMPARE(index.find(places, name, 32), expected);
    // Kept, as any other answer.
    QCOMPARE(index.find(places, name, 32), expected);
}

void tst_platform_pictures::changedFoldersSeenAtTheNextLook_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("aged");
    // What is done to the tree between two looks; "cache" at the end has the cache built again
    // afterwards. The two columns that follow say whether x is found before and after.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    QTest::newRow("a picture added") << false << true << "add" << false << true;
    QTest::newRow("a picture added, the cache made again") << true << true << "add, cache" << false << true;
    // The first layout puts pictures into 32x32/apps alone, so 48x48/apps is listed in the index
    // but does not exist. The look-up has to notice that it has come into being.
    QTest::newRow("a folder for the size made") << false << true << "new folder" << false << true;
    QTest::newRow("the picture removed") << false << true << "remove" << true << false;
    QTest::newRow("the picture removed, the cache made again") << true << true << "remove, cache" << true << false;
    // Without ageing, the folder can carry the same modification time before and after the picture
    // is added, so comparing times alone could miss the change.
    QTest::newRow("a picture added within its folder's clock tick") << false << false << "add" << false << true;
}

// An icon installed while the bar runs is found once the folders have been
// looked at again; until then the kept answer stands.
void tst_platform_pictures::changedFoldersSeenAtTheNextLook()
{
    QFETCH(bool, cached);
    QFETCH(bool, aged);
    QFETCH(QString, change);
    QFETCH(bool, before);
    QFETCH(bool, after);
    QTemporaryDir root;
    // y keeps 32x32/apps in place in the rows that start without x, so adding x changes what a
    // folder holds and not whether it exists.
    QStringList layout{kHicolorIndex, "png a/hicolor/32x32/apps/y.png 32x32"};
    if (before)
        layout << "png a/hicolor/32x32/apps/x.png 32x32";
    QVERIFY(writeLayout(root.path(), layout));
    if (cached && !cacheThemes(root.path()))
        QSKIP("gtk-update-icon-cache is missing (gtk-update-icon-cache)");
    // Everything an hour old, as an installed theme is: only a change can make its times new.
    if (aged) {
        const qint64 old = QDateTime::currentSecsSinceEpoch() - 3600;
        const struct utimbuf times {
            old, old
        };
        QDirIterator files(root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                           QDirIterator::Subdirectories);
        // Setting an entry's times does not touch its folder's modification time, so the order of
        // this walk does not matter.
        while (files.hasNext())
            QVERIFY(::utime(QFile::encodeName(files.next()).constData(), &times) == 0);
        QVERIFY(::utime(QFile::encodeName(root.filePath(QStringLiteral("a"))).constData(), &times) == 0);
    }
    qint64 now = 1000;
    // The index asks this function for the time, so the test moves the clock itself and needs no
    // real waiting.
    IconThemeIndex index([&] { return now; });
    const IconThemePlaces places{{root.filePath(QStringLiteral("a"))}, QStringLiteral("hicolor"), QString(), {}};
    const auto found = [&](const QString& file) {
        return index.find(places, QStringLiteral("x"), 32) == (file.isEmpty() ? QString() : root.filePath(file));
    };
    const QString x32 = QStringLiteral("a/hicolor/32x32/apps/x.png"),
                  x48 = QStringLiteral("a/hicolor/48x48/apps/x.png");
    // This look fills the index. Without it there would be no kept answer for the checks below to
    // hold against the changed folders.
    QVERIFY(found(before ? x32 : QString()));

    if (change.startsWith(u"add"))
        QVERIFY(writeLayout(root.path(), {"png " + x32 + " 32x32"}));
    else if (change == u"new folder")
        QVERIFY(writeLayout(root.path(), {"png " + x48 + " 48x48"}));
    else if (change.startsWith(u"remove"))
        QVERIFY(QFile::remove(root.filePath(x32)));
    if (change.endsWith(u"cache"))
        QVERIFY(cacheThemes(root.path()));
    const QString afterFile = !after ? QString() : change == u"new folder" ? x48 : x32;

    // The tree has changed by now. With the first look at 1000, the old answer still stands at
    // 1000 + kLookAgainMs - 1, even where the file it names is gone, and the folders are looked at
    // again at 1000 + kLookAgainMs.
    now += IconThemeIndex::kLookAgainMs - 1;
    QVERIFY(found(before ? x32 : QString()));
    now += 1;
    QVERIFY(found(afterFile));
}

void tst_platform_pictures::damagedCacheGivesNoWrongFile_data()
{
    QTest::addColumn<QString>("damage");
    // "cut 12" keeps 12 bytes, while "cut 1" further down takes one byte off the end.
    QTest::newRow("cut after its header") << "cut 12";
    QTest::newRow("cut in half") << "cut half";
    QTest::newRow("one byte short") << "cut 1";
    QTest::newRow("every offset past the end") << "ones";
    QTest::newRow("every offset at one record, a chain in a circle") << "circle";
    QTest::newRow("another version") << "version";
}

// A damaged icon-theme.cache never names a file the theme does not hold, and
// no look-up in it runs on.
void tst_platform_pictures::damagedCacheGivesNoWrongFile()
{
    QFETCH(QString, damage);
    QTemporaryDir root;
    QVERIFY(writeLayout(root.path(),
                        {kHicolorIndex, "png a/hicolor/32x32/apps/x.png 32x32", "png a/hicolor/48x48/apps/x.png 48x48",
                         "svg a/hicolor/scalable/apps/z.svg"}));
    if (!cacheThemes(root.path()))
        QSKIP("gtk-update-icon-cache is missing (gtk-update-icon-cache)");
    QFile cache(root.filePath(QStringLiteral("a/hicolor/icon-theme.cache")));
    QVERIFY(cache.open(QIODevice::ReadWrite));
    QByteArray bytes = cache.readAll();
    QVERIFY(bytes.size() > 64);
    if (damage == u"cut 12")
        bytes.truncate(12);
    else if (damage == u"cut half")
        bytes.truncate(bytes.size() / 2);
    else if (damage == u"cut 1")
        bytes.chop(1);
    // Starts behind the 12-byte header, so that the header's own offsets still lead into the
    // damaged part. "circle" writes the number 12 into each word: the record at 12 then names
    // itself as the next one, and a reader that simply follows the chain would not come to an end.
    for (qsizetype at = 12; at + 4 <= bytes.size(); at += 4) {
        if (damage == u"ones")
            bytes.replace(at, 4, QByteArray(4, '\xff'));
        else if (damage == u"circle")
            bytes.replace(at, 4, QByteArray("\0\0\0\x0c", 4));
    }
    // The file opens with a two-byte version, high byte first, so this changes its low byte.
    if (damage == u"version")
        bytes[1] = 2;
    // readAll left the position at the end; resize(0) also brings it back, so the new bytes start
    // at 0.
    QVERIFY(cache.resize(0) && cache.write(bytes) == bytes.size());
    cache.close();
    const IconThemePlaces places{{root.filePath(QStringLiteral("a"))}, QStringLiteral("hicolor"), QString(), {}};
    IconThemeIndex index;
    // No answer passes for these names, since a damaged cache may be given up. A wrong file does
    // not, not even the 48-pixel x. For y, which does not exist, the path built names no picture,
    // so a picture returned for it fails.
    for (const auto& [name, file] : {std::pair{"x", "a/hicolor/32x32/apps/x.png"},
                                     std::pair{"z", "a/hicolor/scalable/apps/z.svg"}, std::pair{"y", ""}}) {
        const QString found = index.find(places, QLatin1String(name), 32);
        QVERIFY2(found.isEmpty() || found == root.filePath(QLatin1String(file)), qPrintable(found));
    }
}

int main(int argc, char** argv)
{
    // QIcon and QPixmap need an application object, so it exists before the first test runs.
    QApplication app(argc, argv);
    tst_platform_pictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform_pictures.moc"
