/*
 * Checks how the slot strip copes with file look-ups that answer late, out of order or not at all.
 * The fixture turns on platform.deferLooks, so looks queue in platform.pendingLooks until a test
 * lets them go with finishLook, finishLooks or failLook. The first tests scroll the strip and
 * compare the pictures once the held looks have answered. The press tests click a button while its
 * look or start is held, then compare platform.calls, the messages and the files started. Each
 * test function builds its own Strip, so looks held in one row never reach the next.
 */
#include "tests/support/testsupport.h"

#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/slotstrip.h"
#include "widgets/picturebox.h"

#include <QScrollBar>
#include <QTest>
#include <QWidget>

// The strip's looks at files, held back by the fake platform and answered in
// the order a test chooses, as slow or hung file systems would answer them.
class tst_slots_looks : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a test once for each row of the function with the same name plus "_data". The
    // two names must stay in step, or QFETCH finds no columns.
    void lateAnswersForAnotherSlotAreDropped_data();
    void lateAnswersForAnotherSlotAreDropped();
    void clearedPositionDropsItsLook();
    void pageLooksAtItsFilesTogether_data();
    void pageLooksAtItsFilesTogether();
    void pressWaitsThenActsInOrder_data();
    void pressWaitsThenActsInOrder();
    void pressGivesUpAfterTheLimit_data();
    void pressGivesUpAfterTheLimit();
    void secondPressWhileWaitingDoesNothing();
    void oneAnswerPerPress_data();
    void oneAnswerPerPress();
};

namespace {

// Both texts end in an open "<"; the expected message adds the path and a closing ">".
const QString kNotExecutable = QStringLiteral("実行可能ファイルではありません<");
const QString kBadEntry = QStringLiteral("登録されているファイルの指定が異常です。確認して下さい<");

// Hues step by 37 degrees: slot 1 has 37, slot 9 has 333 and slot 10 has 370 % 360 = 10. The ten
// hues all differ, so a picture drawn for the wrong slot fails the comparison.
QImage colour(int n)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 200, 200));
    return image;
}

QString exe(int n) { return QStringLiteral("/apps/prog%1.exe").arg(n); }

// Slots 1 to 10 hold EXE files, each with an icon of its own colour.
struct Strip : testsupport::StripFixture {
    Strip()
    {
        for (int n = 1; n <= 10; ++n) {
            set(SlotKey(n), exe(n));
            // The icon is keyed by path, so the colour shown later tells which file it came from.
            platform.icons.insert(exe(n), colour(n));
        }
        // Set before anything is drawn, so that the five ShowSlotIcon calls below leave five looks
        // pending. The tests count from there.
        platform.deferLooks = true;
        makeStrip(QSize(), QImage(), QImage());
        frame->show();
        // As the bar's start-up draws them.
        for (int k = 1; k <= 5; ++k)
            strip->ShowSlotIcon(k, get(SlotKey(k)));
    }
    QColor shown(int k) const
    {
        // The name follows 2k - 1, so position 3 is Picture5 and position 5 is Picture9; position
        // 2 alone is spelled in capitals. One pixel is enough because colour() fills the whole
        // image.
        return control<PictureBox>(k == 2 ? QStringLiteral("PICTURE3") : QStringLiteral("Picture%1").arg(2 * k - 1))
            ->contents()
            .pixelColor(8, 8);
    }
    PictureBox* button(int k) const { return strip->buttonPicture(k); }
    QScrollBar* scroll() const { return control<QScrollBar>(QStringLiteral("HScroll1")); }
};

} // namespace

void tst_slots_looks::lateAnswersForAnotherSlotAreDropped_data()
{
    QTest::addColumn<bool>("oldFirst");
    QTest::newRow("old answers first") << true;
    QTest::newRow("old answers last") << false;
}

void tst_slots_looks::lateAnswersForAnotherSlotAreDropped()
{
    QFETCH(bool, oldFirst);
    Strip s;
    QCOMPARE(s.platform.pendingLooks.size(), size_t(5));
    // Nothing is shown of a slot before its look has answered.
    QVERIFY(s.button(1)->isBlank());
    // Offset 5 puts slots 6 to 10 at positions 1 to 5. The looks for slots 1 to 5 are still held,
    // and the new ones join behind them.
    s.scroll()->setValue(5);
    QCOMPARE(s.platform.pendingLooks.size(), size_t(10));
    if (oldFirst) {
        s.platform.finishLooks();
    } else {
        // The old looks hold indexes 0 to 4. Each call takes out the first new look and the next
        // one moves up to index 5, so five calls with the same index answer slots 6 to 10.
        for (int i = 0; i < 5; ++i)
            s.platform.finishLook(5);
        s.platform.finishLooks();
    }
    // Position k now belongs to slot 5 + k: position 1 must have hue 6 * 37 = 222 even when the
    // answer for slot 1 came last.
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(s.shown(k), colour(5 + k).pixelColor(0, 0));
}

