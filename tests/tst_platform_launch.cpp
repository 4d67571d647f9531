/*
 * Checks how the start of a file is planned and what the started process really gets. The plan
 * tests apply the rules to files made for the purpose; the others start small scripts through one
 * shared QtPlatform and learn the outcome from files the scripts write or from /proc. A start can
 * return before the program has done its work, so these results are polled for with a time limit.
 * Tests that change PATH, WINEPREFIX or the current folder put them back before checking the
 * result, because a failed check leaves the test at once.
 */
#include "app/qtstartup.h"
#include "platform/files/barenvironment.h"
#include "platform/files/filefacts.h"
#include "platform/qtplatform.h"
#include "tests/support/pipewatch.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty list, so callers can poll for one that is not there
// yet. Empty lines are dropped: "a\nb\n" gives two entries, not three.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Read and written by its owner, and run when executable.
bool writeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    return testsupport::writeFile(path, bytes, mode_t(executable ? 0700 : 0600));
}

// The plan a start makes of the file at path: one look, then the rules.
std::optional<LaunchPlan> planLaunch(const QString& path, const QString& wine)
{
    // The leading :: names the three-argument planLaunch outside this namespace, not this
    // function.
    return ::planLaunch(path, learnLaunchFacts(path), wine);
}

// Child processes of this one that have ended and were never reaped.
QStringList zombieChildren()
{
    QStringList zombies;
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Folders of /proc that belong to no process have no such file, and a process may be gone
        // since the listing; both are passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (command) state ppid ...": the command may hold blanks and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // For "12 (a) b) Z 7 ..." the cut after the last parenthesis leaves "Z 7 ...": the state
        // is field 0 and the parent field 1. An empty read gives a single field, which the size
        // check turns away.
        if (fields.size() > 1 && fields.at(0) == "Z" && fields.at(1) == self.toLatin1())
            zombies << entry;
    }
    return zombies;
}

// A line of /proc/PID/status ("SigBlk", say), as its value.
QByteArray statusField(qint64 pid, const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The colon is part of the match, so a longer field name that begins the same way is not
        // taken.
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

// Gone, or ended and waiting for a parent other than us to reap it.
bool ended(qint64 pid)
{
    // An empty state means that /proc has no readable status for the pid, which is taken as gone.
    const QByteArray state = statusField(pid, "State");
    return state.isEmpty() || state.startsWith('Z');
}

// /proc/self/task holds one folder for each thread of this process.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Runs START as the look workers run it: on a thread that blocks every
// signal, in a process that ignores SIGQUIT (as a shell's background job does).
bool startFromBlockedThread(const std::function<bool()>& start)
{
    bool started = false;
    // What a signal does is set for the whole process, while the mask belongs to one thread. That
    // is why the first is put back at the end and the second is set inside the thread, where it
    // dies with it. A new program inherits both unless the start resets them.
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGQUIT, &ignore, &before);
    std::thread thread([&] {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
        started = start();
    });
    // Has to come before SIGQUIT is put back, or the start might no longer run with it ignored. It
    // also makes the thread's write to started visible here.
    thread.join();
    ::sigaction(SIGQUIT, &before, nullptr);
    return started;
}

// A program that writes its pid to FOLDER/NAME.pid and then waits, and a
// desktop entry (NAME.desktop) that starts it. Perl rather than the shell,
// which would unblock every signal itself and hide what it was given.
struct Waiter {
    QString program;
    QString entry;
    QString pidFile;
};
Waiter writeWaiter(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    const Waiter waiter{dir.filePath(name + QStringLiteral(".exe")), dir.filePath(name + QStringLiteral(".desktop")),
                        dir.filePath(name + QStringLiteral(".pid"))};
    // The pid goes to a .part file that is then renamed, so a reader finds the whole number or no
    // file at all. exec keeps the pid, so the number is also that of the sleep that follows. The
    // pid file's path stands between single quotes in the script and must not hold one itself.
    writeFile(waiter.program,
              "#!/usr/bin/perl\nopen(my $f, '>', \"$0.part\") or die; print $f \"$$\\n\"; close($f);\n"
              "rename(\"$0.part\", '"
                  + QFile::encodeName(waiter.pidFile) + "');\nexec('sleep', '300');\n",
              true);
    // Exec gets the path unquoted, so the folder and the name must be free of blanks and of
    // characters that desktop entries reserve.
    writeFile(waiter.entry,
              "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + QFile::encodeName(waiter.program)
                  + "\n",
              false);
    return waiter;
}

