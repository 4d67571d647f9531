/*
 * Drives the bar by keys, accessibility actions and mouse, and checks names, focus, started
 * programs and menus. A test stores slot paths, then calls load, which shows the form and waits
 * for it to be active, and then sends keys to whatever widget holds the focus. What happened is
 * read back from the fixture's platform object, which records starts, message boxes and menus, and
 * from the store. Scripted answers such as menuChoices, pickedFiles and startResult have to be in
 * place before the key or press that uses them.
 */
#include "bar/form1.h"
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

// The bar of the test support, shown and active, so that it has the keyboard
// focus. Controls are found by their object names.
struct ActiveBar : testsupport::BarFixture {
    // Hides the fixture's own set, which takes a key. Slots count from 1, and the tests fill them
    // before load.
    void set(int slot, const QString& path) { store->StoreSetting(kAppName, kSection, SlotKey(slot), path); }
    // False when the window does not become active in time. Callers wrap it in QVERIFY, since
    // without an active window key() has no focused widget to send to.
    bool load()
    {
        BarFixture::load();
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }
    template <typename T = PictureBox> T* control(const char* name) const
    {
        // Qualified, because the bare name would find this member template instead.
        return testsupport::control<T>(*form, name);
    }
    QScrollBar* scroll() const { return control<QScrollBar>("HScroll1"); }
    // Empty when nothing has the focus, so a comparison fails with a readable value instead of
    // following a null pointer.
    QString focusName() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    // A key as the user types it: to the focused control, passed on to its parents when unused.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) const
    {
        // The focus is looked up anew for each key, so a key sent after Tab goes to the control
        // that Tab reached.
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    }
};

namespace {

QString accessibleName(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the test of the same name, which then runs once for each row.
class tst_bar_keyboard : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. They hide or destroy the last open window, and the application
    // must not take that as a request to quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void controlsAreNamedButtons_data();
    void controlsAreNamedButtons();
    void slotNamesFollowPagesAndEdits();
    void tabOrder();
    void arrowsMoveAmongSlotsAndPages();
    void returnOrSpaceStartsTheFocusedSlot_data();
    void returnOrSpaceStartsTheFocusedSlot();
    void refusedEntryFromTheKeyboard();
    void heldKeyStartsOnce();
    void menuKeyOpensTheSlotMenuAtTheButton_data();
    void menuKeyOpensTheSlotMenuAtTheButton();
    void f10OpensTheMainMenu_data();
    void f10OpensTheMainMenu();
    void buttonsOfTheBottomRow();
    void screenReaderActions();
    void doubleClickStartsOnce_data();
    void doubleClickStartsOnce();
    void mouseLeavesTheFocusAlone();
};

// The slot names expect the two entries that the test stores, in slots 1 and 5; the other slots
// read 未登録.
void tst_bar_keyboard::controlsAreNamedButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("accessibleName");
    const int button = int(QAccessible::Button);
    // A slot's name is its number and the last part of its path. The entry in slot 1 is split at
    // backslashes, the one in slot 5 at slashes.
    QTest::newRow("Picture1") << "Picture1" << button << "アイコン1 EDIT.EXE";
    QTest::newRow("PICTURE3") << "PICTURE3" << button << "アイコン2 未登録";
    QTest::newRow("Picture5") << "Picture5" << button << "アイコン3 未登録";
    QTest::newRow("Picture7") << "Picture7" << button << "アイコン4 未登録";
    QTest::newRow("Picture9") << "Picture9" << button << "アイコン5 a.bat";
    QTest::newRow("Picture11") << "Picture11" << button << "メニュー";
    QTest::newRow("Picture13") << "Picture13" << button << "終了";
    QTest::newRow("Picture17") << "Picture17" << button << "最小化";
    QTest::newRow("Picture12") << "Picture12" << button << "1番目へ";
    QTest::newRow("Picture14") << "Picture14" << button << "10番目へ";
    QTest::newRow("Picture15") << "Picture15" << button << "20番目へ";
    QTest::newRow("Picture16") << "Picture16" << button << "30番目へ";
    QTest::newRow("HScroll1") << "HScroll1" << int(QAccessible::ScrollBar) << "表示位置";
    QTest::newRow("Form1") << "Form1" << int(QAccessible::Window) << "KESTAVOR V4.0";
    // The backing pictures are only the pressed look: pictures, no names.
    QTest::newRow("Picture2") << "Picture2" << int(QAccessible::Graphic) << "";
    QTest::newRow("Picture10") << "Picture10" << int(QAccessible::Graphic) << "";
}

