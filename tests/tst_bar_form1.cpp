/*
 * Drives the bar window as a user, a tray icon and a window manager would, and checks what it
 * shows, where it stands, what it stores and what it asks of the platform. Each test builds its
 * own Bar, fills the store or the fake platform first because start-up reads them, then loads the
 * form and acts on it through widgets, menu actions, handlers or platform callbacks. The results
 * are read back from the form, from the store and from the platform's recorded calls, messages and
 * menu titles. Stored places are in twips and window positions in pixels, so expected values
 * convert at 15 twips per pixel unless a test passes another scale.
 */
#include "bar/form1.h"
#include "settings/conversions.h"
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/slotstrip.h"
#include "tests/support/storefile.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <vector>

using testsupport::control;

// The bar with a fake platform and a store of its own in a temporary folder.
struct Bar : testsupport::BarFixture {
    using BarFixture::BarFixture;
    // Counts recorded calls equal to the whole text, so it suits calls logged without arguments,
    // such as "trayRemove". A call logged with arguments, such as "setTopmost Form1 on", is not
    // counted under its bare name; called() below matches by prefix for that.
    int count(const QString& call) const { return int(platform.calls.count(call)); }
    bool called(const QString& prefix) const
    {
        return std::any_of(platform.calls.begin(), platform.calls.end(),
                           [&](const QString& c) { return c.startsWith(prefix); });
    }
};

// Qt Test runs the private slots in the order declared here. A slot named like a test plus "_data"
// fills the rows, and the test then runs once per row with a fresh Bar, so a row can't inherit a
// stored key or a queued menu choice from the one before.
class tst_bar_form1 : public QObject {
    Q_OBJECT
private slots:
    // Several tests hide or close the only visible window. With Qt's default setting that would
    // ask the application to quit in the middle of the run.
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
    void menuFrontTwice();
    void menuFrontThroughTheMainMenu();
    void logoStripMovesTheBar_data();
    void logoStripMovesTheBar();
    void logoStripWithTheRealMouse();
    void logoStripDrag_data();
    void logoStripDrag();
    void hideWithPicture17SavesThePosition();
    void hideWithMenuMinSavesNothing();
    void exits_data();
    void exits();
    void appNameOfEachSave_data();
    void appNameOfEachSave();
    void failedSavesToldOncePerAction_data();
    void failedSavesToldOncePerAction();
    void layout_data();
    void layout();
    void buttonPicturesLieInFront();
    void looks();
    void scrollBarSettings();
    void windowKind();
    void menus_data();
    void menus();
    void trayCallbackReachesMouseMove();
    void placeSavedOnlyWhereTheBarWas_data();
    void placeSavedOnlyWhereTheBarWas();
    void lostPlaceComesOnScreen_data();
    void lostPlaceComesOnScreen();
    void noPlaceKnownSavesNoPlace();
    void dialogsBelongToTheBar_data();
    void dialogsBelongToTheBar();
    void reopenedDialogComesBack_data();
    void reopenedDialogComesBack();
};

// The baseline the other tests build on: with no key stored, the bar stands at the origin, is not
// on top, offers a slot count of 30 and shows blank pictures.
void tst_bar_form1::startupOnEmptyStore()
{
    Bar bar;
    Form1& form = bar.load();
    QCOMPARE(form.Left(), 0.f);
    QCOMPARE(form.Top(), 0.f);
    QCOMPARE(form.pos(), QPoint(0, 0));
    // With no stored choice the platform isn't asked at all, which is different from being asked
    // to switch topmost off. alwaysOnTopAtStartup covers the stored choices.
    QVERIFY(!bar.called(QStringLiteral("setTopmost")));
    QVERIFY(!control<QAction>(form, "menu_Front")->isChecked());
    QCOMPARE(control<QScrollBar>(form, "HScroll1")->maximum(), 30);
    QCOMPARE(control<QScrollBar>(form, "HScroll1")->value(), 0);
    // Slots on a page count from 1. Both halves of a slot must be blank, the button in front and
    // the backing picture behind it.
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

// Left and Top must equal the pixel position times 15. "3420" and "1800" give 228 and 120 pixels.
// In the row that is off every screen, 30000 twips is 2000 pixels; the bar is 55 pixels high, so
// it ends at 600 - 55 = 545, which is 8175 twips, and x goes from -10 to 0.
void tst_bar_form1::startupPosition_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QPoint>("pixels");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("top");
    QTest::newRow("saved place") << "3420"
                                 << "1800" << QPoint(228, 120) << 3420.f << 1800.f;
    // -150 twips is 10 pixels past the left edge. Most of the 206 pixel wide bar is still on the
    // screen, so the place is kept exactly and not pulled in.
    QTest::newRow("partly off the left") << "-150"
                                         << "1800" << QPoint(-10, 120) << -150.f << 1800.f;
    // Off every screen: onto the 800 x 600 screen, wholly.
    QTest::newRow("off the left, far below") << "-150"
                                             << "30000" << QPoint(0, 545) << 0.f << 8175.f;
    // Text without a leading number, and a missing value, both read as 0.
    QTest::newRow("no number") << "abc"
                               << "" << QPoint(0, 0) << 0.f << 0.f;
    // Places are read leniently: leading blanks are skipped and trailing text is dropped, so
    // "300px" is 300 twips or 20 pixels, and " 45" is 3 pixels. The slot count is stricter, see
    // slotCountAtStartup_data.
    QTest::newRow("leading number") << "300px"
                                    << " 45" << QPoint(20, 3) << 300.f << 45.f;
}

// Checks the pixel position and the twip properties separately, so that a place corrected in one
// of them but not in the other is noticed.
void tst_bar_form1::startupPosition()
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

// Values that parse but can't be a place. 1e30 fits a float, yet its pixel value is far outside an
// int; 1e400 overflows even a double; nan compares false with every number, so it slips past a
// check written as "less than the minimum or greater than the maximum".
void tst_bar_form1::hostilePlaceIsHeld_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("1e30") << "1e30";
    QTest::newRow("-1e30") << "-1e30";
    QTest::newRow("inf") << "inf";
    QTest::newRow("-inf") << "-inf";
    QTest::newRow("nan") << "nan";
    QTest::newRow("1e400") << "1e400";
}

// Loads the extreme value, saves, then loads the saved text into a second bar. Both bars must
// stand at the same place, so a save and a restart can't make the bar wander.
void tst_bar_form1::hostilePlaceIsHeld()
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
    // Two outcomes are allowed: the text is untouched because the save was skipped, or it was
    // replaced by a number that is finite when read the way start-up reads it.
    QVERIFY(bar.get(kKeyX) == value || std::isfinite(LeadingNumber(bar.get(kKeyX))));
    // The second bar has a store of its own, so the two values are copied across to stand for a
    // restart.
    Bar again;
    again.set(kKeyX, bar.get(kKeyX));
    again.set(kKeyY, bar.get(kKeyY));
    QCOMPARE(again.load().pos(), before);
}