// Looks up to 1000 times, 10 ms apart, so for about ten seconds. If no pid appears the result is
// 0, which callers must rule out before they signal it.
qint64 waitForPid(const QString& pidFile)
{
    for (int i = 0; i < 1000 && readLines(pidFile).isEmpty(); ++i)
        QTest::qWait(10);
    return readLines(pidFile).value(0).toLongLong();
}

} // namespace

// Starting files: the plan of a start, and what the started program gets.
class tst_platform_launch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void launchPlan_data();
    void launchPlan();
    void launchPlanOfRelativeNameIsAbsolute();
    void namedPipeIsNeverRead_data();
    void namedPipeIsNeverRead();
    void startRunsExactlyThatFile_data();
    void startRunsExactlyThatFile();
    void startThroughWine_data();
    void startThroughWine();
    void startInItsWinePrefix_data();
    void startInItsWinePrefix();
    void failedStartsReportFalse_data();
    void failedStartsReportFalse();
    void manyStartsLeaveNoZombie_data();
    void manyStartsLeaveNoZombie();
    void entryStartsLeaveNoZombie_data();
    void entryStartsLeaveNoZombie();
    void startedProgramGetsNoneOfOurs();
    void startedProgramEndsOnSigterm_data();
    void startedProgramEndsOnSigterm();
    void oneReaperForManyPrograms();
    void startedProgramGetsTheUsersEnvironment_data();
    void startedProgramGetsTheUsersEnvironment();

private:
    // Made once in initTestCase and shared by all tests. Tests change PATH long after that, so a
    // start has to look at PATH as it is at that moment.
    std::unique_ptr<QtPlatform> m_platform;
};

void tst_platform_launch::initTestCase()
{
    // As the bar does: where no session bus answers, GIO gets none.
    avoidUnansweringSessionBus();
    // Comes second, so the session bus is settled before the platform is built.
    m_platform = std::make_unique<QtPlatform>();
}

void tst_platform_launch::launchPlan_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("wine");
    QTest::addColumn<QString>("expected"); // "direct", "wine" or "none"
    const QString wine = QStringLiteral("/opt/wine/bin/wine");
    // The length is given because the bytes include a zero, at which a plain string would end.
    const QByteArray pe("MZ\x90\x00\x03", 5);
    const QByteArray script("#!/bin/sh\nexit 0\n");
    QTest::newRow("Windows program") << "TOOL.EXE" << pe << false << wine << "wine";
    // The execute bit does not make a Windows program start directly.
    QTest::newRow("Windows program with execute bit") << "tool.exe" << pe << true << wine << "wine";
    // An empty wine path stands for no wine found, and then there is no plan to make.
    QTest::newRow("Windows program without wine") << "tool.exe" << pe << false << ""
                                                  << "none";
    QTest::newRow("DOS program named com") << "edit.com" << pe << false << wine << "wine";
    // A batch file has no leading bytes to tell it by, so its name decides, in either case of
    // letters.
    QTest::newRow("batch file") << "SETUP.BAT" << QByteArray("@echo off\r\n") << false << wine << "wine";
    QTest::newRow("batch file in mixed case") << "go.Bat" << QByteArray("@echo off\r\n") << false << wine << "wine";
    QTest::newRow("batch file without wine") << "setup.bat" << QByteArray("@echo off\r\n") << false << ""
                                             << "none";
    // The same kind of name as the rows above, but with the execute bit and a #! line the file
    // runs as itself.
    QTest::newRow("executable script named bat") << "run.bat" << script << true << wine << "direct";
    QTest::newRow("script named exe") << "run.exe" << script << true << ""
                                      << "direct";
    QTest::newRow("shell script") << "start.sh" << script << true << wine << "direct";
    // The name exe is not enough for wine. Without the MZ bytes the plan is direct, even though
    // the file lacks the execute bit; that is left for the start to fail on.
    QTest::newRow("file without execute bit") << "notes.exe" << QByteArray("notes") << false << wine << "direct";
    QTest::newRow("empty batch file") << "empty.bat" << QByteArray() << false << wine << "wine";
}