void tst_bar_keyboard::controlsAreNamedButtons()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, accessibleName);
    ActiveBar bar;
    bar.set(1, QStringLiteral("C:\\TOOLS\\EDIT.EXE"));
    bar.set(5, QStringLiteral("/opt/x/a.bat"));
    QVERIFY(bar.load());
    // The form is the window itself, not a control on it, so it is taken from the fixture.
    QWidget* w = name == QLatin1String("Form1") ? bar.form.get() : testsupport::control<QWidget>(*bar.form, name);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), accessibleName);
    // Every control takes the focus by Tab, never by a click; a picture and the window do not.
    const bool control = !accessibleName.isEmpty() && w != bar.form.get();
    // The flag is false for Picture2 and Picture10, whose names are empty, and for Form1, which
    // has a name but is the window.
    QCOMPARE(bool(w->focusPolicy() & Qt::TabFocus), control);
    QVERIFY(!(w->focusPolicy() & Qt::ClickFocus));
    QCOMPARE(bool(iface->state().focusable), control);
}

// The buttons stay the same widgets while the slots behind them change, so a name has to be
// renewed on scrolling, on clearing and on registering.
void tst_bar_keyboard::slotNamesFollowPagesAndEdits()
{
    ActiveBar bar;
    bar.set(7, QStringLiteral("/opt/tools/seven.exe"));
    QVERIFY(bar.load());
    PictureBox* second = bar.control("PICTURE3");
    QCOMPARE(accessibleName(second), QStringLiteral("アイコン2 未登録"));

    // A button shows the slot of its position plus the scroll value: the second button gives 2 + 5
    // = 7, the fifth 5 + 5 = 10.
    bar.scroll()->setValue(5);
    QCOMPARE(accessibleName(second), QStringLiteral("アイコン7 seven.exe"));
    QCOMPARE(accessibleName(bar.control("Picture9")), QStringLiteral("アイコン10 未登録"));

    // Cleared from its menu, then registered anew.
    bar.platform.menuChoices = {QStringLiteral("削除")};
    QTest::mousePress(second, Qt::RightButton);
    QCOMPARE(accessibleName(second), QStringLiteral("アイコン7 未登録"));
    bar.platform.menuChoices = {QStringLiteral("編集")};
    // Answers the file choice that the 編集 command asks for.
    bar.platform.pickedFiles = {QStringLiteral("/home/u/新しい.exe")};
    QTest::mousePress(second, Qt::RightButton);
    QCOMPARE(accessibleName(second), QStringLiteral("アイコン7 新しい.exe"));

    // Back on the first page the button stands for slot 2 again, which the edits of slot 7 must
    // not have touched.
    bar.scroll()->setValue(0);
    QCOMPARE(accessibleName(second), QStringLiteral("アイコン2 未登録"));
}

