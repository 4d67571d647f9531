/*
 * Each test seeds a fresh fixture's store with text, starts the bar over a fake platform, and then
 * checks three things: the form's widgets, the platform calls recorded, and what the store holds
 * afterwards. Seeding has to come before the load, because the load is what turns stored text into
 * position, scroll range and pictures. The _data functions supply rows to the test of the same
 * name. Left and Top are in twips while pos() is in pixels, at 15 twips to the pixel in the
 * expected values.
 */
#include "bar/form1.h"
#include "settings/conversions.h"
#include "settings/keys.h"
#include "slots/slotstrip.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using testsupport::control;

using Bar = testsupport::BarFixture;

// The bar's start-up: what it reads from the store, where it puts itself, the
// first page of slots.
class tst_bar_startup : public QObject {
    Q_OBJECT
private slots:
    // Tests show and destroy bars one after another; by default Qt asks the application to quit
    // once the last visible window closes, which must not happen between them.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void startupOnEmptyStore();
    void startupPosition_data();
    void startupPosition();
    void hostilePlaceIsHeld_data();
    void hostilePlaceIsHeld();
    void alwaysOnTopAtStartup_data();
    void alwaysOnTopAtStartup();
    void slotCountAtStartup_data();
    void slotCountAtStartup();
    void firstPageShowsSlots1To5();
    void themeChangeShowsThePageAgain();
};

void tst_bar_startup::startupOnEmptyStore()
{
    Bar bar;
    Form1& form = bar.load();
    QCOMPARE(form.Left(), 0.f);
    QCOMPARE(form.Top(), 0.f);
    QCOMPARE(form.pos(), QPoint(0, 0));
    // With no stored choice the platform is not called at all, which differs from an explicit
    // "off".
    QVERIFY(!bar.called(QStringLiteral("setTopmost")));
    QVERIFY(!control<QAction>(form, "menu_Front")->isChecked());
    QCOMPARE(control<QScrollBar>(form, "HScroll1")->maximum(), 30);
    QCOMPARE(control<QScrollBar>(form, "HScroll1")->value(), 0);
    // The slot number is passed as the failure message, since the line alone would not tell which
    // pass of the loop failed.
    for (int k = 1; k <= 5; ++k) {
        QVERIFY2(testsupport::slotStrip(form).buttonPicture(k)->isBlank(), qPrintable(QString::number(k)));
        QVERIFY2(testsupport::slotStrip(form).backingPicture(k)->isBlank(), qPrintable(QString::number(k)));
    }
    QVERIFY(bar.called(QStringLiteral("trayAdd")));
    QVERIFY(bar.platform.trayShown);
    // Start-up only reads.
    QCOMPARE(bar.get(kKeyX), QString());
    QCOMPARE(bar.get(kKeyY), QString());
}

// Stored text is in twips, so 3420 and 1800 become pixels 228 and 120. In the off-screen row,
// 30000 twips is pixel 2000, far below a 600-pixel screen; the bar is brought up to 545, which is
// 8175 twips, and its x of -10 is pulled in to 0 as well.
void tst_bar_startup::startupPosition_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QPoint>("pixels");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("top");
    QTest::newRow("saved place") << "3420"
                                 << "1800" << QPoint(228, 120) << 3420.f << 1800.f;
    // A bar that still shows in part keeps its place: -150 twips stays as pixel -10 and is not
    // moved to 0.
    QTest::newRow("partly off the left") << "-150"
                                         << "1800" << QPoint(-10, 120) << -150.f << 1800.f;
    // Off every screen: onto the 800 x 600 screen, wholly.
    QTest::newRow("off the left, far below") << "-150"
                                             << "30000" << QPoint(0, 545) << 0.f << 8175.f;
    // Text without a leading number, and empty text, both count as 0.
    QTest::newRow("no number") << "abc"
                               << "" << QPoint(0, 0) << 0.f << 0.f;
    // Leading blanks are skipped and trailing text is ignored, so "300px" gives 300 twips (pixel
    // 20) and " 45" gives 45 (pixel 3).
    QTest::newRow("leading number") << "300px"
                                    << " 45" << QPoint(20, 3) << 300.f << 45.f;
}

void tst_bar_startup::startupPosition()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QPoint, pixels);
    QFETCH(float, left);
    QFETCH(float, top);
    Bar bar;
    bar.set(kKeyX, x);
    bar.set(kKeyY, y);
    Form1& form = bar.load();
    QCOMPARE(form.pos(), pixels);
    QCOMPARE(form.Left(), left);
    QCOMPARE(form.Top(), top);
}