void tst_platform_launch::launchPlan()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, executable);
    QFETCH(QString, wine);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, bytes, executable));

    const std::optional<LaunchPlan> plan = planLaunch(path, wine);
    if (expected == QLatin1String("none")) {
        QVERIFY(!plan);
        return;
    }
    QVERIFY(plan);
    // The program is to run in the folder its file lies in, whichever way it is started.
    QCOMPARE(plan->workingDirectory, dir.path());
    if (expected == QLatin1String("wine")) {
        QCOMPARE(plan->program, wine);
        // wine gets the full path as its one argument.
        QCOMPARE(plan->arguments, QStringList{path});
    } else {
        QCOMPARE(plan->program, path);
        QCOMPARE(plan->arguments, QStringList());
    }
}

// Plans two bare names that begin with a dash while their folder is the current one. The file
// -v.exe is not even there: the plan is made all the same, and it would be up to the start to
// fail.
void tst_platform_launch::launchPlanOfRelativeNameIsAbsolute()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("-x.bat")), "@echo off\r\n", false));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Read back from the system, since it may differ from dir.path() where the temporary folder is
    // reached through a link.
    const QString here = QDir::currentPath();
    const std::optional<LaunchPlan> direct = planLaunch(QStringLiteral("-v.exe"), QString());
    const std::optional<LaunchPlan> wine = planLaunch(QStringLiteral("-x.bat"), QStringLiteral("/usr/bin/wine"));
    QDir::setCurrent(before);
    // Never looked up on PATH, never read as an option.
    QVERIFY(direct && wine);
    QCOMPARE(direct->program, here + QStringLiteral("/-v.exe"));
    QCOMPARE(wine->arguments, QStringList{here + QStringLiteral("/-x.bat")});
    // An empty path gives no plan, even with wine at hand.
    QVERIFY(!planLaunch(QString(), QStringLiteral("/usr/bin/wine")));
}

void tst_platform_launch::namedPipeIsNeverRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("wine");
    QTest::addColumn<bool>("direct"); // else no plan at all
    const QString wine = QStringLiteral("/opt/wine/bin/wine");
    // The bytes of a pipe cannot be looked at, so one named exe is not taken for a Windows program
    // and the plan is direct.
    QTest::newRow("named exe") << "pipe.exe" << false << wine << true;
    QTest::newRow("named exe, with execute bit") << "pipe.EXE" << true << wine << true;
    // A batch name would lead to wine, which would open the pipe to read it, so here there is no
    // plan even with wine at hand.
    QTest::newRow("named bat") << "pipe.bat" << false << wine << false;
    QTest::newRow("named bat, without wine") << "pipe.BAT" << false << "" << false;
}

// Opening a named pipe to read waits for a writer, which would hang the bar:
// it is never read, exec refuses it, and the start fails.