// Only the exact text "Y" switches topmost on. Lower-case "y" and "Yes" count as a choice, but as
// off, and so still cause a platform call. Empty text means no choice was made and causes none.
void tst_bar_form1::alwaysOnTopAtStartup_data()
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

void tst_bar_form1::alwaysOnTopAtStartup()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    QFETCH(QStringList, topmostCalls);
    Bar bar;
    // For the empty row the key is left out of the store altogether, so that row covers a store
    // that never had the setting.
    if (!stored.isEmpty())
        bar.set(kKeyOnTop, stored);
    Form1& form = bar.load();
    QCOMPARE(control<QAction>(form, "menu_Front")->isChecked(), checked);
    // Compares the whole list of matching calls, so a repeated call or an extra off before the on
    // fails too.
    QCOMPARE(bar.platform.calls.filter(QStringLiteral("setTopmost")), topmostCalls);
    // A non-empty choice makes the bar visible already during start-up.
    QCOMPARE(form.isVisible(), !stored.isEmpty());
    // Start-up doesn't normalise the stored text: "y" stays "y" although it is treated as off.
    QCOMPARE(bar.get(kKeyOnTop), stored);
}

// Whole numbers from 0 to 32762 are accepted, both ends included; anything outside falls back to
// 30 and is not clamped, so 32763 gives 30. Halves round to the even neighbour: 7.5 and 8.5 both
// become 8, where rounding halves up would turn 8.5 into 9. Unlike a place, the text must be a
// number as a whole, so "12abc" also gives 30.
void tst_bar_form1::slotCountAtStartup_data()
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

// Also checks that setting up the scroll bar is silent: a valueChanged during loading would set
// off whatever handles scrolling before the user has touched anything.
void tst_bar_form1::slotCountAtStartup()
{
    QFETCH(QString, stored);
    QFETCH(int, max);
    Bar bar;
    if (!stored.isEmpty())
        bar.set(kKeyCount, stored);
    // make() builds the form without loading it. The spy has to be attached between construction
    // and Form_Load(), or it would miss signals sent while loading; that is why load() isn't used
    // here.
    bar.make();
    QSignalSpy changes(control<QScrollBar>(*bar.form, "HScroll1"), &QScrollBar::valueChanged);
    bar.form->Form_Load();
    QCOMPARE(control<QScrollBar>(*bar.form, "HScroll1")->maximum(), max);
    QCOMPARE(control<QScrollBar>(*bar.form, "HScroll1")->value(), 0);
    QVERIFY(changes.isEmpty());
}

