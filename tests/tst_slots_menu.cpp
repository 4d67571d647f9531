/*
 * Checks the right-click menu of the slot strip: registering a file, changing or restoring its
 * icon, clearing the slot, and the line that shows the path. The Bar fixture scrolls so that slot
 * 7 sits at display position 2. A test queues the menu choice and any dialog answer in the fake
 * platform, presses the right button and then compares the store, the pictures and what the
 * platform recorded. The answers must be queued before the press, because results are read
 * straight after it. StoreLog records the order of writes with SQLite triggers, and two tests hold
 * a write lock to make saves fail.
 */
#include "tests/support/testsupport.h"

#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/slotstrip.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QFile>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <memory>
#include <sqlite3.h>

namespace {

// Label and pattern alternate, separated by "|", with ";" between the patterns of one pair. The
// tests compare the whole text, so the order of the three pairs counts.
const QString kProgramFilter = QStringLiteral("*.exe,*.com,*.bat,*.pif,*.lnk|*.exe;*.com;*.bat;*.pif;*.lnk"
                                              "|アプリケーション (*.desktop)|*.desktop|すべてのファイル (*)|*");
const QString kIconFilter = QStringLiteral("*.exe,*.ico|*.exe;*.ico|*.png;*.svg;*.xpm;*.ico|*.png;*.svg;*.xpm;*.ico"
                                           "|すべてのファイル (*)|*");
// Stands for a cancelled dialog in the tables, where an empty pick already means that no dialog is
// expected. answerPick turns it into std::nullopt.
const QString kCancel = QStringLiteral("<cancel>");
// Long enough for the store's own saves, short enough that a held lock fails fast.
constexpr int kShortBusyTimeoutMs = 200;

const QString kSeven = QStringLiteral("/apps/seven.exe");
const QString kNewExe = QStringLiteral("/apps/new.exe");
// This path gets no icon in the platform, so its slot shows the stock picture image3.
const QString kBat = QStringLiteral("/apps/run.bat");
const QString kSource = QStringLiteral("/icons/source.ico");
const QString kOther = QStringLiteral("/icons/other.ico");
// As a slot state: slot 7 held kSeven and was drawn, then another running copy
// of the bar removed it, so the position shows what the store no longer holds.
const QString kRemovedElsewhere = QStringLiteral("<removed elsewhere>");

// What a position can show: grey, a stock picture, or the icon of one file.
QRgb lookColour(const QString& look)
{
    // Names and file paths share one table. A look that is not listed, such as kBat, gives 0,
    // which matches no entry because qRgb sets full alpha.
    static const QMap<QString, QRgb> colours{
        {QStringLiteral("grey"), qRgb(192, 192, 192)},
        {QStringLiteral("image2"), qRgb(255, 0, 0)},
        {QStringLiteral("image3"), qRgb(0, 0, 255)},
        {kSeven, qRgb(10, 200, 30)},
        {kNewExe, qRgb(200, 120, 0)},
        {kSource, qRgb(0, 140, 140)},
        {kOther, qRgb(130, 0, 160)},
    };
    return colours.value(look);
}

// One colour throughout, so that a single pixel tells which image is shown.
QImage solid(QRgb colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The label QMenu draws for an action's text: the text up to a tab (the rest
// is the shortcut column), "&&" as "&", and a lone "&" marking the access key
// and not drawn.
QString drawnLabel(const QString& text)
{
    const QString label = text.section(QLatin1Char('\t'), 0, 0);
    QString out;
    // An "&" with a character behind it is skipped and that character is copied, so "a&&b&c"
    // becomes "a&bc". An "&" at the very end has nothing to mark and is copied itself.
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == QLatin1Char('&') && i + 1 < label.size())
            ++i;
        out += label[i];
    }
    return out;
}