void tst_platform_launch::namedPipeIsNeverRead()
{
    QFETCH(QString, name);
    QFETCH(bool, executable);
    QFETCH(QString, wine);
    QFETCH(bool, direct);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), executable ? 0700 : 0600), 0);
    // Set up before the plan is made, so that the look at the file is watched as well as the
    // start.
    PipeWatch watch(path);

    const std::optional<LaunchPlan> plan = planLaunch(path, wine);
    QCOMPARE(plan.has_value(), direct);
    if (plan) {
        QCOMPARE(plan->program, path);
        QCOMPARE(plan->arguments, QStringList());
    }
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds just the test's own folder, so no installed wine can be found for the start.
    qputenv("PATH", QFile::encodeName(dir.path()));
    const bool started = m_platform->files().startDetached(path);
    qputenv("PATH", oldPath);
    QVERIFY(!started);
    QVERIFY(!watch.readerWaited());
}

void tst_platform_launch::startRunsExactlyThatFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "tools"
                           << "run.exe";
    QTest::newRow("blanks") << "Program Files"
                            << "my tool.EXE";
    QTest::newRow("quotes") << "it's \"here\""
                            << "say \"hi\" 'now'.exe";
    // If a shell read this name, touch would leave an extra file, which the counts at the end of
    // the test would show.
    QTest::newRow("shell characters") << "a;b&c|d"
                                      << "$HOME;touch injected&`id`$(id).exe";
    QTest::newRow("leading dash") << "-rf"
                                  << "-v --help.exe";
    QTest::newRow("non-ASCII") << QStringLiteral("ツール ü") << QStringLiteral("ｹｽﾀﾎﾞｰﾙ 起動.exe");
    // In C++ escapes: the folder is a\b* and the file ?[x]\n.exe, with a backslash and an n rather
    // than a line break.
    QTest::newRow("backslash and glob") << "a\\b*"
                                        << "?[x]\\n.exe";
}

void tst_platform_launch::startRunsExactlyThatFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(QDir(base.path()).mkdir(folder));
    const QString dir = QDir(base.path()).filePath(folder);
    const QString path = QDir(dir).filePath(name);
    // Records what it was started as, where and with how many arguments.
    QVERIFY(writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$(pwd -P)\" \"$#\" > started.txt\n", true));

    QVERIFY(m_platform->files().startDetached(path));
    const QString marker = QDir(dir).filePath(QStringLiteral("started.txt"));
    // The shell creates started.txt before printf has written to it, so the wait is for three
    // lines and not for the file.
    QTRY_COMPARE_WITH_TIMEOUT(readLines(marker).size(), 3, 10000);
    // For a #! script the kernel hands on the path given to exec, so $0 shows exactly what was
    // started. pwd -P resolves links, hence the canonical path on this side. The "0" says that no
    // arguments were added.
    QCOMPARE(readLines(marker), (QStringList{path, QFileInfo(dir).canonicalFilePath(), QStringLiteral("0")}));
    // Nothing else ran: no shell read the name.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
    // In the inner folder the script and its marker make 2; the outer one holds just that folder.
    QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

void tst_platform_launch::startThroughWine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // Four bytes, the last one zero, so the length has to be given here too.
    QTest::newRow("Windows program") << "Setup Tool.EXE" << QByteArray("MZ\x90\x00", 4);
    // The leading dash could pass for an option; the full path that wine must get begins with a
    // slash instead.
    QTest::newRow("batch file") << "-install.BAT" << QByteArray("@echo off\r\n");
    QTest::newRow("DOS program") << QStringLiteral("ｴﾃﾞｨﾀ.com") << QByteArray("MZ", 2);
}