// A .BAT file gets the stock executable picture and a .TXT file the stock file picture, each on
// both the button and its backing. The boxes go in pairs, button then backing: Picture1 and
// Picture2 for slot 1, PICTURE3 and Picture4 for slot 2, up to Picture9 and Picture10 for slot 5.
void tst_bar_form1::firstPageShowsSlots1To5()
{
    Bar bar;
    bar.set(SlotKey(1), QStringLiteral("C:\\A.BAT"));
    bar.set(SlotKey(3), QStringLiteral("C:\\DOCS\\README.TXT"));
    // Slot 6 lies just past the first page. Picture9, the button of slot 5, must stay blank, which
    // shows that the page starts at slot 1 and isn't shifted by one.
    bar.set(SlotKey(6), QStringLiteral("C:\\B.BAT"));
    Form1& form = bar.load();
    SlotStrip& strip = testsupport::slotStrip(form);
    const QImage image2 = strip.stockFilePicture();
    const QImage image3 = strip.stockExecutablePicture();
    // A null image would also equal a box that has no picture, so the comparisons for slot 1 mean
    // something only if the stock picture loaded.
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
void tst_bar_form1::themeChangeShowsThePageAgain()
{
    Bar bar;
    const QString tool = QStringLiteral("/opt/tools/tool");
    const QString last = QStringLiteral("C:\\A.BAT");
    bar.set(SlotKey(2), tool);
    // Slot 5 is the last slot of the page. A refresh that walks over slots 1 to 5 and leaves the
    // last one as the current slot would make the open menu delete slot 5; with slot 5 filled,
    // that mistake shows.
    bar.set(SlotKey(5), last);
    // The fake platform looks up facts by path, and then the icon by the name in those facts.
    // Exchanging the image under the same name, as done below, is what a change of theme looks
    // like to the bar.
    FileFacts facts;
    facts.kind = FileKind::NativeProgram;
    facts.icon = QStringLiteral("tool");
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
    QColor inMenu;
    // Runs while the menu is open, so the theme change arrives between the press on the slot and
    // the choice. The colour is sampled here because the chosen deletion blanks the box
    // afterwards.
    bar.platform.onPopupMenu = [&](QMenu&) {
        bar.platform.themeChangeCallback();
        inMenu = shown->contents().pixelColor(8, 8);
    };
    // Menu choices are queued before the menu opens. The text is the start of the caption, here of
    // "削除(&D)", without its mnemonic.
    bar.platform.menuChoices = {QStringLiteral("削除")};
    testsupport::slotStrip(form).SlotButton_MouseDown(2, 2);
    QCOMPARE(inMenu, QColor(Qt::blue));
    // The deletion hit slot 2, where the press was, and both the store and the picture show it.
    QCOMPARE(bar.get(SlotKey(2)), QString());
    QVERIFY(shown->isBlank());
    QCOMPARE(bar.get(SlotKey(5)), last);
}

// Each trigger flips three things together: the check mark, the stored text and the window
// manager's state. Switching off stores "N" and doesn't remove the key, so the next start-up asks
// for topmost off explicitly.
void tst_bar_form1::menuFrontTwice()
{
    Bar bar;
    Form1& form = bar.load();
    control<QAction>(form, "menu_Front")->trigger();
    QVERIFY(control<QAction>(form, "menu_Front")->isChecked());
    QCOMPARE(bar.get(kKeyOnTop), QStringLiteral("Y"));
    // The optional is compared with a definite value, so a platform that was never asked fails
    // here as well as one asked for the opposite.
    QCOMPARE(bar.platform.topmost, std::optional<bool>(true));
    control<QAction>(form, "menu_Front")->trigger();
    QVERIFY(!control<QAction>(form, "menu_Front")->isChecked());
    QCOMPARE(bar.get(kKeyOnTop), QStringLiteral("N"));
    QCOMPARE(bar.platform.topmost, std::optional<bool>(false));
    // The store was empty, so start-up added no call of its own and these two are the whole list,
    // in this order.
    QCOMPARE(bar.platform.calls.filter(QStringLiteral("setTopmost")),
             QStringList({QStringLiteral("setTopmost Form1 on"), QStringLiteral("setTopmost Form1 off")}));
    // The toggle keeps the bar where it is and visible.
    QVERIFY(form.isVisible());
    QCOMPARE(form.pos(), QPoint(0, 0));
}

// The same toggle reached through a real press on the logo strip, starting from on. Here it is the
// right button that opens the main menu; the other logo strip tests open it with the left.
void tst_bar_form1::menuFrontThroughTheMainMenu()
{
    Bar bar;
    bar.set(kKeyOnTop, QStringLiteral("Y"));
    Form1& form = bar.load();
    bar.platform.menuChoices = {QStringLiteral("常に手前")};
    QTest::mousePress(control<PictureBox>(form, "Picture11"), Qt::RightButton, {}, QPoint(3, 3));
    QCOMPARE(bar.platform.menuTitles, QStringList{QStringLiteral("ﾌｧｲﾙ(&F)")});
    QVERIFY(!control<QAction>(form, "menu_Front")->isChecked());
    QCOMPARE(bar.get(kKeyOnTop), QStringLiteral("N"));
    QCOMPARE(bar.platform.topmost, std::optional<bool>(false));
}

// The bar moves by release minus press, in twips. For "right and up", 1500 + (400 - 100) = 1800
// and 3000 + (150 - 200) = 2950. For "left and down", 1500 + (10 - 150) = 1360 and 3000 + (300 -
// 40) = 3260.
void tst_bar_form1::logoStripMovesTheBar_data()
{
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<QPoint>("after");
    // 10 twips per pixel (144 dots per inch) makes every twip step here a whole pixel.
    QTest::newRow("right and up") << QPointF(100, 200) << QPointF(400, 150) << QPoint(1800, 2950);
    QTest::newRow("same point") << QPointF(100, 200) << QPointF(100, 200) << QPoint(1500, 3000);
    QTest::newRow("left and down") << QPointF(150, 40) << QPointF(10, 300) << QPoint(1360, 3260);
}

void tst_bar_form1::logoStripMovesTheBar()
{
    QFETCH(QPointF, press);
    QFETCH(QPointF, release);
    QFETCH(QPoint, after);
    // The scale has to be set before the form exists. At 15 twips per pixel a step such as 50
    // twips would fall between two pixels, and the exact comparisons below would fail on rounding.
    Bar bar(10);
    bar.set(kKeyX, QStringLiteral("1500"));
    bar.set(kKeyY, QStringLiteral("3000"));
    Form1& form = bar.load();
    form.show();
    // Sends the box's own signal, which carries twips, so the handlers can be tested apart from
    // the conversion of real mouse events; logoStripWithTheRealMouse covers that part. The first
    // argument, 1, stands for the left button.
    emit control<PictureBox>(form, "Picture11")->mouseDown(1, 0, float(press.x()), float(press.y()));
    QCOMPARE(bar.platform.menuTitles, QStringList{QStringLiteral("ﾌｧｲﾙ(&F)")});
    // The press remembers its point, and the release subtracts it. The press also saves the
    // current place, which the two store checks show as unchanged text.
    QCOMPARE(form.PressX, float(press.x()));
    QCOMPARE(form.PressY, float(press.y()));
    QCOMPARE(bar.get(kKeyX), QStringLiteral("1500"));
    QCOMPARE(bar.get(kKeyY), QStringLiteral("3000"));
    emit control<PictureBox>(form, "Picture11")->mouseUp(1, 0, float(release.x()), float(release.y()));
    QCOMPARE(form.Left(), float(after.x()));
    QCOMPARE(form.Top(), float(after.y()));
    // The release saves after moving, so the store has the new place and not the one the bar was
    // dragged from.
    QCOMPARE(bar.get(kKeyX), QString::number(after.x()));
    QCOMPARE(bar.get(kKeyY), QString::number(after.y()));
}

// The same move with real events at 15 twips per pixel. A press at (2, 20) arrives as 30 and 300
// twips. The release at (7, 10) is 5 pixels right and 10 up, so the bar goes from (100, 200) to
// (105, 190), stored as 105 * 15 = 1575 and 190 * 15 = 2850.
void tst_bar_form1::logoStripWithTheRealMouse()
{
    Bar bar;
    bar.set(kKeyX, QStringLiteral("1500"));
    bar.set(kKeyY, QStringLiteral("3000"));
    Form1& form = bar.load();
    form.show();
    QTest::mousePress(control<PictureBox>(form, "Picture11"), Qt::LeftButton, {}, QPoint(2, 20));
    QCOMPARE(form.PressX, 30.f);
    QCOMPARE(form.PressY, 300.f);
    QTest::mouseRelease(control<PictureBox>(form, "Picture11"), Qt::LeftButton, {}, QPoint(7, 10));
    QCOMPARE(form.pos(), QPoint(105, 190));
    QCOMPARE(bar.get(kKeyX), QStringLiteral("1575"));
    QCOMPARE(bar.get(kKeyY), QStringLiteral("2850"));
}

void tst_bar_form1::logoStripDrag_data()
{
    QTest::addColumn<QPoint>("travel");
    QTest::addColumn<bool>("drag");
    // The distance comes from the running application's settings, so the two boundary rows are
    // built from it. With a distance of 10 they travel 11 and 10 pixels in Manhattan length, and
    // only the first is a drag: travelling exactly the distance doesn't close the menu.
    const int distance = QApplication::startDragDistance();
    QTest::newRow("down and right") << QPoint(60, 40) << true;
    // The release lands outside the bar, so it reaches the strip only if the strip holds the
    // pointer.
    QTest::newRow("up and left, off the bar") << QPoint(-90, -70) << true;
    QTest::newRow("just beyond the drag distance") << QPoint(distance, 1) << true;
    QTest::newRow("within the drag distance") << QPoint(distance / 2, distance / 2) << false;
}

// A press on the logo strip opens the main menu; a pointer that then travels
// beyond the drag distance with the button down closes it, running nothing, and
// the strip takes the pointer, so that the release moves the bar as MouseUp does.
void tst_bar_form1::logoStripDrag()
{
    QFETCH(QPoint, travel);
    QFETCH(bool, drag);
    Bar bar;
    bar.set(kKeyX, QStringLiteral("1500"));
    bar.set(kKeyY, QStringLiteral("3000"));
    Form1& form = bar.load();
    form.show();
    // The test sends events to the native window and maps points to the screen, and both need a
    // window that is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* strip = control<PictureBox>(form, "Picture11");
    // Events sent to the window take window coordinates, so the point on the strip is mapped to
    // the form first.
    const QPoint press = strip->mapTo(&form, QPoint(2, 20));
    bool closed = false;
    // The fake platform calls this in place of running the menu, which lets the test move the
    // pointer while the press is still being handled.
    bar.platform.onPopupMenu = [&](QMenu& menu) {
        menu.show();
        // Only the global position carries the travel; the local point is a filler. A move has no
        // button of its own, so the held left button is given in the set of pressed buttons.
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(form.mapToGlobal(press + travel)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &move);
        // Noted before the hide() below, after which the menu would look closed in the rows
        // without a drag too.
        closed = !menu.isVisible();
        menu.hide();
    };
    // Sent to the window and not to the strip: Qt then chooses the receiving widget itself and
    // honours a mouse grab. An event sent straight to the strip would arrive with or without the
    // grab and prove nothing.
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, press);
    QCOMPARE(bar.platform.menuTitles, QStringList{QStringLiteral("ﾌｧｲﾙ(&F)")});
    QCOMPARE(closed, drag);
    QCOMPARE(QWidget::mouseGrabber() == strip, drag);
    // The press saved the place, as any press does.
    QCOMPARE(bar.get(kKeyX), QStringLiteral("1500"));
    // Without a drag the strip has no grab, and a release at the press point moves the bar by
    // nothing: it stays at 1500 / 15 = 100 and 3000 / 15 = 200.
    if (!drag) {
        QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, press);
        QCOMPARE(form.pos(), QPoint(100, 200));
        return;
    }
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, press + travel);
    // The grab must end with the release, or the strip would go on swallowing clicks meant for
    // other widgets.
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    // The travel is added in pixels and stored in twips. For (60, 40) the bar ends at (160, 240),
    // stored as 2400 and 3600.
    QCOMPARE(form.pos(), QPoint(100, 200) + travel);
    QCOMPARE(bar.get(kKeyX), QString::number((100 + travel.x()) * 15));
    QCOMPARE(bar.get(kKeyY), QString::number((200 + travel.y()) * 15));
    QVERIFY(form.isVisible());
}

