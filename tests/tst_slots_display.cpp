/*
 * Checks what the positions of a SlotStrip show for a path: grey, one of two stock pictures, or an
 * icon from the program, a source file or the theme. A test usually builds a Strip, prepares
 * files, settings and the fake platform's tables, calls ShowSlotIcon or RefreshSlot, and passes
 * the position to shows(), which examines its two pictures. The fake platform also records its
 * calls. Tests that count them clear the record after the preparation, so that only the step under
 * test is counted.
 */
#include "tests/support/testsupport.h"

#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/slotstrip.h"
#include "widgets/picturebox.h"

#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QtEndian>
#include <memory>

namespace {

// One even colour lets a test sample any pixel without regard to how the image was scaled.
QImage solid(const QColor& color, QSize size = QSize(32, 32))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The bytes of a .ico file with one 32 x 32 image, 32 bits per pixel, of one colour.
QByteArray icoBytes(const QColor& color)
{
    const int w = 32, h = 32;
    QByteArray out;
    // The value is put in little-endian order before its raw bytes are copied, as the format
    // demands, so the result is the same on any machine.
    auto put16 = [&](quint16 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), 2);
    };
    auto put32 = [&](quint32 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), 4);
    };
    // 32 x 32 x 4 gives 4096 bytes of pixels. The mask has one bit per pixel, so a row of 32 takes
    // 4 bytes and the mask 128.
    const quint32 pixels = w * h * 4, mask = h * 4;
    // Header, pixels and mask: 40 + 4096 + 128 = 4264 bytes. The directory entry has to state this
    // size.
    const quint32 bitmapSize = 40 + pixels + mask;
    put16(0), put16(1), put16(1);                                        // icon directory, one image
    out.append(char(w)).append(char(h)).append(char(0)).append(char(0)); // size, no palette
    // The image starts at offset 22, right after the 6-byte directory and its single 16-byte
    // entry.
    put16(1), put16(32), put32(bitmapSize), put32(6 + 16);
    // The height field counts colour rows and mask rows together, so 64 is written for an image 32
    // high.
    put32(40), put32(w), put32(h * 2), put16(1), put16(32); // BITMAPINFOHEADER, XOR + AND height
    put32(0), put32(pixels), put32(0), put32(0), put32(0), put32(0);
    // Pixels are stored as blue, green, red, alpha. Rows run from the bottom up in this format,
    // which makes no difference with a single colour.
    for (int i = 0; i < w * h; ++i)
        out.append(char(color.blue())).append(char(color.green())).append(char(color.red())).append(char(255));
    out.append(QByteArray(int(mask), '\0')); // AND mask: all opaque
    return out;
}

const QColor kGrey(192, 192, 192);
const QColor kGreen(0, 160, 0);
// Used for icons read from an .ico source, while kGreen marks a program's own icon or a theme
// icon. The colour found therefore tells which of them was drawn.
const QColor kIcoColour(200, 40, 160);

} // namespace

// One slot strip in a frame, with a fake platform and a store in a temporary folder.
struct Strip : testsupport::StripFixture {
    // Red and blue differ from both icon colours above, so a stock picture cannot pass for one of
    // those icons.
    Strip() { makeStrip(QSize(208, 62), solid(Qt::red), solid(Qt::blue)); }
    // Creates a real file in the temporary folder, empty unless bytes are given; an empty one
    // serves as a source without an icon. The QFile closes on return, so the content is written
    // out before the caller uses the path. A failure aborts the run, since later checks would mean
    // nothing.
    QString file(const QString& name, const QByteArray& bytes = {})
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    void show(int position, const QString& path) { strip->ShowSlotIcon(position, path); }
    // Looks for an icon extraction from any path since the calls were last cleared. Without a
    // clear, those made during preparation count too.
    bool extracted() const { return !platform.calls.filter(QStringLiteral("firstIcon")).isEmpty(); }
};

