#include "tests/support/testsupport.h"

#include "bar/form1.h"
#include "dialogs/form4.h"
#include "settings/keys.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <memory>

using testsupport::control;

Q_DECLARE_METATYPE(TrayEvent)

namespace {

const QString kPopTitle = QStringLiteral("ﾎﾟｯﾌﾟｱｯﾌﾟ");

// The bar with a fake platform and a store of its own, started as the program starts it.
struct Bar : testsupport::BarFixture {
    explicit Bar(double tpp, bool hasTray = true)
        : BarFixture(tpp)
    {
        platform.hasTray = hasTray;
    }

    Form1& start()
    {
        load().show();
        return *form;
    }

    QString stored(const QString& key) { return get(key); }
    int callsOf(const QString& call) const { return int(platform.calls.count(call)); }
};

} // namespace

class tst_bar_tray : public QObject {
    Q_OBJECT

private slots:
    void startupTipIsTimeOfDay();
    void pointerOverSetsTip();
    void notifications_data();
    void notifications();
    void leftPressShowsHiddenBarInPlace();
    void leftPressKeepsShownBarInPlace();
    void rightPressOpensMenuPop_data();
    void rightPressOpensMenuPop();
    void menuPopItems();
    void menuReload_data();
    void menuReload();
    void menuVer();
    void menuHelp();
    void menuEndtSavesAndRemovesWithoutQueryUnload_data();
    void menuEndtSavesAndRemovesWithoutQueryUnload();
    void withoutTrayHideMinimises();
    void trayAppearingLaterRestoresHiding();
    void trayTakingTheIconInEndsTheTaskbarButton_data();
    void trayTakingTheIconInEndsTheTaskbarButton();
    void trayGoingAwayKeepsAWayBack_data();
    void trayGoingAwayKeepsAWayBack();
    void lastTrayGoneListsTheBar_data();
    void lastTrayGoneListsTheBar();
};

void tst_bar_tray::startupTipIsTimeOfDay()
{
    Bar bar(15);
    bar.platform.time = QStringLiteral("23:59:07");
    Form1& form = bar.start();

    QCOMPARE(bar.platform.calls.filter(QStringLiteral("tray")), QStringList{QStringLiteral("trayAdd 23:59:07")});
    QCOMPARE(bar.platform.trayTip, QStringLiteral("23:59:07"));
    QVERIFY(bar.platform.trayShown);
    QCOMPARE(bar.platform.trayMenu, control<QMenu>(form, "menu_POP"));
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.windowIcon().cacheKey(), form.programIcon().cacheKey());
}

void tst_bar_tray::pointerOverSetsTip()
{
    Bar bar(15);
    Form1& form = bar.start();
    bar.platform.calls.clear();

    bar.platform.trayEvent(TrayEvent::MouseMove);

    QCOMPARE(bar.platform.calls, QStringList{QStringLiteral("trayModify Kestavor V4.0")});
    QCOMPARE(bar.platform.trayTip, QStringLiteral("Kestavor V4.0"));
    QCOMPARE(form.windowIcon().cacheKey(), form.programIcon().cacheKey());

    // It stays so on every further movement.
    bar.platform.trayEvent(TrayEvent::MouseMove);
    QCOMPARE(bar.platform.trayTip, QStringLiteral("Kestavor V4.0"));
}

void tst_bar_tray::notifications_data()
{
    QTest::addColumn<double>("tpp");
    QTest::addColumn<TrayEvent>("event");
    QTest::addColumn<QString>("effect");
    // The screen plays no part, one whose twips per pixel is not a whole number included.
    for (const double tpp : {15.0, 12.0, 13.09}) {
        const QByteArray at = QByteArray::number(tpp) + " twips per pixel: ";
        QTest::newRow((at + "512 pointer over").constData()) << tpp << TrayEvent::MouseMove << "tip";
        QTest::newRow((at + "513 left press").constData()) << tpp << TrayEvent::LeftDown << "bar shown";
        QTest::newRow((at + "515 left double-click").constData()) << tpp << TrayEvent::LeftDoubleClick << "";
        QTest::newRow((at + "516 right press").constData()) << tpp << TrayEvent::RightDown << "menu";
        QTest::newRow((at + "519 middle press").constData()) << tpp << TrayEvent::MiddleDown << "";
    }
}

