/*
 * Tests the version dialog: its place in the middle of the screen, its looks, the ways it closes
 * and how the bar's menu shows it. Most tests build the dialog directly on a fake platform whose
 * screen size and twips per pixel they can set. The menu test goes through a whole bar instead and
 * looks at the dialog from the platform's modal callback. A closed dialog destroys itself by a
 * deferred delete, which the tests flush before they check for it.
 */
#include "bar/form1.h"
#include "dialogs/form3.h"
#include "settings/settingsstore.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

using testsupport::control;

namespace {

// No event loop runs between the steps of a test, so the deferred deletes are sent by hand; the
// null receiver means those of every object.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QIcon testIcon()
{
    // One plain colour, so that a single pixel of Image1 in window() shows that the picture comes
    // from the icon passed in.
    QPixmap picture(32, 32);
    picture.fill(Qt::darkCyan);
    return QIcon(picture);
}

} // namespace

class tst_dialogs_form3 : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePlatform> m_platform;

private slots:
    void initTestCase() { testsupport::substituteStartupFonts(); }

    void init() { m_platform = std::make_unique<FakePlatform>(); }

    void cleanup()
    {
        // Catches a dialog that a failed check left open, and does so before the platform it was
        // given is reset.
        for (Form3* form : testsupport::openWindows<Form3>())
            delete form;
        m_platform.reset();
    }

    void centred_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<double>("tpp");
        QTest::addColumn<float>("left");
        QTest::addColumn<float>("top");
        // Half of what the screen leaves over: the dialog is 238 x 144 pixels, 3570 x 2160 twips
        // at 15, so (12000 - 3570) / 2 = 4215 and (9000 - 2160) / 2 = 3420.
        QTest::newRow("12000 x 9000") << QSize(12000, 9000) << 15.0 << 4215.0f << 3420.0f;
        QTest::newRow("1920 x 1080 pixels") << QSize(28800, 16200) << 15.0 << 12615.0f << 7020.0f;
        // The dialog still counts as 3570 twips wide here. (19200 - 3570) / 2 = 7815 is 651.25
        // pixels of 12 twips; the window stands on the whole pixel 651, which reads back as 7812.
        QTest::newRow("120 dots per inch") << QSize(19200, 12000) << 12.0 << 7812.0f << 4920.0f;
    }

    void centred()
    {
        QFETCH(QSize, screen);
        QFETCH(double, tpp);
        QFETCH(float, left);
        QFETCH(float, top);
        // The screen has to be set first, since the constructor alone places the dialog: there is
        // no load or show here.
        m_platform->screenTwips = screen;
        m_platform->tpp = tpp;
        Form3 dialog(*m_platform, testIcon());
        QCOMPARE(dialog.Left(), left);
        QCOMPARE(dialog.Top(), top);
    }

    void window()
    {
        auto* dialog = new Form3(*m_platform, testIcon());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
        QVERIFY(dialog->windowFlags().testFlag(Qt::Tool));
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QCOMPARE(dialog->minimumSize(), QSize(238, 144));
        QCOMPARE(dialog->maximumSize(), QSize(238, 144));
        QVERIFY(!dialog->windowIcon().isNull());
        QVERIFY(m_platform->calls.contains(QStringLiteral("setSkipTaskbar Form3 on")));
        QCOMPARE(control<QLabel>(*dialog, "Image1")->geometry(), QRect(10, 10, 32, 32));
        QVERIFY(!control<QLabel>(*dialog, "Image1")->pixmap().isNull());
        QCOMPARE(control<QLabel>(*dialog, "Image1")->pixmap().toImage().pixelColor(16, 16), QColor(Qt::darkCyan));
        QCOMPARE(control<QLabel>(*dialog, "Label1")->text(), QStringLiteral("Kestavor V4.0 for Windows95"));
        QCOMPARE(control<QLabel>(*dialog, "Label1")->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(control<QLabel>(*dialog, "Label1")->font().pointSizeF(), 9.75);
        QCOMPARE(control<QLabel>(*dialog, "Label2")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(control<QLabel>(*dialog, "Label2")->text().contains(QStringLiteral("Kestavor40")));
        QCOMPARE(control<QLabel>(*dialog, "Label4")->text(), QStringLiteral("97/4/30"));
        QCOMPARE(control<QPushButton>(*dialog, "Command1")->text(), QStringLiteral("OK"));
        QCOMPARE(control<QPushButton>(*dialog, "Command1")->geometry(), QRect(8, 120, 49, 17));
        QCOMPARE(control<QLabel>(*dialog, "Label4")->pos(), QPoint(184, 120));
        for (QWidget* control : dialog->findChildren<QWidget*>())
            QVERIFY2(dialog->rect().contains(control->geometry()), qPrintable(control->objectName()));
        // No text cut short, with the fonts the program uses.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->pixmap().isNull())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
        delete dialog;
    }

    void okAndTheCloseBoxDestroyIt_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("close box") << false;
    }

    void okAndTheCloseBoxDestroyIt()
    {
        QFETCH(bool, ok);
        // Made with new because the dialog deletes itself when closed; one on the stack would be
        // destroyed twice.
        QPointer<Form3> dialog = new Form3(*m_platform, testIcon());
        dialog->show();
        if (ok)
            QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);
        else
            dialog->close();
        flushDeletes();
        QVERIFY(dialog.isNull());
    }

    void escapeDoesNotCloseIt()
    {
        QPointer<Form3> dialog = new Form3(*m_platform, testIcon());
        dialog->show();
        // Escape would close a plain QDialog, so its staying open is checked even after the
        // deletes are flushed.
        QTest::keyClick(dialog.data(), Qt::Key_Escape);
        flushDeletes();
        QVERIFY(!dialog.isNull());
        QVERIFY(dialog->isVisible());
    }

    void theMenuShowsItModal()
    {
        testsupport::BarFixture fixture;
        FakePlatform& platform = fixture.platform;
        Form1& form1 = fixture.make();
        QString seen;
        // Called from within the menu click, at the point where the dialog is shown modally, so
        // the dialog can be checked and dismissed there. A failed check leaves only this callback,
        // not the test; seen stays empty if that happens before the title is read, and the
        // comparison after the click then fails.
        platform.onShowModal = [&](QWidget& window) {
            auto* dialog = qobject_cast<Form3*>(&window);
            QVERIFY(dialog);
            QVERIFY(dialog->isVisible());
            seen = dialog->windowTitle();
            QCOMPARE(dialog->Left(), 4215.0f);
            QCOMPARE(dialog->Top(), 3420.0f);
            QVERIFY(!dialog->windowIcon().isNull());
            QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);
        };
        form1.menu_Ver_Click();
        QCOMPARE(seen, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
        QCOMPARE(platform.calls.count(QStringLiteral("showModal Form3")), 1);
        flushDeletes();
        QCOMPARE(testsupport::openWindows<Form3>().size(), 0);
        // A new dialog each time.
        form1.menu_Ver_Click();
        QCOMPARE(platform.calls.count(QStringLiteral("showModal Form3")), 2);
        flushDeletes();
        QCOMPARE(testsupport::openWindows<Form3>().size(), 0);
    }
};

QTEST_MAIN(tst_dialogs_form3)
#include "tst_dialogs_form3.moc"
