/*
 * Checks the free functions that decide how a slot's path is shown and started, how the strip
 * pages, which counts are accepted and where the bar may stand. Apart from one plain check, the
 * tests are table-driven: Qt Test calls the function with the _data suffix first, then runs the
 * body once per row it added, and the body fetches the row and compares the result with the
 * expected column. The tests share no state beyond constants, so they can run in any order or
 * alone. File kinds and screen layouts are passed in as values, so no real program, file or
 * display is needed.
 */
#include "bar/barplace.h"
#include "settings/conversions.h"
#include "slots/paging.h"
#include "slots/slotcases.h"
#include "slots/slotnames.h"

#include <QTest>
#include <limits>

// QTest::addColumn and QFETCH carry values through Qt's metatype system, so these enums must be
// declared to it before they serve as columns. The macro has to stand at global scope, hence its
// place ahead of the unnamed namespace.
Q_DECLARE_METATYPE(SlotLook)
Q_DECLARE_METATYPE(FileKind)
Q_DECLARE_METATYPE(StartWay)

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A negative number can serve as the marker because a real offset is 0 or more. jumpOffset() turns
// it into the expectation of an empty optional.
constexpr int kNoSlot = -1; // the jump has no such slot: beep and the message

} // namespace

// Qt finds a table by name alone: a test and its _data partner must be renamed together, or the
// body runs without rows and its QFETCH calls fail.
class tst_slots_rules : public QObject {
    Q_OBJECT
private slots:
    void pathAsText_data();
    void pathAsText();
    void namesAFile_data();
    void namesAFile();
    void lastThree_data();
    void lastThree();
    void displayCase_data();
    void displayCase();
    void startable_data();
    void startable();
    void linuxPrograms_data();
    void linuxPrograms();
    void jumpOffset_data();
    void jumpOffset();
    void slotButtonName_data();
    void slotButtonName();
    void stepSlotFocus_data();
    void stepSlotFocus();
    void storedMaximum_data();
    void storedMaximum();
    void countAccepted_data();
    void countAccepted();
    // Has no _data partner, so it runs once with values written in its body.
    void countNaNRejected();
    void placeWorthSaving_data();
    void placeWorthSaving();
    void placeAfterScreensChange_data();
    void placeAfterScreensChange();
};

