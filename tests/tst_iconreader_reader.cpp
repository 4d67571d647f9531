/*
 * Runs the icon reader on icon files and on 16-bit, 32-bit and 64-bit executables, and checks both
 * the picture it picks and the reason it gives when there is none. A test takes its rows from the
 * slot of the same name ending in _data. Most input is built in memory by the fixtures, which also
 * report where each structure lies, so a row can break one field by its offset. Input goes to
 * firstIcon, which returns the stored image and a reason, or to loadFirstIcon, which returns a
 * picture scaled to the size asked for. The shared base files are made in initTestCase, which has
 * to run before the rows that patch them.
 */
#include "tests/fixtures/iconreader_fixtures.h"

#include "iconreader/iconreader.h"
#include "platform/files/iconimage.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace iconfixture;

// Qt needs these declarations before the types can be test columns or be read with QFETCH. They
// stand outside any namespace because the macro specialises a template of Qt's own.
Q_DECLARE_METATYPE(iconfixture::Picture)
Q_DECLARE_METATYPE(QList<iconfixture::Picture>)
Q_DECLARE_METATYPE(QList<iconfixture::Res>)
Q_DECLARE_METATYPE(iconreader::Failure)

namespace iconreader {
// Lets QCOMPARE name the reasons it compares.
char* toString(Failure failure) { return qstrdup(describe(failure)); }
} // namespace iconreader

namespace {

// Alpha is 0xFF in each of these, so a pixel taken from a decoded picture can be compared with
// them directly. Giving each image its own colour lets the colour alone tell which image or group
// was chosen.
constexpr QRgb kRed = 0xFFC80000, kGreen = 0xFF00A000, kBlue = 0xFF0000C8, kCyan = 0xFF00C0C0, kMagenta = 0xFFC000C0,
               kYellow = 0xFFE0E000, kGrey = 0xFF606060, kWhite = 0xFFF0F0F0;
// Sixteen different opaque colours, as many as a 4-bit palette can hold.
const QList<QRgb> kSixteen = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                              0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                              0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

using F = iconreader::Failure;

// Runs the reader on bytes in memory and hands back the image as stored, not scaled, together with
// the failure reason.
iconreader::Result readBytes(const QByteArray& bytes, int sizePx = 32)
{
    // The span only points into bytes. That is enough here, since the caller's array outlives both
    // the source and the call.
    const iconreader::MemorySource source(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    return iconreader::firstIcon(source, sizePx);
}

// The colour in the middle of what the reader chose, PNG images included.
QRgb centre(const iconreader::IconImage& icon)
{
    // Rows follow one another without gaps, so in a 32 x 32 image the centre is 16 * 32 + 16 =
    // 528. The cast comes first so that the product is worked out in size_t.
    if (icon.kind == iconreader::IconImage::Kind::Pixels)
        return icon.pixels[std::size_t(icon.height / 2) * icon.width + icon.width / 2];
    // A PNG image comes back from the reader still encoded, so it has to be decoded here before a
    // pixel can be read.
    QImage image;
    image.loadFromData(icon.png.data(), int(icon.png.size()), "PNG");
    // The 0 for a PNG that does not decode is a fully transparent pixel. It equals none of the
    // opaque colours the tests expect, so the comparison fails instead of passing by chance.
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

// A picture in one colour at the given depth. Its corner is transparent, as realExecutables
// checks, which is why the tests look at the centre.
Picture pic(int size, QRgb colour, int bpp) { return Picture{solid(size, colour), bpp}; }

// Where entry index of the resource directory at dirAt lies.
qint64 dirEntryAt(qint64 dirAt, int index) { return dirAt + 16 + 8 * index; }

// A byte source that is mostly zeros: the given bytes at its start, then nothing up
// to a large size. It keeps the total of the bytes read through it.
class CountingSource final : public iconreader::ByteSource {
public:
    // The reader sees size as the length of the file, while memory is used only for start. That
    // makes a file of hundreds of megabytes cost next to nothing.
    CountingSource(const QByteArray& start, std::uint64_t size)
        : ByteSource(size)
        , m_start(start)
    {
    }
    // Mutable because reading is const in the interface, yet has to add to this total.
    mutable std::uint64_t bytesRead = 0;

private:
    // Fills the whole of out and reports success for whatever range it is given, so a reader that
    // strays shows up in the count and not as a read error.
    bool readChecked(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        // Counts what is asked for, zeros included, and counts a range twice if it is read twice.
        bytesRead += out.size();
        // With 100 bytes in m_start, a read of 8 bytes at offset 96 gives the last 4 of them and
        // then 4 zeros.
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = offset + i < std::uint64_t(m_start.size()) ? std::uint8_t(m_start[qsizetype(offset + i)]) : 0;
        return true;
    }
    // Held by value, so the source does not depend on the array it was made from.
    QByteArray m_start;
};

} // namespace

// Qt Test calls the private slots by name: initTestCase first, then each test once for every row
// its _data slot adds. The temporary folder goes away with the object, so no test has to remove
// its files.
class tst_iconreader_reader final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts up through the whole run and is shared by write and by the tests that make their own
    // names, so a row does not meet a numbered file left by an earlier one.
    int m_files = 0;

    // Returns the path, or an empty string if the file could not be written. Callers pass the
    // result straight to the reader.
    QString write(const QByteArray& bytes, const QString& suffix = QStringLiteral(".bin"))
    {
        // The counter goes up before it is used, so the first file is f1 plus its suffix.
        const QString path = m_dir.filePath(QStringLiteral("f%1%2").arg(++m_files).arg(suffix));
        return writeFile(path, bytes) ? path : QString();
    }

    // The hand-made files every malformed row starts from, each giving an icon as it is.
    QByteArray m_ico, m_pngIco, m_pe32, m_pe64, m_ne;
    // These keep the bytes together with the offsets of their parts, looked up by names such as
    // "type.14" or "entry.14.2". The offsets fit only the unchanged bytes; once something is
    // inserted or removed, those behind it no longer hold.
    Built m_pe32Built, m_pe64Built, m_neBuilt;

    // Two icon groups, with number 5 (red) given before number 2 (green). Groups are taken by
    // lowest number, so the expected answer is green, and a reader that took them in the order
    // given here would return red.
    static QList<Res> twoGroups()
    {
        // iconGroup moves next on, so icon numbers go on from one group to the next: group 5 gets
        // icons 1 and 2, group 2 gets 3 and 4. The malformed rows rely on this when they patch
        // "entry.3.3" and "entry.3.4".
        quint16 next = 1;
        QList<Res> r = iconGroup({}, 5, {pic(32, kRed, 4), pic(16, kRed, 8)}, next);
        r += iconGroup({}, 2, {pic(16, kGreen, 4), pic(32, kGreen, 8)}, next);
        return r;
    }

private slots:
    // Qt Test runs this before the first _data slot, and noIcon_data and malformed_data need the
    // bytes and offsets set here. If a check fails here, the tests are not run.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A single image keeps the layout fixed, with the entry at 6 and the image at 22. The rows
        // of malformed_data use those numbers directly.
        m_ico = ico({Picture{pattern(32, {kRed, kGreen, kBlue}), 4}});
        m_pngIco = ico({Picture{pattern(32, {kRed, kGreen}), kPng}});
        m_pe32Built = pe(twoGroups(), false);
        m_pe64Built = pe(twoGroups(), true);
        m_pe32 = m_pe32Built.bytes;
        m_pe64 = m_pe64Built.bytes;
        // One image for each group here, so group 5 has icon 1 and group 2 has icon 2. That is why
        // the 16-bit rows patch "entry.3.2".
        quint16 next = 1;
        QList<Res> neRes = iconGroup({}, 5, {pic(32, kRed, 4)}, next);
        neRes += iconGroup({}, 2, {pic(32, kGreen, 4)}, next);
        // The shift of 4 means that offsets and lengths in the resource table count units of 1 <<
        // 4 = 16 bytes.
        m_neBuilt = ne(neRes, 4);
        m_ne = m_neBuilt.bytes;
    }