void tst_bar_keyboard::tabOrder()
{
    ActiveBar bar;
    QVERIFY(bar.load());
    // The focus starts on the first slot; Tab goes round the top row, then the bottom row.
    const QStringList order{"Picture1", "PICTURE3",  "Picture5",  "Picture7",  "Picture9",  "Picture13", "Picture17",
                            "HScroll1", "Picture12", "Picture14", "Picture15", "Picture16", "Picture11", "Picture1"};
    QCOMPARE(bar.focusName(), order.first());
    // Thirteen Tabs for fourteen entries: the last entry repeats the first, so the final step
    // proves that the order wraps round.
    for (qsizetype i = 1; i < order.size(); ++i) {
        bar.key(Qt::Key_Tab);
        QCOMPARE(bar.focusName(), order[i]);
    }
    bar.key(Qt::Key_Backtab);
    QCOMPARE(bar.focusName(), QStringLiteral("Picture11"));
    QVERIFY(bar.platform.calls.filter(QStringLiteral("startDetached")).isEmpty());
}

// Right and Down both go forward, Left and Up both go back. The focus moves first, and the page
// scrolls once the focus is at an end position.
void tst_bar_keyboard::arrowsMoveAmongSlotsAndPages()
{
    ActiveBar bar;
    QVERIFY(bar.load());
    // Two scroll steps make slot 5 + 2 = 7 the last one, so a few keys reach the end.
    bar.scroll()->setMaximum(2);
    bar.key(Qt::Key_Right);
    QCOMPARE(bar.focusName(), QStringLiteral("PICTURE3"));
    bar.key(Qt::Key_Down);
    bar.key(Qt::Key_Right);
    bar.key(Qt::Key_Right);
    QCOMPARE(bar.focusName(), QStringLiteral("Picture9"));
    // Past the last position the page moves by one slot, up to the last slot.
    bar.key(Qt::Key_Right);
    QCOMPARE(bar.scroll()->value(), 1);
    QCOMPARE(accessibleName(bar.control("Picture9")), QStringLiteral("アイコン6 未登録"));
    // The first of these two scrolls from 1 to 2; the second finds the maximum and changes
    // nothing.
    bar.key(Qt::Key_Right);
    bar.key(Qt::Key_Right);
    QCOMPARE(bar.scroll()->value(), 2);
    QCOMPARE(bar.focusName(), QStringLiteral("Picture9"));
    bar.key(Qt::Key_Left);
    bar.key(Qt::Key_Up);
    QCOMPARE(bar.focusName(), QStringLiteral("Picture5"));
    // From Picture5, two presses reach Picture1, two more scroll from 2 to 0, and the fifth has
    // nowhere left to go.
    bar.key(Qt::Key_Left);
    bar.key(Qt::Key_Left);
    bar.key(Qt::Key_Left);
    bar.key(Qt::Key_Left);
    bar.key(Qt::Key_Left);
    QCOMPARE(bar.focusName(), QStringLiteral("Picture1"));
    QCOMPARE(bar.scroll()->value(), 0);
    // With a modifier an arrow is no move.
    bar.key(Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(bar.focusName(), QStringLiteral("Picture1"));
}

// Qt gives the main Return key and the keypad's Enter different codes, so each has its own row.
void tst_bar_keyboard::returnOrSpaceStartsTheFocusedSlot_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
    QTest::newRow("Space") << Qt::Key_Space;
}

void tst_bar_keyboard::returnOrSpaceStartsTheFocusedSlot()
{
    QFETCH(Qt::Key, key);
    ActiveBar bar;
    bar.set(8, QStringLiteral("/opt/eight.exe"));
    QVERIFY(bar.load());
    // With the page at 5, two Tabs from the first button reach the third, which stands for slot 3
    // + 5 = 8.
    bar.scroll()->setValue(5);
    bar.key(Qt::Key_Tab);
    bar.key(Qt::Key_Tab);
    PictureBox* third = bar.control("Picture5");
    QCOMPARE(QApplication::focusWidget(), third);
    bool pressedLook = false;
    QString focusDuringStart;
    // Runs in the middle of the start, while the button is hidden and its backing picture shows.
    // Qt normally passes the focus on when a focused widget is hidden, so the focus has to be
    // sampled here too.
    bar.platform.startResult = [&](const QString&) {
        pressedLook = third->isHidden() && bar.control("Picture6")->isVisible();
        focusDuringStart = bar.focusName();
        return true;
    };
    bar.key(key);
    QCOMPARE(bar.platform.started, QStringList{QStringLiteral("/opt/eight.exe")});
    QVERIFY(pressedLook);
    // The pressed button keeps the focus throughout, so the neighbour is never announced.
    QCOMPARE(focusDuringStart, QStringLiteral("Picture5"));
    QVERIFY(third->isVisible());
    QCOMPARE(bar.focusName(), QStringLiteral("Picture5"));
    // With a modifier it is no press.
    bar.key(key, Qt::ControlModifier);
    QCOMPARE(bar.platform.started.size(), 1);
}