// This hide button saves before it hides: (20, 30) is stored as 300 and 450.
// hideWithMenuMinSavesNothing is the counterpart, where the menu item hides the bar and leaves the
// store alone.
void tst_bar_form1::hideWithPicture17SavesThePosition()
{
    Bar bar;
    Form1& form = bar.load();
    form.show();
    form.move(20, 30);
    QTest::mouseClick(control<PictureBox>(form, "Picture17"), Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!form.isVisible());
    QCOMPARE(bar.get(kKeyX), QStringLiteral("300"));
    QCOMPARE(bar.get(kKeyY), QStringLiteral("450"));
    // A hidden bar keeps its place, its slots and its tray icon.
    QCOMPARE(form.pos(), QPoint(20, 30));
    QVERIFY(bar.platform.trayShown);
    QVERIFY(!bar.called(QStringLiteral("endProgram")));
}

// The bar is moved away from its stored place before hiding, so a save would show up in both keys.
// "X" keeps its old text, and "Y", which was never stored, stays missing.
void tst_bar_form1::hideWithMenuMinSavesNothing()
{
    Bar bar;
    bar.set(kKeyX, QStringLiteral("150"));
    Form1& form = bar.load();
    form.show();
    form.move(20, 30);
    control<QAction>(form, "menu_Min")->trigger();
    QVERIFY(!form.isVisible());
    QCOMPARE(bar.get(kKeyX), QStringLiteral("150"));
    QCOMPARE(bar.get(kKeyY), QString());
    QVERIFY(bar.platform.trayShown);
}

// "removals" counts the requests to take the tray icon away and "ends" those to end the program.
// The main menu's exit asks for the removal twice. A plain close unloads the form but doesn't call
// endProgram.
void tst_bar_form1::exits_data()
{
    QTest::addColumn<QString>("exit");
    QTest::addColumn<bool>("hiddenFirst");
    QTest::addColumn<int>("removals");
    QTest::addColumn<int>("ends");
    QTest::newRow("Picture13") << "Picture13" << false << 1 << 1;
    QTest::newRow("menu_END") << "menu_END" << false << 2 << 1;
    QTest::newRow("menu_ENDT") << "menu_ENDT" << false << 1 << 1;
    QTest::newRow("menu_ENDT while hidden") << "menu_ENDT" << true << 1 << 1;
    QTest::newRow("close box") << "close box" << false << 1 << 0;
    QTest::newRow("close()") << "close" << false << 1 << 0;
    QTest::newRow("close() while hidden") << "close" << true << 1 << 0;
}

// Every exit leaves the last place of the bar in "X" and "Y" and the tray icon
// gone; a close runs the unload steps once.
void tst_bar_form1::exits()
{
    QFETCH(QString, exit);
    QFETCH(bool, hiddenFirst);
    QFETCH(int, removals);
    QFETCH(int, ends);
    Bar bar;
    bar.set(kKeyX, QStringLiteral("3420"));
    bar.set(kKeyY, QStringLiteral("1800"));
    Form1& form = bar.load();
    form.show();
    // The "close box" row needs the native window behind the form.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Moves the bar off its stored place, so the 4500 and 2250 expected at the end (300 * 15 and
    // 150 * 15) can only have come from the exit.
    form.move(300, 150);
    // Hiding through menu_Min saves nothing, so in these rows the exit itself has to save the
    // place of a hidden bar.
    if (hiddenFirst)
        control<QAction>(form, "menu_Min")->trigger();

    if (exit == QLatin1String("Picture13")) {
        QTest::mouseClick(control<PictureBox>(form, "Picture13"), Qt::LeftButton, {}, QPoint(3, 3));
    } else if (exit == QLatin1String("menu_END")) {
        // Both exit items have a caption starting with 終了. Which of them runs depends on the menu
        // that opens: the main menu here, the tray menu in the next branch.
        bar.platform.menuChoices = {QStringLiteral("終了")};
        emit control<PictureBox>(form, "Picture11")->mouseDown(1, 0, 30, 30);
    } else if (exit == QLatin1String("menu_ENDT")) {
        bar.platform.menuChoices = {QStringLiteral("終了")};
        bar.platform.trayEvent(TrayEvent::RightDown);
        // The right press on the tray icon opened menu_POP, and 終了 was chosen there.
        QCOMPARE(bar.platform.menuTitles, QStringList{QStringLiteral("ﾎﾟｯﾌﾟｱｯﾌﾟ")});
        // The fake platform takes a choice off the queue when it uses it, so an empty queue shows
        // that the item was found and run.
        QVERIFY(bar.platform.menuChoices.empty());
    } else if (exit == QLatin1String("close box")) {
        // Goes through the native window, the way a window manager's close request arrives; the
        // last branch calls the widget's close() directly.
        form.windowHandle()->close();
    } else {
        form.close();
    }

    QCOMPARE(bar.get(kKeyX), QStringLiteral("4500"));
    QCOMPARE(bar.get(kKeyY), QStringLiteral("2250"));
    QVERIFY(!bar.platform.trayShown);
    // Exact counts, because a second run of the unload steps would leave the same store and tray
    // state and show only here.
    QCOMPARE(bar.count(QStringLiteral("trayRemove")), removals);
    QCOMPARE(bar.count(QStringLiteral("endProgram")), ends);
}

// The release on the logo strip saves under the upper-case spelling of the name, the other listed
// actions under the mixed-case one. A change in either spelling would alter what a fresh store
// file contains.
void tst_bar_form1::appNameOfEachSave_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("app");
    const QStringList place{QStringLiteral("X"), QStringLiteral("Y")};
    QTest::newRow("Picture11 release") << "Picture11 release" << place << "KESTAVOR40";
    QTest::newRow("Picture11 press") << "Picture11 press" << place << "Kestavor40";
    QTest::newRow("Picture17") << "Picture17" << place << "Kestavor40";
    QTest::newRow("Picture13") << "Picture13" << place << "Kestavor40";
    QTest::newRow("menu_ENDT") << "menu_ENDT" << place << "Kestavor40";
    QTest::newRow("close") << "close" << place << "Kestavor40";
    QTest::newRow("menu_Front") << "menu_Front" << QStringList{QStringLiteral("常に手前")} << "Kestavor40";
}

