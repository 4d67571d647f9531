/*
 * Checks how a start is planned for a file, how the wine prefix around a path is found, and
 * whether that prefix is the user's own, without touching a disk. Each test is a pair: the _data
 * method fills a table, and QTest runs the method of the bare name once per row. What would come
 * from the disk comes from the row instead, as a FileFacts value or through a lambda answering
 * from sets built out of the row's columns. Results therefore depend on the rows alone.
 */
#include "platform/files/launchplan.h"

#include <QSet>
#include <QTest>

// Column values travel as QVariant, and this makes FileFacts usable as one in addColumn and
// QFETCH.
Q_DECLARE_METATYPE(FileFacts)

namespace {

// A program file as one look finds it.
FileFacts facts(bool windowsProgram, bool executable, const QString& prefix = QString())
{
    // Fields not set here, the kind among them, keep the defaults of FileFacts.
    FileFacts f;
    f.readable = true;
    f.windowsProgram = windowsProgram;
    f.executable = executable;
    f.winePrefix = prefix;
    return f;
}

} // namespace

// QTest finds the tests through these private slots and pairs them by name, so a test and its
// _data slot must be renamed together; otherwise QFETCH finds no column.
class tst_platform_launchplan : public QObject {
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void winePrefix_data();
    void winePrefix();
    void ownWinePrefix_data();
    void ownWinePrefix();
};

void tst_platform_launchplan::plan_data()
{
    // Values are streamed into a row in this column order, so a new column needs a value at the
    // same place in each row.
    QTest::addColumn<QString>("path");
    QTest::addColumn<FileFacts>("facts");
    QTest::addColumn<QString>("wine");
    QTest::addColumn<QString>("expected"); // "direct", "wine" or "none"
    const QString wine = QStringLiteral("/opt/wine/bin/wine");
    FileFacts missing;
    missing.kind = FileKind::Missing;
    FileFacts pipe; // neither regular nor read
    // With windowsProgram set the ending plays no part: TOOL.EXE, tool.exe and the bare tool all
    // expect wine, and the execute bit does not turn that into a direct start.
    QTest::newRow("Windows program") << "/w/TOOL.EXE" << facts(true, false) << wine << "wine";
    QTest::newRow("Windows program with execute bit") << "/w/tool.exe" << facts(true, true) << wine << "wine";
    QTest::newRow("Windows program without an ending") << "/w/tool" << facts(true, true) << wine << "wine";
    QTest::newRow("Windows program without wine") << "/w/tool.exe" << facts(true, false) << ""
                                                  << "none";
    // For files that are not Windows programs the ending decides, whatever its case, so go.Bat and
    // edit.cOm are treated like SETUP.BAT.
    QTest::newRow("batch file") << "/w/SETUP.BAT" << facts(false, false) << wine << "wine";
    QTest::newRow("batch file in mixed case") << "/w/go.Bat" << facts(false, false) << wine << "wine";
    QTest::newRow("command file") << "/w/EDIT.COM" << facts(false, false) << wine << "wine";
    QTest::newRow("command file in mixed case") << "/w/edit.cOm" << facts(false, false) << wine << "wine";
    QTest::newRow("bat without a dot") << "/w/XBAT" << facts(false, false) << wine << "direct";
    QTest::newRow("pif file") << "/w/app.pif" << facts(false, false) << wine << "direct";
    // The execute bit outranks the ending here, whereas go.Bat above, without the bit, goes to
    // wine.
    QTest::newRow("executable script named bat") << "/w/run.bat" << facts(false, true) << wine << "direct";
    QTest::newRow("script named exe") << "/w/run.exe" << facts(false, true) << ""
                                      << "direct";
    // Two missing files part ways by their ending: gone.exe still gets a direct plan, while
    // gone.bat gets none although wine is given.
    QTest::newRow("missing exe") << "/w/gone.exe" << missing << wine << "direct";
    QTest::newRow("missing batch file") << "/w/gone.bat" << missing << wine << "none";
    QTest::newRow("named pipe named bat") << "/w/pipe.bat" << pipe << wine << "none";
    QTest::newRow("empty path") << "" << facts(true, true) << wine << "none";
    // The explicit length keeps the text behind the NUL; without it fromUtf16 would stop there and
    // the row would test plain /w/a.
    QTest::newRow("NUL in the path") << QString::fromUtf16(u"/w/a\0b.exe", 11) << facts(true, true) << wine << "none";
}