    // Every stored depth decodes to the picture that was stored, transparency included.
    void decodesEachDepth_data()
    {
        // Values are streamed into a row in the order of the columns, and QFETCH finds a column by
        // its name and type, so the three have to be changed together.
        QTest::addColumn<Picture>("picture");
        // Makes a row from a patterned picture. Several colours in a known layout reveal swapped
        // rows, shifted columns or wrong palette entries that a plain colour would hide.
        const auto row = [](const char* name, int size, const QList<QRgb>& colours, int bpp, bool shortPalette = false,
                            bool alphaInMask = false) {
            QTest::newRow(name) << Picture{pattern(size, colours), bpp, shortPalette, alphaInMask};
        };
        row("1 bit 32", 32, {0xFF000000, 0xFFFFFFFF}, 1);
        // Bitmap rows are padded to a multiple of 4 bytes. Here 20 pixels of 1 bit need 3 bytes
        // and take 4, while the 32 pixels of the row before fill 4 bytes exactly.
        row("1 bit 20 (padded rows)", 20, {0xFF000000, 0xFFFFFFFF}, 1);
        row("4 bits 32", 32, kSixteen.mid(0, 15), 4);
        // 20 pixels of 4 bits need 10 bytes and take 12. The list asks for 15 colours from index
        // 3, but mid stops at the end of the sixteen and gives 13.
        row("4 bits 20 (padded rows)", 20, kSixteen.mid(3, 15), 4);
        row("4 bits short palette", 16, {kRed, kGreen, kBlue}, 4, true);
        // 16 + 4 = 20 colours, more than a 4-bit index could tell apart.
        row("8 bits 32", 32, kSixteen + QList<QRgb>{kRed, kGreen, kBlue, kCyan}, 8);
        row("8 bits 48 short palette", 48, {kMagenta, kYellow, kGrey, kWhite, kCyan}, 8, true);
        row("24 bits 32", 32, {kRed, kGreen, kBlue, kWhite, 0xFF123456}, 24);
        // 21 pixels of 3 bytes make 63 bytes and are padded by one to 64.
        row("24 bits 21 (padded rows)", 21, {kRed, kGreen, kBlue, 0xFF123456}, 24);
        // Half and nearly full transparency are stored in the pixels themselves, which the one-bit
        // mask could not express.
        row("32 bits with alpha", 32, {kRed, 0x80102030, 0x20FFFFFF, kBlue}, 32);
        row("32 bits, alpha in the mask only", 32, {kRed, kGreen, kBlue}, 32, false, true);
        // An icon entry has one byte for the width and one for the height, so 256 is stored as 0
        // there.
        row("32 bits 256", 256, {kRed, 0x80102030, kBlue}, 32);
        row("png 256", 256, {kRed, 0x80102030, kBlue}, kPng);
        row("png 48", 48, {kGreen, kYellow}, kPng);
    }
    void decodesEachDepth()
    {
        // Goes through a real file twice: first the stored image with its kind and size, then the
        // decoded picture, compared pixel by pixel.
        QFETCH(Picture, picture);
        const int size = picture.image.width();
        const QString path = write(ico({picture}), QStringLiteral(".ico"));
        // encodeName gives a temporary array that lives until the end of this statement, so its
        // pointer is good for the call but must not be kept.
        const iconreader::IconImage icon = iconreader::firstIcon(QFile::encodeName(path).constData(), size).image;
        // PNG data is passed on undecoded, while the bitmap depths arrive as pixels.
        QCOMPARE(icon.kind,
                 picture.bpp == kPng ? iconreader::IconImage::Kind::Png : iconreader::IconImage::Kind::Pixels);
        QCOMPARE(icon.width, size);
        QCOMPARE(icon.height, size);
        const QImage image = loadFirstIcon(path, size);
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        QCOMPARE(image, expected(picture));
    }

    // The image closest to the size asked for, the larger of two equally close, then
    // the one with the most colours, then the first listed.
    void choosesBestImage_data()
    {
        QTest::addColumn<QList<Picture>>("pictures");
        QTest::addColumn<int>("sizePx");
        QTest::addColumn<int>("width");
        QTest::addColumn<QRgb>("colour");
        // The three images of 32 differ in depth, and the deepest stands between the others.
        // Taking the first or the last of them gives the wrong colour.
        const QList<Picture> set = {pic(16, kCyan, 4), pic(32, kMagenta, 4), pic(32, kYellow, 32),
                                    pic(32, kGrey, 8), pic(48, kGreen, 8),   pic(256, kBlue, kPng)};
        QTest::newRow("16 exact") << set << 16 << 16 << kCyan;
        QTest::newRow("32 exact, most colours") << set << 32 << 32 << kYellow;
        QTest::newRow("48 exact") << set << 48 << 48 << kGreen;
        QTest::newRow("256 exact, png") << set << 256 << 256 << kBlue;
        // Both neighbours are 8 away, 24 - 16 and 32 - 24, so the rule for ties picks 32. The row
        // for 40 does the same between 32 and 48.
        QTest::newRow("24 between 16 and 32: the larger") << set << 24 << 32 << kYellow;
        QTest::newRow("40 between 32 and 48: the larger") << set << 40 << 48 << kGreen;
        // 48 is 16 away and 256 is 192 away. In the next row, 200 is 56 from 256 but 152 from 48.
        QTest::newRow("64 nearest 48") << set << 64 << 48 << kGreen;
        QTest::newRow("200 nearest 256") << set << 200 << 256 << kBlue;
        QTest::newRow("1 nearest 16") << set << 1 << 16 << kCyan;
        QTest::newRow("0 taken as 1") << set << 0 << 16 << kCyan;
        // Size and depth tie here, so the order in the file decides.
        QTest::newRow("equal size and depth: the first")
            << QList<Picture>{pic(32, kRed, 8), pic(32, kGreen, 8)} << 32 << 32 << kRed;
        // A lone image is taken however far its size is from the one asked for, and its width
        // stays 48, because firstIcon does not scale.
        QTest::newRow("one image of another size") << QList<Picture>{pic(48, kRed, 24)} << 16 << 48 << kRed;
    }
    void choosesBestImage()
    {
        QFETCH(QList<Picture>, pictures);
        QFETCH(int, sizePx);
        QFETCH(int, width);
        QFETCH(QRgb, colour);
        // The width expected is that of the stored image: asking for 40 gives 48.
        const iconreader::IconImage icon = readBytes(ico(pictures), sizePx).image;
        QCOMPARE(icon.width, width);
        // The width cannot tell the three images of 32 apart; the colour does.
        QCOMPARE(centre(icon), colour);
    }