// Every change to the settings table of a store file, in order, as triggers log
// it whichever connection makes the change: "store <key>" or "remove <key>".
class StoreLog final {
public:
    // Adds a table and three triggers to the file through a connection of its own. They become
    // part of the file's schema, which is why writes by the bar's connection fire them too. Create
    // the log after the slots have been filled, or it records the set-up as well.
    explicit StoreLog(const QString& path)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK)
            return;
        // Creating the table needs the write lock; this waits up to 5 seconds for it instead of
        // failing at once.
        sqlite3_busy_timeout(m_db, 5000);
        // sqlite3_exec stops at the first statement that fails, so m_ok is true only when the
        // table and all three triggers exist. Insert and update both log "store", so a test need
        // not know whether a key was new or overwritten.
        m_ok = sqlite3_exec(m_db,
                            "CREATE TABLE log (seq INTEGER PRIMARY KEY, entry TEXT NOT NULL);"
                            "CREATE TRIGGER log_insert AFTER INSERT ON settings BEGIN"
                            " INSERT INTO log (entry) VALUES ('store ' || NEW.key); END;"
                            "CREATE TRIGGER log_update AFTER UPDATE ON settings BEGIN"
                            " INSERT INTO log (entry) VALUES ('store ' || NEW.key); END;"
                            "CREATE TRIGGER log_delete AFTER DELETE ON settings BEGIN"
                            " INSERT INTO log (entry) VALUES ('remove ' || OLD.key); END;",
                            nullptr, nullptr, nullptr)
            == SQLITE_OK;
    }
    // SQLite usually hands out a handle even when opening fails, and that one has to be closed
    // too. Closing null does nothing.
    ~StoreLog() { sqlite3_close(m_db); }
    // A copy would close the same connection a second time.
    StoreLog(const StoreLog&) = delete;
    StoreLog& operator=(const StoreLog&) = delete;

    bool ok() const { return m_ok; }
    // A failed query gives an empty list, which looks the same as no writes; check ok() before
    // relying on it.
    QStringList entries() const
    {
        QStringList out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT entry FROM log ORDER BY seq", -1, &stmt, nullptr) == SQLITE_OK) {
            // fromUtf8 copies the text, which is needed because the next step makes SQLite's
            // pointer invalid.
            while (sqlite3_step(stmt) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        // Also right after a failed prepare, since finalizing null does nothing.
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_ok = false;
};

} // namespace

// A slot number is the scroll offset plus the display position. The expectations below rest on
// that sum.
class tst_slots_menu : public QObject {
    Q_OBJECT

    // A bar at offset 5, so that display position 2 shows slot 7; its
    // neighbours 6 and 8 are filled, to show that nothing else is touched.
    struct Bar : testsupport::StripFixture {

        // The icons and settings have to be in place before the strip is made and scrolled,
        // because drawing reads them. An empty slot7 or icon7 leaves its key out of the store
        // altogether.
        Bar(const QString& slot7 = {}, const QString& icon7 = {}, int busyTimeoutMs = 0)
            : StripFixture(15, busyTimeoutMs)
        {
            platform.useIconReader = false;
            // Each icon has the colour that lookColour lists for its path, so a pixel names the
            // file it came from.
            for (const QString& path : {kSeven, kNewExe, kSource, kOther})
                platform.icons.insert(path, solid(lookColour(path)));
            set(SlotKey(6), QStringLiteral("/apps/slot6.exe"));
            set(IconKey(6), kOther);
            set(SlotKey(8), QStringLiteral("/apps/slot8.txt"));
            set(IconKey(8), kSource);
            set(SlotKey(2), QStringLiteral("/apps/slot2.bat"));
            set(IconKey(2), kSource);
            if (!slot7.isEmpty())
                set(SlotKey(7), slot7);
            if (!icon7.isEmpty())
                set(IconKey(7), icon7);
            // The stock pictures: the .txt file in slot 8 shows image2, and a .bat file shows
            // image3.
            makeStrip(QSize(300, 60), solid(lookColour(QStringLiteral("image2"))),
                      solid(lookColour(QStringLiteral("image3"))));
            frame->show();
            // Brings slots 6 to 10 into view, with slot 7 at position 2.
            control<QScrollBar>(QStringLiteral("HScroll1"))->setValue(5);
            // Tests that compare the whole call list must not see the calls made while drawing.
            platform.calls.clear();
        }

        void set(const QString& key, const QString& value)
        {
            // A failed QVERIFY returns from this function only. The test is marked as failed, but
            // the caller goes on.
            QVERIFY(store->StoreSetting(kAppName, kSection, key, value));
        }

