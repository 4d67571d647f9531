/*
 * Presses the buttons of a slot strip and checks which file the fake platform was asked to start,
 * which message was shown and how the button looked meanwhile. A fresh fixture is built before a
 * test row and destroyed after it, so rows share no strip, store or platform. A typical row stores
 * a path, presses a position through the strip's handler or clicks its picture, then compares the
 * lists the platform has recorded. Where timing matters, hooks on the platform look at the strip
 * from inside the start or the message, while the press is still being handled.
 */
#include "tests/support/testsupport.h"

#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/slotstrip.h"
#include "widgets/picturebox.h"

#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <memory>

// QTest keeps column values by metatype, so FileKind needs one for the column in
// linuxPrograms_data. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(FileKind)

namespace {

// Opening parts of the two messages; the path as shown and a closing > follow. The first answers a
// file that is refused without a start, the second a start that failed or a stored value holding a
// NUL.
const QString kNotExecutable = QStringLiteral("実行可能ファイルではありません<");
const QString kBadEntry = QStringLiteral("登録されているファイルの指定が異常です。確認して下さい<");

// Counts the Hide events a widget receives, to see a hide that was undone at once.
class HideCounter final : public QObject {
public:
    explicit HideCounter(QWidget* widget) { widget->installEventFilter(this); }
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        // False lets the event go on to the widget, so counting does not disturb the hide.
        return false;
    }
};

} // namespace

class tst_slots_launch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void endings_data();
    void endings();
    void pathIsPassedWhole_data();
    void pathIsPassedWhole();
    void emptySlotDoesNothing();
    void failedStartGivesSecondMessage();
    void messagesShowThePathAsText_data();
    void messagesShowThePathAsText();
    void pressedLookWhileRunning_data();
    void pressedLookWhileRunning();
    void otherButtonsDoNothingHere_data();
    void otherButtonsDoNothingHere();
    void slotIsOffsetPlusPosition_data();
    void slotIsOffsetPlusPosition();
    void releaseShowsButton();
    void pressOnThePicture_data();
    void pressOnThePicture();
    void linuxPrograms_data();
    void linuxPrograms();

private:
    void registerSlot(int n, const QString& path)
    {
        // A failing QVERIFY returns from this helper alone: the test is marked as failed but runs
        // on. The strip is already built when a path is stored here, so the press has to pick up a
        // value written after construction.
        QVERIFY(m_store->StoreSetting(kAppName, kSection, SlotKey(n), path));
    }

    // The raw pointers below refer to objects reached through this fixture; they are valid from
    // init until cleanup and are not deleted here.
    std::unique_ptr<testsupport::StripFixture> m_fixture;
    FakePlatform* m_platform = nullptr;
    SettingsStore* m_store = nullptr;
    SlotStrip* m_strip = nullptr;
};

void tst_slots_launch::init()
{
    m_fixture = std::make_unique<testsupport::StripFixture>();
    m_platform = &m_fixture->platform;
    m_store = m_fixture->store.get();
    m_strip = &m_fixture->makeStrip(QSize(), QImage(), QImage());
    // isVisible() is true just for a widget whose ancestors are shown too, so the visibility
    // checks need the frame shown.
    m_fixture->frame->show();
    m_platform->calls.clear();
}

// This also discards the hooks a test has set on the platform, some of which refer to local
// variables of that test.
void tst_slots_launch::cleanup() { m_fixture.reset(); }

// An ending counts in capitals or in small letters but not mixed: EXE and exe start, Exe does not.
// The dot is not part of the match, so XEXE is taken as a program. The form of the path does not
// matter either: /opt/tools/run.exe starts like a path with a drive letter.
void tst_slots_launch::endings_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("starts");
    QTest::newRow("exe") << QStringLiteral("c:\\tools\\edit.exe") << true;
    QTest::newRow("EXE") << QStringLiteral("C:\\TOOLS\\EDIT.EXE") << true;
    QTest::newRow("COM") << QStringLiteral("C:\\A.COM") << true;
    QTest::newRow("com") << QStringLiteral("c:\\a.com") << true;
    QTest::newRow("bat") << QStringLiteral("c:\\a.bat") << true;
    QTest::newRow("BAT") << QStringLiteral("C:\\A.BAT") << true;
    QTest::newRow("no dot before the ending") << QStringLiteral("C:\\TOOLS\\XEXE") << true;
    QTest::newRow("linux path") << QStringLiteral("/opt/tools/run.exe") << true;
    QTest::newRow("Exe") << QStringLiteral("C:\\TOOLS\\EDIT.Exe") << false;
    QTest::newRow("Bat") << QStringLiteral("C:\\A.Bat") << false;
    QTest::newRow("PIF") << QStringLiteral("C:\\A.PIF") << false;
    QTest::newRow("pif") << QStringLiteral("c:\\a.pif") << false;
    QTest::newRow("LNK") << QStringLiteral("C:\\LINKS\\EDIT.LNK") << false;
    QTest::newRow("TXT") << QStringLiteral("C:\\TOOLS\\A.TXT") << false;
    QTest::newRow("script without ending") << QStringLiteral("/usr/local/bin/tool") << false;
}