// The store keeps the name a key was first saved under, so on a fresh store
// the file shows the form each save uses.
void tst_bar_form1::appNameOfEachSave()
{
    QFETCH(QString, action);
    QFETCH(QStringList, keys);
    QFETCH(QString, app);
    // Nothing is stored beforehand: a bar.set() of the same key would be its first save and would
    // fix the name before the action ran.
    Bar bar;
    Form1& form = bar.load();
    form.show();
    if (action == QLatin1String("Picture11 release"))
        emit control<PictureBox>(form, "Picture11")->mouseUp(1, 0, 30, 30);
    else if (action == QLatin1String("Picture11 press"))
        emit control<PictureBox>(form, "Picture11")->mouseDown(1, 0, 30, 30);
    else if (action == QLatin1String("Picture17"))
        form.Picture17_Click();
    else if (action == QLatin1String("Picture13"))
        form.Picture13_Click();
    else if (action == QLatin1String("menu_ENDT"))
        control<QAction>(form, "menu_ENDT")->trigger();
    else if (action == QLatin1String("close"))
        form.close();
    else
        control<QAction>(form, "menu_Front")->trigger();

    // Reads the database file itself, since bar.get() returns the value and not the name it is
    // stored under.
    for (const QString& key : keys)
        QCOMPARE(storedAppName(bar.store->path(), key), app);
}

void tst_bar_form1::failedSavesToldOncePerAction_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("exit button") << "Picture13";
    QTest::newRow("exit command") << "menu_END";
    QTest::newRow("tray exit command") << "menu_ENDT";
    QTest::newRow("close box") << "close";
    QTest::newRow("hide button") << "Picture17";
    QTest::newRow("logo strip press") << "Picture11 press";
}

// With another program holding the write lock every save fails: each action
// says so once, however many saves it makes (an exit saves the place twice).
void tst_bar_form1::failedSavesToldOncePerAction()
{
    QFETCH(QString, action);
    Bar bar(15, 100);
    bar.set(kKeyX, QStringLiteral("0"));
    Form1& form = bar.load();
    form.show();
    // A second connection to the same database file plays the other program.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(bar.store->path()).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would wait for its first
    // write and block nothing yet.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    if (action == QLatin1String("Picture13"))
        form.Picture13_Click();
    else if (action == QLatin1String("menu_END"))
        control<QAction>(form, "menu_END")->trigger();
    else if (action == QLatin1String("menu_ENDT"))
        control<QAction>(form, "menu_ENDT")->trigger();
    else if (action == QLatin1String("close"))
        form.close();
    else if (action == QLatin1String("Picture17"))
        form.Picture17_Click();
    else
        emit control<PictureBox>(form, "Picture11")->mouseDown(1, 0, 30, 30);

    // Releases the lock before anything is checked: a failed QCOMPARE returns from the test at
    // once and would skip the clean-up, leaving the connection open.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Saving a place writes two keys, and an exit does so twice, so a message per failed write
    // would give up to four. Exactly one is expected.
    QCOMPARE(bar.platform.messages.size(), 1);
    // Only the start of the message is fixed; what follows it may differ.
    QVERIFY(bar.platform.messages[0].startsWith(QStringLiteral("設定を保存できませんでした")));
    QCOMPARE(bar.get(kKeyX), QStringLiteral("0"));
}

void tst_bar_form1::layout_data()
{
    // Pixels at 15 twips per pixel, relative to the parent (Frame1 for every
    // control but Frame1 itself).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    // The frame is larger than the 206 x 55 client area and starts above and left of it, so its
    // own border lies outside the visible part. A child at (4, 9) in the frame appears at (3, 3)
    // on the form.
    QTest::newRow("Frame1") << "Frame1" << QRect(-1, -6, 208, 62);
    QTest::newRow("Picture11") << "Picture11" << QRect(4, 9, 13, 34);
    // Button and backing of a slot share their top left corner. For slots 1 to 3 the backing is 36
    // x 36 against 34 x 34, so two pixels show on the right and below; for slots 4 and 5 it is
    // only taller and shows just below.
    QTest::newRow("Picture1") << "Picture1" << QRect(18, 9, 34, 34);
    QTest::newRow("Picture2") << "Picture2" << QRect(18, 9, 36, 36);
    QTest::newRow("PICTURE3") << "PICTURE3" << QRect(56, 9, 34, 34);
    QTest::newRow("Picture4") << "Picture4" << QRect(56, 9, 36, 36);
    QTest::newRow("Picture5") << "Picture5" << QRect(94, 9, 34, 34);
    QTest::newRow("Picture6") << "Picture6" << QRect(94, 9, 36, 36);
    QTest::newRow("Picture7") << "Picture7" << QRect(132, 9, 34, 34);
    QTest::newRow("Picture8") << "Picture8" << QRect(132, 9, 34, 36);
    QTest::newRow("Picture9") << "Picture9" << QRect(170, 9, 34, 34);
    QTest::newRow("Picture10") << "Picture10" << QRect(170, 9, 34, 36);
    QTest::newRow("Picture13") << "Picture13" << QRect(4, 47, 18, 11);
    QTest::newRow("Picture17") << "Picture17" << QRect(23, 47, 15, 11);
    QTest::newRow("HScroll1") << "HScroll1" << QRect(40, 47, 114, 11);
    QTest::newRow("Picture12") << "Picture12" << QRect(156, 48, 11, 11);
    QTest::newRow("Picture14") << "Picture14" << QRect(168, 48, 11, 11);
    QTest::newRow("Picture15") << "Picture15" << QRect(180, 48, 11, 11);
    QTest::newRow("Picture16") << "Picture16" << QRect(192, 48, 11, 11);
}

void tst_bar_form1::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    Bar bar;
    Form1& form = bar.load();
    QCOMPARE(form.size(), QSize(206, 55));
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    // The parent is checked along with the geometry, since the rectangles are relative to it and
    // would mean another place under another parent.
    QCOMPARE(widget->parentWidget(), name == QLatin1String("Frame1") ? &form : control<QWidget>(form, "Frame1"));
    QCOMPARE(widget->geometry(), rect);
    // Nothing is cut off by the edge of the client area.
    const QRect onForm(widget->mapTo(&form, QPoint(0, 0)), widget->size());
    // Frame1 is exempt because it overhangs the client area. The tightest control downwards,
    // Picture16, maps to (191, 42) and ends at row 52 of 0 to 54.
    if (name != QLatin1String("Frame1"))
        QVERIFY2(form.rect().contains(onForm), qPrintable(name));
}