// Grey is a blank box, Image2 the stock picture for files, Image3 the one for executables. Icon
// means drawn into the box, with no picture set on it.
enum class Shown { Grey, Image2, Image3, Icon };
Q_DECLARE_METATYPE(Shown)
Q_DECLARE_METATYPE(FileKind)

// Checks that both pictures of the position show the same thing, and what.
static bool shows(SlotStrip& strip, int k, Shown expected, const QColor& icon = kGreen)
{
    // The result is a bool because a QVERIFY in here would leave only this helper, and the calling
    // test would go on.
    PictureBox* button = strip.buttonPicture(k);
    PictureBox* backing = strip.backingPicture(k);
    const QImage a = button->contents();
    const QImage b = backing->contents();
    // The two boxes may differ in size, so only the area they share from the top left corner is
    // compared. Contents of 34 x 34 and 32 x 32, for example, are compared over 32 x 32.
    const QRect common = QRect(QPoint(0, 0), a.size()).intersected(QRect(QPoint(0, 0), b.size()));
    if (a.copy(common) != b.copy(common)) {
        qWarning("position %d: the two pictures differ", k);
        return false;
    }
    for (PictureBox* box : {button, backing}) {
        const QImage c = box->contents();
        bool ok = false;
        switch (expected) {
        case Shown::Grey:
            ok = box->isBlank();
            break;
        case Shown::Image2:
            ok = box->picture() == strip.stockFilePicture();
            break;
        case Shown::Image3:
            ok = box->picture() == strip.stockExecutablePicture();
            break;
        case Shown::Icon:
            // The two samples lie near opposite corners, so an icon drawn only in part, or too
            // small, fails.
            ok = box->picture().isNull() && c.pixelColor(3, 3) == icon && c.pixelColor(29, 29) == icon;
            break;
        }
        if (!ok) {
            // The caller's QVERIFY reports only that shows() was false; this names the box and the
            // colour found.
            qWarning("%s shows %s at (3,3)", qPrintable(box->objectName()), qPrintable(c.pixelColor(3, 3).name()));
            return false;
        }
    }
    return true;
}

// The class has no data members: each test builds its own fixture, so no test depends on what
// another one left behind.
class tst_slots_display : public QObject {
    Q_OBJECT
private slots:
    void caseTable_data();
    void caseTable();
    void linuxPrograms_data();
    void linuxPrograms();
    void iconKeyFollowsThePageOffset();
    void icoIconSource();
    void sourceWithoutIconClearsThePosition();
    void ownIconIsNotTriedAfterTheSource();
    void batWithIconSourceKeepsImage3();
    void exeWithoutIconStaysGrey();
    void positionOutsideOneToFiveChangesNothing_data();
    void positionOutsideOneToFiveChangesNothing();
    void largerIconIsDrawnAtIconSize();
    void drawingSurvivesRepaint();
    void buttonPictureIsSetFirst();
    void refreshSlot_data();
    void refreshSlot();
};

void tst_slots_display::caseTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Shown>("expected");
    QTest::newRow("EDIT.EXE") << "EDIT.EXE" << Shown::Icon;
    QTest::newRow("edit.exe") << "edit.exe" << Shown::Icon;
    // The rule goes by the last three letters and needs no dot, which is why "XEXE" and even "exe"
    // count as programs.
    QTest::newRow("XEXE without a dot") << "XEXE" << Shown::Icon;
    QTest::newRow("exe alone") << "exe" << Shown::Icon;
    // Only the all-upper and all-lower spellings are recognised. Mixed case falls through to the
    // plain file picture, as it does for Bat, Pif and Com below.
    QTest::newRow("edit.Exe") << "edit.Exe" << Shown::Image2;
    QTest::newRow("A.BAT") << "A.BAT" << Shown::Image3;
    QTest::newRow("a.bat") << "a.bat" << Shown::Image3;
    QTest::newRow("A.COM") << "A.COM" << Shown::Image3;
    QTest::newRow("a.com") << "a.com" << Shown::Image3;
    QTest::newRow("A.PIF") << "A.PIF" << Shown::Image3;
    QTest::newRow("a.pif") << "a.pif" << Shown::Image3;
    QTest::newRow("a.Bat") << "a.Bat" << Shown::Image2;
    QTest::newRow("a.Pif") << "a.Pif" << Shown::Image2;
    QTest::newRow("a.Com") << "a.Com" << Shown::Image2;
    QTest::newRow("EDIT.LNK") << "EDIT.LNK" << Shown::Image2;
    QTest::newRow("README.TXT") << "README.TXT" << Shown::Image2;
    QTest::newRow("empty slot") << "" << Shown::Grey;
}

