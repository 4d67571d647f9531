/*
 * Tests the dialog that sets how many slots the bar has, by working its text box and buttons and
 * looking at what they leave behind. Each test opens the dialog on a fresh store, platform and
 * strip, then reads the maximum of the strip's scroll bar, the saved settings and the platform's
 * list of calls. An accepted count of n becomes a maximum of n - 5. A closed dialog goes away
 * through a deferred delete, so those deletes must be flushed before a test can see it gone.
 */
#include "bar/form1.h"
#include "dialogs/form2.h"
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/slotstrip.h"
#include "tests/support/storefile.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using testsupport::control;

namespace {

const QString kRejected = QStringLiteral("有効数値外です");

// Runs the deferred deletes that closing a self-deleting window leaves.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

// QtTest runs init and cleanup around each test and around each row of its _data function, so no
// test may count on what an earlier one stored.
class tst_dialogs_form2 : public QObject {
    Q_OBJECT

    // The dialog sets the slot count on this strip's scroll bar.
    std::unique_ptr<testsupport::StripFixture> m_fixture;
    // Like m_store and m_scroll, this points into m_fixture: init sets it, and it is good only
    // until cleanup resets the fixture.
    FakePlatform* m_platform = nullptr;
    SettingsStore* m_store = nullptr;
    QScrollBar* m_scroll = nullptr;

    // Gives an empty string for a key that was never saved, which the tests use to show that
    // nothing was written. It asks under kAppName yet also finds what was saved under
    // kAppNameUpper, so it cannot tell which form a save used.
    QString stored(const QString& key) { return m_store->FetchSetting(kAppName, kSection, key); }

    // The dialog has no parent and is visible once Form_Load has run; no test calls show(). OK,
    // Cancel and the close box make it delete itself, and cleanup deletes one that is still open,
    // so a test that looks at it after a close holds it in a QPointer.
    Form2* open()
    {
        auto* dialog = new Form2(*m_store, *m_platform, *m_fixture->strip);
        dialog->Form_Load();
        return dialog;
    }

private slots:
    void initTestCase() { testsupport::substituteStartupFonts(); }

    void init()
    {
        m_fixture = std::make_unique<testsupport::StripFixture>();
        m_platform = &m_fixture->platform;
        m_store = m_fixture->store.get();
        // The strip has to be made before its HScroll1 can be looked up. Its maximum starts at 30,
        // that is 35 slots, and tests such as escapeDoesNothing() and closing() rely on that.
        m_fixture->makeStrip(QSize(), QImage(), QImage());
        m_scroll = m_fixture->control<QScrollBar>("HScroll1");
    }

    void cleanup()
    {
        // Dialogs a test left open go first: they were given references to the store, platform and
        // strip, which the reset below takes away.
        for (Form2* dialog : testsupport::openWindows<Form2>())
            delete dialog;
        m_fixture.reset();
    }

    void window()
    {
        QPointer<Form2> dialog = open();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("ｱｲｺﾝ数変更"));
        QVERIFY(dialog->windowFlags().testFlag(Qt::Tool));
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        // Fixed size: 3405 x 1065 twips at 15 twips a pixel.
        QCOMPARE(dialog->minimumSize(), QSize(227, 71));
        QCOMPARE(dialog->maximumSize(), QSize(227, 71));
        QVERIFY(m_platform->calls.contains(QStringLiteral("setSkipTaskbar Form2 on")));
        QVERIFY(m_platform->calls.contains(QStringLiteral("setTopmost Form2 on")));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QVERIFY(control<QLineEdit>(*dialog, "Text1")->text().isEmpty());
        QCOMPARE(control<QLabel>(*dialog, "Label1")->text(), QStringLiteral("いくつ使いますか？"));
        QCOMPARE(control<QLabel>(*dialog, "Label2")->text(), QStringLiteral("５～３２７６７個まで"));
        QCOMPARE(control<QPushButton>(*dialog, "Command1")->text(), QStringLiteral("OK"));
        QCOMPARE(control<QPushButton>(*dialog, "Command2")->text(), QStringLiteral("Cancel"));
        // The default button is what lets Return in the text box act as OK; enterPressesOk()
        // depends on it.
        QVERIFY(control<QPushButton>(*dialog, "Command1")->isDefault());
        QVERIFY(!control<QPushButton>(*dialog, "Command2")->isDefault());
    }