    // The picture always comes at the size asked for, as the system draws an icon.
    void scalesToRequestedSize_data()
    {
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<int>("sizePx");
        QTest::newRow("16 enlarged to 32") << Picture{pattern(16, {kRed, kGreen, kBlue}), 8} << 32;
        QTest::newRow("48 reduced to 32") << Picture{pattern(48, {kRed, kGreen}), 24} << 32;
        QTest::newRow("png 256 reduced to 64") << Picture{pattern(256, {kRed, kBlue}), kPng} << 64;
    }
    void scalesToRequestedSize()
    {
        QFETCH(Picture, picture);
        QFETCH(int, sizePx);
        // loadFirstIcon does the scaling, unlike firstIcon, which choosesBestImage calls.
        const QImage image = loadFirstIcon(write(ico({picture}), QStringLiteral(".ico")), sizePx);
        QCOMPARE(image.size(), QSize(sizePx, sizePx));
        // Only 16 to 32 meets this condition. For the two reductions the test checks the size and
        // leaves the pixels open.
        if (picture.image.width() * 2 == sizePx) { // enlarged by two: each pixel becomes a 2 x 2 block
            // Without a mode, scaled takes the nearest pixel and does not blend, which gives
            // exactly those blocks.
            const QImage want = expected(picture).scaled(sizePx, sizePx);
            QCOMPARE(image, want);
        }
    }

