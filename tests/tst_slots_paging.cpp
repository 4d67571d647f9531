#include "tests/support/testsupport.h"

#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/slotstrip.h"
#include "widgets/picturebox.h"

#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <memory>
#include <sqlite3.h>

namespace {

const QRgb kGrey = qRgb(192, 192, 192);

// Every slot holds an EXE whose icon is a solid colour of its own, so a
// picture tells which slot it shows.
QRgb slotColour(int n) { return qRgb(n, 90, 255 - n); }
QString slotPath(int n) { return QStringLiteral("/apps/slot%1.exe").arg(n); }

QImage solid(QRgb colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

enum class Move { ArrowRight, ArrowLeft, TroughRight, TroughLeft, SameValue, Drag };

} // namespace

Q_DECLARE_METATYPE(Move)

class tst_slots_paging : public QObject {
    Q_OBJECT

    // A bar of `count` slots, all filled, at offset 0 with slots 1 to 5 shown.
    struct Bar : testsupport::StripFixture {
        explicit Bar(int count, int busyTimeoutMs = 0)
            : StripFixture(15, busyTimeoutMs)
        {
            platform.useIconReader = false;
            for (int n = 1; n <= 40; ++n)
                platform.icons.insert(slotPath(n), solid(slotColour(n)));
            for (int n = 1; n <= 40; ++n)
                store->StoreSetting(kAppName, kSection, SlotKey(n), slotPath(n));
            makeStrip(QSize(300, 60), solid(qRgb(255, 0, 0)), solid(qRgb(0, 0, 255)));
            scroll()->setMaximum(count - 5);
            for (int k = 1; k <= 5; ++k)
                strip->ShowSlotIcon(k, slotPath(k));
            frame->show();
            platform.calls.clear();
        }

        QScrollBar* scroll() const { return control<QScrollBar>(QStringLiteral("HScroll1")); }

        // The slots whose icons were drawn since the last look, in drawing order.
        QList<int> drawn()
        {
            QList<int> seen;
            for (const QString& call : std::as_const(platform.calls)) {
                if (call.startsWith(QStringLiteral("firstIcon /apps/slot")))
                    seen << call.mid(20).chopped(4).toInt();
            }
            platform.calls.clear();
            return seen;
        }

        // Both pictures of every position show the slot offset + k.
        void verifyShows(int offset)
        {
            for (int k = 1; k <= 5; ++k) {
                QCOMPARE(strip->buttonPicture(k)->contents().pixel(10, 10), slotColour(offset + k));
                QCOMPARE(strip->backingPicture(k)->contents().pixel(10, 10), slotColour(offset + k));
            }
        }
    };

    static QList<int> page(int offset) { return {offset + 1, offset + 2, offset + 3, offset + 4, offset + 5}; }

    static PictureBox* jumpButton(const Bar& bar, int target)
    {
        switch (target) {
        case 1:
            return bar.control<PictureBox>(QStringLiteral("Picture12"));
        case 10:
            return bar.control<PictureBox>(QStringLiteral("Picture14"));
        case 20:
            return bar.control<PictureBox>(QStringLiteral("Picture15"));
        default:
            return bar.control<PictureBox>(QStringLiteral("Picture16"));
        }
    }

private slots:
    // Which offset each jump button gives for a slot count; -1 is the beep and "ありません".
    void jump_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("expected");

        const struct {
            int count;
            int offsets[4]; // jumps to 1, 10, 20, 30
        } table[] = {
            {5, {0, -1, -1, -1}}, {9, {0, -1, -1, -1}}, {10, {0, 5, -1, -1}}, {13, {0, 5, -1, -1}},
            {14, {0, 9, -1, -1}}, {19, {0, 9, -1, -1}}, {20, {0, 9, 15, -1}}, {23, {0, 9, 15, -1}},
            {24, {0, 9, 19, -1}}, {29, {0, 9, 19, -1}}, {30, {0, 9, 19, 25}}, {33, {0, 9, 19, 25}},
            {34, {0, 9, 19, 29}}, {35, {0, 9, 19, 29}},
        };
        const int targets[4] = {1, 10, 20, 30};
        for (const auto& row : table) {
            for (int i = 0; i < 4; ++i) {
                QTest::addRow("%d slots, jump %d", row.count, targets[i]) << row.count << targets[i] << row.offsets[i];
            }
        }
    }

    void jump()
    {
        QFETCH(int, count);
        QFETCH(int, target);
        QFETCH(int, expected);
        Bar bar(count);
        // Start away from every jump target where the bar allows, so that a
        // jump that should not move is seen not to.
        const int start = qMin(3, count - 5);
        bar.scroll()->setValue(start);
        bar.platform.calls.clear();

        QTest::mouseClick(jumpButton(bar, target), Qt::LeftButton);

        if (expected < 0) {
            const QStringList beepThenMessage{QStringLiteral("beep"), QStringLiteral("messageBox ありません")};
            QCOMPARE(bar.platform.calls, beepThenMessage);
            QCOMPARE(bar.scroll()->value(), start);
            QCOMPARE(bar.drawn(), QList<int>());
            return;
        }
        QCOMPARE(bar.scroll()->value(), expected);
        QVERIFY(bar.platform.messages.isEmpty());
        QCOMPARE(bar.platform.beeps, 0);
        QCOMPARE(bar.drawn(), expected == start ? QList<int>() : page(expected));
        bar.verifyShows(expected);
    }

