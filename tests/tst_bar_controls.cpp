/*
 * Loads the bar's form and checks what a user sees of it: where the controls lie, how they are
 * painted, how the scroll bar reports, the window's flags, the menus and the dialogs. Each test
 * builds its own Bar fixture, calls load() for the form and finds controls by object name, so a
 * renamed control fails here. Calls to the platform go to the fixture's fake one, which logs them
 * and offers a hook for modal windows. Dialogs are opened by triggering the menu actions, as a
 * user's choice would.
 */
#include "bar/form1.h"
#include "slots/slotstrip.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using testsupport::control;

using Bar = testsupport::BarFixture;

// The bar's controls and window: layout, looks, the menus, and the dialogs it
// opens.
class tst_bar_controls : public QObject {
    Q_OBJECT
private slots:
    // The tests show and close windows one after another in one process. Without this, closing the
    // last visible one would make Qt ask the application to quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void layout_data();
    void layout();
    void buttonPicturesLieInFront();
    void looks();
    void scrollBarSettings();
    void windowKind();
    void menus_data();
    void menus();
    void dialogsBelongToTheBar_data();
    void dialogsBelongToTheBar();
    void reopenedDialogComesBack_data();
    void reopenedDialogComesBack();
};

void tst_bar_controls::layout_data()
{
    // Pixels at 15 twips per pixel, relative to the parent (Frame1 for every
    // control but Frame1 itself).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    // The frame is larger than the 206 by 55 client area and starts outside it: it runs from -1 to
    // 207 across and from -6 to 56 down, so its edges are cut off. That is why layout() leaves it
    // out of the check against the form's rectangle.
    QTest::newRow("Frame1") << "Frame1" << QRect(-1, -6, 208, 62);
    QTest::newRow("Picture11") << "Picture11" << QRect(4, 9, 13, 34);
    // The five button pictures stand 38 pixels apart (18, 56, 94, 132, 170), each sharing its top
    // left corner with the backing picture in the next row. The first three backings reach 2
    // pixels further right and down; Picture8 and Picture10 only further down.
    QTest::newRow("Picture1") << "Picture1" << QRect(18, 9, 34, 34);
    QTest::newRow("Picture2") << "Picture2" << QRect(18, 9, 36, 36);
    // The capitals matter: findChild compares object names exactly.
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

void tst_bar_controls::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    Bar bar;
    Form1& form = bar.load();
    QCOMPARE(form.size(), QSize(206, 55));
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->parentWidget(), name == QLatin1String("Frame1") ? &form : control<QWidget>(form, "Frame1"));
    // geometry() is relative to the parent, so a child of Frame1 is shifted by the frame's -1 and
    // -6 before it is compared with the form. Picture16 at (192, 48) lands at (191, 42) and ends
    // at 202 by 53, inside 206 by 55.
    QCOMPARE(widget->geometry(), rect);
    // Nothing is cut off by the edge of the client area.
    const QRect onForm(widget->mapTo(&form, QPoint(0, 0)), widget->size());
    if (name != QLatin1String("Frame1"))
        QVERIFY2(form.rect().contains(onForm), qPrintable(name));
}

void tst_bar_controls::buttonPicturesLieInFront()
{
    Bar bar;
    Form1& form = bar.load();
    for (int k = 1; k <= 5; ++k) {
        PictureBox* button = testsupport::slotStrip(form).buttonPicture(k);
        // childAt() gives the topmost child at a point in the frame's own coordinates, the same
        // ones geometry() uses. With the stacking order reversed the larger backing would cover
        // its button wholly and be returned here.
        QCOMPARE(control<QWidget>(form, "Frame1")->childAt(button->geometry().center()), button);
        QCOMPARE(control<QWidget>(form, "Frame1")->childAt(button->geometry().topLeft()), button);
        // The backing picture shows only where it is larger.
        PictureBox* backing = testsupport::slotStrip(form).backingPicture(k);
        // The bottom left corner is the place to probe because every backing is taller than its
        // button, but not every one is wider. For Picture7 and Picture8 the point is (132, 44),
        // while the button ends at row 42.
        QCOMPARE(control<QWidget>(form, "Frame1")->childAt(backing->geometry().bottomLeft()), backing);
    }
}

void tst_bar_controls::looks()
{
    Bar bar;
    Form1& form = bar.load();
    const QImage button = control<PictureBox>(form, "Picture1")->grab().toImage();
    QCOMPARE(button.pixelColor(0, 0), QColor(Qt::black));
    // Pixel 33 is the last of the 34, so the border is checked at both ends.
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
    // The ratio must be set before render(): it makes the 36 logical pixels of the box fill all 72
    // of the image.
    scaled.setDevicePixelRatio(2);
    // Red occurs in none of the expected colours, so a pixel the painting leaves out fails the
    // comparison.
    scaled.fill(Qt::red);
    control<PictureBox>(form, "Picture2")->render(&scaled);
    // 72 pixels wide gives 71 here, so the far edge is checked at 70 and 71. Row and column 20
    // keep clear of the corners.
    const int last = scaled.width() - 1;
    for (int x : {0, 1})
        QCOMPARE(scaled.pixelColor(x, 20), QColor(128, 128, 128));
    for (int x : {last - 1, last})
        QCOMPARE(scaled.pixelColor(x, 20), QColor(Qt::white));
    for (int y : {last - 1, last})
        QCOMPARE(scaled.pixelColor(20, y), QColor(Qt::white));
    // Logo strip: blue behind its picture.
    QVERIFY(!control<PictureBox>(form, "Picture11")->picture().isNull());
    QCOMPARE(control<PictureBox>(form, "Picture11")->picture().size(), QSize(11, 32));
    for (const char* name : {"Picture13", "Picture17", "Picture12", "Picture14", "Picture15", "Picture16"}) {
        PictureBox* box = control<PictureBox>(form, name);
        QVERIFY2(!box->picture().isNull(), name);
    }
}