        // A right press on display position k choosing the menu line that starts with `choice`.
        void rightPress(int k, const QString& choice)
        {
            // Queued first, because the press opens the menu and the menu takes its answer from
            // this queue. An empty choice dismisses the menu.
            platform.menuChoices.push_back(choice);
            QTest::mousePress(strip->buttonPicture(k), Qt::RightButton);
            QTest::mouseRelease(strip->buttonPicture(k), Qt::RightButton);
        }

        // Answers are used up in order, one for each dialog that opens.
        void answerPick(const QString& answer)
        {
            if (answer == kCancel)
                platform.pickedFiles.push_back(std::nullopt);
            else
                platform.pickedFiles.push_back(answer);
        }

        // Reads the button picture of position k, or the one behind it when backing is set. A
        // command has to bring both up to date.
        QRgb shown(int k, bool backing = false)
        {
            PictureBox* box = backing ? strip->backingPicture(k) : strip->buttonPicture(k);
            return box->contents().pixel(10, 10);
        }

        // Slot 2 is checked because its number equals the display position used: a command that
        // left out the offset would change it instead of slot 7. Slot 8 holds an icon source and
        // still shows image2, since a .txt file keeps its stock picture.
        void verifyNeighboursUntouched()
        {
            QCOMPARE(get(SlotKey(6)), QStringLiteral("/apps/slot6.exe"));
            QCOMPARE(get(IconKey(6)), kOther);
            QCOMPARE(get(SlotKey(8)), QStringLiteral("/apps/slot8.txt"));
            QCOMPARE(get(IconKey(8)), kSource);
            QCOMPARE(get(SlotKey(2)), QStringLiteral("/apps/slot2.bat"));
            QCOMPARE(get(IconKey(2)), kSource);
            QCOMPARE(shown(1), lookColour(kOther));
            QCOMPARE(shown(3), lookColour(QStringLiteral("image2")));
        }
    };

private slots:
    // Every command on slot 7 (offset 5, position 2) from a given state, with
    // what the store, the pictures and the platform show afterwards.
    void command_data()
    {
        // The first four columns are the starting state and the user's answers, the rest is what
        // must be found afterwards. expLook is a name or path that lookColour knows.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("pick"); // "" for no dialog expected
        QTest::addColumn<QString>("expSlot");
        QTest::addColumn<QString>("expIcon");
        QTest::addColumn<QString>("expLook");
        QTest::addColumn<QString>("expFilter"); // "" when no dialog opens
        QTest::addColumn<QString>("expMessage");

        const QString reg = QStringLiteral("編集");
        const QString change = QStringLiteral("アイコンの変更");
        const QString back = QStringLiteral("元のアイコンに戻す");
        const QString erase = QStringLiteral("削除");
        const QString none;
        const QString grey = QStringLiteral("grey");
        const QString image3 = QStringLiteral("image3");
        const QString noIcon = QStringLiteral("変更するアイコンがありません");

        QTest::newRow("register on empty")
            << reg << none << none << kNewExe << kNewExe << none << kNewExe << kProgramFilter << none;
        // The icon source belongs to the old file, so registering a new one must empty it.
        QTest::newRow("register over an icon source shows the new file's own icon")
            << reg << kSeven << kSource << kNewExe << kNewExe << none << kNewExe << kProgramFilter << none;
        QTest::newRow("register a .bat") << reg << kSeven << kSource << kBat << kBat << none << image3 << kProgramFilter
                                         << none;
        QTest::newRow("register cancelled on empty")
            << reg << none << none << kCancel << none << none << grey << kProgramFilter << none;
        QTest::newRow("register cancelled keeps slot, icon source and pictures")
            << reg << kSeven << kSource << kCancel << kSeven << kSource << kSource << kProgramFilter << none;

        // Without a file in the slot the command ends in a message and opens no dialog, so both
        // pick and expFilter are empty.
        QTest::newRow("change icon on empty")
            << change << none << none << none << none << none << grey << none << noIcon;
        QTest::newRow("change icon") << change << kSeven << none << kOther << kSeven << kOther << kOther << kIconFilter
                                     << none;
        QTest::newRow("change icon over an icon source")
            << change << kSeven << kSource << kOther << kSeven << kOther << kOther << kIconFilter << none;
        QTest::newRow("change icon cancelled without icon source")
            << change << kSeven << none << kCancel << kSeven << none << kSeven << kIconFilter << none;
        QTest::newRow("change icon cancelled keeps the icon source")
            << change << kSeven << kSource << kCancel << kSeven << kSource << kSource << kIconFilter << none;
        // The icon source is stored even though it does not show: a .bat keeps image3 whatever its
        // icon key holds.
        QTest::newRow("change icon of a .bat keeps the stock picture")
            << change << kBat << none << kOther << kBat << kOther << image3 << kIconFilter << none;

        // The position still shows the icon of kSeven when the command runs, so grey afterwards
        // proves that it was drawn again from the store.
        QTest::newRow("restore icon on empty")
            << back << kRemovedElsewhere << none << none << none << none << grey << none << none;
        QTest::newRow("restore icon without icon source")
            << back << kSeven << none << none << kSeven << none << kSeven << none << none;
        QTest::newRow("restore icon") << back << kSeven << kSource << none << kSeven << none << kSeven << none << none;

        QTest::newRow("clear empty") << erase << kRemovedElsewhere << none << none << none << none << grey << none
                                     << none;
        QTest::newRow("clear") << erase << kSeven << kSource << none << none << none << grey << none << none;
        QTest::newRow("clear a .bat") << erase << kBat << none << none << none << none << grey << none << none;
    }