void tst_slots_launch::endings()
{
    QFETCH(QString, path);
    QFETCH(bool, starts);
    registerSlot(3, path);

    // The arguments are the position on the strip and the mouse button, 1 being the left one. At
    // offset 0, position 3 is slot 3.
    m_strip->SlotButton_MouseDown(3, 1);

    if (starts) {
        QCOMPARE(m_platform->started, QStringList{path});
        QCOMPARE(m_platform->messages, QStringList());
    } else {
        QCOMPARE(m_platform->started, QStringList());
        QCOMPARE(m_platform->messages, QStringList{kNotExecutable + path + QLatin1Char('>')});
    }
    QCOMPARE(m_platform->beeps, 0);
    // No release was sent, so the handling of the press itself has to bring the button back.
    QVERIFY(m_strip->buttonPicture(3)->isVisible());
}

// These paths end in .exe, so their names alone let them start. They would change on the way
// through a shell or a split at blanks: $HOME would be replaced, the semicolon would end the
// command and the star could match files.
void tst_slots_launch::pathIsPassedWhole_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("blanks") << QStringLiteral("C:\\Program Files\\Edit Tool\\edit.exe");
    QTest::newRow("shell characters") << QStringLiteral("/tmp/a b/$HOME;rm -rf x&`id`|'q\"*.exe");
    QTest::newRow("leading dash") << QStringLiteral("-rf.exe");
    QTest::newRow("japanese") << QStringLiteral("/home/ユーザー/ﾂｰﾙ/実行.exe");
}

void tst_slots_launch::pathIsPassedWhole()
{
    QFETCH(QString, path);
    registerSlot(1, path);

    m_strip->SlotButton_MouseDown(1, 1);

    QCOMPARE(m_platform->started, QStringList{path});
    QCOMPARE(m_platform->messages, QStringList());
}

void tst_slots_launch::emptySlotDoesNothing()
{
    // Slot 4 has no stored path, which is not treated as an error: neither of the two messages
    // appears.
    m_strip->SlotButton_MouseDown(4, 1);

    QCOMPARE(m_platform->started, QStringList());
    QCOMPARE(m_platform->messages, QStringList());
    QVERIFY(m_strip->buttonPicture(4)->isVisible());
}

void tst_slots_launch::failedStartGivesSecondMessage()
{
    const QString path = QStringLiteral("C:\\GONE\\DELETED.EXE");
    registerSlot(2, path);
    m_platform->startResult = [](const QString&) { return false; };

    m_strip->SlotButton_MouseDown(2, 1);

    // The fake lists a start when it is asked for, so the failed attempt shows up here as well.
    QCOMPARE(m_platform->started, QStringList{path});
    QCOMPARE(m_platform->messages,
             QStringList{
                 QStringLiteral("登録されているファイルの指定が異常です。確認して下さい<C:\\GONE\\DELETED.EXE>")});
    QCOMPARE(m_platform->beeps, 0);
    QVERIFY(m_strip->buttonPicture(2)->isVisible());

    // The bar carries on: the next press starts again.
    m_platform->startResult = [](const QString&) { return true; };
    m_strip->SlotButton_MouseDown(2, 1);
    QCOMPARE(m_platform->started.size(), 2);
    QCOMPARE(m_platform->messages.size(), 1);
}