// The replacements are one for one. A C0 control becomes U+2400 plus its code, so tab, 0x09, gives
// U+2409. C1 controls, the line and paragraph separators and the directional controls become
// U+FFFD. Rows named "kept" sit just outside those ranges and fix where they stop.
void tst_slots_rules::pathAsText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "C:\\TOOLS\\EDIT.EXE"
                           << "C:\\TOOLS\\EDIT.EXE";
    QTest::newRow("empty") << ""
                           << "";
    // Nothing is quoted, escaped or stripped: the result is text to look at, not markup and not a
    // shell command.
    QTest::newRow("blanks, quotes, shell and markup characters") << "/a b/'q\"$;&|`<b>&amp;</b>*?.exe"
                                                                 << "/a b/'q\"$;&|`<b>&amp;</b>*?.exe";
    QTest::newRow("ampersand kept") << "/R&D/x.exe"
                                    << "/R&D/x.exe";
    QTest::newRow("Japanese, half-width katakana included")
        << QStringLiteral("C:\\ﾂｰﾙ\\編集.exe") << QStringLiteral("C:\\ﾂｰﾙ\\編集.exe");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\u2409b");
    QTest::newRow("newline") << QStringLiteral("a\nb") << QStringLiteral("a\u240Ab");
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\u240Db");
    // The NUL is an ordinary character of a three-character string here, so the mapping must go by
    // length and not stop at it.
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringLiteral("a\u2400b");
    // The upper edge of the C0 rule: 0x2400 + 0x1F = 0x241F. The next code, 0x20, is the blank and
    // stays as it is.
    QTest::newRow("last C0 control") << QStringLiteral("a\u001Fb") << QStringLiteral("a\u241Fb");
    QTest::newRow("blank is no control") << QStringLiteral("a b") << QStringLiteral("a b");
    // Delete needs a case of its own: adding 0x2400 to 0x7F would give U+247F, but the expected
    // picture is U+2421.
    QTest::newRow("delete") << QStringLiteral("a\u007Fb") << QStringLiteral("a\u2421b");
    QTest::newRow("first C1 control") << QStringLiteral("a\u0080b") << QStringLiteral("a\uFFFDb");
    QTest::newRow("next line (C1)") << QStringLiteral("a\u0085b") << QStringLiteral("a\uFFFDb");
    QTest::newRow("last C1 control") << QStringLiteral("a\u009Fb") << QStringLiteral("a\uFFFDb");
    // U+00A0 directly follows the last C1 control, U+009F, so a range that ran one too far would
    // show up here.
    QTest::newRow("no-break space kept") << QStringLiteral("a\u00A0b") << QStringLiteral("a\u00A0b");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\uFFFDb");
    QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << QStringLiteral("a\uFFFDb");
    QTest::newRow("left-to-right embedding") << QStringLiteral("a\u202Ab") << QStringLiteral("a\uFFFDb");
    QTest::newRow("right-to-left override") << QStringLiteral("/x\u202Eexe.txt") << QStringLiteral("/x\uFFFDexe.txt");
    // U+202F comes right after U+202E, the right-to-left override, and must survive although its
    // neighbour is replaced.
    QTest::newRow("narrow no-break space kept") << QStringLiteral("a\u202Fb") << QStringLiteral("a\u202Fb");
    QTest::newRow("left-to-right isolate") << QStringLiteral("a\u2066b") << QStringLiteral("a\uFFFDb");
    QTest::newRow("pop directional isolate") << QStringLiteral("a\u2069b") << QStringLiteral("a\uFFFDb");
    QTest::newRow("inhibit symmetric swapping kept") << QStringLiteral("a\u206Ab") << QStringLiteral("a\u206Ab");
    // A run is not merged: three characters in give three out, each mapped by its own rule.
    QTest::newRow("several in a row") << QStringLiteral("\t\n\u202E") << QStringLiteral("\u2409\u240A\uFFFD");
    // Long paths keep their start and end: 100 + "…" + 99 characters.
    const QString head(100, u'h');
    const QString tail(99, u't');
    // The boundary row: a path of exactly kShownPathLength characters comes back unchanged, so
    // only a longer one loses its middle.
    QTest::newRow("longest shown whole") << QString(kShownPathLength, u'a') << QString(kShownPathLength, u'a');
    // 100 + 5000 + 99 = 5199 characters go in and 100 + 1 + 99 = 200 come out.
    QTest::newRow("longer: middle elided") << head + QString(5000, u'm') + tail << head + QChar(u'\u2026') + tail;
    // The tab counts as one of the 100 characters kept at the start, leaving room for 99 of the h,
    // and it is still replaced by its picture in the shortened text.
    QTest::newRow("elided, then mapped") << QStringLiteral("\t") + QString(99, u'h') + QString(300, u'm') + tail
                                         << QStringLiteral("\u2409") + QString(99, u'h') + QChar(u'\u2026') + tail;
    // 😀 is two UTF-16 units: a pair at the cut is dropped whole, never halved.
    QTest::newRow("pair at the cut") << QString(99, u'h') + QStringLiteral("😀") + QString(300, u'm') + tail
                                     << QString(99, u'h') + QChar(u'\u2026') + tail;
}

void tst_slots_rules::namesAFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("names");
    QTest::newRow("plain") << QStringLiteral("/apps/a.exe") << true;
    // An empty path passes: this check is only about NUL characters, and emptiness is dealt with
    // by the slot cases below.
    QTest::newRow("empty") << QString() << true;
    // The explicit length of 15 is needed: 10 characters before the NUL, the NUL itself and 4
    // after it. Without it fromUtf16 would stop at the NUL and the row would hold a harmless
    // "/a/evil.sh". The text ends in "exe", while a C file call would read the name only up to
    // "sh".
    QTest::newRow("NUL inside") << QString::fromUtf16(u"/a/evil.sh\0.exe", 15) << false;
    // A NUL in last place counts too, so the test has to cover the full length of the string.
    QTest::newRow("NUL at the end") << QStringLiteral("/a/x.exe") + QChar(u'\0') << false;
}

void tst_slots_rules::namesAFile()
{
    // QFETCH looks the column up by the variable's name and demands the same type as in addColumn.
    // A mismatch compiles and only fails when the test runs.
    QFETCH(QString, path);
    QFETCH(bool, names);
    QCOMPARE(NamesAFile(path), names);
}

void tst_slots_rules::pathAsText()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(PathAsText(path), shown);
}