void tst_slots_display::caseTable()
{
    QFETCH(QString, name);
    QFETCH(Shown, expected);
    Strip s;
    const QString path = name.isEmpty() ? QString() : s.file(name);
    // Each file gets an icon in the fake, even a .TXT or .BAT, so that only the rule on names
    // keeps it from being shown.
    if (!path.isEmpty())
        s.platform.icons.insert(path, solid(kGreen));
    // Something else is shown there first, so every case has to replace it.
    s.show(3, s.file(QStringLiteral("before.txt")));
    QVERIFY(shows(*s.strip, 3, Shown::Image2));
    // Showing before.txt has already made a fileFacts call; left in the record, it would spoil the
    // counts below.
    s.platform.calls.clear();

    s.show(3, path);
    QVERIFY(shows(*s.strip, 3, expected));
    // Only an EXE reads its icon source and extracts an icon; only a path shown
    // as a plain file is looked at, and the fake calls it a plain file.
    QCOMPARE(s.extracted(), expected == Shown::Icon);
    QCOMPARE(s.platform.calls.filter(QStringLiteral("fileFacts")).size(), expected == Shown::Image2 ? 1 : 0);
    // The other positions are left alone.
    for (int k : {1, 2, 4, 5})
        QVERIFY(shows(*s.strip, k, Shown::Grey));
}

void tst_slots_display::linuxPrograms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<QString>("icon");    // the icon the file names
    QTest::addColumn<bool>("themeHasIt"); // the theme has that icon
    QTest::addColumn<QString>("source");  // the slot's icon source: "", "picture" or "empty" (gives no icon)
    QTest::addColumn<Shown>("expected");
    QTest::addColumn<QColor>("colour");
    const auto E = FileKind::DesktopEntry, N = FileKind::NativeProgram;
    QTest::newRow("entry with its icon") << "app.desktop" << E << "gimp" << true << "" << Shown::Icon << kGreen;
    // An image path goes through the same platform lookup as a theme name, so the test registers
    // it in the same table.
    QTest::newRow("entry with an image path")
        << "app.desktop" << E << "/opt/app.png" << true << "" << Shown::Icon << kGreen;
    QTest::newRow("entry whose icon is not found")
        << "app.desktop" << E << "gimp" << false << "" << Shown::Image3 << kGreen;
    QTest::newRow("entry naming no icon") << "app.desktop" << E << "" << false << "" << Shown::Image3 << kGreen;
    QTest::newRow("entry with an icon source")
        << "app.desktop" << E << "gimp" << true << "picture" << Shown::Icon << kIcoColour;
    // A source that is set but yields no icon leaves the position grey. There is no fallback to
    // the theme, although it has "gimp".
    QTest::newRow("entry with a source without icon")
        << "app.desktop" << E << "gimp" << true << "empty" << Shown::Grey << kGreen;
    QTest::newRow("program with a theme icon") << "gimp" << N << "gimp" << true << "" << Shown::Icon << kGreen;
    QTest::newRow("program without theme icon") << "gimp" << N << "gimp" << false << "" << Shown::Image3 << kGreen;
    QTest::newRow("program with an icon source")
        << "gimp" << N << "gimp" << true << "picture" << Shown::Icon << kIcoColour;
    // The source is set here but has no effect: a file that is no program gets the plain file
    // picture.
    QTest::newRow("invalid entry") << "app.desktop" << FileKind::Other << "" << false << "picture" << Shown::Image2
                                   << kGreen;
    QTest::newRow("missing entry") << "app.desktop" << FileKind::Missing << "" << false << "" << Shown::Image2
                                   << kGreen;
    QTest::newRow("plain file") << "gimp" << FileKind::Other << "" << false << "" << Shown::Image2 << kGreen;
}