// Control characters appear as the symbols at U+2400 plus their code: tab, 9, as U+2409 and
// newline, 0x0A, as U+240A; delete, 0x7F, has its own at U+2421. The right-to-left override and
// the line separator become U+FFFD. The ending of a row picks the route: .exe and .EXE reach the
// start unless the value holds a NUL, while .txt, .lnk and .Exe are refused before it.
void tst_slots_launch::messagesShowThePathAsText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("startTried"); // and failing
    QTest::addColumn<QString>("message");
    QTest::newRow("tab, refused") << QStringLiteral("/apps/a\tb.txt") << false
                                  << kNotExecutable + QStringLiteral("/apps/a\u2409b.txt>");
    QTest::newRow("newline, failed start")
        << QStringLiteral("/apps/a\nb.exe") << true << kBadEntry + QStringLiteral("/apps/a\u240Ab.exe>");
    QTest::newRow("carriage return, failed start")
        << QStringLiteral("/apps/a\rb.EXE") << true << kBadEntry + QStringLiteral("/apps/a\u240Db.EXE>");
    QTest::newRow("delete, refused") << QStringLiteral("/apps/a\u007Fb.Exe") << false
                                     << kNotExecutable + QStringLiteral("/apps/a\u2421b.Exe>");
    QTest::newRow("right-to-left override, failed start")
        << QStringLiteral("/apps/\u202Etxt.exe") << true << kBadEntry + QStringLiteral("/apps/\uFFFDtxt.exe>");
    QTest::newRow("line separator, refused")
        << QStringLiteral("/apps/a\u2028b.lnk") << false << kNotExecutable + QStringLiteral("/apps/a\uFFFDb.lnk>");
    // A stored value that is no path: not started, whatever it ends in.
    QTest::newRow("NUL before an exe ending")
        << QString::fromUtf16(u"/a/evil.sh\0.exe", 15) << false << kBadEntry + QStringLiteral("/a/evil.sh\u2400.exe>");
    // A NUL decides before the ending does. This value gets the message for a bad entry and not
    // the refusal that .txt would bring, just as .exe does not get the row above started.
    QTest::newRow("cut value, NUL last") << QStringLiteral("/a/b.txt") + QChar(u'\0') << false
                                         << kBadEntry + QStringLiteral("/a/b.txt\u2400>");
    // The path has 1 + 1000 + 4 = 1005 characters. Shown are its first 100 (the slash and 99 x),
    // an ellipsis and its last 99 (95 x and .EXE), 200 in all.
    QTest::newRow("long path elided in the message")
        << QStringLiteral("/") + QString(1000, u'x') + QStringLiteral(".EXE") << true
        << kBadEntry + QStringLiteral("/") + QString(99, u'x') + QChar(u'\u2026') + QString(95, u'x')
            + QStringLiteral(".EXE>");
    QTest::newRow("ampersand and markup kept")
        << QStringLiteral("/apps/R&D/<b>x</b>.exe") << true << kBadEntry + QStringLiteral("/apps/R&D/<b>x</b>.exe>");
}

// Only the text shown is mapped: the start gets the stored path.
void tst_slots_launch::messagesShowThePathAsText()
{
    QFETCH(QString, path);
    QFETCH(bool, startTried);
    QFETCH(QString, message);
    registerSlot(4, path);
    // With the start failing, rows that reach it yield a message too, so both routes have one to
    // compare.
    m_platform->startResult = [](const QString&) { return false; };

    m_strip->SlotButton_MouseDown(4, 1);

    QCOMPARE(m_platform->messages, QStringList{message});
    QCOMPARE(m_platform->started, startTried ? QStringList{path} : QStringList());
    // Written under kAppName and read under kAppNameUpper: both spellings reach the same entry.
    // The press has left the stored path as it was.
    QCOMPARE(m_store->FetchSetting(kAppNameUpper, kSection, SlotKey(4)), path);
}

void tst_slots_launch::pressedLookWhileRunning_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("startSucceeds");
    QTest::addColumn<bool>("startTried");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused ending") << QStringLiteral("C:\\A.TXT") << true << false
                                    << kNotExecutable + QStringLiteral("C:\\A.TXT>");
    QTest::newRow("failed start") << QStringLiteral("C:\\A.EXE") << false << true
                                  << kBadEntry + QStringLiteral("C:\\A.EXE>");
    QTest::newRow("started") << QStringLiteral("C:\\A.EXE") << true << true << QString();
}