// The ending is the last three characters, not whatever follows a dot: "bat" gives itself, and a
// shorter text such as "ab" comes back whole. Half-width katakana count one each, so a name ending
// in ﾌｧｲﾙ gives ｧｲﾙ.
void tst_slots_rules::lastThree_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ending");
    QTest::newRow("path") << "C:\\TOOLS\\EDIT.EXE"
                          << "EXE";
    QTest::newRow("three characters") << "bat"
                                      << "bat";
    QTest::newRow("shorter") << "ab"
                             << "ab";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("Japanese ending") << "C:\\ﾂｰﾙ\\起動ﾌｧｲﾙ"
                                     << "ｧｲﾙ";
}

void tst_slots_rules::lastThree()
{
    QFETCH(QString, path);
    QFETCH(QString, ending);
    QCOMPARE(LastThree(path).toString(), ending);
}

// The look follows from the last three characters, which match only when wholly upper case or
// wholly lower case. Anything else that is not empty falls through to StockFile.
void tst_slots_rules::displayCase_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<SlotLook>("look");
    QTest::newRow("EXE") << "C:\\TOOLS\\EDIT.EXE" << SlotLook::FileIcon;
    QTest::newRow("exe") << "c:\\tools\\edit.exe" << SlotLook::FileIcon;
    QTest::newRow("Exe is a plain file") << "c:\\tools\\edit.Exe" << SlotLook::StockFile;
    QTest::newRow("eXE is a plain file") << "c:\\tools\\edit.eXE" << SlotLook::StockFile;
    QTest::newRow("BAT") << "C:\\A.BAT" << SlotLook::StockExecutable;
    QTest::newRow("bat") << "c:\\a.bat" << SlotLook::StockExecutable;
    QTest::newRow("COM") << "C:\\A.COM" << SlotLook::StockExecutable;
    QTest::newRow("com") << "c:\\a.com" << SlotLook::StockExecutable;
    QTest::newRow("PIF") << "C:\\A.PIF" << SlotLook::StockExecutable;
    QTest::newRow("pif") << "c:\\a.pif" << SlotLook::StockExecutable;
    QTest::newRow("Bat is a plain file") << "c:\\a.Bat" << SlotLook::StockFile;
    QTest::newRow("Pif is a plain file") << "c:\\a.Pif" << SlotLook::StockFile;
    QTest::newRow("Com is a plain file") << "c:\\a.Com" << SlotLook::StockFile;
    QTest::newRow("LNK") << "C:\\LINKS\\EDIT.LNK" << SlotLook::StockFile;
    QTest::newRow("TXT") << "C:\\DOCS\\README.TXT" << SlotLook::StockFile;
    // An empty path has a look of its own and must be told apart before the endings are compared,
    // or it would come out as StockFile like the two-letter text below.
    QTest::newRow("empty slot") << "" << SlotLook::Empty;
    // No dot is looked for: the last three characters of "XEXE" are "EXE", and that is enough.
    QTest::newRow("no dot before EXE") << "C:\\TOOLS\\XEXE" << SlotLook::FileIcon;
    QTest::newRow("the text exe alone") << "exe" << SlotLook::FileIcon;
    QTest::newRow("the text PIF alone") << "PIF" << SlotLook::StockExecutable;
    QTest::newRow("shorter than three") << "ex" << SlotLook::StockFile;
    // Blanks are not trimmed. The last three characters here are "XE" and a blank, which match no
    // ending.
    QTest::newRow("trailing blank") << "C:\\A.EXE " << SlotLook::StockFile;
    QTest::newRow("Japanese folder") << "C:\\ﾂｰﾙ\\起動.EXE" << SlotLook::FileIcon;
    QTest::newRow("Unix path") << "/opt/tools/run.bat" << SlotLook::StockExecutable;
}

void tst_slots_rules::displayCase()
{
    QFETCH(QString, path);
    QFETCH(SlotLook, look);
    QCOMPARE(DisplayCase(path), look);
}

