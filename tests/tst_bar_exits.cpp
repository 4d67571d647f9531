/*
 * Drives the bar's always-on-top switch, its two ways of hiding and its exits, then reads back
 * what reached the settings store and the platform. Each test works on a fresh Bar fixture:
 * settings that must exist at the start are set before load(), menu choices are queued before the
 * press that opens the menu, and the fake platform logs calls and messages for the checks. Places
 * are moved in pixels but stored in twips, at 15 to the pixel. Two tests go to the database file
 * itself, one to read the stored name, one to hold its write lock.
 */
#include "bar/form1.h"
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "tests/support/storefile.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QWindow>
#include <optional>
#include <sqlite3.h>

using testsupport::control;

using Bar = testsupport::BarFixture;

// Always on top, hiding, and the exits: what each saves, and a failed save told.
class tst_bar_exits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void menuFrontTwice();
    void menuFrontThroughTheMainMenu();
    void hideWithPicture17SavesThePosition();
    void hideWithMenuMinSavesNothing();
    void exits_data();
    void exits();
    void appNameOfEachSave_data();
    void appNameOfEachSave();
    void failedSavesToldOncePerAction_data();
    void failedSavesToldOncePerAction();
    void trayCallbackReachesMouseMove();
};

void tst_bar_exits::menuFrontTwice()
{
    Bar bar;
    Form1& form = bar.load();
    control<QAction>(form, "menu_Front")->trigger();
    QVERIFY(control<QAction>(form, "menu_Front")->isChecked());
    QCOMPARE(bar.get(kKeyOnTop), QStringLiteral("Y"));
    // topmost is optional, so a platform that was never told anything differs from one that was
    // told false.
    QCOMPARE(bar.platform.topmost, std::optional<bool>(true));
    control<QAction>(form, "menu_Front")->trigger();
    QVERIFY(!control<QAction>(form, "menu_Front")->isChecked());
    QCOMPARE(bar.get(kKeyOnTop), QStringLiteral("N"));
    QCOMPARE(bar.platform.topmost, std::optional<bool>(false));
    // The list is compared whole: one call per trigger, in this order, and none made by load()
    // when nothing is saved under the key.
    QCOMPARE(bar.platform.calls.filter(QStringLiteral("setTopmost")),
             QStringList({QStringLiteral("setTopmost Form1 on"), QStringLiteral("setTopmost Form1 off")}));
    // The toggle keeps the bar where it is and visible.
    QVERIFY(form.isVisible());
    QCOMPARE(form.pos(), QPoint(0, 0));
}

void tst_bar_exits::menuFrontThroughTheMainMenu()
{
    Bar bar;
    bar.set(kKeyOnTop, QStringLiteral("Y"));
    Form1& form = bar.load();
    // Queued before the press, because the menu opens and the choice is taken while mousePress()
    // is still running.
    bar.platform.menuChoices = {QStringLiteral("常に手前")};
    QTest::mousePress(control<PictureBox>(form, "Picture11"), Qt::RightButton, {}, QPoint(3, 3));
    QCOMPARE(bar.platform.menuTitles, QStringList{QStringLiteral("ﾌｧｲﾙ(&F)")});
    QVERIFY(!control<QAction>(form, "menu_Front")->isChecked());
    QCOMPARE(bar.get(kKeyOnTop), QStringLiteral("N"));
    QCOMPARE(bar.platform.topmost, std::optional<bool>(false));
}

void tst_bar_exits::hideWithPicture17SavesThePosition()
{
    Bar bar;
    Form1& form = bar.load();
    form.show();
    form.move(20, 30);
    QTest::mouseClick(control<PictureBox>(form, "Picture17"), Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!form.isVisible());
    // 20 and 30 pixels times 15 twips.
    QCOMPARE(bar.get(kKeyX), QStringLiteral("300"));
    QCOMPARE(bar.get(kKeyY), QStringLiteral("450"));
    // A hidden bar keeps its place, its slots and its tray icon.
    QCOMPARE(form.pos(), QPoint(20, 30));
    QVERIFY(bar.platform.trayShown);
    QVERIFY(!bar.called(QStringLiteral("endProgram")));
}