void tst_slots_launch::pressedLookWhileRunning()
{
    QFETCH(QString, path);
    QFETCH(bool, startSucceeds);
    QFETCH(bool, startTried);
    QFETCH(QString, message);
    const int k = 5;
    registerSlot(k, path);
    PictureBox* button = m_strip->buttonPicture(k);
    PictureBox* backing = m_strip->backingPicture(k);
    QStringList seen;
    // Called from inside the hooks, this records how the two pictures stand at that moment. After
    // the press the button is back, and the pressed look could no longer be seen.
    auto look = [&] {
        seen << QStringLiteral("button %1 backing %2")
                    .arg(button->isVisible() ? "shown" : "hidden", backing->isVisible() ? "shown" : "hidden");
    };
    m_platform->startResult = [&](const QString&) {
        look();
        return startSucceeds;
    };
    m_platform->onMessageBox = [&](const QString&) { look(); };

    m_strip->SlotButton_MouseDown(k, 1);

    const QString pressed = QStringLiteral("button hidden backing shown");
    // The start gives one look and the message another. The failed start therefore expects two,
    // while the refused ending and the successful start expect one each.
    QStringList expected;
    if (startTried)
        expected << pressed;
    if (!message.isEmpty())
        expected << pressed;
    QCOMPARE(seen, expected);
    QCOMPARE(m_platform->messages, message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(button->isVisible());
}

void tst_slots_launch::otherButtonsDoNothingHere_data()
{
    // Numbers as SlotButton_MouseDown takes them; 1, the left button, is left out because it is
    // the one that starts a file.
    QTest::addColumn<int>("button");
    QTest::newRow("right") << 2;
    QTest::newRow("middle") << 4;
    QTest::newRow("none") << 0;
}

void tst_slots_launch::otherButtonsDoNothingHere()
{
    QFETCH(int, button);
    // One path would start and the other would bring up a message, so a press that is wrongly
    // handled shows up either way.
    registerSlot(1, QStringLiteral("C:\\A.EXE"));
    registerSlot(2, QStringLiteral("C:\\A.TXT"));
    HideCounter first(m_strip->buttonPicture(1));
    HideCounter second(m_strip->buttonPicture(2));

    m_strip->SlotButton_MouseDown(1, button);
    m_strip->SlotButton_MouseDown(2, button);

    QCOMPARE(m_platform->started, QStringList());
    QCOMPARE(m_platform->messages, QStringList());
    QCOMPARE(first.hides, 0);
    QCOMPARE(second.hides, 0);
    QVERIFY(m_strip->buttonPicture(1)->isVisible());
    QVERIFY(m_strip->buttonPicture(2)->isVisible());
    // The right press belongs to the slot menu; nothing else reaches the platform.
    if (button != 2)
        QCOMPARE(m_platform->calls, QStringList());
}

// The slot is the offset plus the position, as in 5 + 2 = 7. The last row adds 32762 and 5 to
// reach 32767, the highest slot this test stores.
void tst_slots_launch::slotIsOffsetPlusPosition_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("slot");
    QTest::newRow("offset 0, position 1") << 30 << 0 << 1 << 1;
    QTest::newRow("offset 5, position 2") << 30 << 5 << 2 << 7;
    QTest::newRow("offset 30, position 5") << 30 << 30 << 5 << 35;
    QTest::newRow("last slot of the largest bar") << 32762 << 32762 << 5 << 32767;
}

void tst_slots_launch::slotIsOffsetPlusPosition()
{
    QFETCH(int, max);
    QFETCH(int, offset);
    QFETCH(int, position);
    QFETCH(int, slot);
    // The maximum goes first because a scroll bar cuts a value down to its range: with a maximum
    // of 30, an offset of 32762 would become 30.
    m_fixture->control<QScrollBar>(QStringLiteral("HScroll1"))->setMaximum(max);
    m_fixture->control<QScrollBar>(QStringLiteral("HScroll1"))->setValue(offset);
    // Every neighbour of the slot holds another entry, so a wrong sum starts the wrong file.
    for (int n = slot - 2; n <= slot + 2; ++n) {
        // Keeps the neighbours within 1 to 32767: around slot 1 this stores 1 to 3, around slot
        // 32767 it stores 32765 to 32767.
        if (n >= 1 && n <= 32767)
            registerSlot(n, QStringLiteral("C:\\SLOT%1.EXE").arg(n));
    }
    m_platform->started.clear();

    m_strip->SlotButton_MouseDown(position, 1);

    QCOMPARE(m_platform->started, QStringList{QStringLiteral("C:\\SLOT%1.EXE").arg(slot)});
}