// The endings accepted here are those DisplayCase knows, with the same rule on letter case, except
// for PIF: it is drawn as an executable but refused for starting.
void tst_slots_rules::startable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("startable");
    QTest::newRow("EXE") << "C:\\TOOLS\\EDIT.EXE" << true;
    QTest::newRow("exe") << "c:\\tools\\edit.exe" << true;
    QTest::newRow("Exe refused") << "C:\\TOOLS\\EDIT.Exe" << false;
    QTest::newRow("BAT") << "C:\\A.BAT" << true;
    QTest::newRow("bat") << "c:\\a.bat" << true;
    QTest::newRow("COM") << "C:\\A.COM" << true;
    QTest::newRow("com") << "c:\\a.com" << true;
    QTest::newRow("Bat refused") << "C:\\A.Bat" << false;
    QTest::newRow("Com refused") << "C:\\A.Com" << false;
    QTest::newRow("PIF refused") << "C:\\A.PIF" << false;
    QTest::newRow("pif refused") << "c:\\a.pif" << false;
    QTest::newRow("LNK refused") << "C:\\LINKS\\EDIT.LNK" << false;
    QTest::newRow("no dot before EXE") << "C:\\TOOLS\\XEXE" << true;
    QTest::newRow("blanks in the path") << "C:\\Program Files\\App\\app.exe" << true;
    QTest::newRow("the text COM alone") << "COM" << true;
    QTest::newRow("shorter than three") << "ex" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_slots_rules::startable()
{
    QFETCH(QString, path);
    QFETCH(bool, startable);
    QCOMPARE(IsStartable(path), startable);
}

// CaseOf takes the kind of file as an argument, so these rows can pair a path with any kind
// without such a file existing. A known ending decides first; the kind is consulted for the rest.
void tst_slots_rules::linuxPrograms_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<SlotLook>("look");
    QTest::addColumn<StartWay>("start");
    const auto Other = FileKind::Other, Missing = FileKind::Missing, Native = FileKind::NativeProgram,
               Entry = FileKind::DesktopEntry;
    QTest::newRow("native program") << "/usr/bin/gimp" << Native << SlotLook::ProgramIcon << StartWay::Direct;
    QTest::newRow("script with a Linux ending") << "/opt/run.sh" << Native << SlotLook::ProgramIcon << StartWay::Direct;
    QTest::newRow("plain file") << "/usr/bin/gimp" << Other << SlotLook::StockFile << StartWay::Refused;
    QTest::newRow("missing program") << "/usr/bin/gone" << Missing << SlotLook::StockFile << StartWay::Refused;
    // A desktop entry takes two things together: the DesktopEntry kind and a name ending in
    // lower-case ".desktop". The rows below drop one of them at a time.
    QTest::newRow("desktop entry") << "/usr/share/applications/gimp.desktop" << Entry << SlotLook::ProgramIcon
                                   << StartWay::DesktopEntry;
    QTest::newRow("invalid desktop entry") << "/tmp/link.desktop" << Other << SlotLook::StockFile << StartWay::Refused;
    // Like a deleted EXE file: the start is tried and fails with the second message.
    QTest::newRow("removed desktop entry")
        << "/tmp/gone.desktop" << Missing << SlotLook::StockFile << StartWay::DesktopEntry;
    // The NativeProgram kind outweighs the name: the file is started directly, not read as a
    // desktop entry.
    QTest::newRow("executable named .desktop")
        << "/opt/x.desktop" << Native << SlotLook::ProgramIcon << StartWay::Direct;
    QTest::newRow("entry without the .desktop name")
        << "/tmp/entry" << Entry << SlotLook::StockFile << StartWay::Refused;
    QTest::newRow("Desktop in another letter case")
        << "/tmp/a.Desktop" << Entry << SlotLook::StockFile << StartWay::Refused;
    // The endings keep their own cases whatever the file is.
    QTest::newRow("ELF named exe") << "/opt/tool.exe" << Native << SlotLook::FileIcon << StartWay::Direct;
    QTest::newRow("ELF named bat") << "/opt/tool.bat" << Native << SlotLook::StockExecutable << StartWay::Direct;
    // The PIF refusal holds even for a real native program, because the ending settles the case
    // before the kind is looked at.
    QTest::newRow("ELF named pif") << "/opt/tool.pif" << Native << SlotLook::StockExecutable << StartWay::Refused;
    QTest::newRow("ELF named PIF") << "/opt/TOOL.PIF" << Native << SlotLook::StockExecutable << StartWay::Refused;
    // For a known ending a missing file changes nothing: the slot keeps its icon case and the
    // start is still Direct.
    QTest::newRow("missing EXE") << "C:\\GONE.EXE" << Missing << SlotLook::FileIcon << StartWay::Direct;
    // "Exe" in mixed case is no known ending, so the kind decides and a native program becomes
    // startable. With IsStartable alone the same ending is refused.
    QTest::newRow("ELF named Exe") << "/opt/tool.Exe" << Native << SlotLook::ProgramIcon << StartWay::Direct;
    QTest::newRow("empty slot") << "" << Missing << SlotLook::Empty << StartWay::Refused;
}