// Asks the frame which child is on top at a point, which depends on the stacking order of the
// overlapping boxes. A backing picture in front would take the clicks meant for its button.
void tst_bar_form1::buttonPicturesLieInFront()
{
    Bar bar;
    Form1& form = bar.load();
    for (int k = 1; k <= 5; ++k) {
        PictureBox* button = testsupport::slotStrip(form).buttonPicture(k);
        QCOMPARE(control<QWidget>(form, "Frame1")->childAt(button->geometry().center()), button);
        QCOMPARE(control<QWidget>(form, "Frame1")->childAt(button->geometry().topLeft()), button);
        // The backing picture shows only where it is larger.
        PictureBox* backing = testsupport::slotStrip(form).backingPicture(k);
        // The bottom left corner is used because every backing reaches below its button, but not
        // every one reaches past its right side. For slot 4 the backing ends at row 44 and the
        // button at row 42.
        QCOMPARE(control<QWidget>(form, "Frame1")->childAt(backing->geometry().bottomLeft()), backing);
    }
}

void tst_bar_form1::looks()
{
    Bar bar;
    Form1& form = bar.load();
    // Grabbing renders the widget into an image without showing the form. The box is 34 pixels
    // square, so 0 and 33 are opposite corners of its black border, and (10, 10) is on the grey
    // face.
    const QImage button = control<PictureBox>(form, "Picture1")->grab().toImage();
    QCOMPARE(button.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(button.pixelColor(33, 33), QColor(Qt::black));
    QCOMPARE(button.pixelColor(10, 10), QColor(192, 192, 192));
    // Sunken: dark at the top left, light at the bottom right.
    const QImage backing = control<PictureBox>(form, "Picture2")->grab().toImage();
    QVERIFY(backing.pixelColor(0, 0).lightness() < 160);
    QCOMPARE(backing.pixelColor(35, 35), QColor(Qt::white));
    QCOMPARE(backing.pixelColor(10, 10), QColor(192, 192, 192));
    // At twice the scale every edge is two pixels thick on each side, and the
    // far edges reach the last pixel of the box.
    QImage scaled(control<PictureBox>(form, "Picture2")->size() * 2, QImage::Format_ARGB32_Premultiplied);
    // The ratio has to be set before rendering, so that the box paints itself at twice the size
    // and doesn't fill just a quarter of the image.
    scaled.setDevicePixelRatio(2);
    // Red isn't one of the expected edge colours, so a pixel the box failed to paint can't pass
    // for an edge.
    scaled.fill(Qt::red);
    control<PictureBox>(form, "Picture2")->render(&scaled);
    // The backing is 36 pixels square, so the image is 72 and the last index 71. Being square, it
    // needs only one such value for both directions.
    const int last = scaled.width() - 1;
    // One logical pixel of edge covers two image pixels: columns 0 and 1 on the dark side, 70 and
    // 71 on the light side. Row 20 is well away from the corners, where the two colours meet.
    for (int x : {0, 1})
        QCOMPARE(scaled.pixelColor(x, 20), QColor(128, 128, 128));
    for (int x : {last - 1, last})
        QCOMPARE(scaled.pixelColor(x, 20), QColor(Qt::white));
    for (int y : {last - 1, last})
        QCOMPARE(scaled.pixelColor(20, y), QColor(Qt::white));
    // Logo strip: blue behind its picture.
    QVERIFY(!control<PictureBox>(form, "Picture11")->picture().isNull());
    // At 11 x 32 the picture leaves one pixel on each side of the 13 x 34 strip.
    QCOMPARE(control<PictureBox>(form, "Picture11")->picture().size(), QSize(11, 32));
    for (const char* name : {"Picture13", "Picture17", "Picture12", "Picture14", "Picture15", "Picture16"}) {
        PictureBox* box = control<PictureBox>(form, name);
        QVERIFY2(!box->picture().isNull(), name);
    }
}

// The page step of 5 equals the number of slots shown, so a click beside the thumb moves on by a
// full page without skipping or repeating a slot.
void tst_bar_form1::scrollBarSettings()
{
    Bar bar;
    Form1& form = bar.load();
    QScrollBar& scroll = *control<QScrollBar>(form, "HScroll1");
    QCOMPARE(scroll.orientation(), Qt::Horizontal);
    QCOMPARE(scroll.minimum(), 0);
    QCOMPARE(scroll.maximum(), 30);
    QCOMPARE(scroll.singleStep(), 1);
    QCOMPARE(scroll.pageStep(), 5);
    QVERIFY(!scroll.hasTracking());

    // A dragged thumb reports its value once, on release.
    form.show();
    // Tracking is off, so while the slider is down only its position changes and the value waits
    // for the release. Passing over 4 on the way to 7 must not be reported, or each step of a drag
    // would count as a change of page.
    QSignalSpy changes(&scroll, &QScrollBar::valueChanged);
    scroll.setSliderDown(true);
    scroll.setSliderPosition(4);
    scroll.setSliderPosition(7);
    QVERIFY(changes.isEmpty());
    scroll.setSliderDown(false);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), 7);
    // The same value again is no change.
    scroll.setValue(7);
    QCOMPARE(changes.size(), 1);
}

void tst_bar_form1::windowKind()
{
    Bar bar;
    Form1& form = bar.load();
    QCOMPARE(form.windowTitle(), QStringLiteral("KESTAVOR V4.0"));
    const Qt::WindowFlags flags = form.windowFlags();
    // The window types share bits, so testing for Qt::Tool with a plain "and" would also succeed
    // for some other types. Masking out the type and comparing it is exact.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what make the bar impossible to resize.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(bar.platform.calls.contains(QStringLiteral("setSkipTaskbar Form1 on")));
    QVERIFY(!form.programIcon().isNull());
    // Both sizes have to be in the icon itself, so that it needn't be scaled from the other one.
    QVERIFY(form.programIcon().availableSizes().contains(QSize(32, 32)));
    QVERIFY(form.programIcon().availableSizes().contains(QSize(16, 16)));
    QVERIFY(!form.windowIcon().isNull());
}

// Items are compared by name and by caption, in order. Two captions, those for help and exit,
// occur in both the main and the tray menu, so the object names are what tell these items apart.
// The "&" marks the mnemonic, and half-width letters count as different from full-width ones.
void tst_bar_form1::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("menu_file") << "menu_file"
                               << "ﾌｧｲﾙ(&F)"
                               << QStringList{"menu_Min", "menu_SWITCH", "menu_Front", "menu_help1", "menu_END"}
                               << QStringList{"最小化(&M)", "ｱｲｺﾝの数の変更(&N)", "常に手前に表示", "ヘルプ(&H)",
                                              "終了(&X)"};
    QTest::newRow("menu_EDIT") << "menu_EDIT"
                               << "編集"
                               << QStringList{"menu_EDITER", "menu_change", "menu_iconback", "menu_ERASE", "menu_fname"}
                               << QStringList{"編集(&E)", "アイコンの変更(&C)", "元のアイコンに戻す(&R)", "削除(&D)",
                                              "ファイル名"};
    QTest::newRow("menu_POP") << "menu_POP"
                              << "ﾎﾟｯﾌﾟｱｯﾌﾟ" << QStringList{"menu_reload", "menu_Ver", "menu_help", "menu_ENDT"}
                              << QStringList{"元に戻す(&R)", "ﾊﾞｰｼﾞｮﾝ情報(&V)", "ヘルプ(&H)", "終了(&X)"};
}