void tst_slots_looks::clearedPositionDropsItsLook()
{
    Strip s;
    s.platform.finishLooks();
    // The look for slot 3 is still out when the page moves onto empty slots.
    s.scroll()->setMaximum(40);
    // Offset 2 shows slots 3 to 7. The start-up looks have been answered, so the five pending ones
    // all belong to this page.
    s.scroll()->setValue(2);
    QCOMPARE(s.platform.pendingLooks.size(), size_t(5));
    // Offset 20 shows slots 21 to 25, which the fixture leaves empty. QScrollBar clamps a value to
    // its maximum, so the maximum has to be raised beforehand.
    s.scroll()->setValue(20);
    s.platform.finishLooks();
    for (int k = 1; k <= 5; ++k)
        QVERIFY(s.button(k)->isBlank());
}

// A page step asks for its five looks together; where a picture lies on its
// file's mount, the look at the file finds the picture too.
void tst_slots_looks::pageLooksAtItsFilesTogether_data()
{
    QTest::addColumn<bool>("oneMount");
    QTest::newRow("pictures on the files' mount") << true;
    QTest::newRow("pictures elsewhere") << false;
}

void tst_slots_looks::pageLooksAtItsFilesTogether()
{
    QFETCH(bool, oneMount);
    Strip s;
    s.platform.finishLooks();
    for (int n = 6; n <= 10; ++n) {
        const QString entry = QStringLiteral("/apps/entry%1.desktop").arg(n);
        s.set(SlotKey(n), entry);
        // The picture of an entry takes two steps: the facts give an icon name, and the name leads
        // to the image.
        FileFacts facts;
        facts.kind = FileKind::DesktopEntry;
        facts.icon = QStringLiteral("icon%1").arg(n);
        s.platform.facts.insert(entry, facts);
        s.platform.themeIcons.insert(facts.icon, colour(n));
    }
    s.platform.allOnOneMount = oneMount;
    // Forget the groups from the first drawing, so that the comparison sees only the page step.
    s.platform.lookGroups.clear();
    s.scroll()->setValue(5);
    // The braces make a list with the single element 5, one group of five looks, not five groups.
    QCOMPARE(s.platform.lookGroups, std::vector<size_t>{5});
    QCOMPARE(s.platform.pendingLooks.size(), size_t(5));
    for (int i = 0; i < 5; ++i)
        s.platform.finishLook();
    // On one mount the five answers bring the pictures along and nothing is left. Elsewhere each
    // entry asks for its picture in a second look, which makes five again.
    QCOMPARE(s.platform.pendingLooks.size(), size_t(oneMount ? 0 : 5));
    s.platform.finishLooks();
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(s.shown(k), colour(5 + k).pixelColor(0, 0));
}

void tst_slots_looks::pressWaitsThenActsInOrder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("startable");
    QTest::addColumn<QStringList>("calls");
    const QString entry = QStringLiteral("/apps/tool.desktop");
    const QString program = QStringLiteral("/apps/tool");
    // The launch feedback begins after the file has been looked at and before the start, hence the
    // place of beginStartup.
    QTest::newRow("entry that starts") << entry << int(FileKind::DesktopEntry) << true
                                       << QStringList{"fileFacts " + entry, "beginStartup " + entry,
                                                      "startDesktopEntry " + entry};
    QTest::newRow("entry that fails") << entry << int(FileKind::DesktopEntry) << false
                                      << QStringList{"fileFacts " + entry, "beginStartup " + entry,
                                                     "startDesktopEntry " + entry,
                                                     "messageBox " + kBadEntry + entry + ">"};
    QTest::newRow("native program") << program << int(FileKind::NativeProgram) << true
                                    << QStringList{"fileFacts " + program, "startDetached " + program};
    QTest::newRow("document") << QStringLiteral("/apps/notes.txt") << int(FileKind::Other) << true
                              << QStringList{"fileFacts /apps/notes.txt",
                                             "messageBox " + kNotExecutable + "/apps/notes.txt>"};
    // An exe path goes straight to its start, without a fileFacts call. The kind Other therefore
    // has no effect here, though it brings the "not executable" message for the document above.
    QTest::newRow("exe, looked at by its start")
        << exe(1) << int(FileKind::Other) << true << QStringList{"startDetached " + exe(1)};
}