void tst_slots_display::linuxPrograms()
{
    QFETCH(QString, name);
    QFETCH(FileKind, kind);
    QFETCH(QString, icon);
    QFETCH(bool, themeHasIt);
    QFETCH(QString, source);
    QFETCH(Shown, expected);
    QFETCH(QColor, colour);
    Strip s;
    const QString path = s.file(name);
    // The fake reports this kind and icon name for the path, so the file on disk can stay empty.
    s.platform.facts.insert(path, FileFacts{kind, icon});
    if (themeHasIt)
        s.platform.themeIcons.insert(icon, solid(kGreen, QSize(48, 48)));
    if (source == u"picture")
        s.set(IconKey(4), s.file(QStringLiteral("source.ico"), icoBytes(kIcoColour)));
    else if (source == u"empty")
        s.set(IconKey(4), s.file(QStringLiteral("empty.ico")));
    // This first showing comes before the icon is registered and the second one after it. Without
    // an icon source, position 4 then holds a cyan icon, a colour no row expects; with one, the
    // source decides here as well.
    s.show(4, s.file(QStringLiteral("before.exe")));
    s.platform.icons.insert(s.dir.filePath(QStringLiteral("before.exe")), solid(Qt::cyan));
    s.show(4, s.dir.filePath(QStringLiteral("before.exe")));
    s.platform.calls.clear();

    s.show(4, path);
    QVERIFY(shows(*s.strip, 4, expected, colour));
    // One look at what the file is; the icon source is asked for its icon when set,
    // else the theme, and the file itself never.
    QCOMPARE(s.platform.calls.filter(QStringLiteral("fileFacts")), QStringList{QStringLiteral("fileFacts ") + path});
    QVERIFY(!s.platform.calls.contains(QStringLiteral("firstIcon ") + path));
    const bool program = kind == FileKind::NativeProgram || kind == FileKind::DesktopEntry;
    // A source counts as set even when it gives no icon, so the "empty" row expects no theme call.
    // An entry that names no icon still expects one.
    QCOMPARE(s.platform.calls.filter(QStringLiteral("themeIcon")).size(), program && source.isEmpty() ? 1 : 0);
}

void tst_slots_display::iconKeyFollowsThePageOffset()
{
    Strip s;
    const QString exe = s.file(QStringLiteral("edit.exe"));
    const QString ico7 = s.file(QStringLiteral("seven.ico"), icoBytes(kIcoColour));
    // Entry 2 gets its own colour, so using the position alone as the key would show cyan.
    s.set(IconKey(2), s.file(QStringLiteral("two.ico"), icoBytes(Qt::cyan)));
    s.set(IconKey(7), ico7);
    // With the scroll bar at 5, position 2 stands for slot 2 + 5 = 7, and the icon source is
    // looked up under IconKey(7).
    s.control<QScrollBar>(QStringLiteral("HScroll1"))->setValue(5);
    s.platform.calls.clear();
    s.show(2, exe);
    QCOMPARE(s.platform.calls.filter(QStringLiteral("firstIcon")), QStringList{QStringLiteral("firstIcon ") + ico7});
    QVERIFY(shows(*s.strip, 2, Shown::Icon, kIcoColour));
}

void tst_slots_display::icoIconSource()
{
    Strip s;
    const QString exe = s.file(QStringLiteral("EDIT.EXE"));
    // The program has an icon of its own, in green, so the .ico colour below shows that the source
    // takes precedence.
    s.platform.icons.insert(exe, solid(kGreen));
    s.set(IconKey(1), s.file(QStringLiteral("other.ico"), icoBytes(kIcoColour)));
    s.show(1, exe);
    QVERIFY(shows(*s.strip, 1, Shown::Icon, kIcoColour));
}