void tst_bar_form1::menus()
{
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    QFETCH(QStringList, captions);
    Bar bar;
    Form1& form = bar.load();
    // Made when first needed; the tray icon's when the platform asks for it
    // (the fake platform asks as the icon is added).
    QVERIFY(form.findChild<QMenu*>("menu_POP"));
    // The other two menus must not exist yet; the two calls that follow build them. The order
    // matters, as this check would fail after them.
    QVERIFY(!form.findChild<QMenu*>("menu_file") && !form.findChild<QMenu*>("menu_EDIT"));
    form.fileMenu();
    testsupport::slotStrip(form).editMenu();
    auto* m = form.findChild<QMenu*>(menu);
    QVERIFY(m);
    QCOMPARE(m->title(), title);
    QVERIFY(!m->isVisible());
    QStringList names, texts;
    for (QAction* a : m->actions()) {
        names << a->objectName();
        texts << a->text();
        QVERIFY(a->isEnabled());
        // menu_Front is the one item that can be checked. If another were checkable, triggering it
        // would leave a check mark behind.
        QCOMPARE(a->isCheckable(), a == control<QAction>(form, "menu_Front"));
    }
    QCOMPARE(names, items);
    QCOMPARE(texts, captions);
    QVERIFY(!control<QAction>(form, "menu_Front")->isChecked());
}

// Hides the bar first, because a freshly loaded one could be visible for other reasons. The tray
// event is delivered through the callback the bar gave to the platform.
void tst_bar_form1::trayCallbackReachesMouseMove()
{
    Bar bar;
    Form1& form = bar.load();
    control<QAction>(form, "menu_Min")->trigger();
    QVERIFY(!form.isVisible());
    // A left press on the tray icon brings the bar back.
    bar.platform.trayEvent(TrayEvent::LeftDown);
    QVERIFY(form.isVisible());
}

// Every save, by each of the handlers that save, writes the place only when the
// window manager has placed the bar, and only a place on a screen; otherwise the
// stored place stays as it was.
void tst_bar_form1::placeSavedOnlyWhereTheBarWas_data()
{
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    // (100, 50) is stored as 1500 and 750. The rows expecting "3420" and "1800" are those where
    // nothing may be written, as these are the values stored at the start.
    QTest::newRow("placed") << true << QPoint(100, 50) << "1500"
                            << "750";
    QTest::newRow("not placed yet") << false << QPoint(100, 50) << "3420"
                                    << "1800";
    // At x = -300 a bar 206 pixels wide ends at -94, so no part of it is on the screen.
    QTest::newRow("off every screen") << true << QPoint(-300, -400) << "3420"
                                      << "1800";
    // Here 106 of 206 columns and 40 of 55 rows are still on the 800 x 600 screen. That is enough
    // for the place to count, and it is stored as it is, negative x included.
    QTest::newRow("partly off") << true << QPoint(-100, 560) << "-1500"
                                << "8400";
}

void tst_bar_form1::placeSavedOnlyWhereTheBarWas()
{
    QFETCH(bool, placed);
    QFETCH(QPoint, at);
    QFETCH(QString, x);
    QFETCH(QString, y);
    // The handlers are called directly, without a window being shown. Picture11_MouseUp gets the
    // point (0, 0) with no press before it, so it moves the bar by nothing and saves where it
    // stands.
    const std::vector<std::function<void(Form1&)>> saves{
        [](Form1& form) { form.Picture17_Click(); },
        [](Form1& form) { form.Picture11_MouseUp(1, 0, 0, 0); },
        [](Form1& form) { form.Form_QueryUnload(); },
        [](Form1& form) { form.menu_ENDT_Click(); },
    };
    // Each handler gets a fresh bar and store; otherwise a place written by one could hide that
    // the next wrote nothing.
    for (std::size_t i = 0; i < saves.size(); ++i) {
        Bar bar;
        bar.set(kKeyX, QStringLiteral("3420"));
        bar.set(kKeyY, QStringLiteral("1800"));
        Form1& form = bar.load();
        // Set after loading and before the save, because it is the save that asks the platform
        // whether the bar has been placed.
        bar.platform.placed = placed;
        form.move(at);
        saves[i](form);
        QCOMPARE(bar.get(kKeyX), x);
        QCOMPARE(bar.get(kKeyY), y);
    }
}

// A bar on no screen goes onto the nearest one, wholly inside its available
// area, at start-up and when the screens change; one partly on a screen stays,
// unless a change of the screens left it so (the window manager may push it
// against the new edge meanwhile). Either way the store keeps what it had.
void tst_bar_form1::lostPlaceComesOnScreen_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QList<QRect>>("available");
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("atStart");
    QTest::addColumn<QList<QRect>>("screensLater");
    QTest::addColumn<QPoint>("later");
    QTest::addColumn<QPoint>("pushedTo"); // by the window manager as the screens changed; null: left
    const QList<QRect> one{QRect(0, 0, 1280, 1024)};
    // The available area is 32 pixels shorter than the screen. "far off one screen" therefore ends
    // at 1280 - 206 = 1074 and 992 - 55 = 937, not at the 969 that the full height would give.
    const QList<QRect> panel{QRect(0, 0, 1280, 992)};
    const QList<QRect> two{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1024, 768)};
    // The bar's frame is 206 x 55 pixels.
    QTest::newRow("far off one screen") << one << panel << QPoint(3000, 2000) << QPoint(1074, 937) << one
                                        << QPoint(1074, 937) << QPoint();
    // 80 of the 206 columns are on the screen, so the bar isn't moved even though it hangs over
    // the edge.
    QTest::newRow("partly on, kept exactly")
        << one << one << QPoint(1200, 0) << QPoint(1200, 0) << one << QPoint(1200, 0) << QPoint();
    // The bar ends at row -35, above the screen, so it is lost and goes to the nearest corner.
    QTest::newRow("above and left") << one << one << QPoint(-500, -90) << QPoint(0, 0) << one << QPoint(0, 0)
                                    << QPoint();
    QTest::newRow("on the right screen of two")
        << two << two << QPoint(2000, 300) << QPoint(2000, 300) << two << QPoint(2000, 300) << QPoint();
    // The point is 320 pixels right of the left screen but only 132 below the right one, so the
    // right one is nearer. x stays and y becomes 768 - 55 = 713.
    QTest::newRow("below the smaller right screen")
        << two << two << QPoint(1600, 900) << QPoint(1600, 713) << two << QPoint(1600, 713) << QPoint();
    // The place was good at start-up and is lost only when its screen goes. The bar moves to 1280
    // - 206 = 1074 and keeps its height of 300.
    QTest::newRow("right screen removed")
        << two << two << QPoint(2000, 300) << QPoint(2000, 300) << one << QPoint(1074, 300) << QPoint();
    // The bar starts 100 pixels right of the left screen and ends 894 pixels short of the other,
    // so it goes left, to 800 - 206 = 594. With no available areas listed, the whole screens
    // count.
    QTest::newRow("in the gap, nearer the left")
        << QList<QRect>{QRect(0, 0, 800, 600), QRect(2000, 0, 800, 600)} << QList<QRect>{} << QPoint(900, 100)
        << QPoint(594, 100) << QList<QRect>{QRect(0, 0, 800, 600)} << QPoint(594, 100) << QPoint();
    const QList<QRect> wide{QRect(0, 0, 2560, 1024)};
    // After the push to 1260, 20 columns are still visible, so the place alone looks acceptable.
    // The bar was wholly on the screen before, though, so the change is to blame and it is brought
    // in to 1074.
    QTest::newRow("wide screen shrank, the bar pushed against its edge")
        << wide << wide << QPoint(1680, 300) << QPoint(1680, 300) << one << QPoint(1074, 300) << QPoint(1260, 300);
    // The visible part shrinks from 80 columns to 50, but the bar already hung over the edge
    // before the change, so it is left alone.
    QTest::newRow("partly on a screen that shrank a little more")
        << one << one << QPoint(1200, 0) << QPoint(1200, 0) << QList<QRect>{QRect(0, 0, 1250, 1024)} << QPoint(1200, 0)
        << QPoint();
}