    void command()
    {
        QFETCH(QString, choice);
        QFETCH(QString, slot);
        QFETCH(QString, icon);
        QFETCH(QString, pick);
        QFETCH(QString, expSlot);
        QFETCH(QString, expIcon);
        QFETCH(QString, expLook);
        QFETCH(QString, expFilter);
        QFETCH(QString, expMessage);
        const bool removedElsewhere = slot == kRemovedElsewhere;
        // For a slot removed elsewhere the bar first starts with kSeven, so that there is a
        // picture to go stale.
        Bar bar(removedElsewhere ? kSeven : slot, icon);
        if (removedElsewhere) {
            // Makes sure that the old icon is really on show before the key goes.
            QCOMPARE(bar.shown(2), lookColour(kSeven));
            FakePlatform quiet;
            SettingsStore other(quiet, bar.store->path());
            // The key was stored under kAppName and is removed under kAppNameUpper, so both names
            // must lead to the same entry.
            QVERIFY(other.RemoveSetting(kAppNameUpper, kSection, SlotKey(7)));
        }
        if (!pick.isEmpty())
            bar.answerPick(pick);

        bar.rightPress(2, choice);

        QCOMPARE(bar.get(SlotKey(7)), expSlot);
        QCOMPARE(bar.get(IconKey(7)), expIcon);
        QCOMPARE(bar.shown(2), lookColour(expLook));
        // The picture behind the button must match, or a press would uncover the old look.
        QCOMPARE(bar.shown(2, true), lookColour(expLook));
        // One filter in the list means exactly one dialog; an empty list means that none opened.
        QCOMPARE(bar.platform.pickFilters, expFilter.isEmpty() ? QStringList() : QStringList(expFilter));
        QCOMPARE(bar.platform.messages, expMessage.isEmpty() ? QStringList() : QStringList(expMessage));
        QCOMPARE(bar.platform.beeps, 0);
        // An answer left in the queue would mean that an expected dialog never opened.
        QVERIFY(bar.platform.pickedFiles.empty());
        // A command must not scroll the bar, or position 2 would stand for another slot.
        QCOMPARE(bar.control<QScrollBar>(QStringLiteral("HScroll1"))->value(), 5);
        bar.verifyNeighboursUntouched();
    }

    // The store operations of each command on slot 7, in their order. A key that
    // reads empty is never removed: "" below is a key holding the empty text,
    // as a store edited by hand may.
    void storeOperations_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("slot"); // null: no key
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QStringList>("operations");

        const QString reg = QStringLiteral("編集");
        const QString change = QStringLiteral("アイコンの変更");
        const QString back = QStringLiteral("元のアイコンに戻す");
        const QString erase = QStringLiteral("削除");
        const QString none;
        // Unlike none above, this is not null. storeOperations tells the two apart to decide
        // whether the key exists.
        const QString empty = QStringLiteral("");
        using L = QStringList;