void tst_slots_launch::releaseShowsButton()
{
    for (int k = 1; k <= 5; ++k) {
        // Hiding the button by hand stands in for the press, so the release is tested on its own.
        m_strip->buttonPicture(k)->hide();
        m_strip->SlotButton_MouseUp(k);
        QVERIFY(m_strip->buttonPicture(k)->isVisible());
        // Already shown: nothing changes.
        m_strip->SlotButton_MouseUp(k);
        QVERIFY(m_strip->buttonPicture(k)->isVisible());
    }
}

void tst_slots_launch::pressOnThePicture_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QStringList>("calls");
    // The list holds the complete calls a click may cause. The path ends in .exe, so no fileFacts
    // call comes before the start.
    QTest::newRow("left starts") << Qt::LeftButton << QStringList{QStringLiteral("startDetached /apps/seven.exe")};
    QTest::newRow("right opens the slot menu") << Qt::RightButton << QStringList{QStringLiteral("popupMenu 編集")};
    QTest::newRow("middle does nothing") << Qt::MiddleButton << QStringList();
}

// A click on the button picture itself, as the user makes it: position 2 at
// offset 5 is slot 7, and a left press shows the pressed look while it starts.
void tst_slots_launch::pressOnThePicture()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QStringList, calls);
    m_fixture->control<QScrollBar>(QStringLiteral("HScroll1"))->setValue(5);
    // Slots 6 and 8 are filled as well, so a sum that is off by one starts another file.
    registerSlot(6, QStringLiteral("/apps/six.exe"));
    registerSlot(7, QStringLiteral("/apps/seven.exe"));
    registerSlot(8, QStringLiteral("/apps/eight.exe"));
    PictureBox* picture = m_strip->buttonPicture(2);
    PictureBox* backing = m_strip->backingPicture(2);
    QStringList looks;
    m_platform->startResult = [&](const QString&) {
        looks << QStringLiteral("button %1 backing %2")
                     .arg(picture->isVisible() ? "shown" : "hidden", backing->isVisible() ? "shown" : "hidden");
        return true;
    };
    m_platform->calls.clear();

    // mouseClick sends a press and a release through the picture's own event handling, unlike the
    // tests that call the strip's handlers directly.
    QTest::mouseClick(picture, button);

    QCOMPARE(m_platform->calls, calls);
    QCOMPARE(looks,
             button == Qt::LeftButton ? QStringList{QStringLiteral("button hidden backing shown")} : QStringList());
    QVERIFY(picture->isVisible());
    QCOMPARE(m_platform->messages, QStringList());
}

// Supplies a main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_slots_launch)
#include "tst_slots_launch.moc"