void tst_slots_rules::linuxPrograms()
{
    QFETCH(QString, path);
    QFETCH(FileKind, kind);
    QFETCH(SlotLook, look);
    QFETCH(StartWay, start);
    const SlotCase c = CaseOf(path, kind);
    QCOMPARE(c.look, look);
    QCOMPARE(c.start, start);
    // What the file is only matters where the endings alone show a plain file.
    QCOMPARE(NeedsFileKind(path), DisplayCase(path) == SlotLook::StockFile);
    // Where the ending settles the case, CaseOf must agree with the two functions that see only
    // the path. This ties the rules together, so changing an ending in one of them alone fails
    // here.
    if (!NeedsFileKind(path)) {
        QCOMPARE(c.look, DisplayCase(path));
        // Two yes-or-no answers are compared: Direct must go with startable, and any other way
        // with not startable. A PIF gives false on both sides.
        QCOMPARE(c.start == StartWay::Direct, IsStartable(path));
    }
}

void tst_slots_rules::jumpOffset_data()
{
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("offset");

    // Offsets set by the jump buttons 1, 10, 20 and 30, for each slot count.
    struct Row {
        // The number of slots on the bar. The other fields hold the expected offset for the button
        // named in them, or kNoSlot.
        int count;
        int to1, to10, to20, to30;
    };
    // The counts come in pairs around each change. With 9 slots there is no slot 10; with 10 the
    // jump is held at the last page, offset 10 - 5 = 5; from 14 on slot 10 can stand first, at
    // offset 9. The jumps to 20 and 30 change in the same way at 20 and 24, and at 30 and 34.
    const Row rows[] = {
        {5, 0, kNoSlot, kNoSlot, kNoSlot},
        {9, 0, kNoSlot, kNoSlot, kNoSlot},
        {10, 0, 5, kNoSlot, kNoSlot},
        {13, 0, 5, kNoSlot, kNoSlot},
        {14, 0, 9, kNoSlot, kNoSlot},
        {19, 0, 9, kNoSlot, kNoSlot},
        {20, 0, 9, 15, kNoSlot},
        {23, 0, 9, 15, kNoSlot},
        {24, 0, 9, 19, kNoSlot},
        {29, 0, 9, 19, kNoSlot},
        {30, 0, 9, 19, 25},
        {33, 0, 9, 19, 25},
        {34, 0, 9, 19, 29},
        {35, 0, 9, 19, 29},
        {32767, 0, 9, 19, 29},
    };
    for (const Row& r : rows) {
        // Paired with targets by index, so the two arrays must keep the same order. The 15 counts
        // and 4 targets make 60 rows.
        const int offsets[] = {r.to1, r.to10, r.to20, r.to30};
        const int targets[] = {1, 10, 20, 30};
        for (int i = 0; i < 4; ++i)
            QTest::addRow("%d slots, jump to %d", r.count, targets[i]) << r.count << targets[i] << offsets[i];
    }
}

void tst_slots_rules::jumpOffset()
{
    QFETCH(int, slotCount);
    QFETCH(int, target);
    QFETCH(int, offset);
    // Offset n shows slots n + 1 to n + 5, so the last usable offset is the count less five: 30
    // for 35 slots.
    const int max = slotCount - 5;
    const std::optional<int> actual = JumpOffset(target, max);
    if (offset == kNoSlot) {
        QVERIFY(!actual);
        return;
    }
    // QVERIFY leaves the function when it fails, so the optional is not dereferenced while empty.
    QVERIFY(actual);
    QCOMPARE(*actual, offset);
    // The target slot is then among the five shown, and the offset is one the scroll bar can take.
    QVERIFY(*actual >= 0 && *actual <= max);
    // With 10 slots a jump to 10 gives offset 5, which shows slots 6 to 10: the target is visible,
    // though last and not first.
    QVERIFY(target >= *actual + 1 && target <= *actual + 5);
}