void tst_slots_looks::pressWaitsThenActsInOrder()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(bool, startable);
    QFETCH(QStringList, calls);
    Strip s;
    s.platform.finishLooks();
    // The press has to use the path the store holds now, not the one drawn at start-up.
    s.set(SlotKey(1), path);
    s.platform.facts.insert(path, FileFacts{FileKind(kind)});
    s.platform.startResult = [startable](const QString&) { return startable; };
    s.platform.entryStartResult = s.platform.startResult;
    // Drop the calls of the set-up, since the whole list is compared below.
    s.platform.calls.clear();

    QTest::mousePress(s.button(1), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(s.button(1), Qt::LeftButton, {}, QPoint(3, 3));
    // The pressed look stays while the file has not answered, the release
    // notwithstanding; nothing is started or said yet.
    QVERIFY(s.button(1)->isHidden());
    QVERIFY(s.platform.calls.isEmpty());
    // Answering one look can queue another: a desktop entry is looked at first and its start is
    // then a second look. The picture has to stay hidden until the last of them has answered.
    while (!s.platform.pendingLooks.empty()) {
        QVERIFY(s.button(1)->isHidden());
        s.platform.finishLook();
    }
    QCOMPARE(s.platform.calls, calls);
    QVERIFY(!s.button(1)->isHidden());
}

void tst_slots_looks::pressGivesUpAfterTheLimit_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("file that never answers its look") << QStringLiteral("/hung/tool");
    // An exe is not looked at first, so what is held in this row is the start itself.
    QTest::newRow("start that never comes back") << QStringLiteral("/hung/tool.exe");
}