void tst_platform_launch::startThroughWine()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir bin;
    QTemporaryDir dir;
    QVERIFY(bin.isValid() && dir.isValid());
    // A stand-in wine on PATH that records its arguments and working folder.
    QVERIFY(writeFile(bin.filePath(QStringLiteral("wine")),
                      "#!/bin/sh\nprintf '%s\\n' \"$(pwd -P)\" \"$#\" \"$@\" > wine-args.txt\n", true));
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, bytes, false));
    const QByteArray oldPath = qgetenv("PATH");
    // In front of the old PATH, so that this wine is found before an installed one.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    const bool started = m_platform->files().startDetached(path);
    qputenv("PATH", oldPath);

    QVERIFY(started);
    const QString marker = dir.filePath(QStringLiteral("wine-args.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(readLines(marker).size(), 3, 10000);
    // The folder of the file, one argument, and that argument is the full path, blanks and all.
    QCOMPARE(readLines(marker), (QStringList{QFileInfo(dir.path()).canonicalFilePath(), QStringLiteral("1"), path}));
}

void tst_platform_launch::startInItsWinePrefix_data()
{
    QTest::addColumn<bool>("registry");
    QTest::addColumn<QString>("spoiled"); // made another user's ("drive_c", "system.reg", "."), or "open" to all
    QTest::newRow("prefix") << true << "";
    // A folder named drive_c does not make a prefix by itself; system.reg has to lie beside it.
    QTest::newRow("drive_c without system.reg") << false << "";
    QTest::newRow("prefix open to everyone") << true << "open";
    QTest::newRow("prefix of another user") << true << ".";
    QTest::newRow("drive_c of another user") << true << "drive_c";
    QTest::newRow("system.reg of another user") << true << "system.reg";
}

// A program under a prefix of the user's runs in that prefix, in its own
// folder; elsewhere, and under folders another user controls, wine gets the
// bar's own environment.

void tst_platform_launch::startInItsWinePrefix()
{
    QFETCH(bool, registry);
    QFETCH(QString, spoiled);
    const passwd* nobody = ::getpwnam("nobody");
    // Rows that leave the owner alone run for any user. The others need root for chown, and the
    // skip also keeps a null nobody from being used below.
    if (!spoiled.isEmpty() && spoiled != u"open" && (::getuid() != 0 || !nobody))
        QSKIP("giving a file to another user needs root and the user nobody");
    QTemporaryDir bin;
    QTemporaryDir prefix;
    QVERIFY(bin.isValid() && prefix.isValid());
    QVERIFY(writeFile(bin.filePath(QStringLiteral("wine")),
                      "#!/bin/sh\nprintf '%s\\n' \"$(pwd -P)\" \"${WINEPREFIX-unset}\" > wine-env.txt\n", true));
    const QString folder = prefix.filePath(QStringLiteral("drive_c/Program Files/App"));
    QVERIFY(QDir().mkpath(folder));
    if (registry)
        QVERIFY(writeFile(prefix.filePath(QStringLiteral("system.reg")), "WINE REGISTRY Version 2\n", false));
    const QString path = QDir(folder).filePath(QStringLiteral("app.exe"));
    QVERIFY(writeFile(path, QByteArray("MZ\x90\x00", 4), false));
    // Mode 01777 is that of /tmp: anyone may add files. In the other spoiled rows "." names the
    // prefix folder itself, and a group of -1 leaves the group as it is.
    if (spoiled == u"open")
        QCOMPARE(::chmod(QFile::encodeName(prefix.path()).constData(), 01777), 0);
    else if (!spoiled.isEmpty())
        QCOMPARE(::chown(QFile::encodeName(prefix.filePath(spoiled)).constData(), nobody->pw_uid, gid_t(-1)), 0);
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldPrefix = qgetenv("WINEPREFIX");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    // Without this a prefix set for the test run would be passed to wine and hide the difference.
    // The script prints "unset" when the variable is missing, not when it is empty.
    qunsetenv("WINEPREFIX");
    const bool started = m_platform->files().startDetached(path);
    qputenv("PATH", oldPath);
    // Put back if it was there before; otherwise it stays unset rather than becoming empty.
    if (!oldPrefix.isNull())
        qputenv("WINEPREFIX", oldPrefix);

    QVERIFY(started);
    const QString marker = QDir(folder).filePath(QStringLiteral("wine-env.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(readLines(marker).size(), 2, 10000);
    // The prefix is expected when system.reg is there and nothing was spoiled. The working folder
    // is the program's own in each row.
    QCOMPARE(readLines(marker),
             (QStringList{QFileInfo(folder).canonicalFilePath(),
                          registry && spoiled.isEmpty() ? prefix.path() : QStringLiteral("unset")}));
}

void tst_platform_launch::failedStartsReportFalse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // what is at the path: "nothing", "file", "exec" (with execute bit), "folder"
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("missing file") << "gone.exe"
                                  << "nothing" << QByteArray();
    QTest::newRow("missing batch file") << "gone.bat"
                                        << "nothing" << QByteArray();
    QTest::newRow("no execute permission") << "notes.exe"
                                           << "file" << QByteArray("#!/bin/sh\n");
    // It has the execute bit but neither a #! line nor a program's format, so exec refuses it. A
    // shell would go on to read it as a script; a start must not.
    QTest::newRow("not a program") << "data.exe"
                                   << "exec" << QByteArray("plain text\n");
    QTest::newRow("folder") << "folder.exe"
                            << "folder" << QByteArray();
    QTest::newRow("Windows program without wine") << "tool.exe"
                                                  << "file" << QByteArray("MZ", 2);
    QTest::newRow("batch file without wine") << "setup.BAT"
                                             << "file" << QByteArray("@echo off\r\n");
    QTest::newRow("empty path") << ""
                                << "nothing" << QByteArray();
}

void tst_platform_launch::failedStartsReportFalse()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // filePath of an empty name would give the folder itself, so the empty row passes an empty
    // path on purpose.
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    if (kind == QLatin1String("file") || kind == QLatin1String("exec"))
        QVERIFY(writeFile(path, bytes, kind == QLatin1String("exec")));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(name));
    // No wine anywhere: PATH holds an empty folder only.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()));
    const bool started = m_platform->files().startDetached(path);
    qputenv("PATH", oldPath);
    QVERIFY(!started);
}