    // Real executables from the GNU tools for Windows: the first group is the one the
    // resource directory lists first, as wrestool shows it.
    void realExecutables_data()
    {
        QTest::addColumn<bool>("plus");
        QTest::addColumn<bool>("dll");
        QTest::addColumn<QByteArray>("rc");
        QTest::addColumn<QString>("firstGroup");
        QTest::addColumn<int>("sizePx");
        QTest::addColumn<QRgb>("colour");
        // Neither the first nor the last number written is the lowest, so 3 (green) is found only
        // by following the order of the directory.
        const QByteArray ascending = "7 ICON \"red.ico\"\n3 ICON \"green.ico\"\n12 ICON \"blue.ico\"\n";
        // Names come before numbers in a resource directory and are sorted among themselves, so
        // ALPHA comes before ZED, 1 and 4, though it is written third.
        const QByteArray named =
            "1 ICON \"red.ico\"\nZED ICON \"blue.ico\"\nALPHA ICON \"green.ico\"\n4 ICON \"red.ico\"\n";
        // A language code is the main language plus the sublanguage shifted by 10 bits: 17, 1
        // gives 0x411 and 9, 1 gives 0x409. The lower code comes first in the directory, so green
        // is expected although it is written second.
        const QByteArray language = "LANGUAGE 17, 1\n1 ICON \"red.ico\"\nLANGUAGE 9, 1\n1 ICON \"green.ico\"\n";
        const QByteArray multi = "2 ICON \"multi.ico\"\n1 ICON \"multi.ico\"\n";
        for (const bool plus : {false, true}) {
            const QByteArray f = plus ? "pe32+ " : "pe32 ";
            QTest::newRow(f + "numbers ascending") << plus << false << ascending << "3" << 32 << kGreen;
            QTest::newRow(f + "named before numbered") << plus << false << named << "ALPHA" << 32 << kGreen;
            QTest::newRow(f + "first language") << plus << false << language << "1" << 32 << kGreen;
            QTest::newRow(f + "dll") << plus << true << named << "ALPHA" << 32 << kGreen;
            QTest::newRow(f + "best image 16") << plus << false << multi << "1" << 16 << kCyan;
            QTest::newRow(f + "best image 32") << plus << false << multi << "1" << 32 << kYellow;
            QTest::newRow(f + "best image 48") << plus << false << multi << "1" << 48 << kGreen;
            QTest::newRow(f + "best image 256") << plus << false << multi << "1" << 256 << kBlue;
        }
    }
    void realExecutables()
    {
        QFETCH(bool, plus);
        QFETCH(bool, dll);
        QFETCH(QByteArray, rc);
        QFETCH(QString, firstGroup);
        QFETCH(int, sizePx);
        QFETCH(QRgb, colour);
        // Without the tools these rows are skipped, not failed; handMadeExecutables covers the
        // same rules without them.
        if (!haveTools(plus))
            QSKIP("the GNU tools for Windows (binutils-mingw-w64) are not installed");
        // The resource scripts name these files without a folder, so they have to lie in the
        // folder that link is given.
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("red.ico")), ico({pic(32, kRed, 4)})));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("green.ico")), ico({pic(32, kGreen, 4)})));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("blue.ico")), ico({pic(32, kBlue, 4)})));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("multi.ico")),
                          ico({pic(16, kCyan, 4), pic(32, kMagenta, 4), pic(32, kYellow, 32), pic(48, kGreen, 8),
                               pic(256, kBlue, kPng)})));
        const QString name = QStringLiteral("app%1.%2").arg(++m_files).arg(dll ? "dll" : "exe");
        const QString path = link(m_dir.path(), name, rc, plus, dll);
        QVERIFY2(!path.isEmpty(), "windres or ld failed");

        // When wrestool is present, it checks the expected group name independently of the reader.
        // Without it the rest of the test still runs.
        const QString wrestool = QStandardPaths::findExecutable(QStringLiteral("wrestool"));
        if (!wrestool.isEmpty()) {
            const std::optional<QByteArray> listing =
                run(wrestool, {QStringLiteral("-l"), QStringLiteral("--type=14"), path}, m_dir.path());
            QVERIFY(listing);
            // Matches the name with or without quotes, giving ALPHA from --name='ALPHA' and 3 from
            // --name=3. The search stops at the first match, which is the first group listed.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("--name='?([^' ]+)'?")).match(QString::fromLatin1(*listing));
            QVERIFY(m.hasMatch());
            QCOMPARE(m.captured(1), firstGroup);
        }
        const QImage image = loadFirstIcon(path, sizePx);
        QCOMPARE(image.size(), QSize(sizePx, sizePx));
        QCOMPARE(image.pixel(sizePx / 2, sizePx / 2), colour);
        QCOMPARE(image.pixel(0, 0), 0u); // the transparent corner
    }

    void realExecutablesWithoutIcons_data()
    {
        QTest::addColumn<bool>("plus");
        QTest::addColumn<QByteArray>("rc");
        QTest::newRow("pe32 other resources") << false << QByteArray("1 RCDATA { \"hello\" }\n");
        QTest::newRow("pe32+ other resources") << true << QByteArray("1 RCDATA { \"hello\" }\n");
        QTest::newRow("pe32 no resources") << false << QByteArray();
        QTest::newRow("pe32+ no resources") << true << QByteArray();
    }
    void realExecutablesWithoutIcons()
    {
        QFETCH(bool, plus);
        QFETCH(QByteArray, rc);
        if (!haveTools(plus))
            QSKIP("the GNU tools for Windows (binutils-mingw-w64) are not installed");
        const QString name = QStringLiteral("plain%1.exe").arg(++m_files);
        QString path;
        // The rows without resources pass an empty script, and that is what selects this branch.
        if (rc.isEmpty()) { // an object with no resources at all, from the assembler
            const QString as = QStandardPaths::findExecutable(plus ? QStringLiteral("x86_64-w64-mingw32-as")
                                                                   : QStringLiteral("i686-w64-mingw32-as"));
            if (as.isEmpty())
                QSKIP("the assembler for Windows is not installed");
            QVERIFY(writeFile(m_dir.filePath(name + QStringLiteral(".s")), "\n"));
            QVERIFY(run(as, {name + QStringLiteral(".s"), QStringLiteral("-o"), name + QStringLiteral(".o")},
                        m_dir.path()));
            // The empty object defines no start symbol, so "-e 0" hands the linker an entry
            // address directly.
            QVERIFY(run(linker(plus),
                        {QStringLiteral("-e"), QStringLiteral("0"), QStringLiteral("-o"), name,
                         name + QStringLiteral(".o")},
                        m_dir.path()));
            path = m_dir.filePath(name);
        } else {
            path = link(m_dir.path(), name, rc, plus);
        }
        // A file that was not made would also load as a null image, so without this check a failed
        // link would pass for success.
        QVERIFY(QFile::exists(path));
        QVERIFY(loadFirstIcon(path, 32).isNull());
    }

    // Executables laid out by hand, 16-bit ones among them, follow the same rules.
    void handMadeExecutables_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QList<Res>>("resources");
        QTest::addColumn<int>("sizePx");
        QTest::addColumn<QRgb>("colour");
        // Icon numbers have to be unique within one file only, so next goes back to 1 for each new
        // list of resources.
        quint16 next = 1;
        QList<Res> ascending = iconGroup({}, 9, {pic(32, kRed, 4)}, next);
        ascending += iconGroup({}, 2, {pic(32, kGreen, 4)}, next);
        ascending += iconGroup({}, 4, {pic(32, kBlue, 4)}, next);
        next = 1;
        QList<Res> named = iconGroup({}, 1, {pic(32, kRed, 4)}, next);
        named += iconGroup("APP", 0, {pic(32, kGreen, 4)}, next);
        next = 1;
        // Two images of 32 with 1 and 24 bits: asking for 32 has to give the 24-bit one, yellow.
        QList<Res> best = iconGroup({}, 1, {pic(16, kCyan, 4), pic(32, kGrey, 1), pic(32, kYellow, 24)}, next);
        next = 1;
        // The codes of the language row in realExecutables_data, again with the higher one given
        // first.
        QList<Res> languages = iconGroup({}, 1, {pic(32, kRed, 4)}, next, 0x411);
        languages += iconGroup({}, 1, {pic(32, kGreen, 4)}, next, 0x409);
        // The last word of a 16-bit format is its alignment shift: 0 counts in single bytes, 4 in
        // units of 16 and 9 in units of 512.
        for (const char* format : {"pe32", "pe32+", "ne shift 0", "ne shift 4", "ne shift 9"}) {
            const QByteArray f = QByteArray(format) + ": ";
            QTest::newRow(f + "numbers ascending") << QString::fromLatin1(format) << ascending << 32 << kGreen;
            QTest::newRow(f + "named before numbered") << QString::fromLatin1(format) << named << 32 << kGreen;
            QTest::newRow(f + "best image 16") << QString::fromLatin1(format) << best << 16 << kCyan;
            QTest::newRow(f + "best image 32") << QString::fromLatin1(format) << best << 32 << kYellow;
        }
        // These rows exist for the PE formats alone, since a 16-bit resource table has no level
        // for languages.
        QTest::newRow("pe32: first language") << QStringLiteral("pe32") << languages << 32 << kGreen;
        QTest::newRow("pe32+: first language") << QStringLiteral("pe32+") << languages << 32 << kGreen;
        next = 1;
        QList<Res> mono = iconGroup({}, 1, {Picture{pattern(32, {0xFF000000, 0xFFFFFFFF}), 1}}, next);
        QTest::newRow("ne shift 4: monochrome") << QStringLiteral("ne shift 4") << mono << 32 << 0xFF000000u;
    }
    void handMadeExecutables()
    {
        QFETCH(QString, format);
        QFETCH(QList<Res>, resources);
        QFETCH(int, sizePx);
        QFETCH(QRgb, colour);
        QByteArray bytes;
        if (format.startsWith(QLatin1String("pe")))
            bytes = pe(resources, format == QLatin1String("pe32+")).bytes;
        else
            bytes = ne(resources, format.section(QLatin1Char(' '), 2).toInt()).bytes;
        // The same bytes are read from memory here and from a file below, so both kinds of source
        // are covered. The rows ask for sizes that are stored, so the width equals the request.
        const iconreader::IconImage icon = readBytes(bytes, sizePx).image;
        QCOMPARE(icon.width, sizePx);
        QCOMPARE(centre(icon), colour);
        const QImage image = loadFirstIcon(write(bytes, QStringLiteral(".exe")), sizePx);
        QCOMPARE(image.pixel(sizePx / 2, sizePx / 2), colour);
    }

    // A resource directory whose numbered groups are out of order still gives the
    // lowest number first.
    void unsortedGroupDirectory_data()
    {
        QTest::addColumn<bool>("plus");
        QTest::newRow("pe32") << false;
        QTest::newRow("pe32+") << true;
    }
    void unsortedGroupDirectory()
    {
        QFETCH(bool, plus);
        // A copy of its own, so the swap below leaves the shared base as it was for other tests.
        Built b = plus ? m_pe64Built : m_pe32Built;
        QCOMPARE(centre(readBytes(b.bytes).image), kGreen); // groups 2 (green) and 5 (red), sorted
        const qint64 first = dirEntryAt(b.at["type.14"], 0), second = dirEntryAt(b.at["type.14"], 1);
        // Kept before the first replace overwrites it. An entry holds the group's number and the
        // offset of its directory, so swapping the 8 bytes moves a whole group; afterwards 5 is
        // listed before 2.
        const QByteArray entry = b.bytes.mid(first, 8);
        b.bytes.replace(first, 8, b.bytes.mid(second, 8));
        b.bytes.replace(second, 8, entry);
        QCOMPARE(centre(readBytes(b.bytes).image), kGreen);
    }

    // What gives no icon, read from a file the way the program reads it.
    void noIcon_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<iconreader::Failure>("why"); // None: only decoding the image shows that it is broken
        // 512 bytes of filler, long enough to hold the whole DOS header, so what these rows meet
        // is the value of the header offset at 0x3C.
        QByteArray dos(0x200, '\x90');
        dos.replace(0, 2, "MZ");
        set16(dos, 0x18, 0x1C); // relocations at 0x1C: an old DOS header
        set32(dos, 0x3C, 0);
        QByteArray dosStray = dos;
        // Far behind the 512 bytes, so the answer is Truncated and not UnknownFormat.
        set32(dosStray, 0x3C, 0x7FFFFF00);
        QByteArray dosNe = dos;
        set32(dosNe, 0x3C, 0x1FF); // a header offset whose two bytes would run past the end
        QByteArray vxd = dos;
        set32(vxd, 0x3C, 0x80);
        vxd.replace(0x80, 2, "LE");
        // The literal is split because a hex escape takes as many hex digits as follow, and the E
        // of ELF would count as one. The 7 is the number of bytes, given explicitly.
        QByteArray elf("\x7F"
                       "ELF\x02\x01\x01",
                       7);
        elf.append(QByteArray(120, '\0'));
        // The image starts at 22, and its signature and header chunk take 8 + 25 = 33 bytes, up to
        // 55. Damage from 60 on leaves the header intact, so the reader accepts the image and only
        // decoding fails.
        QByteArray brokenPng = ico({Picture{pattern(32, {kRed}), kPng}});
        for (qsizetype i = 60; i < brokenPng.size(); ++i)
            brokenPng[i] = char(i * 7);
        QByteArray noResources = m_pe32;
        // Clears the address and the size of the resource table in the data directory. The
        // resources themselves stay in the file but can no longer be found.
        set32(noResources, m_pe32Built.at["resourceDir"], 0);
        set32(noResources, m_pe32Built.at["resourceDir"] + 4, 0);

        QTest::newRow("empty") << "file" << QByteArray() << F::Truncated;
        QTest::newRow("one byte") << "file" << QByteArray("M") << F::Truncated;
        QTest::newRow("text") << "file" << QByteArray("MZ is how this text starts, and then it goes on.\n")
                              << F::Truncated;
        QTest::newRow("elf") << "file" << elf << F::UnknownFormat;
        QTest::newRow("dos program") << "file" << dos << F::UnknownFormat;
        QTest::newRow("dos program, stray header offset") << "file" << dosStray << F::Truncated;
        QTest::newRow("dos program, header offset at the last byte") << "file" << dosNe << F::Truncated;
        QTest::newRow("vxd (LE)") << "file" << vxd << F::UnknownFormat;
        // A cursor file differs from an icon file in the type field at offset 2, which holds 2 in
        // place of 1.
        QTest::newRow("cursor file") << "file" << [] {
            QByteArray c = ico({Picture{pattern(32, {kRed}), 4}});
            set16(c, 2, 2);
            return c;
        }() << F::UnknownFormat;
        // The one row where the reader itself succeeds: it returns an image that loadFirstIcon
        // then cannot decode.
        QTest::newRow("png that does not decode") << "file" << brokenPng << F::None;
        QTest::newRow("pe32 without resource table") << "file" << noResources << F::NoResources;
        QTest::newRow("missing") << "missing" << QByteArray() << F::CannotOpen;
        QTest::newRow("folder") << "folder" << QByteArray() << F::NotAFile;
        QTest::newRow("unreadable") << "unreadable" << m_ico << F::CannotOpen;
        // Opening a pipe for reading normally waits until something opens it for writing. Nothing
        // does here, so a reader that simply opened it would hang.
        QTest::newRow("named pipe") << "fifo" << QByteArray() << F::NotAFile;
        // Files of the system that never end or cannot be read in order: a kind
        // starting with "/" is the path itself.
        QTest::newRow("endless device") << "/dev/zero" << QByteArray() << F::NotAFile;
        // The system reports this as an ordinary file of size 0, which is why the answer is
        // Truncated and not NotAFile.
        QTest::newRow("memory of this process") << "/proc/self/mem" << QByteArray() << F::Truncated;
    }
    void noIcon()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(iconreader::Failure, why);
        // The missing row also gets a fresh path, and nothing below creates it.
        QString path = kind.startsWith(QLatin1Char('/')) ? kind
                                                         : m_dir.filePath(QStringLiteral("none%1").arg(++m_files));
        if (kind == QLatin1String("file") || kind == QLatin1String("unreadable"))
            QVERIFY(writeFile(path, bytes));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == QLatin1String("unreadable")) {
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
            // Permissions do not stop the superuser from reading, so the row would prove nothing
            // there and is skipped.
            if (::access(QFile::encodeName(path).constData(), R_OK) == 0)
                QSKIP("this user can read a file without read permission");
        }
        QVERIFY(loadFirstIcon(path, 32).isNull());
        const iconreader::Result result = iconreader::firstIcon(QFile::encodeName(path).constData(), 32);
        QCOMPARE(result.failure, why);
        // An image and a reason exclude each other: the image is empty exactly when a failure is
        // reported.
        QCOMPARE(result.image.empty(), why != F::None);
    }

    // Broken structures give no icon and no fault. Each row breaks one thing in a
    // file that gives an icon as it is; crashes found by fuzzing are added here.
    void malformed_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<iconreader::Failure>("why");
        // Applies change to a copy and stores the base beside it. The test first checks that the
        // base gives an icon, so a failure can be put down to the change alone. The callable runs
        // before row returns, so it may capture locals by reference.
        const auto row = [](const QByteArray& name, const QByteArray& base, auto&& change, F why) {
            QByteArray b = base;
            change(b);
            QTest::newRow(name.constData()) << base << b << why;
        };
        // These three make the change for a row. The lambdas they return capture by value, since
        // the parameters are gone by the time the change runs.
        const auto cut = [](qint64 n) { return [n](QByteArray& b) { b.truncate(n); }; };
        const auto at16 = [](qint64 at, quint16 v) { return [at, v](QByteArray& b) { set16(b, at, v); }; };
        const auto at32 = [](qint64 at, quint32 v) { return [at, v](QByteArray& b) { set32(b, at, v); }; };

        // ICO: directory (6 bytes), one 16-byte entry, then the image at 22.
        const QByteArray& i = m_ico;
        // The rows below patch two fields of the entry at 6: the image size at 6 + 8 = 14 and the
        // image offset at 6 + 12 = 18.
        const qint64 size = i.size();
        row("ico: cut in the directory", i, cut(5), F::Truncated);
        row("ico: cut before the entry", i, cut(6), F::Truncated);
        row("ico: cut in the entry", i, cut(21), F::Truncated);
        row("ico: cut before the image", i, cut(22), F::Truncated);
        // One byte short of the 40-byte bitmap header.
        row("ico: cut in the image header", i, cut(22 + 39), F::Truncated);
        row("ico: cut in the mask", i, cut(size - 1), F::Truncated);
        row("ico: no images", i, at16(4, 0), F::NoImages);
        // 65535 entries of 16 bytes would take 1048560 bytes, far more than the file has.
        row("ico: 65535 images", i, at16(4, 0xFFFF), F::Truncated);
        row("ico: type 2", i, at16(2, 2), F::UnknownFormat);
        row("ico: image offset at the end", i, at32(18, quint32(size)), F::Truncated);
        row("ico: image offset past the end", i, at32(18, quint32(size + 1)), F::Truncated);
        row("ico: image offset 0xFFFFFFFF", i, at32(18, 0xFFFFFFFF), F::Truncated);
        row("ico: image size 0", i, at32(14, 0), F::Truncated);
        row("ico: image size one past the end", i, at32(14, quint32(size - 22 + 1)), F::Truncated);
        // Reported as too large, not as truncated: the size is held against its limit before it is
        // held against the end of the file.
        row("ico: image size 0xFFFFFFFF", i, at32(14, 0xFFFFFFFF), F::TooLarge);
        // 0xFFFFFFF0 + 0x16 is 0x100000006, which in 32 bits becomes 6 and would look like a valid
        // end.
        row(
            "ico: offset plus size wraps 32 bits", i,
            [](QByteArray& b) {
            set32(b, 14, 0xFFFFFFF0);
            set32(b, 18, 0x16);
            },
            F::TooLarge);
        row("ico: image shorter than its mask", i, at32(14, quint32(size - 22 - 1)), F::Truncated);
        // The bitmap header of the image at 22.
        row("dib: header size 0", i, at32(22, 0), F::BadBitmap);
        // Fields of the bitmap header, counted from the start of the file: its size at 22, width
        // at 26, height at 30, bits at 36, compression at 38 and number of colours at 54.
        row("dib: header size 12", i, at32(22, 12), F::BadBitmap);
        row("dib: header size past the image", i, at32(22, quint32(size)), F::BadBitmap);
        row("dib: header size 0xFFFFFFFF", i, at32(22, 0xFFFFFFFF), F::BadBitmap);
        row("dib: width 0", i, at32(26, 0), F::BadBitmap);
        row("dib: width negative", i, at32(26, quint32(-32)), F::BadBitmap);
        row("dib: width 0x7FFFFFFF", i, at32(26, 0x7FFFFFFF), F::TooLarge);
        row("dib: width 2048", i, at32(26, 2048), F::TooLarge);
        // As a signed number this is negative, so it counts as malformed; 0x7FFFFFFF above is
        // positive and merely too large.
        row("dib: width 0x80000000", i, at32(26, 0x80000000), F::BadBitmap);
        row("dib: height 0", i, at32(30, 0), F::BadBitmap);
        // The stored height covers the picture and its mask together, so it is twice the real one.
        // Half of 1 leaves no rows.
        row("dib: height 1", i, at32(30, 1), F::BadBitmap);
        row("dib: height negative", i, at32(30, quint32(-64)), F::BadBitmap);
        row("dib: height 0x7FFFFFFF", i, at32(30, 0x7FFFFFFF), F::TooLarge);
        // 4096 stored means 2048 rows. At 4 bytes a pixel, 32 x 2048 takes 262144 bytes, as much
        // as a 256 x 256 picture that is accepted, so it is the length of the side that is
        // refused.
        row("dib: height 2048, within the memory cap", i, at32(30, 4096), F::TooLarge);
        row("dib: 0 bits", i, at16(36, 0), F::UnsupportedBitmap);
        row("dib: 2 bits", i, at16(36, 2), F::UnsupportedBitmap);
        row("dib: 16 bits", i, at16(36, 16), F::UnsupportedBitmap);
        row("dib: 0xFFFF bits", i, at16(36, 0xFFFF), F::UnsupportedBitmap);
        // 32 x 32 pixels of 32 bits need 4096 bytes, where the image holds 512 bytes of 4-bit
        // pixels.
        row("dib: 32 bits on 4-bit data", i, at16(36, 32), F::Truncated);
        row("dib: run-length compressed", i, at32(38, 2), F::UnsupportedBitmap);
        row("dib: 0xFFFFFFFF colours", i, at32(54, 0xFFFFFFFF), F::BadBitmap);
        row("dib: 257 colours", i, at32(54, 257), F::BadBitmap);
        // 256 passes the check on the count even for a 4-bit image, and then the 256 * 4 = 1024
        // bytes of palette push the pixels past the end. One colour more, as above, is refused
        // outright.
        row("dib: 256 colours, more than the data holds", i, at32(54, 256), F::Truncated);
        // A PNG image: the signature, then the header chunk.
        const QByteArray& p = m_pngIco;
        // Offsets within the PNG: 8 bytes of signature, the chunk length at 8, its type at 12,
        // width at 16 and height at 20. The file offsets below add the 22 where the image starts.
        row("png: cut in the signature", p, at32(14, 6), F::Truncated);
        row("png: cut in the header chunk", p, at32(14, 20), F::Truncated);
        row(
            "png: first chunk not IHDR", p, [](QByteArray& b) { b.replace(22 + 12, 4, "IDAT"); }, F::BadPng);
        // PNG numbers have their highest byte first, so byte 11 is the low byte of the length,
        // which is 13 in a proper header chunk.
        row(
            "png: header length 12", p, [](QByteArray& b) { b[22 + 11] = 12; }, F::BadPng);
        row(
            "png: width 0", p, [](QByteArray& b) { b.replace(22 + 16, 4, QByteArray(4, '\0')); }, F::BadPng);
        row(
            "png: height 0", p, [](QByteArray& b) { b.replace(22 + 20, 4, QByteArray(4, '\0')); }, F::BadPng);
        row(
            "png: width 0xFFFFFFFF", p, [](QByteArray& b) { b.replace(22 + 16, 4, QByteArray(4, '\xFF')); },
            F::TooLarge);
        // The length 8 has to be given, because the literal contains zero bytes and would
        // otherwise end at the first one.
        row(
            "png: 1024 x 1024, past the memory cap", p,
            [](QByteArray& b) { b.replace(22 + 16, 8, QByteArray("\0\0\x04\0\0\0\x04\0", 8)); }, F::TooLarge);
        // Without the signature the data is taken for a bitmap, and its first four bytes make an
        // impossible header size.
        row(
            "png: signature damaged", p, [](QByteArray& b) { b[22 + 1] = 'Q'; }, F::BadBitmap);

        // An image over the cap of 1 MiB: 512 x 512 at 32 bits, beside one of 256 that fits.
        QTest::newRow("ico: image over 1 MiB") << ico({pic(256, kRed, 32)}) << ico({pic(512, kRed, 32)}) << F::TooLarge;

        // The same rows for both forms. Offsets come from Built, so they follow the differing
        // header lengths.
        for (const bool plus : {false, true}) {
            const Built& b = plus ? m_pe64Built : m_pe32Built;
            const QByteArray& x = b.bytes;
            const QByteArray f = plus ? "pe32+: " : "pe32: ";
            // The path to the group's image list runs from the root at rsrc through type14 to
            // names2, the languages of group 2, then to entry2, its data entry, and data2, the
            // data. Group 2 is used because it is the one the reader chooses.
            const qint64 pe = b.at["pe"], opt = b.at["optional"], dir = b.at["resourceDir"], sec = b.at["sections"],
                         rsrc = b.at["rsrc"], type14 = b.at["type.14"], type3 = b.at["type.3"],
                         names2 = b.at["names.14.2"], entry2 = b.at["entry.14.2"], data2 = b.at["data.14.2"],
                         end = x.size();
            // The resource section runs to the end of the file, so this is its size.
            const quint32 rsrcSize = quint32(end - rsrc);
            row(f + "cut in the dos header", x, cut(0x3C), F::Truncated);
            row(f + "cut before the signature", x, cut(pe), F::Truncated);
            row(f + "cut in the file header", x, cut(pe + 20), F::Truncated);
            row(f + "cut in the optional header", x, cut(opt + 60), F::Truncated);
            // The resource entry is the third of the 8-byte data directories, so they begin 16
            // bytes before it.
            row(f + "cut before the data directories", x, cut(dir - 16), F::Truncated);
            row(f + "cut in the section table", x, cut(sec + 20), F::Truncated);
            row(f + "cut before the resources", x, cut(rsrc), F::Truncated);
            row(f + "cut in the root directory", x, cut(rsrc + 20), F::Truncated);
            row(f + "cut in the group type directory", x, cut(type14 + 8), F::Truncated);
            // Leaves the 16-byte header, which announces an entry, but not the entry.
            row(f + "cut in the group's language directory", x, cut(names2 + 16), F::Truncated);
            row(f + "cut in the group's data entry", x, cut(entry2 + 4), F::Truncated);
            row(f + "cut in the group data", x, cut(data2 + 10), F::Truncated);
            row(f + "header offset at the end", x, at32(0x3C, quint32(end)), F::Truncated);
            row(f + "header offset past the end", x, at32(0x3C, quint32(end + 16)), F::Truncated);
            row(f + "header offset 0xFFFFFFFF", x, at32(0x3C, 0xFFFFFFFF), F::Truncated);
            // The bytes P, E, 1, 0 in place of P, E, 0, 0.
            row(f + "signature PE without zeros", x, at32(pe, 0x00014550), F::BadExeHeader);
            row(f + "optional header magic 0x107", x, at16(opt, 0x107), F::BadExeHeader);
            // The two forms have their data directories 16 bytes apart, so the other magic makes
            // the reader look for the count and the table in the wrong place.
            row(f + "optional header magic swapped", x, at16(opt, plus ? 0x10B : 0x20B), F::NoResources);
            // The header length given covers only the first 4 of the 8 bytes of the resource
            // entry.
            row(f + "optional header too short for the resource entry", x, at16(pe + 20, quint16(dir - opt + 4)),
                F::BadExeHeader);
            // The count stands just before the directories. Resources have index 2, so a count of
            // 2 covers indexes 0 and 1 and leaves them out.
            row(f + "only two data directories", x, at32(opt + (plus ? 108 : 92), 2), F::NoResources);
            row(f + "resource table rva 0", x, at32(dir, 0), F::NoResources);
            row(f + "resource table size 0", x, at32(dir + 4, 0), F::NoResources);
            row(f + "resource table outside every section", x, at32(dir, 0x9000), F::Unmapped);
            row(f + "no sections", x, at16(pe + 6, 0), F::BadSections);
            // The reason is BadSections and not Truncated, so the count itself is refused, without
            // a table of that length being looked for.
            row(f + "65535 sections", x, at16(pe + 6, 0xFFFF), F::BadSections);
            row(f + "97 sections", x, at16(pe + 6, 97), F::BadSections);
            row(f + "section data at the end", x, at32(sec + 20, quint32(end)), F::Truncated);
            row(f + "section data past the end", x, at32(sec + 20, quint32(end + 0x200)), F::Truncated);
            row(f + "section data at 0xFFFFFFFF", x, at32(sec + 20, 0xFFFFFFFF), F::Truncated);
            row(f + "section size 0", x, at32(sec + 16, 0), F::Unmapped);
            // The group's bytes are still in the file, but the section no longer covers them, so
            // their address leads nowhere.
            row(f + "section size ends before the group", x, at32(sec + 16, quint32(data2 - rsrc)), F::Unmapped);
            row(f + "root with 65535 numbered entries", x, at16(rsrc + 14, 0xFFFF), F::Truncated);
            // The sum has to be worked out in more than 16 bits: 65535 + 65535 is 131070, which
            // would wrap to 65534.
            row(
                f + "root with 65535 named and 65535 numbered entries", x,
                [rsrc](QByteArray& y) {
                set16(y, rsrc + 12, 0xFFFF);
                set16(y, rsrc + 14, 0xFFFF);
                },
                F::Truncated);
            // Entry 0 of the root is type 3, the icons, and entry 1 is type 14, the groups. The
            // new numbers here and in the next row keep the entries sorted.
            row(f + "root without the group type", x, at32(dirEntryAt(rsrc, 1), 15), F::NoIconGroup);
            row(f + "root without the icon type", x, at32(dirEntryAt(rsrc, 0), 4), F::MissingIcon);
            // The high bit marks an offset to a directory and the rest counts from the root, so
            // 0x80000000 is the root itself. The row after this one leaves the bit out, which
            // makes the entry point to data.
            row(f + "group type points to the root", x, at32(dirEntryAt(rsrc, 1) + 4, 0x80000000), F::ResourceLoop);
            row(f + "group type is data, not a directory", x, at32(dirEntryAt(rsrc, 1) + 4, quint32(type14 - rsrc)),
                F::BadResourceTree);
            row(
                f + "group type without entries", x,
                [type14](QByteArray& y) {
                set16(y, type14 + 12, 0);
                set16(y, type14 + 14, 0);
                },
                F::NoIconGroup);
            row(f + "group is data, not a directory", x, at32(dirEntryAt(type14, 0) + 4, quint32(names2 - rsrc)),
                F::BadResourceTree);
            row(f + "group type directory past the end", x, at32(dirEntryAt(rsrc, 1) + 4, 0xFFFFFFFF), F::Truncated);
            row(f + "group points to its type directory", x,
                at32(dirEntryAt(type14, 0) + 4, 0x80000000 | quint32(type14 - rsrc)), F::ResourceLoop);
            row(f + "group points to the root", x, at32(dirEntryAt(type14, 0) + 4, 0x80000000), F::ResourceLoop);
            // At the language level the entry has to lead to data. A directory there is wrong
            // wherever it points, so the answer is BadResourceTree and not ResourceLoop.
            row(f + "group's language points to the root", x, at32(dirEntryAt(names2, 0) + 4, 0x80000000),
                F::BadResourceTree);
            row(f + "group's language points to itself", x,
                at32(dirEntryAt(names2, 0) + 4, 0x80000000 | quint32(names2 - rsrc)), F::BadResourceTree);
            row(f + "group without languages", x, at16(names2 + 14, 0), F::BadResourceTree);
            row(f + "group's language with 65535 entries", x, at16(names2 + 14, 0xFFFF), F::Truncated);
            row(f + "icon type points to the root", x, at32(dirEntryAt(rsrc, 0) + 4, 0x80000000), F::ResourceLoop);
            // Index 3 is icon 4, the 32-pixel image of group 2, which is chosen for both sizes the
            // test asks for.
            row(f + "icon points to its type directory", x,
                at32(dirEntryAt(type3, 3) + 4, 0x80000000 | quint32(type3 - rsrc)), F::ResourceLoop);
            // The section is loaded at address 0x1000, so this address lies 16 bytes behind its
            // end.
            row(f + "data entry offset past the resources", x, at32(entry2, 0x1000 + rsrcSize + 0x10), F::Unmapped);
            row(f + "data entry offset 0xFFFFFFFF", x, at32(entry2, 0xFFFFFFFF), F::Unmapped);
            row(f + "data entry size one past the end", x, at32(entry2 + 4, quint32(end - data2 + 1)), F::Truncated);
            row(f + "data entry size 0xFFFFFFFF", x, at32(entry2 + 4, 0xFFFFFFFF), F::Truncated);
            // 0x1010 + 0xFFFFFFF8 is 0x100001008; in 32 bits it would wrap to 0x1008, an address
            // inside the section.
            row(
                f + "data entry offset plus size wraps 32 bits", x,
                [entry2](QByteArray& y) {
                set32(y, entry2, 0x1010);
                set32(y, entry2 + 4, 0xFFFFFFF8);
                },
                F::Truncated);
            row(f + "data entry rva outside every section", x, at32(entry2, 0x10), F::Unmapped);
            row(f + "group with no images", x, at16(data2 + 4, 0), F::NoImages);
            row(f + "group with 65535 images", x, at16(data2 + 4, 0xFFFF), F::Truncated);
            row(f + "group type 2", x, at16(data2 + 2, 2), F::BadDirectory);
            row(f + "group reserved field 1", x, at16(data2, 1), F::BadDirectory);
            // Group data is a 6-byte header and then 14-byte entries with the icon number at 12.
            // Both entries are changed, so whichever image is chosen is missing.
            row(
                f + "group names a missing icon", x,
                [data2](QByteArray& y) {
                set16(y, data2 + 6 + 12, 999);
                set16(y, data2 + 6 + 14 + 12, 999);
                },
                F::MissingIcon);
            row(
                f + "icon data past the end", x,
                [&b, &x](QByteArray& y) {
                // Icons 3 and 4 are the two images of group 2, so both are moved out of reach.
                for (const char* k : {"entry.3.3", "entry.3.4"})
                    set32(y, b.at[k], 0x1000 + quint32(x.size()));
                },
                F::Unmapped);
            row(
                f + "icon data size 0", x,
                [&b](QByteArray& y) {
                for (const char* k : {"entry.3.3", "entry.3.4"})
                    set32(y, b.at[k] + 4, 0);
                },
                F::Truncated);
        }

        const Built& n = m_neBuilt;
        const QByteArray& e = n.bytes;
        // The 16-bit resource table starts with the shift. Each type then has 8 bytes, with its id
        // first and its count at 2, followed by its entries of 12 bytes: data offset at 0, length
        // at 2 and number at 6.
        const qint64 neAt = n.at["ne"], table = n.at["table"], t14 = n.at["type.14"], t3 = n.at["type.3"],
                     g2 = n.at["entry.14.2"], end = e.size();
        row("ne: cut in the header", e, cut(neAt + 0x30), F::Truncated);
        row("ne: cut before the resource table", e, cut(table), F::Truncated);
        row("ne: cut in the type list", e, cut(t14 + 4), F::Truncated);
        row("ne: cut in the group entries", e, cut(g2 + 6), F::Truncated);
        row("ne: cut in the group data", e, cut(n.at["data.14.2"] + 8), F::Truncated);
        row("ne: header offset past the end", e, at32(0x3C, quint32(end + 2)), F::Truncated);
        row("ne: resource table past the end", e, at16(neAt + 0x24, 0xFFF0), F::Truncated);
        // The field at 0x26 holds the offset of the table that follows the resources. Giving both
        // fields the same value leaves the resource table no length.
        row(
            "ne: empty resource table", e, [neAt](QByteArray& y) { y.replace(neAt + 0x24, 2, y.mid(neAt + 0x26, 2)); },
            F::NoResources);
        row("ne: alignment shift 32", e, at16(table, 32), F::BadExeHeader);
        row("ne: alignment shift 0xFFFF", e, at16(table, 0xFFFF), F::BadExeHeader);
        row("ne: group type with 65535 entries", e, at16(t14 + 2, 0xFFFF), F::Truncated);
        row("ne: icon type with 65535 entries", e, at16(t3 + 2, 0xFFFF), F::Truncated);
        // The high bit marks a type given by number, so 0x800F is type 15 where 0x800E, type 14,
        // was.
        row("ne: no group type", e, at16(t14, 0x800F), F::NoIconGroup);
        row("ne: no icon type", e, at16(t3, 0x8004), F::MissingIcon);
        // A type id of 0 ends the list, so the group type is not reached.
        row("ne: types end before the group type", e, at16(t14, 0), F::NoIconGroup);
        // With the shift of 4 this becomes 0xFFFF * 16 = 1048560, far behind the end.
        row("ne: group data offset past the end", e, at16(g2, 0xFFFF), F::Truncated);
        row("ne: group data length 0", e, at16(g2 + 2, 0), F::Truncated);
        row("ne: group with 65535 images", e, at16(n.at["data.14.2"] + 4, 0xFFFF), F::Truncated);
        row("ne: group reserved field 1", e, at16(n.at["data.14.2"], 1), F::BadDirectory);
        row(
            "ne: group type without entries", e,
            [t14](QByteArray& y) {
            // The count has to be read before it is set to 0. With the entries gone, what followed
            // them comes right after the type's 8 bytes, where the reader looks next.
            y.remove(t14 + 8, 12 * qsizetype(get32(y, t14) >> 16)); // its entries, counted after the type id
            set16(y, t14 + 2, 0);
            },
            F::NoIconGroup);
        row("ne: group names a missing icon", e, at16(n.at["data.14.2"] + 6 + 12, 77), F::MissingIcon);
        // In the table, icon 2 appears as 0x8002. Merely setting the high bit on the group's
        // number would match it by mistake, so numbers with that bit already set must find
        // nothing.
        row("ne: group names an icon past 0x7FFF", e, at16(n.at["data.14.2"] + 6 + 12, 0x8002), F::MissingIcon);
        row("ne: icon data offset past the end", e, at16(n.at["entry.3.2"], 0xFFFF), F::Truncated);
        // The length is stored twice, in units in the table and in bytes in the group's entry.
        // Both are cleared so that neither gives a length to fall back on.
        row(
            "ne: icon data length 0", e,
            [&n](QByteArray& y) {
            set16(y, n.at["entry.3.2"] + 2, 0);
            set32(y, n.at["data.14.2"] + 6 + 8, 0);
            },
            F::Truncated);
        // Without the high bit the field is the offset of a name, so icon 2 no longer exists by
        // number.
        row("ne: icon named, not numbered", e, at16(n.at["entry.3.2"] + 6, 0x0002), F::MissingIcon);
    }
    void malformed()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, bytes);
        QFETCH(iconreader::Failure, why);
        QCOMPARE(readBytes(base).failure, F::None);
        // Two sizes, one stored and one larger than most of the images here, have to end in the
        // same reason.
        for (const int sizePx : {32, 256}) {
            const iconreader::Result result = readBytes(bytes, sizePx);
            QVERIFY(result.image.empty());
            QCOMPARE(result.failure, why);
        }
    }

    // Cutting a file anywhere before the last byte the reader needs leaves no icon.
    void truncatedAnywhere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("needed");
        quint16 next = 1;
        const Built pe32 = pe(iconGroup({}, 1, {pic(32, kRed, 8)}, next), false);
        next = 1;
        const Built pe64 = pe(iconGroup("APP", 0, {pic(16, kRed, 4), pic(32, kRed, kPng)}, next), true);
        next = 1;
        // A shift of 9 places data at multiples of 512 bytes, so the file may go on behind the
        // last byte in use. That is why this row gives the end of the group data as needed, not
        // the file size.
        const Built ne9 = ne(iconGroup({}, 1, {pic(32, kRed, 4)}, next), 9);
        QTest::newRow("ico") << m_ico << qint64(m_ico.size());
        QTest::newRow("ico png") << m_pngIco << qint64(m_pngIco.size());
        QTest::newRow("pe32") << pe32.bytes << qint64(pe32.bytes.size());
        QTest::newRow("pe32+") << pe64.bytes << qint64(pe64.bytes.size());
        QTest::newRow("ne") << ne9.bytes << ne9.at["end.14.1"];
    }
    void truncatedAnywhere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, needed);
        // Shows that the uncut file works; otherwise the loop would prove nothing.
        QCOMPARE(readBytes(bytes).failure, F::None);
        // Tries each length from 0 to needed - 1. The whole read is repeated for each of them, so
        // the files in these rows are kept small.
        for (qint64 n = 0; n < needed; ++n) {
            const iconreader::Result result = readBytes(bytes.left(n));
            // The reason has to be Truncated at each cut, so a partly read structure may not be
            // taken for a malformed one. The message gives the length that went wrong.
            QVERIFY2(result.image.empty() && result.failure == F::Truncated,
                     qPrintable(QStringLiteral("cut at %1: %2").arg(n).arg(describe(result.failure))));
        }
    }

    // However large the file, the reader reads its headers and the chosen image only.
    void readsOnlyWhatItNeeds_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<qint64>("imageBytes");
        quint16 next = 1;
        // The 256-pixel image has 256 * 256 * 4 = 262144 bytes of pixels. Reading it as well as
        // the chosen one would go far past the limit.
        QList<Res> r = iconGroup({}, 1, {pic(16, kRed, 4), pic(32, kRed, 8), pic(256, kRed, 32)}, next);
        const qint64 image32 = dib(pic(32, kRed, 8)).size();
        QTest::newRow("pe32+") << pe(r, true).bytes << image32;
        QTest::newRow("ne") << ne(r, 4).bytes << image32;
        // The large image comes first here, so the reader has to skip over it to reach the one it
        // wants.
        QTest::newRow("ico") << ico({pic(256, kRed, 32), pic(32, kRed, 8)}) << image32;
    }
    void readsOnlyWhatItNeeds()
    {
        QFETCH(QByteArray, start);
        QFETCH(qint64, imageBytes);
        const CountingSource source(start, std::uint64_t(500) << 20); // 500 MB
        const iconreader::IconImage icon = iconreader::firstIcon(source, 32).image;
        QCOMPARE(icon.width, 32);
        // 2048 bytes are allowed for headers, directories and tables on top of the image, whatever
        // the size of the file.
        QVERIFY2(source.bytesRead < std::uint64_t(imageBytes) + 2048, qPrintable(QString::number(source.bytesRead)));
    }
};

// Starts the tests without a window system, which QImage does not need. The generated file
// included below is required because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(tst_iconreader_reader)
#include "tst_iconreader_reader.moc"