// Each event as the platform delivers it, on a hidden bar.
void tst_bar_tray::notifications()
{
    QFETCH(double, tpp);
    QFETCH(TrayEvent, event);
    QFETCH(QString, effect);
    Bar bar(tpp);
    Form1& form = bar.start();
    form.hide();
    bar.platform.calls.clear();

    bar.platform.trayEvent(event);

    QStringList effects;
    if (!bar.platform.calls.filter(QStringLiteral("trayModify")).isEmpty())
        effects << QStringLiteral("tip");
    if (form.isVisible())
        effects << QStringLiteral("bar shown");
    if (!bar.platform.menuTitles.isEmpty())
        effects << QStringLiteral("menu");
    QCOMPARE(effects.join(u','), effect);
}

void tst_bar_tray::leftPressShowsHiddenBarInPlace()
{
    Bar bar(15);
    bar.store->StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("4500"));
    bar.store->StoreSetting(kAppName, kSection, kKeyY, QStringLiteral("3000"));
    Form1& form = bar.start();
    QCOMPARE(form.Left(), 4500.f);
    form.Picture17_Click();
    QVERIFY(!form.isVisible());

    bar.platform.trayEvent(TrayEvent::LeftDown);

    QVERIFY(form.isVisible());
    QCOMPARE(form.Left(), 4500.f);
    QCOMPARE(form.Top(), 3000.f);

    // A double-click: its first press showed the bar; the double-click itself does nothing.
    bar.platform.calls.clear();
    bar.platform.trayEvent(TrayEvent::LeftDoubleClick);
    QCOMPARE(bar.platform.calls, QStringList());
    QVERIFY(form.isVisible());
}

void tst_bar_tray::leftPressKeepsShownBarInPlace()
{
    Bar bar(15);
    Form1& form = bar.start();
    form.setLeft(1500);
    form.setTop(750);

    bar.platform.trayEvent(TrayEvent::LeftDown);

    QVERIFY(form.isVisible());
    QCOMPARE(form.Left(), 1500.f);
    QCOMPARE(form.Top(), 750.f);
}

void tst_bar_tray::rightPressOpensMenuPop_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("bar shown") << false;
    QTest::newRow("bar hidden") << true;
}

void tst_bar_tray::rightPressOpensMenuPop()
{
    QFETCH(bool, hidden);
    Bar bar(15);
    Form1& form = bar.start();
    if (hidden)
        form.menu_Min_Click();

    bar.platform.trayEvent(TrayEvent::RightDown);

    QCOMPARE(bar.platform.menuTitles, QStringList{kPopTitle});
    QCOMPARE(form.isVisible(), !hidden);
}

void tst_bar_tray::menuPopItems()
{
    Bar bar(15);
    Form1& form = bar.start();

    QCOMPARE(control<QMenu>(form, "menu_POP")->title(), kPopTitle);
    const QList<QAction*> items = control<QMenu>(form, "menu_POP")->actions();
    QCOMPARE(items,
             (QList<QAction*>{control<QAction>(form, "menu_reload"), control<QAction>(form, "menu_Ver"),
                              control<QAction>(form, "menu_help"), control<QAction>(form, "menu_ENDT")}));
    QStringList captions;
    for (const QAction* item : items)
        captions << item->text();
    QCOMPARE(captions,
             (QStringList{QStringLiteral("元に戻す(&R)"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&V)"),
                          QStringLiteral("ヘルプ(&H)"), QStringLiteral("終了(&X)")}));
}

void tst_bar_tray::menuReload_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("bar hidden") << true;
    QTest::newRow("bar shown") << false;
}

void tst_bar_tray::menuReload()
{
    QFETCH(bool, hidden);
    Bar bar(15);
    Form1& form = bar.start();
    form.setLeft(3000);
    form.setTop(1500);
    if (hidden)
        form.menu_Min_Click();
    bar.platform.menuChoices = {QStringLiteral("元に戻す")};

    bar.platform.trayEvent(TrayEvent::RightDown);

    QVERIFY(form.isVisible());
    QCOMPARE(form.Left(), 3000.f);
    QCOMPARE(form.Top(), 1500.f);
    QCOMPARE(bar.platform.endProgramCalls, 0);
}