void tst_bar_exits::hideWithMenuMinSavesNothing()
{
    Bar bar;
    // 150 twips is 10 pixels, so it differs from the 300 that saving the new place would write. Y
    // is left unset, and must still be empty after hiding.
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

void tst_bar_exits::exits_data()
{
    QTest::addColumn<QString>("exit");
    QTest::addColumn<bool>("hiddenFirst");
    // How often trayRemove and endProgram must be logged. menu_END removes the icon twice where
    // the other exits do it once, and a plain close does not call endProgram.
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
void tst_bar_exits::exits()
{
    QFETCH(QString, exit);
    QFETCH(bool, hiddenFirst);
    QFETCH(int, removals);
    QFETCH(int, ends);
    Bar bar;
    // A start at 228 by 120 pixels, unlike the place the bar is moved to, so values left over from
    // before cannot pass for a save.
    bar.set(kKeyX, QStringLiteral("3420"));
    bar.set(kKeyY, QStringLiteral("1800"));
    Form1& form = bar.load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.move(300, 150);
    // menu_Min saves no place itself, so in these rows the exit has to save that of a hidden bar.
    if (hiddenFirst)
        control<QAction>(form, "menu_Min")->trigger();

    if (exit == QLatin1String("Picture13")) {
        QTest::mouseClick(control<PictureBox>(form, "Picture13"), Qt::LeftButton, {}, QPoint(3, 3));
    } else if (exit == QLatin1String("menu_END")) {
        // The choice must be waiting before the signal is sent: emitting mouseDown runs the
        // connected handler directly, without a real mouse event.
        bar.platform.menuChoices = {QStringLiteral("終了")};
        emit control<PictureBox>(form, "Picture11")->mouseDown(1, 0, 30, 30);
    } else if (exit == QLatin1String("menu_ENDT")) {
        bar.platform.menuChoices = {QStringLiteral("終了")};
        bar.platform.trayEvent(TrayEvent::RightDown);
        // The right press on the tray icon opened menu_POP, and 終了 was chosen there.
        QCOMPARE(bar.platform.menuTitles, QStringList{QStringLiteral("ﾎﾟｯﾌﾟｱｯﾌﾟ")});
        QVERIFY(bar.platform.menuChoices.empty());
    } else if (exit == QLatin1String("close box")) {
        // Closes the native window rather than the widget, which is the way a close from the
        // window manager comes in; form.close() below starts at the widget.
        form.windowHandle()->close();
    } else {
        form.close();
    }

    // 300 pixels times 15, and 150 times 15 below.
    QCOMPARE(bar.get(kKeyX), QStringLiteral("4500"));
    QCOMPARE(bar.get(kKeyY), QStringLiteral("2250"));
    QVERIFY(!bar.platform.trayShown);
    QCOMPARE(bar.count(QStringLiteral("trayRemove")), removals);
    QCOMPARE(bar.count(QStringLiteral("endProgram")), ends);
}

void tst_bar_exits::appNameOfEachSave_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("app");
    const QStringList place{QStringLiteral("X"), QStringLiteral("Y")};
    // The only row that expects capitals. Names are compared exactly, so the two spellings count
    // as different.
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
void tst_bar_exits::appNameOfEachSave()
{
    QFETCH(QString, action);
    QFETCH(QStringList, keys);
    QFETCH(QString, app);
    // Nothing is set before load(), unlike in exits(): a value put under X or Y here would already
    // fix the name, and the action's own save would no longer show.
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

    for (const QString& key : keys)
        QCOMPARE(storedAppName(bar.store->path(), key), app);
}

void tst_bar_exits::failedSavesToldOncePerAction_data()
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
void tst_bar_exits::failedSavesToldOncePerAction()
{
    QFETCH(QString, action);
    Bar bar(15, 100);
    // Saved before the lock is taken, since afterwards this would fail too.
    bar.set(kKeyX, QStringLiteral("0"));
    Form1& form = bar.load();
    form.show();
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(bar.store->path()).constData(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once. A plain BEGIN would put it off until the first
    // write, and the bar's saves would go through.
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

    // The lock is released and the connection closed before the checks, because a failing one
    // returns from the function and would leave both behind.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Exactly one message: none would hide the failure, and two would mean that the saves of one
    // action each reported it.
    QCOMPARE(bar.platform.messages.size(), 1);
    QVERIFY(bar.platform.messages[0].startsWith(QStringLiteral("設定を保存できませんでした")));
    QCOMPARE(bar.get(kKeyX), QStringLiteral("0"));
}

void tst_bar_exits::trayCallbackReachesMouseMove()
{
    Bar bar;
    Form1& form = bar.load();
    // Hides the bar but leaves its tray icon in place, which the press below depends on.
    control<QAction>(form, "menu_Min")->trigger();
    QVERIFY(!form.isVisible());
    // A left press on the tray icon brings the bar back.
    bar.platform.trayEvent(TrayEvent::LeftDown);
    QVERIFY(form.isVisible());
}

QTEST_MAIN(tst_bar_exits)
#include "tst_bar_exits.moc"