        // The old icon source goes before the new path comes. In the reverse order, a stop between
        // the two writes would leave the new file with the old file's icon.
        QTest::newRow("register") << reg << kSeven << kSource << kNewExe << L{"remove Icon7", "store 7"};
        QTest::newRow("register on empty") << reg << none << none << kNewExe << L{"store 7"};
        QTest::newRow("register, icon key empty") << reg << kSeven << empty << kNewExe << L{"store 7"};
        QTest::newRow("register cancelled") << reg << kSeven << kSource << kCancel << L{};

        // Clearing takes the slot first and its icon source second.
        QTest::newRow("clear") << erase << kSeven << kSource << none << L{"remove 7", "remove Icon7"};
        QTest::newRow("clear without icon source") << erase << kSeven << none << none << L{"remove 7"};
        // Each key is judged on its own: an empty slot key is left alone, yet the icon source is
        // still removed.
        QTest::newRow("clear, slot key empty") << erase << empty << kSource << none << L{"remove Icon7"};
        QTest::newRow("clear, both keys empty") << erase << empty << empty << none << L{};

        QTest::newRow("restore icon") << back << kSeven << kSource << none << L{"remove Icon7"};
        QTest::newRow("restore icon without icon source") << back << kSeven << none << none << L{};
        QTest::newRow("restore icon, icon key empty") << back << kSeven << empty << none << L{};