// The name is the slot's number followed by the part of the path after its last separator, or by
// the word for an unregistered slot when the path is empty.
void tst_slots_rules::slotButtonName_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << 1 << ""
                           << "アイコン1 未登録";
    QTest::newRow("Windows path") << 7 << "C:\\TOOLS\\EDIT.EXE"
                                  << "アイコン7 EDIT.EXE";
    QTest::newRow("POSIX path") << 35 << "/usr/bin/run me.exe"
                                << "アイコン35 run me.exe";
    QTest::newRow("no folder") << 2 << "XEXE"
                               << "アイコン2 XEXE";
    // Slash and backslash both separate, whichever comes last: the cut falls after the final
    // backslash and leaves "z.bat".
    QTest::newRow("both separators") << 3 << "/mnt/c\\x/y\\z.bat"
                                     << "アイコン3 z.bat";
    // Nothing follows the last separator, so the whole path is used and the name does not end
    // after the number.
    QTest::newRow("ends in a separator") << 4 << "C:\\TOOLS\\"
                                         << "アイコン4 C:\\TOOLS\\";
    // A tab or a line break in a name is said as its control picture, never breaks the name.
    QTest::newRow("control characters") << 5 << "/tmp/a\tb\nc"
                                        << "アイコン5 a\u2409b\u240ac";
    QTest::newRow("largest slot") << 32767 << "/a/ﾃｽﾄ.exe"
                                  << "アイコン32767 ﾃｽﾄ.exe";
}

void tst_slots_rules::slotButtonName()
{
    QFETCH(int, slot);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(SlotButtonName(slot, path), name);
}

// Position is 1 to 5 within the page, and the focused slot is offset + position. A step moves the
// position while it can, then the offset, and at either end of the bar changes nothing.
void tst_slots_rules::stepSlotFocus_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("toPosition");
    QTest::addColumn<int>("toOffset");
    QTest::newRow("right within the page") << 2 << 0 << 30 << 1 << 3 << 0;
    QTest::newRow("left within the page") << 2 << 7 << 30 << -1 << 1 << 7;
    // Slot 0 + 5 = 5 has the focus and slot 1 + 5 = 6 gets it: the page slides under a focus that
    // stays at the fifth position.
    QTest::newRow("right at the end moves the page") << 5 << 0 << 30 << 1 << 5 << 1;
    QTest::newRow("left at the start moves the page") << 1 << 9 << 30 << -1 << 1 << 8;
    QTest::newRow("right on the last slot") << 5 << 30 << 30 << 1 << 5 << 30;
    QTest::newRow("left on slot 1") << 1 << 0 << 30 << -1 << 1 << 0;
    // With a maximum of 0 the page cannot slide, so the fifth position is already the last slot.
    QTest::newRow("five slots only") << 5 << 0 << 0 << 1 << 5 << 0;
}

void tst_slots_rules::stepSlotFocus()
{
    QFETCH(int, position);
    QFETCH(int, offset);
    QFETCH(int, max);
    QFETCH(int, step);
    QFETCH(int, toPosition);
    QFETCH(int, toOffset);
    // The parentheses around SlotFocus are required: the preprocessor would take the comma inside
    // the braces as a separator between macro arguments.
    QCOMPARE(StepSlotFocus(position, offset, max, step), (SlotFocus{toPosition, toOffset}));
}