void tst_platform_launchplan::plan()
{
    QFETCH(QString, path);
    QFETCH(FileFacts, facts);
    QFETCH(QString, wine);
    QFETCH(QString, expected);
    // Replaces whatever prefix the row had, so a wine plan must hand this value on and a direct
    // plan must leave its own empty although the facts carry one.
    facts.winePrefix = QStringLiteral("/games/office");
    const std::optional<LaunchPlan> plan = planLaunch(path, facts, wine);
    // Rows without a plan have to leave here, because the checks below read through the optional.
    if (expected == u"none") {
        QVERIFY(!plan);
        return;
    }
    QVERIFY(plan);
    // Holds for both kinds of plan, as the rows that expect one have their file directly in /w.
    QCOMPARE(plan->workingDirectory, QStringLiteral("/w"));
    if (expected == u"wine") {
        QCOMPARE(plan->program, wine);
        QCOMPARE(plan->arguments, QStringList{path});
        QCOMPARE(plan->winePrefix, facts.winePrefix);
    } else {
        QCOMPARE(plan->program, path);
        QCOMPARE(plan->arguments, QStringList());
        QCOMPARE(plan->winePrefix, QString());
    }
}

void tst_platform_launchplan::winePrefix_data()
{
    QTest::addColumn<QString>("path");
    // Both lists hold full names that are matched as exact text; a name in neither list counts as
    // not there.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("prefix");
    const QString app = QStringLiteral("/home/u/Games/office/drive_c/Program Files/App/app.exe");
    QTest::newRow("no prefix") << "/opt/tools/app.exe" << QStringList{"/opt/tools"} << QStringList{} << "";
    QTest::newRow("~/.wine") << "/home/u/.wine/drive_c/windows/notepad.exe" << QStringList{"/home/u/.wine/drive_c"}
                             << QStringList{"/home/u/.wine/system.reg"} << "/home/u/.wine";
    QTest::newRow("a prefix three levels up")
        << app << QStringList{"/home/u/Games/office/drive_c"} << QStringList{"/home/u/Games/office/system.reg"}
        << "/home/u/Games/office";
    QTest::newRow("drive_c without system.reg")
        << app << QStringList{"/home/u/Games/office/drive_c"} << QStringList{"/home/u/Games/office/user.reg"} << "";
    // Both names exist but with their kinds swapped, so a search that tested for mere presence
    // would accept this folder.
    QTest::newRow("system.reg a folder, drive_c a file")
        << app << QStringList{"/home/u/Games/office/system.reg"} << QStringList{"/home/u/Games/office/drive_c"} << "";
    // Both outer and inner qualify; going up from app.exe, inner is met first and must win.
    QTest::newRow("the nearest of two") << "/p/outer/drive_c/inner/drive_c/app.exe"
                                        << QStringList{"/p/outer/drive_c", "/p/outer/drive_c/inner/drive_c"}
                                        << QStringList{"/p/outer/system.reg", "/p/outer/drive_c/inner/system.reg"}
                                        << "/p/outer/drive_c/inner";
    // At the root the names asked for must be /drive_c and /system.reg; a doubled slash would
    // match nothing in the sets.
    QTest::newRow("the root") << "/drive_c/app.exe" << QStringList{"/drive_c"} << QStringList{"/system.reg"} << "/";
    // The part x/.. has to be folded away before names are formed, since the lookup compares text
    // and does not resolve dots.
    QTest::newRow("dots in the path") << "/home/u/Games/office/x/../drive_c/app.exe"
                                      << QStringList{"/home/u/Games/office/drive_c"}
                                      << QStringList{"/home/u/Games/office/system.reg"} << "/home/u/Games/office";
}