void tst_platform_launch::manyStartsLeaveNoZombie_data()
{
    QTest::addColumn<bool>("succeeding");
    QTest::newRow("starts") << true;
    QTest::newRow("failed starts") << false;
}

void tst_platform_launch::manyStartsLeaveNoZombie()
{
    QFETCH(bool, succeeding);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // In the failing row this file is not created, so the starts meet a missing path.
    const QString path = dir.filePath(QStringLiteral("quick.exe"));
    if (succeeding)
        QVERIFY(writeFile(path, "#!/bin/sh\nexit 0\n", true));
    for (int i = 0; i < 40; ++i)
        QCOMPARE(m_platform->files().startDetached(path), succeeding);
    // Looked at once, without waiting: when startDetached returns, after success or failure, it
    // must have left no dead child behind.
    QCOMPARE(zombieChildren(), QStringList());
}

void tst_platform_launch::entryStartsLeaveNoZombie_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::newRow("ends at once") << QByteArray("#!/bin/sh\nexit 0\n");
    // Outlives the call that started it, so it has to be reaped at some later moment.
    QTest::newRow("ends later") << QByteArray("#!/bin/sh\nsleep 0.3\n");
}

// A desktop entry's program is the bar's own child: each is reaped once it
// ends, however late.
void tst_platform_launch::entryStartsLeaveNoZombie()
{
    QFETCH(QByteArray, program);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("quick.exe"));
    QVERIFY(writeFile(script, program, true));
    const QString entry = dir.filePath(QStringLiteral("quick.desktop"));
    QVERIFY(writeFile(entry, "[Desktop Entry]\nType=Application\nName=quick\nExec=" + QFile::encodeName(script) + "\n",
                      false));
    for (int i = 0; i < 20; ++i)
        QVERIFY(m_platform->files().startDesktopEntry(entry));
    // Polled, unlike the check after startDetached, because these programs end in their own time
    // and are reaped after that.
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList(), 10000);
}