        QTest::newRow("change icon") << change << kSeven << none << kOther << L{"store Icon7"};
        // Overwriting is a single write, with no remove ahead of it.
        QTest::newRow("change icon over an icon source") << change << kSeven << kSource << kOther << L{"store Icon7"};
        QTest::newRow("change icon cancelled") << change << kSeven << kSource << kCancel << L{};
        // A slot key that reads empty counts as no file, so no dialog opens and no answer is
        // queued.
        QTest::newRow("change icon, slot key empty") << change << empty << kSource << none << L{};
    }

    void storeOperations()
    {
        QFETCH(QString, choice);
        QFETCH(QString, slot);
        QFETCH(QString, icon);
        QFETCH(QString, pick);
        QFETCH(QStringList, operations);
        Bar bar(slot, icon);
        // Bar leaves out empty values, so a key that holds the empty text has to be written here.
        // A null value stays without a key.
        if (!slot.isNull() && slot.isEmpty())
            bar.set(SlotKey(7), slot);
        if (!icon.isNull() && icon.isEmpty())
            bar.set(IconKey(7), icon);
        // Created only now, so that the log starts with the command's own writes.
        StoreLog log(bar.store->path());
        QVERIFY(log.ok());
        if (!pick.isEmpty())
            bar.answerPick(pick);

        bar.rightPress(2, choice);

        // The comparison covers order and number, so an extra or repeated write fails as well.
        QCOMPARE(log.entries(), operations);
        QVERIFY(bar.platform.pickedFiles.empty());
    }

    // After a clear, the next right press shows "<>" and paging back shows the position empty.
    void clearedSlotStaysEmpty()
    {
        Bar bar(kSeven, kSource);
        bar.rightPress(2, QStringLiteral("削除"));
        // Opens the menu and dismisses it, which is enough to bring its path line up to date.
        bar.rightPress(2, QString());
        QCOMPARE(bar.control<QAction>(QStringLiteral("menu_fname"))->text(), QStringLiteral("<>"));
        // Offset 0 takes slot 7 out of view and offset 5 brings it back, so the position has to be
        // drawn anew.
        bar.control<QScrollBar>(QStringLiteral("HScroll1"))->setValue(0);
        bar.control<QScrollBar>(QStringLiteral("HScroll1"))->setValue(5);
        QCOMPARE(bar.shown(2), lookColour(QStringLiteral("grey")));
        QCOMPARE(bar.shown(2, true), lookColour(QStringLiteral("grey")));
    }

    // The last line of the menu shows the slot's path whole, as text.
    void pathLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("drawn");

        QTest::newRow("empty") << QString() << QStringLiteral("<>");
        QTest::newRow("plain") << QStringLiteral("/apps/seven.exe") << QStringLiteral("</apps/seven.exe>");
        QTest::newRow("ampersand") << QStringLiteral("/apps/Tom&Jerry/play.exe")
                                   << QStringLiteral("</apps/Tom&Jerry/play.exe>");
        // The drawn label equals the path, so the action's text must double each "&": "a&&b" has
        // to be written as "a&&&&b".
        QTest::newRow("two ampersands") << QStringLiteral("/a&&b/&x.exe") << QStringLiteral("</a&&b/&x.exe>");
        QTest::newRow("ampersand last") << QStringLiteral("/apps/x&") << QStringLiteral("</apps/x&>");
        // Control characters appear as Unicode's pictures for them, at U+2400 plus the code: tab
        // is 9 and gives U+2409, newline is 10 and gives U+240A. A real tab would push the rest
        // into the shortcut column.
        QTest::newRow("tab") << QStringLiteral("/apps/a\tb.exe") << QStringLiteral("</apps/a\u2409b.exe>");
        QTest::newRow("newline") << QStringLiteral("/apps/a\nb.exe") << QStringLiteral("</apps/a\u240Ab.exe>");
        // Delete is the exception to that sum: its code is 7F, but its picture is U+2421.
        QTest::newRow("delete") << QStringLiteral("/apps/a\u007Fb.exe") << QStringLiteral("</apps/a\u2421b.exe>");
        // The override would make the text behind it run backwards, so that "exe.txt" reads as
        // "txt.exe". The replacement character keeps the true order visible.
        QTest::newRow("right-to-left override")
            << QStringLiteral("/apps/a\u202Eexe.txt") << QStringLiteral("</apps/a\uFFFDexe.txt>");
        QTest::newRow("japanese") << QStringLiteral("C:/ﾂｰﾙ/編集.exe") << QStringLiteral("<C:/ﾂｰﾙ/編集.exe>");
        // The length is given because fromUtf16 would otherwise stop at the NUL: 10 characters
        // before it, the NUL itself and 4 after it make 15.
        QTest::newRow("NUL") << QString::fromUtf16(u"/a/evil.sh\0.exe", 15) << QStringLiteral("</a/evil.sh\u2400.exe>");
    }

    // A path too long for the screen loses its middle; both ends stay.
    void longPathLineFitsTheScreen()
    {
        // 1300 wide characters between two short, recognisable ends, so that the checks can tell
        // which part was cut.
        const QString path = QStringLiteral("/start/") + QString(1300, u'長') + QStringLiteral("/end.exe");
        Bar bar(path);
        bar.rightPress(2, QString());
        const QString drawn = drawnLabel(bar.control<QAction>(QStringLiteral("menu_fname"))->text());
        QVERIFY2(drawn.startsWith(QStringLiteral("</start/")), qPrintable(drawn));
        QVERIFY2(drawn.endsWith(QStringLiteral("/end.exe>")), qPrintable(drawn));
        // The ellipsis character marks the place of the cut.
        QVERIFY(drawn.contains(QChar(u'\u2026')));
        const QMenu* menu = bar.control<QMenu>(QStringLiteral("menu_EDIT"));
        const QScreen* screen = menu->screen();
        QVERIFY(screen);
        // The width is measured in the menu's own font and may take up at most half of the usable
        // screen width.
        QVERIFY(QFontMetrics(menu->font()).horizontalAdvance(drawn) <= screen->availableGeometry().width() / 2);
    }

    void pathLine()
    {
        QFETCH(QString, path);
        QFETCH(QString, drawn);
        Bar bar(path);

        bar.rightPress(2, QString());

        const QString text = bar.control<QAction>(QStringLiteral("menu_fname"))->text();
        QCOMPARE(drawnLabel(text), drawn);
        // Looked for in the raw text, because drawnLabel cuts at a tab and would hide what
        // follows.
        QVERIFY(!text.contains(QLatin1Char('\t')));
        // No lone "&" may be left, or a letter of the path would become an access key of the menu.
        QVERIFY(QKeySequence::mnemonic(text).isEmpty());
        // One title in the list shows that the press opened the menu once.
        QCOMPARE(bar.platform.menuTitles, QStringList(QStringLiteral("編集")));
    }

    // Choosing the path line or dismissing the menu changes nothing.
    void pathLineAndDismissDoNothing_data()
    {
        QTest::addColumn<QString>("choice");
        // The path line is the one that starts with "<", as in "</apps/seven.exe>".
        QTest::newRow("path line") << QStringLiteral("<");
        QTest::newRow("dismissed") << QString();
    }

    void pathLineAndDismissDoNothing()
    {
        QFETCH(QString, choice);
        Bar bar(kSeven, kSource);

        bar.rightPress(2, choice);

        // Opening the menu is the only call, so no dialog, message or start followed.
        QCOMPARE(bar.platform.calls, QStringList(QStringLiteral("popupMenu 編集")));
        QCOMPARE(bar.get(SlotKey(7)), kSeven);
        QCOMPARE(bar.get(IconKey(7)), kSource);
        QCOMPARE(bar.shown(2), lookColour(kSource));
    }

    // Each position works on its own slot at the offset of the moment.
    void positionAndOffset_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("position");
        // The sum of the other two columns: offset 30 and position 5 give slot 35.
        QTest::addColumn<int>("slot");

        QTest::newRow("offset 5, position 2") << 5 << 2 << 7;
        QTest::newRow("offset 0, position 1") << 0 << 1 << 1;
        QTest::newRow("offset 30, position 5") << 30 << 5 << 35;
        QTest::newRow("offset 12, position 4") << 12 << 4 << 16;
    }

    void positionAndOffset()
    {
        QFETCH(int, offset);
        QFETCH(int, position);
        QFETCH(int, slot);
        Bar bar;
        bar.control<QScrollBar>(QStringLiteral("HScroll1"))->setValue(offset);
        bar.answerPick(kNewExe);

        bar.rightPress(position, QStringLiteral("編集"));

        QCOMPARE(bar.get(SlotKey(slot)), kNewExe);
        QCOMPARE(bar.shown(position), lookColour(kNewExe));
        // Runs to 35, the highest slot in the rows. Slots 2, 6 and 8 are passed over because Bar
        // fills them.
        for (int n = 1; n <= 35; ++n) {
            if (n != slot && n != 2 && n != 6 && n != 8)
                QCOMPARE(bar.get(SlotKey(n)), QString());
        }
    }

    // One dialog FileName for both pickers: each dialog starts from the last
    // confirmed choice of either; a cancel leaves it.
    void pickersShareTheStartPath()
    {
        // The starts follow from the answers: a cancel leaves the path empty, kNewExe then starts
        // the first icon dialog, kSource the second one and, as that is cancelled, the next
        // program dialog too, and kBat the last.
        Bar bar(kSeven);
        bar.answerPick(kCancel);
        bar.rightPress(2, QStringLiteral("編集"));
        bar.answerPick(kNewExe);
        bar.rightPress(2, QStringLiteral("編集"));
        bar.answerPick(kSource);
        bar.rightPress(2, QStringLiteral("アイコンの変更"));
        bar.answerPick(kCancel);
        bar.rightPress(2, QStringLiteral("アイコンの変更"));
        bar.answerPick(kBat);
        // Position 3 is slot 8, so the start path is shared between slots as well as between
        // pickers.
        bar.rightPress(3, QStringLiteral("編集"));
        bar.answerPick(kCancel);
        bar.rightPress(3, QStringLiteral("編集"));

        QCOMPARE(bar.platform.pickFilters,
                 QStringList(
                     {kProgramFilter, kProgramFilter, kIconFilter, kIconFilter, kProgramFilter, kProgramFilter}));
        QCOMPARE(bar.platform.pickStarts, QStringList({QString(), QString(), kNewExe, kSource, kSource, kBat}));
        // The cancelled dialogs have left the confirmed choices in the store.
        QCOMPARE(bar.get(SlotKey(7)), kNewExe);
        QCOMPARE(bar.get(IconKey(7)), kSource);
        QCOMPARE(bar.get(SlotKey(8)), kBat);
    }

    // A store that cannot save has told the user; the command then stops and
    // the position goes on showing what the store holds. (Change icon and
    // restore icon redraw from the store, so a failed save shows nothing new
    // there.) Each row waits out a short busy timeout once.
    void storeRefuses_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("pick");

        // With an icon source the first write to fail is the removal of Icon7. In the next row
        // there is none, so the store of the new path fails instead.
        QTest::newRow("register") << QStringLiteral("編集") << kSource << kBat;
        QTest::newRow("register without icon source") << QStringLiteral("編集") << QString() << kBat;
        QTest::newRow("clear") << QStringLiteral("削除") << kSource << QString();
    }

    void storeRefuses()
    {
        QFETCH(QString, choice);
        QFETCH(QString, icon);
        QFETCH(QString, pick);
        Bar bar(kSeven, icon, kShortBusyTimeoutMs);
        // An icon source decides the picture where there is one, otherwise the file's own icon
        // does. The .bat picked in the register rows would show image3, so a wrong redraw is
        // noticed.
        const QRgb before = lookColour(icon.isEmpty() ? kSeven : icon);
        if (!pick.isEmpty())
            bar.answerPick(pick);
        // Another connection holding the write lock makes every save fail while reads go on.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(bar.store->path()).constData(), &other), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, without having to change anything.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        bar.rightPress(2, choice);
        // Exactly one box: the command stops at its first refused write. Had the clear gone on to
        // Icon7, a second box would follow.
        QCOMPARE(bar.platform.messages.size(), 1);
        QVERIFY(bar.platform.messages[0].startsWith(QStringLiteral("設定を保存できませんでした")));

        // Lets go of the lock before the store is opened again below.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(bar.shown(2), before);
        QCOMPARE(bar.shown(2, true), before);
        FakePlatform quiet;
        // A store newly opened on the same file shows what was really saved, whatever the bar's
        // own store may still hold.
        SettingsStore reopened(quiet, bar.store->path());
        QCOMPARE(reopened.FetchSetting(kAppName, kSection, SlotKey(7)), kSeven);
        QCOMPARE(reopened.FetchSetting(kAppName, kSection, IconKey(7)), icon);
    }

    // A change that was not saved is always told: each failed command shows its box.
    void everyFailedCommandIsTold()
    {
        // The short timeout keeps the test quick, as each of the two commands waits it out once.
        Bar bar(kSeven, kSource, kShortBusyTimeoutMs);
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(bar.store->path()).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        bar.rightPress(2, QStringLiteral("削除"));
        // Queued between the commands, since the clear opens no dialog.
        bar.answerPick(kBat);
        bar.rightPress(2, QStringLiteral("編集"));

        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // One box for each command: the first failure must not silence the second.
        QCOMPARE(bar.platform.messages.size(), 2);
        for (const QString& message : std::as_const(bar.platform.messages))
            QVERIFY(message.startsWith(QStringLiteral("設定を保存できませんでした")));
        QCOMPARE(bar.get(SlotKey(7)), kSeven);
        QCOMPARE(bar.get(IconKey(7)), kSource);
        QCOMPARE(bar.shown(2), lookColour(kSource));
    }

    // The pickers give nothing for a cancel and the chosen path otherwise; the
    // next dialog starts from the last path chosen.
    void pickerResults()
    {
        // No menu is involved here; the pickers are called directly and only their return values
        // and start paths count.
        Bar bar;
        bar.answerPick(kCancel);
        QCOMPARE(bar.strip->PickProgramFile(), std::nullopt);
        bar.answerPick(kCancel);
        QCOMPARE(bar.strip->PickIconFile(), std::nullopt);
        bar.answerPick(kOther);
        QCOMPARE(bar.strip->PickIconFile(), std::optional<QString>(kOther));
        bar.answerPick(kBat);
        QCOMPARE(bar.strip->PickProgramFile(), std::optional<QString>(kBat));
        bar.answerPick(kCancel);
        QCOMPARE(bar.strip->PickIconFile(), std::nullopt);
        // The first two dialogs are cancelled, so the third still starts empty. Its choice kOther
        // starts the fourth, and kBat, chosen there, starts the fifth.
        QCOMPARE(bar.platform.pickStarts, QStringList({QString(), QString(), QString(), kOther, kBat}));
    }
};

QTEST_MAIN(tst_slots_menu)
#include "tst_slots_menu.moc"