void tst_bar_tray::menuVer()
{
    Bar bar(15);
    bar.start();
    bool insideMenu = false;
    bar.platform.onShowModal = [&](QWidget&) { insideMenu = !bar.platform.menuTitles.isEmpty(); };
    bar.platform.menuChoices = {QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報")};

    bar.platform.trayEvent(TrayEvent::RightDown);

    QCOMPARE(bar.platform.calls.filter(QStringLiteral("showModal")).size(), 1);
    QVERIFY(insideMenu);
}

void tst_bar_tray::menuHelp()
{
    Bar bar(15);
    bar.start();
    bar.platform.menuChoices = {QStringLiteral("ヘルプ")};

    bar.platform.trayEvent(TrayEvent::RightDown);

    QVERIFY(testsupport::openWindow<Form4>());
    QVERIFY(testsupport::openWindow<Form4>()->isVisible());
    QVERIFY(bar.platform.calls.filter(QStringLiteral("showModal")).isEmpty());
}

void tst_bar_tray::menuEndtSavesAndRemovesWithoutQueryUnload_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("bar shown") << false;
    QTest::newRow("bar hidden") << true;
}

void tst_bar_tray::menuEndtSavesAndRemovesWithoutQueryUnload()
{
    QFETCH(bool, hidden);
    Bar bar(15);
    bar.store->StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0"));
    bar.store->StoreSetting(kAppName, kSection, kKeyY, QStringLiteral("0"));
    Form1& form = bar.start();
    form.setLeft(4500);
    form.setTop(2250);
    if (hidden)
        form.menu_Min_Click();
    bar.platform.menuChoices = {QStringLiteral("終了")};
    bar.platform.calls.clear();

    bar.platform.trayEvent(TrayEvent::RightDown);

    QCOMPARE(bar.stored(kKeyX), QStringLiteral("4500"));
    QCOMPARE(bar.stored(kKeyY), QStringLiteral("2250"));
    QVERIFY(!bar.platform.trayShown);
    QCOMPARE(bar.platform.endProgramCalls, 1);
    // QueryUnload would remove the icon a second time: the window was never closed.
    QCOMPARE(bar.platform.calls,
             (QStringList{QStringLiteral("popupMenu ") + kPopTitle, QStringLiteral("trayRemove"),
                          QStringLiteral("endProgram")}));
    QCOMPARE(form.isVisible(), !hidden);
}

void tst_bar_tray::withoutTrayHideMinimises()
{
    Bar bar(15, false);
    Form1& form = bar.start();
    form.setLeft(3000);

    // It keeps its taskbar button, the one way back without a tray.
    QCOMPARE(bar.callsOf(QStringLiteral("setSkipTaskbar Form1 on")), 0);

    form.menu_Min_Click();
    QVERIFY(form.isVisible());
    QVERIFY(form.isMinimized());

    form.showNormal();
    form.Picture17_Click();
    QVERIFY(form.isVisible());
    QVERIFY(form.isMinimized());
    QCOMPARE(bar.stored(kKeyX), QStringLiteral("3000"));
    QCOMPARE(bar.callsOf(QStringLiteral("setSkipTaskbar Form1 on")), 0);
}

void tst_bar_tray::trayAppearingLaterRestoresHiding()
{
    Bar bar(15, false);
    Form1& form = bar.start();
    form.setLeft(3000);
    form.menu_Min_Click();
    QVERIFY(form.isMinimized());

    // A panel with a tray starts; the platform puts the icon there by itself,
    // and the first press on it shows the bar, which needs no taskbar button now.
    bar.platform.hasTray = true;
    bar.platform.trayEvent(TrayEvent::LeftDown);
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
    QCOMPARE(form.Left(), 3000.f);
    QCOMPARE(bar.platform.skipTaskbar.value(QStringLiteral("Form1")), true);

    form.menu_Min_Click();
    QVERIFY(!form.isVisible());
    QCOMPARE(bar.platform.skipTaskbar.value(QStringLiteral("Form1")), true);

    bar.platform.trayEvent(TrayEvent::LeftDown);
    QVERIFY(form.isVisible());
    QCOMPARE(form.Left(), 3000.f);
}

void tst_bar_tray::trayTakingTheIconInEndsTheTaskbarButton_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("bar shown") << false;
    QTest::newRow("bar minimised to its taskbar button") << true;
}