    void sameJumpTwiceRedrawsOnce()
    {
        Bar bar(35);
        QTest::mouseClick(bar.control<PictureBox>(QStringLiteral("Picture15")), Qt::LeftButton);
        QTest::mouseClick(bar.control<PictureBox>(QStringLiteral("Picture15")), Qt::LeftButton);
        QCOMPARE(bar.scroll()->value(), 19);
        QCOMPARE(bar.drawn(), page(19));
        bar.verifyShows(19);
    }

    // Arrows move one slot, the trough five, never past the ends; a value set
    // to what it already is and a thumb being dragged redraw nothing.
    void move_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<Move>("move");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("redrawn");

        QTest::newRow("right arrow") << 0 << Move::ArrowRight << 1 << true;
        QTest::newRow("left arrow") << 7 << Move::ArrowLeft << 6 << true;
        QTest::newRow("right arrow at the end") << 30 << Move::ArrowRight << 30 << false;
        QTest::newRow("left arrow at 0") << 0 << Move::ArrowLeft << 0 << false;
        QTest::newRow("right trough") << 0 << Move::TroughRight << 5 << true;
        QTest::newRow("left trough") << 12 << Move::TroughLeft << 7 << true;
        QTest::newRow("right trough near the end") << 28 << Move::TroughRight << 30 << true;
        QTest::newRow("left trough near 0") << 3 << Move::TroughLeft << 0 << true;
        QTest::newRow("same value") << 4 << Move::SameValue << 4 << false;
        QTest::newRow("thumb dragged and released") << 2 << Move::Drag << 17 << true;
    }

    void move()
    {
        QFETCH(int, start);
        QFETCH(Move, move);
        QFETCH(int, expected);
        QFETCH(bool, redrawn);
        Bar bar(35);
        bar.scroll()->setValue(start);
        bar.platform.calls.clear();

        QScrollBar* scroll = bar.scroll();
        switch (move) {
        case Move::ArrowRight:
            scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Move::ArrowLeft:
            scroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Move::TroughRight:
            scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        case Move::TroughLeft:
            scroll->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case Move::SameValue:
            scroll->setValue(start);
            break;
        case Move::Drag:
            scroll->setSliderDown(true);
            scroll->setSliderPosition(9);
            scroll->setSliderPosition(expected);
            QCOMPARE(bar.drawn(), QList<int>());
            scroll->setSliderDown(false);
            break;
        }

        QCOMPARE(scroll->value(), expected);
        QCOMPARE(bar.drawn(), redrawn ? page(expected) : QList<int>());
        bar.verifyShows(redrawn ? expected : start);
    }

    // A lower slot count that leaves no five slots after the offset shows the
    // last five slots of the new count; one that does leaves the view alone.
    void lowerMaximum_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("redrawn");

        QTest::newRow("below the offset") << 20 << 12 << 12 << true;
        QTest::newRow("to 0") << 30 << 0 << 0 << true;
        QTest::newRow("to the offset") << 20 << 20 << 20 << false;
        QTest::newRow("above the offset") << 20 << 25 << 20 << false;
        QTest::newRow("raised") << 20 << 100 << 20 << false;
    }

    void lowerMaximum()
    {
        QFETCH(int, start);
        QFETCH(int, maximum);
        QFETCH(int, expected);
        QFETCH(bool, redrawn);
        Bar bar(35);
        bar.scroll()->setValue(start);
        bar.platform.calls.clear();

        bar.scroll()->setMaximum(maximum);

        QCOMPARE(bar.scroll()->value(), expected);
        QCOMPARE(bar.drawn(), redrawn ? page(expected) : QList<int>());
        bar.verifyShows(expected);
    }

    // The redraw reads the store at that moment: a slot emptied meanwhile shows grey.
    void redrawReadsTheStore()
    {
        Bar bar(35);
        bar.store->RemoveSetting(kAppName, kSection, SlotKey(8));
        bar.scroll()->setValue(5);
        QCOMPARE(bar.drawn(), QList<int>({6, 7, 9, 10}));
        QCOMPARE(bar.strip->buttonPicture(3)->contents().pixel(10, 10), kGrey);
        QCOMPARE(bar.strip->backingPicture(3)->contents().pixel(10, 10), kGrey);
        QCOMPARE(bar.strip->buttonPicture(4)->contents().pixel(10, 10), slotColour(9));
    }

    // A press in the trough while another program holds the store's lock:
    // the page shows grey and the failure is told once, in a box kept open
    // long enough for the scroll bar's auto-repeat, which must not page on
    // inside it. Once the lock is let go the next page step shows its slots.
    void pageStepWhileTheStoreIsLocked()
    {
        Bar bar(35, 20);
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(bar.storePath()).constData(), &other), SQLITE_OK);
        const auto closeOther = qScopeGuard([other] { sqlite3_close(other); });
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        bar.platform.onMessageBox = [](const QString&) { QTest::qWait(800); };

        QScrollBar* scroll = bar.scroll();
        const QPoint trough(scroll->width() * 3 / 4, scroll->height() / 2);
        QTest::mousePress(scroll, Qt::LeftButton, {}, trough);
        QCOMPARE(scroll->value(), 5);
        QCOMPARE(bar.platform.messages.size(), 1);
        for (int k = 1; k <= 5; ++k)
            QCOMPARE(bar.strip->buttonPicture(k)->contents().pixel(10, 10), kGrey);
        QTest::qWait(200);
        QCOMPARE(scroll->value(), 5);

        QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        QTest::mouseClick(scroll, Qt::LeftButton, {}, trough);
        QCOMPARE(scroll->value(), 10);
        bar.verifyShows(10);
        QCOMPARE(bar.platform.messages.size(), 1);
    }
};

QTEST_MAIN(tst_slots_paging)
#include "tst_slots_paging.moc"