void tst_bar_controls::scrollBarSettings()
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
    QSignalSpy changes(&scroll, &QScrollBar::valueChanged);
    scroll.setSliderDown(true);
    scroll.setSliderPosition(4);
    scroll.setSliderPosition(7);
    QVERIFY(changes.isEmpty());
    // Without tracking, the slider's moves to 4 and 7 change only its position. Releasing it makes
    // Qt take the position as the value, so 4 is never reported and 7 arrives in a single signal.
    scroll.setSliderDown(false);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), 7);
    // The same value again is no change.
    scroll.setValue(7);
    QCOMPARE(changes.size(), 1);
}

void tst_bar_controls::windowKind()
{
    Bar bar;
    Form1& form = bar.load();
    QCOMPARE(form.windowTitle(), QStringLiteral("KESTAVOR V4.0"));
    const Qt::WindowFlags flags = form.windowFlags();
    // The window types share bits, so the type is compared through the mask; testing the Tool bits
    // alone would also accept other types.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(bar.platform.calls.contains(QStringLiteral("setSkipTaskbar Form1 on")));
    QVERIFY(!form.programIcon().isNull());
    QVERIFY(form.programIcon().availableSizes().contains(QSize(32, 32)));
    QVERIFY(form.programIcon().availableSizes().contains(QSize(16, 16)));
    QVERIFY(!form.windowIcon().isNull());
}

void tst_bar_controls::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    // items and captions run in parallel, in menu order. The whole lists are compared, so an
    // added, missing or moved entry fails, as does a half-width letter in place of a full-width
    // one.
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

void tst_bar_controls::menus()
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
    // Has to come before the two calls below, which create these menus.
    QVERIFY(!form.findChild<QMenu*>("menu_file") && !form.findChild<QMenu*>("menu_EDIT"));
    // Made for every row, whichever menu it looks at, because menu_Front belongs to this menu and
    // is used in the checks below.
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
        QCOMPARE(a->isCheckable(), a == control<QAction>(form, "menu_Front"));
    }
    QCOMPARE(names, items);
    QCOMPARE(texts, captions);
    QVERIFY(!control<QAction>(form, "menu_Front")->isChecked());
}

// Each window the bar opens is owned by it (so the window manager keeps it above
// the bar and out of the taskbar), as its own window.
void tst_bar_controls::dialogsBelongToTheBar_data()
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

void tst_bar_controls::dialogsBelongToTheBar()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    Bar bar;
    Form1& form = bar.load();
    QWidget* opened = nullptr;
    bool wasWindow = false;
    // Runs for a window shown modally, while the trigger() below is still waiting. What is needed
    // is noted here, since the window may be gone afterwards, and the window is closed so that
    // trigger() can return. Despite its name, opened holds the parent of the window.
    bar.platform.onShowModal = [&](QWidget& w) {
        opened = w.parentWidget();
        wasWindow = w.isWindow();
        w.close();
    };
    control<QAction>(form, item)->trigger();
    // A window that is not modal is still there after trigger() and is read now. If neither way
    // finds one, opened stays null and the comparison fails.
    if (auto* w = form.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly)) {
        opened = w->parentWidget();
        wasWindow = w->isWindow();
        w->close();
    }
    QCOMPARE(opened, &form);
    QVERIFY(wasWindow);
}

// Asking again for a dialog a window manager has minimised restores it, in front
// and with the focus.
void tst_bar_controls::reopenedDialogComesBack_data()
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

void tst_bar_controls::reopenedDialogComesBack()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    Bar bar;
    Form1& form = bar.load();
    form.show();
    auto* action = control<QAction>(form, item);
    action->trigger();
    // A QPointer turns null if the dialog is deleted on the way, so a later use does not reach
    // freed memory unnoticed.
    QPointer<QWidget> dialog = form.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
    QVERIFY(dialog);
    dialog->showMinimized();
    // The focus goes back to the bar first; otherwise the last wait could pass on focus the dialog
    // had kept from its first opening.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    action->trigger();
    // The second request must bring back the same object, not build another one.
    QCOMPARE(form.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly), dialog.data());
    QVERIFY(!(dialog->windowState() & Qt::WindowMinimized));
    QVERIFY(dialog->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // Deleted while the form still lives: the dialog takes itself off its parent's list of
    // children, so the form does not delete it again.
    delete dialog;
}

QTEST_MAIN(tst_bar_controls)
#include "tst_bar_controls.moc"