// The stored number is the scroll bar's maximum, five less than the slot count: 0 to 32762 stands
// for 5 to 32767 slots. The whole text must be a number, apart from blanks around it.
void tst_slots_rules::storedMaximum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum"); // -1: the default maximum, 30, stays
    QTest::newRow("default") << "30" << 30;
    QTest::newRow("five slots") << "0" << 0;
    QTest::newRow("largest") << "32762" << 32762;
    // Halves go to the even neighbour. This row and the next are both needed: 7.5 goes up to 8 and
    // 8.5 goes down to 8, which plain rounding up would make 9.
    QTest::newRow("7.5 to even 8") << "7.5" << 8;
    QTest::newRow("8.5 to even 8") << "8.5" << 8;
    QTest::newRow("995 for 1000 slots") << "995" << 995;
    QTest::newRow("exponent form") << "3e1" << 30;
    QTest::newRow("blanks around") << " 30 " << 30;
    // The range is tested after rounding: 32762.4 and 32762.5 both become 32762 and pass, while
    // 32762.6 becomes 32763 and is refused.
    QTest::newRow("rounds down into range") << "32762.4" << 32762;
    QTest::newRow("halfway at the top to even") << "32762.5" << 32762;
    // The lower end works the same way: -0.4 rounds to 0 and is accepted, -0.6 rounds to -1 and is
    // not.
    QTest::newRow("small negative rounds to 0") << "-0.4" << 0;
    QTest::newRow("missing") << "" << -1;
    QTest::newRow("above the range") << "32763" << -1;
    QTest::newRow("rounds up out of range") << "32762.6" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("rounds to -1") << "-0.6" << -1;
    QTest::newRow("too large for 16 bits") << "40000" << -1;
    // Far beyond what an int can hold. In C++ converting such a double to int is undefined, so the
    // range has to be tested while the value is still a double.
    QTest::newRow("hostile 1e30") << "1e30" << -1;
    QTest::newRow("hostile -1e30") << "-1e30" << -1;
    QTest::newRow("overflowing text") << "1e309" << -1;
    QTest::newRow("negative overflowing text") << "-1e309" << -1;
    QTest::newRow("inf text") << "inf" << -1;
    QTest::newRow("nan text") << "nan" << -1;
    QTest::newRow("letters") << "abc" << -1;
    // Trailing text spoils a stored value, unlike a typed count, where "35個" is accepted.
    QTest::newRow("number then text") << "30個" << -1;
    QTest::newRow("full-width digits") << "３０" << -1;
    QTest::newRow("hex") << "0x1E" << -1;
    QTest::newRow("thousands separator") << "1,000" << -1;
}

void tst_slots_rules::storedMaximum()
{
    QFETCH(QString, text);
    QFETCH(int, maximum);
    const std::optional<int> actual = StoredMaximum(text);
    if (maximum < 0) {
        // A failure prints the number that was wrongly accepted; value_or lets the message be
        // built even when the optional is empty.
        QVERIFY2(!actual, qPrintable(QStringLiteral("gave %1").arg(actual.value_or(-1))));
        return;
    }
    QVERIFY(actual);
    QCOMPARE(*actual, maximum);
}

void tst_slots_rules::countAccepted_data()
{
    // The text typed in the icon-count dialog, read with LeadingNumber.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("4") << "4" << false;
    QTest::newRow("4.9") << "4.9" << false;
    QTest::newRow("just below 5") << "4.999999999" << false;
    QTest::newRow("5") << "5" << true;
    QTest::newRow("just above 5") << "5.0000001" << true;
    QTest::newRow("35") << "35" << true;
    QTest::newRow("12.5") << "12.5" << true;
    // Only the number at the start of the text counts, so 35 is what gets judged.
    QTest::newRow("trailing text") << "35個" << true;
    QTest::newRow("exponent") << "1e3" << true;
    QTest::newRow("32767") << "32767" << true;
    // Refused for being above 32767 by a half; nothing rounds it back into range first.
    QTest::newRow("32767.5") << "32767.5" << false;
    QTest::newRow("32768") << "32768" << false;
    QTest::newRow("negative") << "-5" << false;
    QTest::newRow("overflowing text") << "1e309" << false;
    QTest::newRow("nan text") << "nan" << false;
    QTest::newRow("full-width digit") << "３５" << false;
}

void tst_slots_rules::countAccepted()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QCOMPARE(CountAccepted(LeadingNumber(typed)), accepted);
}

void tst_slots_rules::countNaNRejected()
{
    // Comparisons such as < and > are false for NaN, so a check that only refuses values below 5
    // or above 32767 would let it through. The values are passed directly here, whatever
    // LeadingNumber makes of such text.
    QVERIFY(!CountAccepted(kNaN));
    QVERIFY(!CountAccepted(kInf));
    QVERIFY(!CountAccepted(-kInf));
}