// A path that is not a program gives a message and no start, and the focus must come back to the
// slot afterwards.
void tst_bar_keyboard::refusedEntryFromTheKeyboard()
{
    ActiveBar bar;
    bar.set(1, QStringLiteral("/docs/readme.txt"));
    QVERIFY(bar.load());
    PictureBox* first = bar.control("Picture1");
    bool pressedLook = false;
    // Called while the box counts as open, the moment at which the pressed look can be seen.
    bar.platform.onMessageBox = [&](const QString&) {
        pressedLook = first->isHidden();
        // A real box takes the focus while it is open.
        bar.control("Picture13")->setFocus();
    };
    bar.key(Qt::Key_Return);
    QCOMPARE(bar.platform.messages, QStringList{QStringLiteral("実行可能ファイルではありません</docs/readme.txt>")});
    QVERIFY(pressedLook);
    QVERIFY(first->isVisible());
    // The handler above moved the focus to Picture13, so this holds only if the bar puts it back.
    QCOMPARE(bar.focusName(), QStringLiteral("Picture1"));
    QVERIFY(bar.platform.started.isEmpty());
}

void tst_bar_keyboard::heldKeyStartsOnce()
{
    ActiveBar bar;
    bar.set(1, QStringLiteral("/opt/one.exe"));
    QVERIFY(bar.load());
    PictureBox* first = bar.control("Picture1");
    QTest::keyPress(first, Qt::Key_Space);
    for (int i = 0; i < 3; ++i) {
        // Built by hand because QTest::keyPress cannot set the auto-repeat flag, the last argument
        // here.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(first, &repeat);
    }
    QTest::keyRelease(first, Qt::Key_Space);
    // One start for the press, none for the three repeats and none for the release.
    QCOMPARE(bar.platform.started.size(), 1);
}

void tst_bar_keyboard::menuKeyOpensTheSlotMenuAtTheButton_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    // The column holds the flags type and a plain enumerator has another type, so the value is
    // converted to match.
    QTest::newRow("Menu") << Qt::Key_Menu << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("Shift+F10") << Qt::Key_F10 << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void tst_bar_keyboard::menuKeyOpensTheSlotMenuAtTheButton()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, mods);
    ActiveBar bar;
    bar.set(9, QStringLiteral("/opt/nine.exe"));
    QVERIFY(bar.load());
    bar.scroll()->setValue(5);
    // Three moves from the first button reach Picture7, position 4, which at scroll value 5 is
    // slot 9.
    bar.key(Qt::Key_Right);
    bar.key(Qt::Key_Right);
    bar.key(Qt::Key_Right);
    // As a right press: the menu's last line shows the slot, and its command works on that slot.
    bar.platform.menuChoices = {QStringLiteral("削除")};
    bar.key(key, mods);
    QCOMPARE(bar.platform.calls.filter(QStringLiteral("popupMenu")),
             QStringList{QStringLiteral("popupMenu 編集 at Picture7")});
    // The text was set as the menu opened, and clearing the slot does not renew it, so the old
    // path can still be read.
    QCOMPARE(bar.control<QAction>("menu_fname")->text(), QStringLiteral("</opt/nine.exe>"));
    QCOMPARE(bar.store->FetchSetting(kAppName, kSection, SlotKey(9)), QString());
    QCOMPARE(accessibleName(bar.control("Picture7")), QStringLiteral("アイコン9 未登録"));
    QVERIFY(bar.platform.started.isEmpty());
    // Keys a button does not take for its menu open none.
    bar.key(Qt::Key_Menu, Qt::ControlModifier);
    // Still the one menu opened earlier.
    QCOMPARE(bar.platform.menuTitles.size(), 1);
}