void tst_slots_display::sourceWithoutIconClearsThePosition()
{
    Strip s;
    const QString exe = s.file(QStringLiteral("edit.exe"));
    // A picture is put there first; otherwise a position left untouched would look the same as one
    // that was cleared.
    s.show(4, s.file(QStringLiteral("a.bat")));
    QVERIFY(shows(*s.strip, 4, Shown::Image3));
    s.set(IconKey(4), s.file(QStringLiteral("notes.txt"), "no icon in here"));
    s.show(4, exe);
    QVERIFY(shows(*s.strip, 4, Shown::Grey));
    QVERIFY(s.platform.messages.isEmpty());
}

void tst_slots_display::ownIconIsNotTriedAfterTheSource()
{
    Strip s;
    const QString exe = s.file(QStringLiteral("edit.exe"));
    s.platform.icons.insert(exe, solid(kGreen));
    const QString source = s.file(QStringLiteral("empty.ico"));
    s.set(IconKey(2), source);
    s.show(2, exe);
    // Comparing the whole list proves a single extraction, from the source; a later try on the
    // program itself would add an entry.
    QCOMPARE(s.platform.calls.filter(QStringLiteral("firstIcon")), QStringList{QStringLiteral("firstIcon ") + source});
    QVERIFY(shows(*s.strip, 2, Shown::Grey));
}

void tst_slots_display::batWithIconSourceKeepsImage3()
{
    Strip s;
    // An icon source matters for EXE files and Linux programs only. For a .bat it is not even
    // opened.
    s.set(IconKey(1), s.file(QStringLiteral("icon.ico"), icoBytes(kIcoColour)));
    s.show(1, s.file(QStringLiteral("run.bat")));
    QVERIFY(shows(*s.strip, 1, Shown::Image3));
    QVERIFY(!s.extracted());
}

void tst_slots_display::exeWithoutIconStaysGrey()
{
    Strip s;
    // An EXE without an icon ends up grey and does not get the stock executable picture, unlike a
    // native Linux program that the theme has no icon for.
    s.show(1, s.file(QStringLiteral("noicons.exe"), "MZ but nothing else"));
    QVERIFY(shows(*s.strip, 1, Shown::Grey));
    QVERIFY(s.platform.messages.isEmpty());
}

void tst_slots_display::positionOutsideOneToFiveChangesNothing_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("0") << 0;
    QTest::newRow("6") << 6;
    QTest::newRow("-1") << -1;
}

void tst_slots_display::positionOutsideOneToFiveChangesNothing()
{
    QFETCH(int, position);
    Strip s;
    // Position 5 gets a picture, so that clamping 6 to the last position would replace it and be
    // noticed.
    s.show(5, s.file(QStringLiteral("a.com")));
    s.platform.calls.clear();
    s.show(position, s.file(QStringLiteral("b.txt")));
    s.show(position, QString());
    s.show(position, s.file(QStringLiteral("c.exe")));
    for (int k : {1, 2, 3, 4})
        QVERIFY(shows(*s.strip, k, Shown::Grey));
    QVERIFY(shows(*s.strip, 5, Shown::Image3));
    // The pictures cannot reveal everything: c.exe has no icon and would leave a position grey
    // anyway. The call record shows whether it was handled.
    QVERIFY(!s.extracted());
}

void tst_slots_display::largerIconIsDrawnAtIconSize()
{
    Strip s;
    const QString exe = s.file(QStringLiteral("big.exe"));
    // Left half green, right half blue. Scaled from 64 to 32, the border moves from x = 32 to x =
    // 16, so (24, 8) is blue; if the icon were cropped instead, that pixel would still be green.
    QImage big = solid(kGreen, QSize(64, 64));
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            big.setPixelColor(x, y, Qt::blue);
    s.platform.icons.insert(exe, big);
    s.show(1, exe);
    const QImage c = s.control<PictureBox>(QStringLiteral("Picture1"))->contents();
    QCOMPARE(c.pixelColor(8, 8), kGreen);
    QCOMPARE(c.pixelColor(24, 8), QColor(Qt::blue));
}