    void controlPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");
        // Twips over 15: Text1 240, 360, 3015 x 270 and so on.
        QTest::newRow("Text1") << QStringLiteral("Text1") << QRect(16, 24, 201, 18);
        QTest::newRow("Command1") << QStringLiteral("Command1") << QRect(120, 48, 49, 17);
        QTest::newRow("Command2") << QStringLiteral("Command2") << QRect(176, 48, 49, 17);
        QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(8, 8, 105, 17);
        QTest::newRow("Label2") << QStringLiteral("Label2") << QRect(8, 48, 113, 17);
    }

    void controlPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        Form2* dialog = open();
        auto* control = dialog->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), pixels);
        QVERIFY(dialog->rect().contains(control->geometry()));
        if (auto* label = qobject_cast<QLabel*>(control))
            QVERIFY(label->width() >= label->sizeHint().width());
    }

    void tabOrderStartsAtTheTextBox()
    {
        Form2* dialog = open();
        QCOMPARE(dialog->focusWidget(), control<QLineEdit>(*dialog, "Text1"));
        QList<QWidget*> order;
        QWidget* w = control<QLineEdit>(*dialog, "Text1");
        // The focus chain is a ring, so the walk starts at the text box and ends on coming back to
        // it. The test stands at the bottom because the start is also the end. Widgets that Tab
        // does not stop at, such as the labels, are passed over.
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                order << w;
            w = w->nextInFocusChain();
        } while (w != control<QLineEdit>(*dialog, "Text1"));
        QCOMPARE(order,
                 (QList<QWidget*>{control<QLineEdit>(*dialog, "Text1"), control<QPushButton>(*dialog, "Command1"),
                                  control<QPushButton>(*dialog, "Command2")}));
    }

    // A count is accepted from 5 to 32767. The scroll bar's maximum is the count less 5, and the
    // stored text is that same difference before rounding. The rejected rows expect 30, the
    // maximum count() sets beforehand, and an empty stored text, so they show that nothing was
    // touched.
    void count_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("storedCount");

        const int mega = 1 << 20;
        QTest::newRow("empty") << QString() << false << 30 << QString();
        QTest::newRow("abc") << QStringLiteral("abc") << false << 30 << QString();
        QTest::newRow("4") << QStringLiteral("4") << false << 30 << QString();
        // The limit is held against the number as typed: 4.9 is refused although it would round to
        // 5. In the same way 32767.5 is refused at the upper end.
        QTest::newRow("4.9") << QStringLiteral("4.9") << false << 30 << QString();
        QTest::newRow("5, the least") << QStringLiteral("5") << true << 0 << QStringLiteral("0");
        QTest::newRow("35, the first count") << QStringLiteral("35") << true << 30 << QStringLiteral("30");
        QTest::newRow("32767, the most") << QStringLiteral("32767") << true << 32762 << QStringLiteral("32762");
        QTest::newRow("32767.5") << QStringLiteral("32767.5") << false << 30 << QString();
        QTest::newRow("32768") << QStringLiteral("32768") << false << 30 << QString();
        // Halves go to the even number, which takes two rows to show: 12.5 - 5 = 7.5 goes up to 8,
        // while 13.5 - 5 = 8.5 goes down to 8. The store gets 7.5 and 8.5, unrounded.
        QTest::newRow("12.5: 7.5 to the even 8") << QStringLiteral("12.5") << true << 8 << QStringLiteral("7.5");
        QTest::newRow("13.5: 8.5 to the even 8") << QStringLiteral("13.5") << true << 8 << QStringLiteral("8.5");
        QTest::newRow("35 with trailing text") << QStringLiteral("35個") << true << 30 << QStringLiteral("30");
        QTest::newRow("1e3") << QStringLiteral("1e3") << true << 995 << QStringLiteral("995");
        QTest::newRow("blanks before 35") << QStringLiteral("  35") << true << 30 << QStringLiteral("30");
        // A double ends near 1.8e308, so this text has no finite value.
        QTest::newRow("1e309 overflows") << QStringLiteral("1e309") << false << 30 << QString();
        QTest::newRow("nan") << QStringLiteral("nan") << false << 30 << QString();
        QTest::newRow("inf") << QStringLiteral("inf") << false << 30 << QString();
        QTest::newRow("-0") << QStringLiteral("-0") << false << 30 << QString();
        QTest::newRow("-35") << QStringLiteral("-35") << false << 30 << QString();
        QTest::newRow("full-width 35 reads as 0") << QStringLiteral("３５") << false << 30 << QString();
        QTest::newRow("a megabyte of digits") << QString(mega, QLatin1Char('9')) << false << 30 << QString();
        QTest::newRow("a megabyte of text") << QString(mega, QLatin1Char('x')) << false << 30 << QString();
        // The zeros stand after the decimal point, so the value is still 35 however long the text
        // is.
        QTest::newRow("35 and a megabyte of zeros")
            << QStringLiteral("35.") + QString(mega, QLatin1Char('0')) << true << 30 << QStringLiteral("30");
        QTest::newRow("35 and a megabyte of text")
            << QStringLiteral("35") + QString(mega, QLatin1Char('x')) << true << 30 << QStringLiteral("30");
    }

    // Types the text, presses OK and checks one of two outcomes. An accepted count is stored with
    // the dialog's place and the dialog goes. A refused one leaves the store and scroll bar alone,
    // and the dialog stays open with an empty box.
    void count()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, maximum);
        QFETCH(QString, storedCount);

        m_scroll->setMaximum(30);
        QPointer<Form2> dialog = open();
        dialog->move(40, 30);
        control<QLineEdit>(*dialog, "Text1")->setText(text);
        QCOMPARE(control<QLineEdit>(*dialog, "Text1")->text().size(), text.size()); // no length limit
        QString textAtMessage;
        // Runs inside the click below, while the message would be on the screen. The copy shows
        // that the refused text is still in the box then and is cleared only afterwards.
        m_platform->onMessageBox = [&](const QString&) {
            textAtMessage = control<QLineEdit>(*dialog, "Text1")->text();
        };

        QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);

        QCOMPARE(m_scroll->maximum(), maximum);
        QCOMPARE(stored(kKeyCount), storedCount);
        if (accepted) {
            QCOMPARE(m_platform->beeps, 0);
            QVERIFY(m_platform->messages.isEmpty());
            // The place is stored in twips, 15 to the pixel: 40 * 15 = 600 and 30 * 15 = 450.
            QCOMPARE(stored(kKeyX2), QStringLiteral("600"));
            QCOMPARE(stored(kKeyY2), QStringLiteral("450"));
            flushDeletes();
            QVERIFY(dialog.isNull());
        } else {
            const QStringList expected{QStringLiteral("beep"), QStringLiteral("messageBox ") + kRejected};
            // Only the last two calls are compared, since opening the dialog has already added its
            // own. The beep must come before the message.
            QCOMPARE(m_platform->calls.mid(m_platform->calls.size() - 2), expected);
            QCOMPARE(m_platform->beeps, 1);
            QCOMPARE(textAtMessage, text);
            QVERIFY(stored(kKeyX2).isEmpty());
            QVERIFY(stored(kKeyY2).isEmpty());
            flushDeletes();
            QVERIFY(!dialog.isNull());
            QVERIFY(dialog->isVisible());
            QVERIFY(control<QLineEdit>(*dialog, "Text1")->text().isEmpty());
        }
    }

    void rejectedThenAccepted()
    {
        QPointer<Form2> dialog = open();
        control<QLineEdit>(*dialog, "Text1")->setText(QStringLiteral("3"));
        QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);
        QVERIFY(!dialog.isNull());
        // Typing adds to what is in the box, so this also shows that the refused 3 was cleared: 20
        // gives the maximum 15, whereas 320 would give 315.
        QTest::keyClicks(control<QLineEdit>(*dialog, "Text1"), QStringLiteral("20"));
        QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);
        QCOMPARE(m_scroll->maximum(), 15);
        QCOMPARE(stored(kKeyCount), QStringLiteral("15"));
        QCOMPARE(m_platform->beeps, 1);
    }

    void enterPressesOk()
    {
        QPointer<Form2> dialog = open();
        QTest::keyClicks(control<QLineEdit>(*dialog, "Text1"), QStringLiteral("10"));
        QTest::keyClick(control<QLineEdit>(*dialog, "Text1"), Qt::Key_Return);
        QCOMPARE(m_scroll->maximum(), 5);
        QCOMPARE(stored(kKeyCount), QStringLiteral("5"));
        flushDeletes();
        QVERIFY(dialog.isNull());
    }

    // A plain QDialog closes on Escape. This one must stay open, with neither the count nor its
    // place saved.
    void escapeDoesNothing()
    {
        QPointer<Form2> dialog = open();
        QTest::keyClicks(control<QLineEdit>(*dialog, "Text1"), QStringLiteral("10"));
        QTest::keyClick(control<QLineEdit>(*dialog, "Text1"), Qt::Key_Escape);
        flushDeletes();
        QVERIFY(!dialog.isNull());
        QVERIFY(dialog->isVisible());
        QCOMPARE(m_scroll->maximum(), 30);
        QVERIFY(stored(kKeyX2).isEmpty());
    }

    void loweringTheMaximumMovesTheOffset()
    {
        m_scroll->setValue(30);
        // The spy starts after setValue(30), so it sees only the dialog's doing. With the maximum
        // down to 5 the scroll bar pulls its value from 30 to 5 by itself and says so once.
        QSignalSpy changes(m_scroll, &QScrollBar::valueChanged);
        Form2* dialog = open();
        control<QLineEdit>(*dialog, "Text1")->setText(QStringLiteral("10"));
        QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);
        QCOMPARE(m_scroll->maximum(), 5);
        QCOMPARE(m_scroll->value(), 5);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toInt(), 5);
    }

    void raisingTheMaximumKeepsTheOffset()
    {
        m_scroll->setValue(20);
        QSignalSpy changes(m_scroll, &QScrollBar::valueChanged);
        Form2* dialog = open();
        control<QLineEdit>(*dialog, "Text1")->setText(QStringLiteral("100"));
        QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);
        QCOMPARE(m_scroll->maximum(), 95);
        QCOMPARE(m_scroll->value(), 20);
        // The offset 20 still lies within 0 to 95, so the value does not change and no signal
        // comes.
        QCOMPARE(changes.size(), 0);
    }

    void theBarShowsTheNewLastPage()
    {
        // Slots 6 to 10 hold files, 31 to 35 are empty; the view is on 31 to 35.
        QImage stockFile(32, 32, QImage::Format_RGB32);
        // Red and blue tell the two stock pictures apart. The .txt slots below must show the red
        // one.
        stockFile.fill(Qt::red);
        QImage stockExecutable(32, 32, QImage::Format_RGB32);
        stockExecutable.fill(Qt::blue);
        std::unique_ptr<QWidget> frame;
        SlotStrip& strip = *testsupport::makeStrip(frame, *m_store, *m_platform, QSize(), stockFile, stockExecutable);
        QScrollBar* scroll = control<QScrollBar>(*frame, "HScroll1");
        // Button k shows slot value + k. At 30 the buttons stand for slots 31 to 35, which are
        // empty; at 5 they stand for 6 to 10, which are filled here.
        for (int n = 6; n <= 10; ++n)
            m_store->StoreSetting(kAppName, kSection, SlotKey(n), QStringLiteral("/tmp/slot%1.txt").arg(n));
        scroll->setValue(30);
        for (int k = 1; k <= 5; ++k)
            QVERIFY(strip.buttonPicture(k)->isBlank());

        // Made by hand because open() would tie the dialog to the fixture's strip instead of this
        // one.
        auto* dialog = new Form2(*m_store, *m_platform, strip);
        dialog->Form_Load();
        control<QLineEdit>(*dialog, "Text1")->setText(QStringLiteral("10"));
        QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);

        QCOMPARE(scroll->maximum(), 5);
        QCOMPARE(scroll->value(), 5);
        for (int k = 1; k <= 5; ++k) {
            QCOMPARE(strip.buttonPicture(k)->picture(), strip.stockFilePicture());
            QCOMPARE(strip.backingPicture(k)->picture(), strip.stockFilePicture());
        }
        // The slots beyond the count are kept, and come back with a larger count.
        QCOMPARE(m_store->FetchSetting(kAppName, kSection, SlotKey(35)), QString());
        // Slot 33 is written while the bar has only 10 slots. Once the count is 35 again it turns
        // up on button 3, as 30 + 3 = 33, while button 2 stands for the empty slot 32.
        m_store->StoreSetting(kAppName, kSection, SlotKey(33), QStringLiteral("/tmp/slot33.txt"));
        dialog = new Form2(*m_store, *m_platform, strip);
        dialog->Form_Load();
        control<QLineEdit>(*dialog, "Text1")->setText(QStringLiteral("35"));
        QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);
        QCOMPARE(scroll->maximum(), 30);
        // A larger maximum leaves the offset at 5, so the last page has to be scrolled to.
        scroll->setValue(30);
        QVERIFY(strip.buttonPicture(2)->isBlank());
        QCOMPARE(strip.buttonPicture(3)->picture(), strip.stockFilePicture());
    }

    void firstOpeningIsInTheCorner()
    {
        Form2* dialog = open();
        // Nothing is stored yet, and a missing place counts as 0.
        QCOMPARE(dialog->Left(), 0.0f);
        QCOMPARE(dialog->Top(), 0.0f);
    }

    void opensWhereItWasLeft()
    {
        // 1500 and 750 twips are 100 and 50 pixels at 15 twips a pixel.
        m_store->StoreSetting(kAppNameUpper, kSection, kKeyX2, QStringLiteral("1500"));
        m_store->StoreSetting(kAppNameUpper, kSection, kKeyY2, QStringLiteral("750"));
        Form2* dialog = open();
        QCOMPARE(dialog->pos(), QPoint(100, 50));
        QCOMPARE(dialog->Left(), 1500.0f);
        QCOMPARE(dialog->Top(), 750.0f);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("x2");
        QTest::addColumn<QString>("y2");
        QTest::addColumn<QString>("storedCount");
        QTest::addColumn<int>("maximum");
        // The dialog is moved to 200, 120, which is 3000 and 1800 twips. OK saves the place and
        // the count, 20 - 5 = 15. Cancel saves the place alone, and the close box saves nothing.
        QTest::newRow("OK") << QStringLiteral("ok") << QStringLiteral("3000") << QStringLiteral("1800")
                            << QStringLiteral("15") << 15;
        QTest::newRow("Cancel") << QStringLiteral("cancel") << QStringLiteral("3000") << QStringLiteral("1800")
                                << QString() << 30;
        QTest::newRow("close box") << QStringLiteral("close") << QString() << QString() << QString() << 30;
    }

    void closing()
    {
        QFETCH(QString, how);
        QFETCH(QString, x2);
        QFETCH(QString, y2);
        QFETCH(QString, storedCount);
        QFETCH(int, maximum);

        QPointer<Form2> dialog = open();
        dialog->move(200, 120);
        // Typed in all three cases, so that the Cancel and close box rows show the text being
        // ignored.
        control<QLineEdit>(*dialog, "Text1")->setText(QStringLiteral("20"));
        if (how == QLatin1String("ok"))
            QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(control<QPushButton>(*dialog, "Command2"), Qt::LeftButton);
        else
            dialog->close();
        flushDeletes();
        QVERIFY(dialog.isNull());
        QCOMPARE(stored(kKeyX2), x2);
        QCOMPARE(stored(kKeyY2), y2);
        QCOMPARE(stored(kKeyCount), storedCount);
        QCOMPARE(m_scroll->maximum(), maximum);
    }

    // A Wayland compositor places the dialog where it likes and does not say
    // where: the place stored under X11 stays, and OK still saves the count.
    void placeKeptWhereItIsUnknown_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("storedCount");
        QTest::newRow("OK") << QStringLiteral("Command1") << QStringLiteral("15");
        QTest::newRow("Cancel") << QStringLiteral("Command2") << QString();
    }

    void placeKeptWhereItIsUnknown()
    {
        QFETCH(QString, button);
        QFETCH(QString, storedCount);
        m_store->StoreSetting(kAppNameUpper, kSection, kKeyX2, QStringLiteral("1500"));
        m_store->StoreSetting(kAppNameUpper, kSection, kKeyY2, QStringLiteral("750"));
        // Set before the dialog opens. The move to 0, 0 then gives it a place unlike the stored
        // one, so a save that went by pos() would overwrite 1500 and 750 with zeros.
        m_platform->knowsPlaces = false;
        QPointer<Form2> dialog = open();
        dialog->move(0, 0);
        control<QLineEdit>(*dialog, "Text1")->setText(QStringLiteral("20"));
        QTest::mouseClick(control<QPushButton>(*dialog, button.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(stored(kKeyX2), QStringLiteral("1500"));
        QCOMPARE(stored(kKeyY2), QStringLiteral("750"));
        QCOMPARE(stored(kKeyCount), storedCount);
    }

    void appNameOfEachSave_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("keys");
        const QStringList place{QStringLiteral("X2"), QStringLiteral("Y2")};
        QTest::newRow("OK") << QStringLiteral("ok") << place + QStringList{QStringLiteral("ｽｲｯﾁ数")};
        QTest::newRow("Cancel") << QStringLiteral("cancel") << place;
    }

    // The store keeps the name a key was first saved under, so on a fresh
    // store the file shows the form the dialog's saves use.
    void appNameOfEachSave()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, keys);
        QPointer<Form2> dialog = open();
        control<QLineEdit>(*dialog, "Text1")->setText(QStringLiteral("20"));
        const char* button = how == QLatin1String("ok") ? "Command1" : "Command2";
        QTest::mouseClick(control<QPushButton>(*dialog, button), Qt::LeftButton);
        // Read from the file itself, because a fetch finds the value under either form of the name
        // and would hide a change.
        for (const QString& key : keys)
            QCOMPARE(storedAppName(m_store->path(), key), QStringLiteral("KESTAVOR40"));
    }

    void closeBoxKeepsThePlaceOfTheLastOkOrCancel()
    {
        QPointer<Form2> dialog = open();
        dialog->move(200, 120);
        QTest::mouseClick(control<QPushButton>(*dialog, "Command2"), Qt::LeftButton);
        flushDeletes();
        dialog = open();
        QCOMPARE(dialog->pos(), QPoint(200, 120));
        dialog->move(10, 10);
        // The close box must not save 10, 10, so the next opening is back at 200, 120, where
        // Cancel left it.
        dialog->close();
        flushDeletes();
        dialog = open();
        QCOMPARE(dialog->pos(), QPoint(200, 120));
        QVERIFY(control<QLineEdit>(*dialog, "Text1")->text().isEmpty());
    }

    void oneInstanceFromTheMenu()
    {
        Form1 form1(*m_store, *m_platform);
        form1.menu_SWITCH_Click();
        QPointer<Form2> first = testsupport::openWindow<Form2>();
        QVERIFY(first);
        Form2* dialog = first.data();
        dialog->move(90, 60);
        QTest::keyClicks(control<QLineEdit>(*dialog, "Text1"), QStringLiteral("12"));

        form1.menu_SWITCH_Click();
        QCOMPARE(testsupport::openWindow<Form2>(), first.data());
        QCOMPARE(testsupport::openWindows<Form2>().size(), 1);
        // Its Load did not run again: not re-placed, the text still there.
        QCOMPARE(m_platform->calls.count(QStringLiteral("setTopmost Form2 on")), 1);
        QCOMPARE(dialog->pos(), QPoint(90, 60));
        QCOMPARE(control<QLineEdit>(*dialog, "Text1")->text(), QStringLiteral("12"));

        // The bar's own scroll bar takes the count.
        QTest::mouseClick(control<QPushButton>(*dialog, "Command1"), Qt::LeftButton);
        // 12 - 5 = 7, on the scroll bar of form1 and not on m_scroll, which belongs to the
        // fixture's strip.
        QCOMPARE(control<QScrollBar>(form1, "HScroll1")->maximum(), 7);
        flushDeletes();
        QVERIFY(!testsupport::openWindow<Form2>());

        // Opened again after a close: a new dialog, placed anew, empty.
        form1.menu_SWITCH_Click();
        auto* again = testsupport::openWindow<Form2>();
        QVERIFY(again);
        QVERIFY(control<QLineEdit>(*again, "Text1")->text().isEmpty());
        QCOMPARE(again->pos(), QPoint(90, 60));
        QCOMPARE(m_platform->calls.count(QStringLiteral("setTopmost Form2 on")), 2);
        // Deleted while form1 still exists; cleanup runs only after form1 has gone out of scope.
        delete again;
    }
};

QTEST_MAIN(tst_dialogs_form2)
#include "tst_dialogs_form2.moc"