void tst_platform_launchplan::winePrefix()
{
    QFETCH(QString, path);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(QString, prefix);
    const QSet<QString> folderSet(folders.begin(), folders.end());
    const QSet<QString> fileSet(files.begin(), files.end());
    QStringList asked;
    // Stands in for the disk and records each name asked for, so the test can check the questions
    // as well as the result.
    const auto lookup = [&](const QString& name) {
        asked << name;
        return folderSet.contains(name) ? NameIs::Folder : fileSet.contains(name) ? NameIs::File : NameIs::Nothing;
    };
    // Must come before the loop, which has nothing to examine until this call has filled asked.
    QCOMPARE(WinePrefixOf(path, lookup), prefix);
    // Only the two names of each folder above the file are ever looked at.
    for (const QString& name : std::as_const(asked))
        QVERIFY2(name.endsWith(u"/drive_c") || name.endsWith(u"/system.reg"), qPrintable(name));
}

void tst_platform_launchplan::ownWinePrefix_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("foreign"); // the name that is another user's, "" for none
    QTest::addColumn<QString>("open");    // the name everyone may write to, "" for none
    QTest::addColumn<QString>("missing"); // the name not there, "" for none
    QTest::addColumn<bool>("own");
    const QString p = QStringLiteral("/home/u/.wine");
    QTest::newRow("all the user's") << p << ""
                                    << ""
                                    << "" << true;
    QTest::newRow("the folder another user's") << p << p << ""
                                               << "" << false;
    // One foreign entry is enough to refuse, even when the folder itself is the user's.
    QTest::newRow("drive_c another user's") << p << p + "/drive_c"
                                            << ""
                                            << "" << false;
    QTest::newRow("system.reg another user's") << p << p + "/system.reg"
                                               << ""
                                               << "" << false;
    // Nothing is foreign in this row, yet ownership is not enough when everyone may write to the
    // folder itself.
    QTest::newRow("the folder open to everyone") << p << "" << p << "" << false;
    QTest::newRow("/tmp, planted by another user") << "/tmp"
                                                   << "/tmp/drive_c"
                                                   << "/tmp"
                                                   << "" << false;
    // Inside a prefix of the user's, wine's own folders may be shared.
    QTest::newRow("drive_c open to everyone") << p << "" << p + "/drive_c"
                                              << "" << true;
    // The folder can vanish between the search and this check; an owner that cannot be read counts
    // as not the user's.
    QTest::newRow("the folder gone meanwhile") << p << ""
                                               << "" << p << false;
    QTest::newRow("the root, the user's") << "/"
                                          << ""
                                          << ""
                                          << "" << true;
    QTest::newRow("the root's drive_c another user's") << "/"
                                                       << "/drive_c"
                                                       << ""
                                                       << "" << false;
}

void tst_platform_launchplan::ownWinePrefix()
{
    QFETCH(QString, folder);
    QFETCH(QString, foreign);
    QFETCH(QString, open);
    QFETCH(QString, missing);
    QFETCH(bool, own);
    // Leaves the base empty for the root, so the names become /drive_c and /system.reg rather than
    // //drive_c.
    const QString base = folder == u"/" ? QString() : folder;
    const QSet<QString> known{folder, base + "/drive_c", base + "/system.reg"};
    const auto owner = [&](const QString& name) {
        // A name outside the three gets the same empty answer as a missing one, so a wrongly built
        // name fails the rows that expect true.
        if (!known.contains(name) || name == missing)
            return NameOwner{};
        // An empty foreign or open column equals none of the known names, so it leaves them the
        // user's and closed to others.
        return NameOwner{true, name != foreign, name == open};
    };
    QCOMPARE(IsOwnWinePrefix(folder, owner), own);
}

// Provides a main without a GUI application; the .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_platform_launchplan)
#include "tst_platform_launchplan.moc"