void tst_slots_launch::linuxPrograms_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("startupId"); // what beginStartup answers
    // This is the full sequence of platform calls, so the order is checked too: facts, launch
    // feedback, start, then the message.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("message"); // "" for none
    const QString entry = QStringLiteral("/usr/share/applications/gimp.desktop");
    const QString program = QStringLiteral("/usr/bin/gimp");
    const QString id = QStringLiteral("kestavor40-7-host-gimp-1_TIME99");
    QTest::newRow("desktop entry") << entry << FileKind::DesktopEntry << true << ""
                                   << QStringList{"fileFacts " + entry, "beginStartup " + entry,
                                                  "startDesktopEntry " + entry}
                                   << "";
    QTest::newRow("desktop entry with launch feedback")
        << entry << FileKind::DesktopEntry << true << id
        << QStringList{"fileFacts " + entry, "beginStartup " + entry, "startDesktopEntry " + entry} << "";
    // With an empty id there is no feedback to end, so endStartup is missing here, unlike in the
    // next row.
    QTest::newRow("desktop entry that fails")
        << entry << FileKind::DesktopEntry << false << ""
        << QStringList{"fileFacts " + entry, "beginStartup " + entry, "startDesktopEntry " + entry,
                       "messageBox " + kBadEntry + entry + ">"}
        << kBadEntry;
    // The feedback ends at once, before the message.
    QTest::newRow("desktop entry with launch feedback that fails")
        << entry << FileKind::DesktopEntry << false << id
        << QStringList{"fileFacts " + entry, "beginStartup " + entry, "startDesktopEntry " + entry, "endStartup " + id,
                       "messageBox " + kBadEntry + entry + ">"}
        << kBadEntry;
    // A missing .desktop file still goes to the start and gives the message for a failed start,
    // while the missing program further down is refused as not executable.
    QTest::newRow("removed desktop entry")
        << entry << FileKind::Missing << false << ""
        << QStringList{"fileFacts " + entry, "beginStartup " + entry, "startDesktopEntry " + entry,
                       "messageBox " + kBadEntry + entry + ">"}
        << kBadEntry;
    // The .desktop ending is not enough: a file reported as Other is refused, and no feedback is
    // begun for it.
    QTest::newRow("invalid desktop entry")
        << entry << FileKind::Other << true << id
        << QStringList{"fileFacts " + entry, "messageBox " + kNotExecutable + entry + ">"} << kNotExecutable;
    // Programs other than desktop entries cannot say when they are up: no feedback is asked for.
    QTest::newRow("native program") << program << FileKind::NativeProgram << true << id
                                    << QStringList{"fileFacts " + program, "startDetached " + program} << "";
    QTest::newRow("native program that fails")
        << program << FileKind::NativeProgram << false << id
        << QStringList{"fileFacts " + program, "startDetached " + program, "messageBox " + kBadEntry + program + ">"}
        << kBadEntry;
    QTest::newRow("missing program") << program << FileKind::Missing << true << id
                                     << QStringList{"fileFacts " + program,
                                                    "messageBox " + kNotExecutable + program + ">"}
                                     << kNotExecutable;
    QTest::newRow("document") << "/home/u/notes.txt" << FileKind::Other << true << id
                              << QStringList{"fileFacts /home/u/notes.txt",
                                             "messageBox " + kNotExecutable + "/home/u/notes.txt>"}
                              << kNotExecutable;
    // The endings decide before the file is looked at.
    QTest::newRow("EXE") << "/opt/tool.exe" << FileKind::NativeProgram << true << id
                         << QStringList{"startDetached /opt/tool.exe"} << "";
    // A pif is refused by its ending alone, although the file is entered as a native program.
    QTest::newRow("pif") << "/opt/tool.pif" << FileKind::NativeProgram << true << id
                         << QStringList{"messageBox " + kNotExecutable + "/opt/tool.pif>"} << kNotExecutable;
}

void tst_slots_launch::linuxPrograms()
{
    QFETCH(QString, path);
    QFETCH(FileKind, kind);
    QFETCH(bool, succeeds);
    QFETCH(QString, startupId);
    QFETCH(QStringList, calls);
    QFETCH(QString, message);
    registerSlot(3, path);
    m_platform->startupId = startupId;
    m_platform->facts.insert(path, FileFacts{kind, QString()});
    bool hiddenWhileStarting = false;
    // Serves both kinds of start. The flag keeps how the button looked during the start, since it
    // is shown again by the time the press returns.
    const auto seeButton = [&](const QString&) {
        hiddenWhileStarting = !m_strip->buttonPicture(3)->isVisible();
        return succeeds;
    };
    m_platform->startResult = seeButton;
    m_platform->entryStartResult = seeButton;

    m_strip->SlotButton_MouseDown(3, 1);

    QCOMPARE(m_platform->calls, calls);
    // The id that beginStartup answered has to reach the start of the entry unchanged, even when
    // it is empty.
    if (!m_platform->startedEntries.isEmpty())
        QCOMPARE(m_platform->entryStartupIds, QStringList{startupId});
    QCOMPARE(m_platform->messages.size(), message.isEmpty() ? 0 : 1);
    // The column holds just the opening of the message; its full text is compared in the
    // messageBox line of calls.
    if (!message.isEmpty())
        QVERIFY(m_platform->messages.first().startsWith(message));
    // Applies to rows where a start follows the facts. A refusal after the facts has messageBox as
    // its second call, and the EXE and pif rows have a single call, so those are passed over.
    if (m_platform->calls.size() > 1 && !m_platform->calls.at(1).startsWith(QStringLiteral("messageBox")))
        QVERIFY(hiddenWhileStarting);
    QVERIFY(m_strip->buttonPicture(3)->isVisible());
}