// A started program holds none of the bar's descriptors, even one the bar
// left open across exec, and lives in a session of its own.

void tst_platform_launch::startedProgramGetsNoneOfOurs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int open = ::open("/dev/null", O_RDONLY);
    QVERIFY(open >= 0);
    // dup2 leaves the new descriptor without the close-on-exec flag, so 77 would reach the program
    // unless the start closes it.
    QCOMPARE(::dup2(open, 77), 77);
    ::close(open);
    const auto closeIt = qScopeGuard([] { ::close(77); });
    // The script cuts its stat line at blanks to get field 6, the session id. This works because
    // its name, which the kernel puts into field 2, has no blank.
    const QString path = dir.filePath(QStringLiteral("fds.exe"));
    QVERIFY(writeFile(path,
                      "#!/bin/sh\n{ [ -e /proc/$$/fd/77 ] && echo leaked || echo closed; "
                      "cut -d' ' -f6 /proc/$$/stat; } > fds.txt\n",
                      true));

    QVERIFY(m_platform->files().startDetached(path));
    const QString marker = dir.filePath(QStringLiteral("fds.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(readLines(marker).size(), 2, 10000);
    QCOMPARE(readLines(marker).at(0), QStringLiteral("closed"));
    // getsid(0) is the session of this test process; the same number would mean that the program
    // still shares it.
    QVERIFY(readLines(marker).at(1) != QString::number(::getsid(0)));
}

void tst_platform_launch::startedProgramEndsOnSigterm_data()
{
    QTest::addColumn<bool>("desktopEntry");
    QTest::newRow("program") << false;
    QTest::newRow("desktop entry") << true;
}

// Started from a thread that blocks every signal, in a bar that ignores one,
// the program begins with no signal blocked or ignored, and SIGTERM ends it.
void tst_platform_launch::startedProgramEndsOnSigterm()
{
    QFETCH(bool, desktopEntry);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Waiter waiter = writeWaiter(dir.path(), QStringLiteral("waiter"));
    QVERIFY(startFromBlockedThread([&] {
        return desktopEntry ? m_platform->files().startDesktopEntry(waiter.entry)
                            : m_platform->files().startDetached(waiter.program);
    }));
    const qint64 pid = waitForPid(waiter.pidFile);
    QVERIFY(pid > 0);
    // Clears up if a check fails before the program has ended. It uses SIGKILL, since whether
    // SIGTERM works is what is being tested.
    const auto endIt = qScopeGuard([pid] {
        if (!ended(pid))
            ::kill(pid_t(pid), SIGKILL);
    });
    // The pid is written while perl still runs. Waiting for the name sleep means that the signal
    // state read next is that of the program that stays.
    QTRY_VERIFY(statusField(pid, "Name") == "sleep");
    QCOMPARE(statusField(pid, "SigBlk"), QByteArray("0000000000000000"));
    // glibc's posix_spawn leaves its own two signals (32 and 33) ignored; every
    // C library sets those up itself before it uses them.
    const quint64 internal = (quint64(1) << 31) | (quint64(1) << 32);
    // Signal n is bit n - 1. SIGQUIT is 3, so if it were still ignored it would show as 4 here and
    // fail the check, while bits 31 and 32 are masked out.
    QCOMPARE(statusField(pid, "SigIgn").toULongLong(nullptr, 16) & ~internal, quint64(0));
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(ended(pid), 10000);
}

// Programs started from desktop entries stay our children while they run:
// one thread waits for them all, and each is reaped once it ends.
void tst_platform_launch::oneReaperForManyPrograms()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<qint64> pids;
    // A failed start adds nothing to the list and a program that wrote no pid adds 0. The size and
    // the search for 0 further down catch the two cases.
    const auto startOne = [&](int n) {
        const Waiter waiter = writeWaiter(dir.path(), QStringLiteral("w%1").arg(n));
        if (m_platform->files().startDesktopEntry(waiter.entry))
            pids << waitForPid(waiter.pidFile);
    };
    const auto endAll = qScopeGuard([&] {
        for (const qint64 pid : std::as_const(pids)) {
            // A pid of 0 has no folder in /proc and so counts as ended. That keeps kill from being
            // called with 0, which would signal this whole process group.
            if (!ended(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    });
    startOne(0);
    // Counted after the first start, which may bring up threads that then stay. The ten starts
    // that follow must add none.
    const int threads = threadCount();
    for (int n = 1; n <= 10; ++n)
        startOne(n);
    QCOMPARE(pids.size(), 11);
    // Has to come before the kill loop, for the same reason as in the guard above.
    QVERIFY(!pids.contains(0));
    QCOMPARE(threadCount(), threads);
    for (const qint64 pid : std::as_const(pids))
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList(), 10000);
    // ended also accepts a program that is dead but not reaped; the wait before this has already
    // shown that no such child is left.
    for (const qint64 pid : std::as_const(pids))
        QVERIFY(ended(pid));
}

void tst_platform_launch::startedProgramGetsTheUsersEnvironment_data()
{
    QTest::addColumn<bool>("desktopEntry");
    QTest::newRow("program") << false;
    QTest::newRow("desktop entry") << true;
}

// What the bar sets for its own toolkit (the platform Qt takes, say) is not
// handed on: a started program sees each variable as it was before.
void tst_platform_launch::startedProgramGetsTheUsersEnvironment()
{
    QFETCH(bool, desktopEntry);
    // Done in the first row that runs. The next row finds the variable set and leaves the
    // environment as it is.
    if (!qEnvironmentVariableIsSet("KESTAVOR_TEST_WAS_SET")) {
        qputenv("KESTAVOR_TEST_WAS_SET", "the user's");
        // Missing before the bar sets it, so the program must find it missing again and not merely
        // empty.
        qunsetenv("KESTAVOR_TEST_WAS_UNSET");
        barenvironment::setForBarOnly("KESTAVOR_TEST_WAS_SET", "the bar's");
        barenvironment::setForBarOnly("KESTAVOR_TEST_WAS_UNSET", "the bar's");
    }
    // This process still sees the bar's value after a start too, since the second row checks it
    // again. The user's values must reach the program without changing them here.
    QCOMPARE(qgetenv("KESTAVOR_TEST_WAS_UNSET"), QByteArray("the bar's"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("env.exe"));
    // Finds its folder from $0, so the result lands beside the script whatever working folder a
    // desktop entry's program is given.
    QVERIFY(writeFile(script,
                      "#!/bin/sh\nprintf '%s\\n' \"$KESTAVOR_TEST_WAS_SET\" \"${KESTAVOR_TEST_WAS_UNSET-unset}\" "
                      "> \"$(dirname \"$0\")/env.txt\"\n",
                      true));
    if (desktopEntry) {
        const QString entry = dir.filePath(QStringLiteral("env.desktop"));
        QVERIFY(writeFile(entry,
                          "[Desktop Entry]\nType=Application\nName=env\nExec=" + QFile::encodeName(script) + "\n",
                          false));
        QVERIFY(m_platform->files().startDesktopEntry(entry));
    } else {
        QVERIFY(m_platform->files().startDetached(script));
    }
    const QString marker = dir.filePath(QStringLiteral("env.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(readLines(marker).size(), 2, 10000);
    // The first variable is back to its old value, and the second is gone: the script prints
    // "unset" for a missing variable and an empty line for an empty one.
    QCOMPARE(readLines(marker), (QStringList{QStringLiteral("the user's"), QStringLiteral("unset")}));
}

QTEST_MAIN(tst_platform_launch)
#include "tst_platform_launch.moc"