void tst_slots_looks::pressGivesUpAfterTheLimit()
{
    QFETCH(QString, path);
    Strip s;
    s.platform.finishLooks();
    s.set(SlotKey(1), path);
    s.platform.facts.insert(path, FileFacts{FileKind::NativeProgram});
    s.strip->setPressLimit(50);
    s.platform.calls.clear();

    QTest::mousePress(s.button(1), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(s.platform.pendingLooks.size(), size_t(1));
    // QTRY_VERIFY runs the event loop while it waits, which lets the limit pass with the look
    // still held.
    QTRY_VERIFY(!s.platform.messages.isEmpty());
    QCOMPARE(s.platform.messages, QStringList{kBadEntry + path + ">"});
    QVERIFY(!s.button(1)->isHidden());
    // The file answers at last: it is not started, and nothing more is said.
    s.platform.finishLooks();
    QCOMPARE(s.platform.messages.size(), 1);
    // In the exe row the late answer is the start itself, so a start has to find out that its
    // press was given up before it launches anything.
    QVERIFY(s.platform.started.isEmpty());
    QVERIFY(s.platform.startedEntries.isEmpty());
}

void tst_slots_looks::secondPressWhileWaitingDoesNothing()
{
    Strip s;
    s.platform.finishLooks();
    QTest::mousePress(s.button(1), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mousePress(s.button(1), Qt::LeftButton, {}, QPoint(3, 3));
    // The second press adds no look, because the first one for this position is still waiting.
    QCOMPARE(s.platform.pendingLooks.size(), size_t(1));
    // Another position is pressed on its own.
    QTest::mousePress(s.button(2), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(s.platform.pendingLooks.size(), size_t(2));
    s.platform.finishLooks();
    // Three presses give two starts, in the order in which their looks were asked for.
    QCOMPARE(s.platform.started, (QStringList{exe(1), exe(2)}));
}

// What becomes of the held look in oneAnswerPerPress.
enum class PressOrder {
    LimitFirst, // the limit passes before the start begins
    StartFirst, // the start has begun when the limit passes
    LookFailed, // the workers cannot make the look (its mount has stopped answering)
};
// Lets a QVariant carry the type, as the column and QFETCH below need.
Q_DECLARE_METATYPE(PressOrder)

void tst_slots_looks::oneAnswerPerPress_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<PressOrder>("order");
    // startable is what the platform's start returns, started is whether the file ends up running,
    // and told is whether the message appears. In each row told is the opposite of started: a
    // press ends in one or the other.
    QTest::addColumn<bool>("startable");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("told");
    const QString program = QStringLiteral("/apps/tool");
    const QString entry = QStringLiteral("/apps/tool.desktop");
    const int native = int(FileKind::NativeProgram);
    const int desktop = int(FileKind::DesktopEntry);
    QTest::newRow("program, limit first") << program << native << PressOrder::LimitFirst << true << false << true;
    QTest::newRow("program, start first") << program << native << PressOrder::StartFirst << true << true << false;
    QTest::newRow("program, start first, fails")
        << program << native << PressOrder::StartFirst << false << false << true;
    QTest::newRow("program, look failed") << program << native << PressOrder::LookFailed << true << false << true;
    QTest::newRow("entry, limit first") << entry << desktop << PressOrder::LimitFirst << true << false << true;
    QTest::newRow("entry, start first") << entry << desktop << PressOrder::StartFirst << true << true << false;
    QTest::newRow("entry, start first, fails") << entry << desktop << PressOrder::StartFirst << false << false << true;
    QTest::newRow("entry, look failed") << entry << desktop << PressOrder::LookFailed << true << false << true;
}

// The start and the second message exclude each other, whichever comes first;
// a press that ends without a start ends its launch feedback at once.
void tst_slots_looks::oneAnswerPerPress()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(PressOrder, order);
    QFETCH(bool, startable);
    QFETCH(bool, started);
    QFETCH(bool, told);
    Strip s;
    s.platform.finishLooks();
    s.set(SlotKey(1), path);
    s.platform.facts.insert(path, FileFacts{FileKind(kind)});
    s.platform.startupId = QStringLiteral("launch-1");
    constexpr int kLimitMs = 50;
    s.strip->setPressLimit(kLimitMs);
    // A start that begins in time and takes longer than the limit.
    int messagesDuringStart = -1;
    // qWait runs the event loop for 150 ms, so the 50 ms limit can pass while the start is still
    // at work. The messages are counted at that moment.
    s.platform.startResult = [&](const QString&) {
        QTest::qWait(3 * kLimitMs);
        messagesDuringStart = int(s.platform.messages.size());
        return startable;
    };
    s.platform.entryStartResult = s.platform.startResult;
    s.platform.calls.clear();

    QTest::mousePress(s.button(1), Qt::LeftButton, {}, QPoint(3, 3));
    // A desktop entry's start is a look of its own, after its launch feedback has begun.
    if (FileKind(kind) == FileKind::DesktopEntry)
        s.platform.finishLook();
    // For a program this is the look at the file, for a desktop entry already its start.
    QCOMPARE(s.platform.pendingLooks.size(), size_t(1));
    switch (order) {
    case PressOrder::LimitFirst:
        QTRY_COMPARE(s.platform.messages.size(), 1);
        // Released only after the message, so this answer comes too late to start anything.
        s.platform.finishLooks();
        break;
    case PressOrder::StartFirst:
        s.platform.finishLooks();
        // The count would still be -1 had the start never run, so 0 shows both that it ran and
        // that the limit stayed silent meanwhile.
        QCOMPARE(messagesDuringStart, 0);
        break;
    case PressOrder::LookFailed:
        s.platform.failLook();
        break;
    }
    // Leaves time for a second message to turn up, should one still be on its way.
    QTest::qWait(2 * kLimitMs);

    QCOMPARE(s.platform.messages, told ? QStringList{kBadEntry + path + ">"} : QStringList());
    const QStringList tried = s.platform.started + s.platform.startedEntries;
    // The lists hold attempts, so a start that failed counts as well. The "||" binds tighter than
    // "?:", which makes both operands one condition.
    QCOMPARE(tried, started || (order == PressOrder::StartFirst) ? QStringList{path} : QStringList());
    QVERIFY(!s.button(1)->isHidden());
    if (FileKind(kind) == FileKind::DesktopEntry) {
        // indexOf gives -1 when the call is absent, so the feedback must have been ended exactly
        // when nothing was started.
        const qsizetype ended = s.platform.calls.indexOf(QStringLiteral("endStartup launch-1"));
        QCOMPARE(ended >= 0, !started);
        // Ended before the box is read, not after.
        if (ended >= 0)
            QVERIFY(ended < s.platform.calls.indexOf(QStringLiteral("messageBox ") + kBadEntry + path + ">"));
    }
}

QTEST_MAIN(tst_slots_looks)
#include "tst_slots_looks.moc"
