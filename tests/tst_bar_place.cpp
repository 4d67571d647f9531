#include "bar/form1.h"
#include "settings/keys.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <functional>
#include <vector>

using testsupport::control;

using Bar = testsupport::BarFixture;

// Moving the bar by its logo strip, and where it is kept: the saved place, and
// a place on no screen.
class tst_bar_place : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void logoStripMovesTheBar_data();
    void logoStripMovesTheBar();
    void logoStripWithTheRealMouse();
    void logoStripDrag_data();
    void logoStripDrag();
    void placeSavedOnlyWhereTheBarWas_data();
    void placeSavedOnlyWhereTheBarWas();
    void lostPlaceComesOnScreen_data();
    void lostPlaceComesOnScreen();
    void noPlaceKnownSavesNoPlace();
};

void tst_bar_place::logoStripMovesTheBar_data()
{
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<QPoint>("after");
    // 10 twips per pixel (144 dots per inch) makes every twip step here a whole pixel.
    QTest::newRow("right and up") << QPointF(100, 200) << QPointF(400, 150) << QPoint(1800, 2950);
    QTest::newRow("same point") << QPointF(100, 200) << QPointF(100, 200) << QPoint(1500, 3000);
    QTest::newRow("left and down") << QPointF(150, 40) << QPointF(10, 300) << QPoint(1360, 3260);
}

void tst_bar_place::logoStripMovesTheBar()
{
    QFETCH(QPointF, press);
    QFETCH(QPointF, release);
    QFETCH(QPoint, after);
    Bar bar(10);
    bar.set(kKeyX, QStringLiteral("1500"));
    bar.set(kKeyY, QStringLiteral("3000"));
    Form1& form = bar.load();
    form.show();
    emit control<PictureBox>(form, "Picture11")->mouseDown(1, 0, float(press.x()), float(press.y()));
    QCOMPARE(bar.platform.menuTitles, QStringList{QStringLiteral("ﾌｧｲﾙ(&F)")});
    QCOMPARE(form.PressX, float(press.x()));
    QCOMPARE(form.PressY, float(press.y()));
    QCOMPARE(bar.get(kKeyX), QStringLiteral("1500"));
    QCOMPARE(bar.get(kKeyY), QStringLiteral("3000"));
    emit control<PictureBox>(form, "Picture11")->mouseUp(1, 0, float(release.x()), float(release.y()));
    QCOMPARE(form.Left(), float(after.x()));
    QCOMPARE(form.Top(), float(after.y()));
    QCOMPARE(bar.get(kKeyX), QString::number(after.x()));
    QCOMPARE(bar.get(kKeyY), QString::number(after.y()));
}

void tst_bar_place::logoStripWithTheRealMouse()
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

void tst_bar_place::logoStripDrag_data()
{
    QTest::addColumn<QPoint>("travel");
    QTest::addColumn<bool>("drag");
    const int distance = QApplication::startDragDistance();
    QTest::newRow("down and right") << QPoint(60, 40) << true;
    QTest::newRow("up and left, off the bar") << QPoint(-90, -70) << true;
    QTest::newRow("just beyond the drag distance") << QPoint(distance, 1) << true;
    QTest::newRow("within the drag distance") << QPoint(distance / 2, distance / 2) << false;
}

// A press on the logo strip opens the main menu; a pointer that then travels
// beyond the drag distance with the button down closes it, running nothing, and
// the strip takes the pointer, so that the release moves the bar as MouseUp does.
void tst_bar_place::logoStripDrag()
{
    QFETCH(QPoint, travel);
    QFETCH(bool, drag);
    Bar bar;
    bar.set(kKeyX, QStringLiteral("1500"));
    bar.set(kKeyY, QStringLiteral("3000"));
    Form1& form = bar.load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* strip = control<PictureBox>(form, "Picture11");
    const QPoint press = strip->mapTo(&form, QPoint(2, 20));
    bool closed = false;
    bar.platform.onPopupMenu = [&](QMenu& menu) {
        menu.show();
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(form.mapToGlobal(press + travel)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &move);
        closed = !menu.isVisible();
        menu.hide();
    };
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, press);
    QCOMPARE(bar.platform.menuTitles, QStringList{QStringLiteral("ﾌｧｲﾙ(&F)")});
    QCOMPARE(closed, drag);
    QCOMPARE(QWidget::mouseGrabber() == strip, drag);
    // The press saved the place, as any press does.
    QCOMPARE(bar.get(kKeyX), QStringLiteral("1500"));
    if (!drag) {
        QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, press);
        QCOMPARE(form.pos(), QPoint(100, 200));
        return;
    }
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, press + travel);
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    QCOMPARE(form.pos(), QPoint(100, 200) + travel);
    QCOMPARE(bar.get(kKeyX), QString::number((100 + travel.x()) * 15));
    QCOMPARE(bar.get(kKeyY), QString::number((200 + travel.y()) * 15));
    QVERIFY(form.isVisible());
}

// Every save, by each of the handlers that save, writes the place only when the
// window manager has placed the bar, and only a place on a screen; otherwise the
// stored place stays as it was.
void tst_bar_place::placeSavedOnlyWhereTheBarWas_data()
{
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::newRow("placed") << true << QPoint(100, 50) << "1500"
                            << "750";
    QTest::newRow("not placed yet") << false << QPoint(100, 50) << "3420"
                                    << "1800";
    QTest::newRow("off every screen") << true << QPoint(-300, -400) << "3420"
                                      << "1800";
    QTest::newRow("partly off") << true << QPoint(-100, 560) << "-1500"
                                << "8400";
}