// A place is worth saving when the bar has been placed and at least one pixel of its frame lies on
// some screen.
void tst_slots_rules::placeWorthSaving_data()
{
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<bool>("saved");
    const QList<QRect> one{QRect(0, 0, 1024, 768)};
    const QList<QRect> two{QRect(0, 0, 1024, 768), QRect(1024, -200, 800, 600)};
    const QRect bar(200, 100, 208, 78);
    QTest::newRow("placed on the screen") << true << bar << one << true;
    QTest::newRow("not placed yet") << false << bar << one << false;
    QTest::newRow("partly off the left") << true << QRect(-150, 100, 208, 78) << one << true;
    // The frame covers x from -207 to 0 and y from -77 to 0, so only the pixel at (0, 0) is on the
    // screen. One step further left, in the next row, it is wholly off.
    QTest::newRow("one pixel still on") << true << QRect(-207, -77, 208, 78) << one << true;
    QTest::newRow("just off the left") << true << QRect(-208, 100, 208, 78) << one << false;
    QTest::newRow("far below") << true << QRect(-10, 2000, 208, 78) << one << false;
    QTest::newRow("above the top, as a compositor reported") << true << QRect(-90, -405, 208, 78) << one << false;
    QTest::newRow("on the second screen") << true << QRect(1500, -150, 208, 78) << two << true;
    // Right of the first screen, which ends at x 1023, and below the second, which ends at y 399.
    // It still lies inside the rectangle around both, so the screens must be tested one by one.
    QTest::newRow("in the gap beside the second screen") << true << QRect(1100, 500, 208, 78) << two << false;
    QTest::newRow("no screen") << true << bar << QList<QRect>{} << false;
}

void tst_slots_rules::placeWorthSaving()
{
    QFETCH(bool, placed);
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, screens);
    QFETCH(bool, saved);
    QCOMPARE(PlaceWorthSaving(placed, frame, screens), saved);
}

// After a change of the screens only a bar the change left partly off goes
// wholly on; a place that was half off an edge before stays.
void tst_slots_rules::placeAfterScreensChange_data()
{
    // The bar's outer rectangle before any move. The lists that follow are the screens before the
    // change, the screens after it, and the parts of the new screens left free by panels.
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("before");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QList<QRect>>("available");
    QTest::addColumn<QPoint>("to");
    const QList<QRect> wide{QRect(0, 0, 2560, 1024)};
    const QList<QRect> narrow{QRect(0, 0, 1280, 1024)};
    const QList<QRect> two{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1024, 768)};
    const QList<QRect> panel{QRect(0, 0, 1280, 992)};
    // The frame reaches x 1467, beyond the new width, so it moves to 1280 - 208 = 1072. Its height
    // on the screen needs no change, and y stays 300.
    QTest::newRow("shrank, the bar pushed against the new edge")
        << QRect(1260, 300, 208, 76) << wide << narrow << narrow << QPoint(1072, 300);
    QTest::newRow("shrank, the bar left beyond it")
        << QRect(1680, 300, 208, 76) << wide << narrow << narrow << QPoint(1072, 300);
    QTest::newRow("shrank, the bar still wholly on")
        << QRect(200, 300, 208, 76) << wide << narrow << narrow << QPoint(200, 300);
    // The bar's bottom, 940 + 76 = 1016, would fit the screen of 1024, but the panel leaves only
    // 992. The target is therefore taken from the available area: 992 - 76 = 916.
    QTest::newRow("shrank, into the area above a panel")
        << QRect(1260, 940, 208, 76) << wide << narrow << panel << QPoint(1072, 916);
    QTest::newRow("the right screen went") << QRect(2000, 300, 208, 76) << two << narrow << narrow << QPoint(1072, 300);
    QTest::newRow("half off the left edge, a screen added")
        << QRect(-100, 300, 208, 76) << narrow << two << two << QPoint(-100, 300);
    // The right edge, 1200 + 208 = 1408, was already past 1280 before the change, so the bar stays
    // put although the new screen shows even less of it.
    QTest::newRow("half off the right edge, the screen narrower still")
        << QRect(1200, 300, 208, 76) << narrow << QList<QRect>{QRect(0, 0, 1250, 1024)}
        << QList<QRect>{QRect(0, 0, 1250, 1024)} << QPoint(1200, 300);
    // The bar had 80 pixels on the left screen and 128 on the right. No single screen held it
    // whole, so it counts as partly off before the change and keeps its place, though the two
    // screens together covered it.
    QTest::newRow("across the seam of two, the right one went")
        << QRect(1200, 300, 208, 76) << two << narrow << narrow << QPoint(1200, 300);
}

void tst_slots_rules::placeAfterScreensChange()
{
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, before);
    QFETCH(QList<QRect>, screens);
    QFETCH(QList<QRect>, available);
    QFETCH(QPoint, to);
    // The three lists share one type, so swapping two of them would compile; the order is screens
    // before, screens after, available areas.
    QCOMPARE(PlaceAfterScreensChange(frame, before, screens, available), to);
}

// The guiless main creates a QCoreApplication, which is enough for strings and rectangles and lets
// the test run without a display. The moc output is included below because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(tst_slots_rules)
#include "tst_slots_rules.moc"