// Each value goes into both coordinates. 1e30 fits a float but no int pixel coordinate, and 1e400
// is beyond even a double.
void tst_bar_startup::hostilePlaceIsHeld_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("1e30") << "1e30";
    QTest::newRow("-1e30") << "-1e30";
    QTest::newRow("inf") << "inf";
    QTest::newRow("-inf") << "-inf";
    QTest::newRow("nan") << "nan";
    QTest::newRow("1e400") << "1e400";
}

void tst_bar_startup::hostilePlaceIsHeld()
{
    QFETCH(QString, value);
    Bar bar;
    bar.set(kKeyX, value);
    bar.set(kKeyY, value);
    Form1& form = bar.load();
    QVERIFY(std::isfinite(form.Left()));
    QVERIFY(std::isfinite(form.Top()));
    // Saving writes a number that reads back to the same place, or (for a place
    // off every screen) nothing, so the stored text stays.
    form.SaveBarPosition(BarSettings::Spelling::Mixed);
    const QPoint before = form.pos();
    QVERIFY(bar.get(kKeyX) == value || std::isfinite(LeadingNumber(bar.get(kKeyX))));
    // A second bar started from what the first one left in the store must land on the same pixel,
    // whether the save wrote a new number or kept the old text.
    Bar again;
    again.set(kKeyX, bar.get(kKeyX));
    again.set(kKeyY, bar.get(kKeyY));
    QCOMPARE(again.load().pos(), before);
}

// Only a capital "Y" turns the choice on. Any other non-empty text, "y" and "Yes" included, still
// makes one explicit "off" call, while an empty value makes none.
void tst_bar_startup::alwaysOnTopAtStartup_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QStringList>("topmostCalls");
    const QStringList on{QStringLiteral("setTopmost Form1 on")};
    const QStringList off{QStringLiteral("setTopmost Form1 off")};
    QTest::newRow("Y") << "Y" << true << on;
    QTest::newRow("N") << "N" << false << off;
    QTest::newRow("lower-case y") << "y" << false << off;
    QTest::newRow("Yes") << "Yes" << false << off;
    QTest::newRow("empty") << "" << false << QStringList();
}

void tst_bar_startup::alwaysOnTopAtStartup()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    QFETCH(QStringList, topmostCalls);
    Bar bar;
    // The empty row leaves the key unset, so it covers a missing entry.
    if (!stored.isEmpty())
        bar.set(kKeyOnTop, stored);
    Form1& form = bar.load();
    QCOMPARE(control<QAction>(form, "menu_Front")->isChecked(), checked);
    // Comparing the whole filtered list also catches a repeated call or an extra one with the
    // opposite state.
    QCOMPARE(bar.platform.calls.filter(QStringLiteral("setTopmost")), topmostCalls);
    // A non-empty choice makes the bar visible already during start-up.
    QCOMPARE(form.isVisible(), !stored.isEmpty());
    // Text read as "off" is not rewritten to "N"; "Yes" stays "Yes".
    QCOMPARE(bar.get(kKeyOnTop), stored);
}

// The whole text must be a number here, unlike the position: "12abc" falls back to 30 instead of
// giving 12. Halves round to the even neighbour, so 7.5 and 8.5 both give 8. The accepted range
// runs from 0 to 32762, and anything outside it also gives 30.
void tst_bar_startup::slotCountAtStartup_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("max");
    QTest::newRow("missing") << "" << 30;
    QTest::newRow("10") << "10" << 10;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("largest") << "32762" << 32762;
    QTest::newRow("7.5 rounds to even 8") << "7.5" << 8;
    QTest::newRow("8.5 rounds to even 8") << "8.5" << 8;
    QTest::newRow("not a number") << "abc" << 30;
    QTest::newRow("number then text") << "12abc" << 30;
    QTest::newRow("too large") << "99999" << 30;
    QTest::newRow("just above the range") << "32763" << 30;
    QTest::newRow("negative") << "-1" << 30;
    QTest::newRow("nan") << "nan" << 30;
}