// Runs the two occasions one after the other: the check at start-up, then the one when the screens
// change.
void tst_bar_form1::lostPlaceComesOnScreen()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QList<QRect>, available);
    QFETCH(QPoint, stored);
    QFETCH(QPoint, atStart);
    QFETCH(QList<QRect>, screensLater);
    QFETCH(QPoint, later);
    QFETCH(QPoint, pushedTo);
    Bar bar;
    // Start-up checks the place against the screens, so they are set before the form loads.
    bar.platform.screenRects = screens;
    bar.platform.availableRects = available;
    bar.set(kKeyX, QString::number(stored.x() * 15));
    bar.set(kKeyY, QString::number(stored.y() * 15));
    Form1& form = bar.load();
    QCOMPARE(form.pos(), atStart);
    bar.platform.screenRects = screensLater;
    bar.platform.availableRects = {};
    // A null point means no push, so a row can't ask for a push to exactly (0, 0). The push comes
    // before the callback, as the bar has to judge the place the window manager left it at.
    if (!pushedTo.isNull())
        form.move(pushedTo);
    bar.platform.placeCheckCallback();
    QCOMPARE(form.pos(), later);
    // The correction isn't saved. The stored place still applies if the missing screen is back at
    // the next start.
    QCOMPARE(bar.get(kKeyX), QString::number(stored.x() * 15));
    QCOMPARE(bar.get(kKeyY), QString::number(stored.y() * 15));
}

// Where the platform cannot say where the bar is, no save writes the place;
// the rest of each save runs.
void tst_bar_form1::noPlaceKnownSavesNoPlace()
{
    // The handlers that save a place, among them the three exits and a plain close. The drag of
    // the last mouse handler is large enough to move the bar, which still must not lead to a save.
    const std::vector<std::function<void(Form1&)>> saves{
        [](Form1& form) { form.Picture17_Click(); },
        [](Form1& form) { form.Picture13_Click(); },
        [](Form1& form) { form.Picture11_MouseDown(1, 0, 30, 30); },
        [](Form1& form) { form.Picture11_MouseUp(1, 0, 300, 300); },
        [](Form1& form) { form.menu_ENDT_Click(); },
        [](Form1& form) { control<QAction>(form, "menu_END")->trigger(); },
        [](Form1& form) { form.close(); },
    };
    for (std::size_t i = 0; i < saves.size(); ++i) {
        Bar bar;
        bar.platform.knowsPlaces = false;
        Form1& form = bar.load();
        form.show();
        saves[i](form);
        // The index is the message because the handlers have no names; it tells which entry of the
        // list failed.
        QVERIFY2(bar.get(kKeyX).isEmpty() && bar.get(kKeyY).isEmpty(), qPrintable(QString::number(i)));
    }
    // The exits still remove the icon and end the program.
    Bar bar;
    // A separate bar for the exit through the main menu: skipping the save must not skip the steps
    // after it.
    bar.platform.knowsPlaces = false;
    Form1& form = bar.load();
    form.show();
    control<QAction>(form, "menu_END")->trigger();
    QVERIFY(!bar.platform.trayShown);
    QCOMPARE(bar.count(QStringLiteral("endProgram")), 1);
}

// Each window the bar opens is owned by it (so the window manager keeps it above
// the bar and out of the taskbar), as its own window.
void tst_bar_form1::dialogsBelongToTheBar_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("icon count") << "menu_SWITCH"
                                << "Form2";
    QTest::newRow("version") << "menu_Ver"
                             << "Form3";
    QTest::newRow("help") << "menu_help1"
                          << "Form4";
}

// Works for both kinds of dialog. One shown modally is examined inside the callback while it is
// open; one shown modelessly is found among the form's direct children once the action returns.
void tst_bar_form1::dialogsBelongToTheBar()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    Bar bar;
    Form1& form = bar.load();
    QWidget* opened = nullptr;
    bool wasWindow = false;
    // Closes the window from inside the callback, as a user would, so that the modal call can
    // return. Despite its name, "opened" holds the window's parent, which is what gets compared.
    bar.platform.onShowModal = [&](QWidget& w) {
        opened = w.parentWidget();
        wasWindow = w.isWindow();
        w.close();
    };
    control<QAction>(form, item)->trigger();
    // The search is limited to direct children, so a widget of that name deeper in the form can't
    // pass for the dialog.
    if (auto* w = form.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly)) {
        opened = w->parentWidget();
        wasWindow = w->isWindow();
        w->close();
    }
    QCOMPARE(opened, &form);
    // The parent alone isn't enough: a widget embedded in the bar would have the same one.
    QVERIFY(wasWindow);
}

// Asking again for a dialog a window manager has minimised restores it, in front
// and with the focus.
void tst_bar_form1::reopenedDialogComesBack_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("icon count") << "menu_SWITCH"
                                << "Form2";
    QTest::newRow("help") << "menu_help1"
                          << "Form4";
    QTest::newRow("help from the tray menu") << "menu_help"
                                             << "Form4";
}

void tst_bar_form1::reopenedDialogComesBack()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    Bar bar;
    Form1& form = bar.load();
    form.show();
    auto* action = control<QAction>(form, item);
    action->trigger();
    // A QPointer turns null when its object is deleted. If the second request destroyed the dialog
    // and built another, the comparison below would fail and no dangling pointer would be used.
    QPointer<QWidget> dialog = form.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
    QVERIFY(dialog);
    dialog->showMinimized();
    // Gives the focus to the bar first; otherwise the dialog might have kept it, and the last
    // check would pass without anything having been done.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    action->trigger();
    // The same object must come back, not a second dialog beside the minimised one.
    QCOMPARE(form.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly), dialog.data());
    QVERIFY(!(dialog->windowState() & Qt::WindowMinimized));
    QVERIFY(dialog->isVisible());
    // Activation is up to the window system and arrives later, so the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // Deletes the dialog while the bar still exists; Qt then removes it from the form's children,
    // so it isn't deleted a second time with the form.
    delete dialog;
}

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so the generated meta-object code is included at the end, after the class it refers to.
QTEST_MAIN(tst_bar_form1)
#include "tst_bar_form1.moc"