void tst_bar_place::placeSavedOnlyWhereTheBarWas()
{
    QFETCH(bool, placed);
    QFETCH(QPoint, at);
    QFETCH(QString, x);
    QFETCH(QString, y);
    const std::vector<std::function<void(Form1&)>> saves{
        [](Form1& form) { form.Picture17_Click(); },
        [](Form1& form) { form.Picture11_MouseUp(1, 0, 0, 0); },
        [](Form1& form) { form.Form_QueryUnload(); },
        [](Form1& form) { form.menu_ENDT_Click(); },
    };
    for (std::size_t i = 0; i < saves.size(); ++i) {
        Bar bar;
        bar.set(kKeyX, QStringLiteral("3420"));
        bar.set(kKeyY, QStringLiteral("1800"));
        Form1& form = bar.load();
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
void tst_bar_place::lostPlaceComesOnScreen_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QList<QRect>>("available");
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("atStart");
    QTest::addColumn<QList<QRect>>("screensLater");
    QTest::addColumn<QPoint>("later");
    QTest::addColumn<QPoint>("pushedTo"); // by the window manager as the screens changed; null: left
    const QList<QRect> one{QRect(0, 0, 1280, 1024)};
    const QList<QRect> panel{QRect(0, 0, 1280, 992)};
    const QList<QRect> two{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1024, 768)};
    // The bar's frame is 206 x 55 pixels.
    QTest::newRow("far off one screen") << one << panel << QPoint(3000, 2000) << QPoint(1074, 937) << one
                                        << QPoint(1074, 937) << QPoint();
    QTest::newRow("partly on, kept exactly")
        << one << one << QPoint(1200, 0) << QPoint(1200, 0) << one << QPoint(1200, 0) << QPoint();
    QTest::newRow("above and left") << one << one << QPoint(-500, -90) << QPoint(0, 0) << one << QPoint(0, 0)
                                    << QPoint();
    QTest::newRow("on the right screen of two")
        << two << two << QPoint(2000, 300) << QPoint(2000, 300) << two << QPoint(2000, 300) << QPoint();
    QTest::newRow("below the smaller right screen")
        << two << two << QPoint(1600, 900) << QPoint(1600, 713) << two << QPoint(1600, 713) << QPoint();
    QTest::newRow("right screen removed")
        << two << two << QPoint(2000, 300) << QPoint(2000, 300) << one << QPoint(1074, 300) << QPoint();
    QTest::newRow("in the gap, nearer the left")
        << QList<QRect>{QRect(0, 0, 800, 600), QRect(2000, 0, 800, 600)} << QList<QRect>{} << QPoint(900, 100)
        << QPoint(594, 100) << QList<QRect>{QRect(0, 0, 800, 600)} << QPoint(594, 100) << QPoint();
    const QList<QRect> wide{QRect(0, 0, 2560, 1024)};
    QTest::newRow("wide screen shrank, the bar pushed against its edge")
        << wide << wide << QPoint(1680, 300) << QPoint(1680, 300) << one << QPoint(1074, 300) << QPoint(1260, 300);
    QTest::newRow("partly on a screen that shrank a little more")
        << one << one << QPoint(1200, 0) << QPoint(1200, 0) << QList<QRect>{QRect(0, 0, 1250, 1024)} << QPoint(1200, 0)
        << QPoint();
}

void tst_bar_place::lostPlaceComesOnScreen()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QList<QRect>, available);
    QFETCH(QPoint, stored);
    QFETCH(QPoint, atStart);
    QFETCH(QList<QRect>, screensLater);
    QFETCH(QPoint, later);
    QFETCH(QPoint, pushedTo);
    Bar bar;
    bar.platform.screenRects = screens;
    bar.platform.availableRects = available;
    bar.set(kKeyX, QString::number(stored.x() * 15));
    bar.set(kKeyY, QString::number(stored.y() * 15));
    Form1& form = bar.load();
    QCOMPARE(form.pos(), atStart);
    bar.platform.screenRects = screensLater;
    bar.platform.availableRects = {};
    if (!pushedTo.isNull())
        form.move(pushedTo);
    bar.platform.placeCheckCallback();
    QCOMPARE(form.pos(), later);
    QCOMPARE(bar.get(kKeyX), QString::number(stored.x() * 15));
    QCOMPARE(bar.get(kKeyY), QString::number(stored.y() * 15));
}

// Where the platform cannot say where the bar is, no save writes the place;
// the rest of each save runs.
void tst_bar_place::noPlaceKnownSavesNoPlace()
{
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
        QVERIFY2(bar.get(kKeyX).isEmpty() && bar.get(kKeyY).isEmpty(), qPrintable(QString::number(i)));
    }
    // The exits still remove the icon and end the program.
    Bar bar;
    bar.platform.knowsPlaces = false;
    Form1& form = bar.load();
    form.show();
    control<QAction>(form, "menu_END")->trigger();
    QVERIFY(!bar.platform.trayShown);
    QCOMPARE(bar.count(QStringLiteral("endProgram")), 1);
}

QTEST_MAIN(tst_bar_place)
#include "tst_bar_place.moc"