// The number of Tabs to send before F10. Seven reach HScroll1 in the order checked by tabOrder; -1
// stands for a single step back to the strip, which is then pressed with Return.
void tst_bar_keyboard::f10OpensTheMainMenu_data()
{
    QTest::addColumn<int>("tabs");
    QTest::newRow("from a slot") << 0;
    QTest::newRow("from the scroll bar") << 7;
    QTest::newRow("from the logo strip, with Return") << -1;
}

void tst_bar_keyboard::f10OpensTheMainMenu()
{
    QFETCH(int, tabs);
    ActiveBar bar;
    QVERIFY(bar.load());
    // Places are stored in twips, here 15 to the pixel: 45 gives 675 and 30 gives 450.
    bar.form->move(45, 30);
    for (int i = 0; i < tabs; ++i)
        bar.key(Qt::Key_Tab);
    bar.platform.menuChoices = {QStringLiteral("常に手前")};
    if (tabs < 0) {
        bar.key(Qt::Key_Backtab);
        bar.key(Qt::Key_Return);
    } else {
        bar.key(Qt::Key_F10);
    }
    QCOMPARE(bar.platform.calls.filter(QStringLiteral("popupMenu")),
             QStringList{QStringLiteral("popupMenu ﾌｧｲﾙ(&F) at Picture11")});
    // The chosen command ran, not just the menu's opening.
    QVERIFY(bar.control<QAction>("menu_Front")->isChecked());
    // As a press on the strip, the position is saved first; the bar does not move.
    QCOMPARE(bar.store->FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("675"));
    QCOMPARE(bar.store->FetchSetting(kAppName, kSection, kKeyY), QStringLiteral("450"));
    QCOMPARE(bar.form->pos(), QPoint(45, 30));
    bar.key(Qt::Key_F10, Qt::ControlModifier);
    QCOMPARE(bar.platform.menuTitles.size(), 1);
}

void tst_bar_keyboard::buttonsOfTheBottomRow()
{
    ActiveBar bar;
    QVERIFY(bar.load());
    // Picture14: the jump to slot 10.
    bar.control("Picture14")->setFocus(Qt::TabFocusReason);
    bar.key(Qt::Key_Space);
    // The scroll value is one less than the slot shown first, so slot 10 means 9.
    QCOMPARE(bar.scroll()->value(), 9);
    bar.control("Picture17")->setFocus(Qt::TabFocusReason);
    bar.key(Qt::Key_Return);
    QVERIFY(!bar.form->isVisible());
    QVERIFY(!bar.store->FetchSetting(kAppName, kSection, kKeyX).isEmpty());
    // Picture17 hid the form, so it is shown again before the next button gets the focus and a
    // key.
    bar.form->show();
    bar.control("Picture13")->setFocus(Qt::TabFocusReason);
    bar.key(Qt::Key_Return);
    // The platform object counts the request to end, so the test process goes on.
    QCOMPARE(bar.platform.endProgramCalls, 1);
}