// A panel that starts after the bar: the bar leaves the taskbar as soon as
// the icon is in the panel's tray, with no hide and restore in between.
void tst_bar_tray::trayTakingTheIconInEndsTheTaskbarButton()
{
    QFETCH(bool, minimised);
    Bar bar(15, false);
    Form1& form = bar.start();
    form.setLeft(3000);
    QCOMPARE(bar.platform.skipTaskbar.value(QStringLiteral("Form1"), true), false);
    if (minimised)
        form.menu_Min_Click();

    bar.platform.trayShownInHost();

    QCOMPARE(bar.platform.skipTaskbar.value(QStringLiteral("Form1")), true);
    QCOMPARE(form.isMinimized(), minimised);
    QVERIFY(form.isVisible());
    // The icon is the way back now, and hiding hides.
    bar.platform.trayEvent(TrayEvent::LeftDown);
    QVERIFY(!form.isMinimized());
    form.menu_Min_Click();
    QVERIFY(!form.isVisible());
    bar.platform.trayEvent(TrayEvent::LeftDown);
    QVERIFY(form.isVisible());
    QCOMPARE(form.Left(), 3000.f);
}

void tst_bar_tray::trayGoingAwayKeepsAWayBack_data()
{
    QTest::addColumn<QString>("hide");
    QTest::newRow("menu_Min") << "menu_Min";
    QTest::newRow("Picture17") << "Picture17";
}

// The panel with the tray quits while the bar runs: hiding then gives the bar
// its taskbar button back before minimising it, never a bar with neither.
void tst_bar_tray::trayGoingAwayKeepsAWayBack()
{
    QFETCH(QString, hide);
    Bar bar(15);
    Form1& form = bar.start();
    form.setLeft(3000);
    QCOMPARE(bar.platform.skipTaskbar.value(QStringLiteral("Form1")), true);

    bar.platform.hasTray = false;
    if (hide == QLatin1String("menu_Min"))
        form.menu_Min_Click();
    else
        form.Picture17_Click();
    QVERIFY(form.isVisible());
    QVERIFY(form.isMinimized());
    QCOMPARE(bar.platform.skipTaskbar.value(QStringLiteral("Form1")), false);

    // The taskbar button restores it; the next hide minimises it again.
    form.showNormal();
    form.menu_Min_Click();
    QVERIFY(form.isMinimized());
    QCOMPARE(bar.platform.skipTaskbar.value(QStringLiteral("Form1")), false);

    // A tray again: its press brings the bar back without a taskbar button.
    bar.platform.hasTray = true;
    bar.platform.trayEvent(TrayEvent::LeftDown);
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
    QCOMPARE(form.Left(), 3000.f);
    QCOMPARE(bar.platform.skipTaskbar.value(QStringLiteral("Form1")), true);
    form.menu_Min_Click();
    QVERIFY(!form.isVisible());
}

void tst_bar_tray::lastTrayGoneListsTheBar_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("bar shown") << false;
    QTest::newRow("bar hidden into the tray") << true;
}

// The last notification area that held the icon goes (its panel quits, or the
// StatusNotifierItem host): the bar is back in the task list at once, a hidden
// bar minimised there, so that it is never without a way back; a tray that
// takes the icon in again takes the bar out of the list.
void tst_bar_tray::lastTrayGoneListsTheBar()
{
    QFETCH(bool, hidden);
    Bar bar(15);
    Form1& form = bar.start();
    form.setLeft(3000);
    if (hidden)
        form.menu_Min_Click();
    QCOMPARE(form.isVisible(), !hidden);

    bar.platform.trayGoneFromHost();
    QCOMPARE(bar.platform.skipTaskbar.value(QStringLiteral("Form1")), false);
    QVERIFY(form.isVisible());
    QCOMPARE(form.isMinimized(), hidden);
    QCOMPARE(form.Left(), 3000.f);

    bar.platform.trayShownInHost();
    QCOMPARE(bar.platform.skipTaskbar.value(QStringLiteral("Form1")), true);
    bar.platform.trayEvent(TrayEvent::LeftDown);
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
    form.menu_Min_Click();
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(tst_bar_tray)
#include "tst_bar_tray.moc"