void tst_bar_startup::slotCountAtStartup()
{
    QFETCH(QString, stored);
    QFETCH(int, max);
    Bar bar;
    if (!stored.isEmpty())
        bar.set(kKeyCount, stored);
    // Building and loading are separate steps here so that the spy is connected before Form_Load
    // sets up the scroll bar; it would miss signals sent earlier.
    bar.make();
    QSignalSpy changes(control<QScrollBar>(*bar.form, "HScroll1"), &QScrollBar::valueChanged);
    bar.form->Form_Load();
    QCOMPARE(control<QScrollBar>(*bar.form, "HScroll1")->maximum(), max);
    QCOMPARE(control<QScrollBar>(*bar.form, "HScroll1")->value(), 0);
    // Setting the range must not move the bar, because a valueChanged during the load would count
    // as a scroll.
    QVERIFY(changes.isEmpty());
}

// Slot k is drawn in pictures 2k-1 and 2k: slot 1 in 1 and 2, slot 3 in 5 and 6. Slots 2, 4 and 5
// are unset and stay blank, and the entry for slot 6 must not appear on the first page.
void tst_bar_startup::firstPageShowsSlots1To5()
{
    Bar bar;
    bar.set(SlotKey(1), QStringLiteral("C:\\A.BAT"));
    bar.set(SlotKey(3), QStringLiteral("C:\\DOCS\\README.TXT"));
    bar.set(SlotKey(6), QStringLiteral("C:\\B.BAT"));
    Form1& form = bar.load();
    SlotStrip& strip = testsupport::slotStrip(form);
    const QImage image2 = strip.stockFilePicture();
    const QImage image3 = strip.stockExecutablePicture();
    // Two null images compare equal, so without this check the comparisons below could pass with
    // nothing drawn.
    QVERIFY(!image3.isNull());
    QCOMPARE(control<PictureBox>(form, "Picture1")->picture(), image3);
    QCOMPARE(control<PictureBox>(form, "Picture2")->picture(), image3);
    QVERIFY(control<PictureBox>(form, "PICTURE3")->isBlank());
    QCOMPARE(control<PictureBox>(form, "Picture5")->picture(), image2);
    QCOMPARE(control<PictureBox>(form, "Picture6")->picture(), image2);
    QVERIFY(control<PictureBox>(form, "Picture7")->isBlank());
    QVERIFY(control<PictureBox>(form, "Picture9")->isBlank());
}

// The toolkit says the icon theme changed: the page is looked at again, and
// a menu open on a slot meanwhile still acts on that slot.
void tst_bar_startup::themeChangeShowsThePageAgain()
{
    Bar bar;
    const QString tool = QStringLiteral("/opt/tools/tool");
    const QString last = QStringLiteral("C:\\A.BAT");
    bar.set(SlotKey(2), tool);
    bar.set(SlotKey(5), last);
    FileFacts facts;
    facts.kind = FileKind::NativeProgram;
    facts.icon = QStringLiteral("tool");
    // The file's facts and the red icon must be in place before the load, which draws the page
    // from them.
    bar.platform.facts[tool] = facts;
    QImage red(32, 32, QImage::Format_ARGB32), blue(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    bar.platform.themeIcons[QStringLiteral("tool")] = red;
    Form1& form = bar.load();
    PictureBox* shown = control<PictureBox>(form, "PICTURE3");
    QCOMPARE(shown->contents().pixelColor(8, 8), QColor(Qt::red));
    bar.platform.themeIcons[QStringLiteral("tool")] = blue;
    QVERIFY(bar.platform.themeChangeCallback);
    // A default QColor is invalid and equals no real colour, so the later comparison also fails if
    // the menu hook never runs.
    QColor inMenu;
    // The hook runs while the slot's menu is open: it redraws the page in the middle of the click,
    // then samples the icon. Both icons are one solid colour, so a single pixel tells them apart.
    bar.platform.onPopupMenu = [&](QMenu&) {
        bar.platform.themeChangeCallback();
        inMenu = shown->contents().pixelColor(8, 8);
    };
    bar.platform.menuChoices = {QStringLiteral("削除")};
    testsupport::slotStrip(form).SlotButton_MouseDown(2, 2);
    QCOMPARE(inMenu, QColor(Qt::blue));
    // Deleting after the redraw must clear slot 2, the one the menu was opened on, and leave slot
    // 5 as it was.
    QCOMPARE(bar.get(SlotKey(2)), QString());
    QVERIFY(shown->isBlank());
    QCOMPARE(bar.get(SlotKey(5)), last);
}

// QTEST_MAIN creates the QApplication that the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_bar_startup)
#include "tst_bar_startup.moc"