void tst_slots_display::drawingSurvivesRepaint()
{
    Strip s;
    const QString exe = s.file(QStringLiteral("edit.exe"));
    s.platform.icons.insert(exe, solid(kGreen));
    s.show(2, exe);
    s.frame->show();
    // Painting on screen starts only once the window is exposed, so the test waits before it
    // forces a repaint.
    QVERIFY(QTest::qWaitForWindowExposed(s.frame.get()));
    s.control<PictureBox>(QStringLiteral("PICTURE3"))->repaint();
    const QImage shot = s.control<PictureBox>(QStringLiteral("PICTURE3"))->grab().toImage();
    QCOMPARE(shot.pixelColor(5, 5), kGreen);
    // The corner lies outside the icon, on the black edge of the box, which the drawing must not
    // cover.
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::black));
    const QImage backing = s.control<PictureBox>(QStringLiteral("Picture4"))->grab().toImage();
    QCOMPARE(backing.pixelColor(6, 6), kGreen);
}

// Where a picture changes the size of its boxes, the order of the two is
// seen in their resize events.
class ResizeOrder final : public QObject {
public:
    QStringList order;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            order << watched->objectName();
        // False lets the event go on to the box; the filter only takes notes.
        return false;
    }
};

void tst_slots_display::buttonPictureIsSetFirst()
{
    testsupport::StripFixture f;
    // The stock pictures differ in size, 20 x 20 and 24 x 24, so that switching between them
    // resizes the boxes. With equal sizes the second call would cause no resize events.
    SlotStrip& strip = f.makeStrip(QSize(208, 62), solid(Qt::red, QSize(20, 20)), solid(Qt::blue, QSize(24, 24)));
    // Qt holds back resize events of hidden widgets until they are shown, so the frame has to be
    // visible. The filters go in afterwards, which keeps the resizing at start-up out of the list.
    f.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
    ResizeOrder spy;
    f.control<PictureBox>(QStringLiteral("PICTURE3"))->installEventFilter(&spy);
    f.control<PictureBox>(QStringLiteral("Picture4"))->installEventFilter(&spy);
    strip.ShowSlotIcon(2, QStringLiteral("C:\\A.BAT"));
    strip.ShowSlotIcon(2, QStringLiteral("C:\\A.TXT"));
    // Two calls with two resizes each: the .BAT and then the .TXT both reach PICTURE3, the button,
    // before Picture4 behind it.
    QCOMPARE(spy.order, QStringList({"PICTURE3", "Picture4", "PICTURE3", "Picture4"}));
}

void tst_slots_display::refreshSlot_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Shown>("expected");
    QTest::newRow("empty slot") << "" << Shown::Grey;
    QTest::newRow("bat") << "C:\\A.BAT" << Shown::Image3;
    QTest::newRow("text") << "C:\\DOCS\\README.TXT" << Shown::Image2;
    QTest::newRow("exe") << "C:\\TOOLS\\EDIT.EXE" << Shown::Icon;
}

void tst_slots_display::refreshSlot()
{
    QFETCH(QString, stored);
    QFETCH(Shown, expected);
    Strip s;
    s.platform.icons.insert(QStringLiteral("C:\\TOOLS\\EDIT.EXE"), solid(kGreen));
    // The empty row stores nothing, so RefreshSlot meets a key that was never written and has to
    // clear the position.
    if (!stored.isEmpty())
        s.store->StoreSetting(kAppName, kSection, SlotKey(9), stored);
    // The position shows another slot first.
    s.show(4, QStringLiteral("C:\\B.COM"));
    // Position and slot number differ on purpose: reading SlotKey(4) instead of SlotKey(9) would
    // find nothing and show grey.
    s.strip->RefreshSlot(4, 9);
    QVERIFY(shows(*s.strip, 4, expected));
    QVERIFY(shows(*s.strip, 3, Shown::Grey));
}

// Unlike a guiless main, this creates a QApplication, which the widgets need.
QTEST_MAIN(tst_slots_display)
#include "tst_slots_display.moc"