void tst_bar_keyboard::screenReaderActions()
{
    ActiveBar bar;
    bar.set(2, QStringLiteral("/opt/two.exe"));
    QVERIFY(bar.load());
    QAccessibleActionInterface* slot =
        QAccessible::queryAccessibleInterface(bar.control("PICTURE3"))->actionInterface();
    QVERIFY(slot);
    QVERIFY(slot->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QVERIFY(slot->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    // The tool waits for its answer: the press runs after, from the event loop.
    slot->doAction(QAccessibleActionInterface::pressAction());
    // Must come directly after doAction: the event loop has not run yet, so nothing may have
    // started. The next line runs the loop until the start arrives.
    QVERIFY(bar.platform.started.isEmpty());
    QTRY_COMPARE(bar.platform.started, QStringList{QStringLiteral("/opt/two.exe")});
    slot->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_COMPARE(bar.platform.calls.filter(QStringLiteral("popupMenu")),
                 QStringList{QStringLiteral("popupMenu 編集 at PICTURE3")});

    QAccessibleActionInterface* jump =
        QAccessible::queryAccessibleInterface(bar.control("Picture15"))->actionInterface();
    // A jump button has no slot menu, so it must not offer one to a screen reader.
    QVERIFY(!jump->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    jump->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(bar.scroll()->value(), 19);
}

// Starts counts attempts, not successes: the failing row is tried once and then reports with one
// message. An empty path leaves the slot unset.
void tst_bar_keyboard::doubleClickStartsOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("starts");
    QTest::addColumn<int>("messages");
    QTest::newRow("startable") << "/opt/one.exe" << 1 << 0;
    QTest::newRow("refused") << "/docs/a.txt" << 0 << 1;
    QTest::newRow("failing start") << "/gone/x.exe" << 1 << 1;
    QTest::newRow("empty slot") << "" << 0 << 0;
}

void tst_bar_keyboard::doubleClickStartsOnce()
{
    QFETCH(QString, path);
    QFETCH(int, starts);
    QFETCH(int, messages);
    ActiveBar bar;
    if (!path.isEmpty())
        bar.set(1, path);
    QVERIFY(bar.load());
    bar.platform.startResult = [](const QString& p) { return !p.startsWith(QLatin1String("/gone")); };
    PictureBox* first = bar.control("Picture1");
    int presses = 0;
    // Counts the presses the button reports, so a second one shows even where it would start
    // nothing, as on an empty slot.
    QObject::connect(first, &PictureBox::mouseDown, first, [&](int, int, float, float) { ++presses; });
    // What the toolkit delivers for a double-click: a press and its release, then
    // the double-click in place of the second press, and its release.
    QTest::mouseClick(first, Qt::LeftButton);
    QTest::mouseDClick(first, Qt::LeftButton);
    QTest::mouseRelease(first, Qt::LeftButton);
    QCOMPARE(bar.platform.started.size(), starts);
    QCOMPARE(bar.platform.messages.size(), messages);
    QCOMPARE(presses, 1);
    QVERIFY(first->isVisible());
    // The next press after it is a press again.
    QTest::mouseClick(first, Qt::LeftButton, {}, {}, 1000);
    // Twice the first count, as the later click repeats the same outcome: 2 for a startable or
    // failing entry, 0 for a refused or empty one.
    QCOMPARE(bar.platform.started.size(), 2 * starts);
}

// The focus is first moved off its starting button, so a click that took it or reset it would
// show.
void tst_bar_keyboard::mouseLeavesTheFocusAlone()
{
    ActiveBar bar;
    bar.set(5, QStringLiteral("/opt/five.exe"));
    QVERIFY(bar.load());
    bar.key(Qt::Key_Right);
    QTest::mouseClick(bar.control("Picture9"), Qt::LeftButton);
    QCOMPARE(bar.platform.started, QStringList{QStringLiteral("/opt/five.exe")});
    QCOMPARE(bar.focusName(), QStringLiteral("PICTURE3"));
    QTest::mouseClick(bar.control("Picture14"), Qt::LeftButton);
    QCOMPARE(bar.focusName(), QStringLiteral("PICTURE3"));
    QCOMPARE(bar.scroll()->value(), 9);
}

// Supplies main with a QApplication. The moc file is included after it because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(tst_bar_keyboard)
#include "tst_bar_keyboard.moc"
