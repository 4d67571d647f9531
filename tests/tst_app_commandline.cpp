// GLib's header first: it uses names (signals, slots) that Qt defines as macros.
#include <glib.h>

#include "app/autostart.h"
#include "app/commandline.h"
#include "app/nodisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Test data columns and QFETCH pass values through Qt's meta-type system, so the enum is declared
// to it before its first use.
Q_DECLARE_METATYPE(StartAction)

class tst_app_commandline : public QObject {
    Q_OBJECT
private slots:
    // QTest runs the private slots in this order. A slot ending in _data fills the table for the
    // slot of the same name, which then runs once for each row; a test not declared here is not
    // run.
    void parse_data();
    void parse();
    void parseAutostart_data();
    void parseAutostart();
    void texts();
    void autostartPath_data();
    void autostartPath();
    void execNamesProgram_data();
    void execNamesProgram();
    void autostartOnOff();
    void autostartCopiesInstalledEntry();
    void autostartFailures();
    void autostartReadsBack_data();
    void autostartReadsBack();
    void autostartNeverThroughALink_data();
    void autostartNeverThroughALink();
    void autostartPathNotUtf8();
    void noDisplay_data();
    void noDisplay();
};

void tst_app_commandline::parse_data()
{
    // The values streamed into each row below must follow the order and types of these columns.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<StartAction>("action");
    QTest::addColumn<QString>("badOption");

    QTest::newRow("none") << QStringList{} << StartAction::RunBar << QString();
    QTest::newRow("--help") << QStringList{"--help"} << StartAction::ShowHelp << QString();
    QTest::newRow("-h") << QStringList{"-h"} << StartAction::ShowHelp << QString();
    QTest::newRow("--version") << QStringList{"--version"} << StartAction::ShowVersion << QString();
    // Parsing stops at the first argument, so the unknown --foo after it does no harm; the row
    // "bad before help" is the opposite order.
    QTest::newRow("the first decides") << QStringList{"--version", "--foo"} << StartAction::ShowVersion << QString();
    QTest::newRow("--foo") << QStringList{"--foo"} << StartAction::BadOption << QString("--foo");
    QTest::newRow("bad before help") << QStringList{"--foo", "--help"} << StartAction::BadOption << QString("--foo");
    QTest::newRow("-v is not --version") << QStringList{"-v"} << StartAction::BadOption << QString("-v");
    QTest::newRow("--help=x") << QStringList{"--help=x"} << StartAction::BadOption << QString("--help=x");
    QTest::newRow("a file") << QStringList{"/usr/bin/true"} << StartAction::BadOption << QString("/usr/bin/true");
    // An empty argument is still an argument: it must be refused and not taken for a start without
    // arguments.
    QTest::newRow("empty argument") << QStringList{""} << StartAction::BadOption << QString("");
    // Qt's own options are no options of the bar.
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << StartAction::BadOption
                               << QString("-platform");
}

void tst_app_commandline::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(StartAction, action);
    QFETCH(QString, badOption);
    const CommandLine got = parseCommandLine(arguments);
    QCOMPARE(got.action, action);
    // QCOMPARE treats a null and an empty QString as equal, so for the empty argument it is the
    // action above that tells it from a plain start.
    QCOMPARE(got.badOption, badOption);
}

void tst_app_commandline::parseAutostart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<StartAction>("action");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("badValue");

    QTest::newRow("on") << QStringList{"--autostart", "on"} << StartAction::Autostart << true << QString();
    QTest::newRow("off") << QStringList{"--autostart", "off"} << StartAction::Autostart << false << QString();
    // With the value missing, badValue stays empty, while a wrong value is handed back as it was
    // typed.
    QTest::newRow("no value") << QStringList{"--autostart"} << StartAction::BadAutostartValue << false << QString();
    QTest::newRow("yes") << QStringList{"--autostart", "yes"} << StartAction::BadAutostartValue << false
                         << QString("yes");
    // The value is compared with regard to letter case.
    QTest::newRow("ON") << QStringList{"--autostart", "ON"} << StartAction::BadAutostartValue << false << QString("ON");
    QTest::newRow("=on is not known") << QStringList{"--autostart=on"} << StartAction::BadOption << false
                                      << QString("--autostart=on");
    // Whatever follows --autostart is taken as its value, even when it looks like an option, so no
    // help is shown here.
    QTest::newRow("the value is the next argument")
        << QStringList{"--autostart", "--help"} << StartAction::BadAutostartValue << false << QString("--help");
}

void tst_app_commandline::parseAutostart()
{
    QFETCH(QStringList, arguments);
    QFETCH(StartAction, action);
    QFETCH(bool, on);
    QFETCH(QString, badValue);
    const CommandLine got = parseCommandLine(arguments);
    QCOMPARE(got.action, action);
    QCOMPARE(got.autostartOn, on);
    // The same field that names an unknown option also carries a bad autostart value.
    QCOMPARE(got.badOption, badValue);
}

void tst_app_commandline::texts()
{
    const QString usage = usageText("/home/u/.config/kestavor40/settings.sqlite3");
    // The text has to begin with the usage line itself, with nothing printed before it.
    QVERIFY(usage.startsWith("使い方: kestavor40 [--help | --version | --autostart on|off]\n"));
    QVERIFY(usage.contains("ランチャーバー"));
    QVERIFY(usage.contains("/home/u/.config/kestavor40/settings.sqlite3"));
    QVERIFY(usage.contains("--version"));
    QVERIFY(usage.endsWith('\n'));
    // Only the major number is fixed, so a new minor version does not break the test.
    QVERIFY(versionText().startsWith("Kestavor V4.0 (kestavor40 4."));
}

void tst_app_commandline::autostartPath_data()
{
    QTest::addColumn<QByteArray>("xdgConfigHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("path");

    // The slash at the end of the folder must not be doubled in the result.
    QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/x/cfg/") << QByteArray("/home/u")
                                     << QString("/x/cfg/autostart/kestavor40.desktop");
    // An empty array makes qputenv set an empty value, and the path then falls back to .config
    // under HOME.
    QTest::newRow("unset") << QByteArray() << QByteArray("/home/u")
                           << QString("/home/u/.config/autostart/kestavor40.desktop");
    // The XDG base directory rules call for absolute paths, so "cfg" counts as not set. HOME ends
    // in a slash here to check the joining on that side as well.
    QTest::newRow("relative is ignored") << QByteArray("cfg") << QByteArray("/home/u/")
                                         << QString("/home/u/.config/autostart/kestavor40.desktop");
}

void tst_app_commandline::autostartPath()
{
    QFETCH(QByteArray, xdgConfigHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, path);
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME"), oldHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", xdgConfigHome);
    qputenv("HOME", home);
    // The result is kept and compared only after the variables are put back, because a failing
    // QCOMPARE returns at once and would leave this row's values to the tests that follow.
    const QString got = autostart::entryPath();
    qputenv("XDG_CONFIG_HOME", oldXdg);
    qputenv("HOME", oldHome);
    QCOMPARE(got, path);
}

void tst_app_commandline::execNamesProgram_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");

    // A small entry with a bare program name in Exec. The rows check that only the program lines
    // change, while Icon, which holds the same word, stays as it is.
    const QString entry = "[Desktop Entry]\nType=Application\nExec=kestavor40\nIcon=kestavor40\n";
    QTest::newRow("plain") << entry << "/usr/bin/kestavor40"
                           << "[Desktop Entry]\nType=Application\nExec=/usr/bin/kestavor40\nIcon=kestavor40\n";
    // Without the quotes the blank would split the path into two arguments.
    QTest::newRow("a space is quoted")
        << entry << "/opt/my apps/kestavor40"
        << "[Desktop Entry]\nType=Application\nExec=\"/opt/my apps/kestavor40\"\nIcon=kestavor40\n";
    // Inside the quotes ", `, $ and \\ take a backslash; the value's own
    // escaping then doubles every backslash.
    QTest::newRow("quote, dollar, backslash")
        << entry << "/o/a\"b$c\\d"
        << "[Desktop Entry]\nType=Application\nExec=\"/o/a\\\\\"b\\\\$c\\\\\\\\d\"\nIcon=kestavor40\n";
    // In Exec a percent sign starts a field code such as %f, so a literal one is written twice. It
    // needs no quotes by itself.
    QTest::newRow("a percent is no field code")
        << entry << "/o/100%/kestavor40"
        << "[Desktop Entry]\nType=Application\nExec=/o/100%%/kestavor40\nIcon=kestavor40\n";
    // The whole Exec value is replaced, so the old argument --x disappears, and the Exec of the
    // second group is left alone.
    QTest::newRow("TryExec too, other groups not")
        << "[Desktop Entry]\nTryExec=kestavor40\nExec=kestavor40 --x\n[Desktop Action a]\nExec=other\n"
        << "/usr/bin/kestavor40"
        << "[Desktop Entry]\nTryExec=/usr/bin/kestavor40\nExec=/usr/bin/kestavor40\n[Desktop Action a]\nExec=other\n";
    // TryExec is a path: no quotes, no doubled percent.
    QTest::newRow("TryExec with a space and a percent")
        << "[Desktop Entry]\nTryExec=kestavor40\nExec=kestavor40\n"
        << "/opt/my 100%/kestavor40"
        << "[Desktop Entry]\nTryExec=/opt/my 100%/kestavor40\nExec=\"/opt/my 100%%/kestavor40\"\n";
}

void tst_app_commandline::execNamesProgram()
{
    QFETCH(QString, entry);
    QFETCH(QString, program);
    QFETCH(QString, expected);
    QCOMPARE(autostart::withProgram(entry, program), expected);
}

// The lines of ENTRY but its Exec and TryExec.
static QStringList withoutExec(const QString& entry)
{
    // Splitting keeps the empty piece after a final line break, so comparing two results also
    // compares how the entries end.
    QStringList lines = entry.split('\n');
    lines.removeIf([](const QString& line) { return line.startsWith("Exec=") || line.startsWith("TryExec="); });
    return lines;
}

void tst_app_commandline::autostartOnOff()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    // Points the autostart folder into the temporary one, so that the real session of whoever runs
    // the tests is not touched.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString path = config.path() + "/autostart/kestavor40.desktop";
    QCOMPARE(autostart::entryPath(), path);
    // Under test the running program is the test binary, so its path is what the entry must name.
    const QString program = QCoreApplication::applicationFilePath();
    QCOMPARE(autostart::programPath(), program);

    // Twice: the second writes the entry again.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(answerCommandLine(parseCommandLine({"--autostart", "on"}), "settings"), 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        // Looks for the path as it stands, which works as long as the test binary's path has no
        // blank, percent sign or other character that Exec would quote or escape.
        QVERIFY2(written.contains("\nExec=" + program + "\nTryExec=" + program + "\n"), qPrintable(written));
        // The rest is the program's own entry, here the one built in.
        QCOMPARE(withoutExec(written), withoutExec(autostart::installedEntryText(program)));
        // Together with the Icon line this shows that the comparison above was not between two
        // empty texts.
        QVERIFY(written.startsWith("[Desktop Entry]\n"));
        QVERIFY(written.contains("\nIcon=kestavor40\n"));
    }
    // Two rounds of writing must leave exactly one entry and no second file beside it.
    QCOMPARE(QDir(config.path() + "/autostart").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"kestavor40.desktop"});
    // Registering again with another program succeeds as well, and the message names both the file
    // and the new Exec value.
    QCOMPARE(autostart::enable(path, "/usr/bin/kestavor40").message,
             "ログイン時の起動を登録しました: " + path + " (Exec=/usr/bin/kestavor40)");

    const autostart::Result off = autostart::disable(path);
    QVERIFY(off.ok);
    QCOMPARE(off.message, "ログイン時の起動を解除しました: " + path + " を消しました");
    QVERIFY(!QFile::exists(path));
    // Switching off what is already off is a success with its own message, so the command can be
    // repeated without an error.
    const autostart::Result again = autostart::disable(path);
    QVERIFY(again.ok);
    QCOMPARE(again.message, "ログイン時の起動は登録されていません: " + path + " はありません");
    QCOMPARE(answerCommandLine(parseCommandLine({"--autostart", "off"}), "settings"), 0);
    // Nothing but the autostart folder was made: no settings folder.
    QCOMPARE(QDir(config.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"autostart"});
    qputenv("XDG_CONFIG_HOME", oldXdg);
}

void tst_app_commandline::autostartCopiesInstalledEntry()
{
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    // No program is put at this path; it only serves to find the entry installed under the same
    // prefix.
    const QString program = prefix.path() + "/bin/kestavor40";
    const QString installed = autostart::installedEntryPath(program);
    // From PREFIX/bin/kestavor40 the entry is looked for in PREFIX/share/applications.
    QVERIFY(installed.startsWith(prefix.path() + "/share/applications/"));
    QVERIFY(installed.endsWith(".desktop"));
    QVERIFY(QDir().mkpath(QFileInfo(installed).absolutePath()));
    QFile file(installed);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The name "Installed" shows later that this file was copied and not the built-in entry. It
    // has no TryExec line on purpose.
    file.write("[Desktop Entry]\nType=Application\nName=Installed\nExec=kestavor40\n");
    file.close();

    const QString path = prefix.path() + "/config/autostart/kestavor40.desktop";
    // The folders config and autostart do not exist yet, so enabling has to make them.
    QVERIFY(autostart::enable(path, program).ok);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The missing TryExec line is added right after Exec, and everything else comes through
    // unchanged.
    QCOMPARE(QString::fromUtf8(written.readAll()),
             "[Desktop Entry]\nType=Application\nName=Installed\nExec=" + program + "\nTryExec=" + program + "\n");
}

void tst_app_commandline::autostartFailures()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // A file where the autostart folder would be.
    QFile blocker(config.path() + "/autostart");
    // Opening for writing is enough to create the empty file, and no folder can then be made under
    // that name.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = config.path() + "/autostart/kestavor40.desktop";
    const autostart::Result on = autostart::enable(path, "/usr/bin/kestavor40");
    QVERIFY(!on.ok);
    QVERIFY2(on.message.startsWith("kestavor40: ログイン時の起動を登録できません: " + path + " ("),
             qPrintable(on.message));
    // An error has to stay on one line, whatever the reason in the brackets says.
    QVERIFY(!on.message.contains('\n'));
    // Without the program's path there is nothing to start.
    const autostart::Result nowhere = autostart::enable(config.path() + "/ok/kestavor40.desktop", QString());
    QVERIFY(!nowhere.ok);
    // The missing program path is noticed before anything is made on disk, so not even the folder
    // appears.
    QVERIFY(!QFile::exists(config.path() + "/ok"));

    // A folder in the entry's place cannot be removed as a file.
    const QString folder = config.path() + "/other/kestavor40.desktop";
    // The inner folder keeps the outer one from being empty, so it could not be removed as an
    // empty folder either.
    QVERIFY(QDir().mkpath(folder + "/inside"));
    const autostart::Result off = autostart::disable(folder);
    QVERIFY(!off.ok);
    QVERIFY2(off.message.startsWith("kestavor40: ログイン時の起動を解除できません: " + folder),
             qPrintable(off.message));

    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The blocking file is still there, so the same failure now passes through the command line
    // and becomes exit status 1; a value that is neither on nor off gives 2.
    QCOMPARE(answerCommandLine(parseCommandLine({"--autostart", "on"}), "settings"), 1);
    QCOMPARE(answerCommandLine(parseCommandLine({"--autostart", "maybe"}), "settings"), 2);
    qputenv("XDG_CONFIG_HOME", oldXdg);
}

void tst_app_commandline::autostartReadsBack_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << "/usr/bin/kestavor40";
    QTest::newRow("blanks") << "/opt/my apps/kestavor40";
    // These characters are special inside double quotes or to a shell; a layer of escaping left
    // out or done twice would change the path.
    QTest::newRow("quotes, dollar, backquote, backslash") << "/o/it's \"a\" $HOME `id` \\n/kestavor40";
    QTest::newRow("percent") << "/o/100% %f/kestavor40";
    // A raw line break would end the key's line in the file, so it must be written as an escape
    // and come back as the same character.
    QTest::newRow("line breaks and a tab") << "/o/two\nlines\r\tand/kestavor40";
    QTest::newRow("semicolon, hash, equals") << "/o/a;b#c=d/kestavor40";
    QTest::newRow("non-ASCII") << QStringLiteral("/ｱﾌﾟﾘ/日本語 ü/kestavor40");
    // The blank directly after the first slash must survive the splitting into arguments.
    QTest::newRow("leading blank in a folder") << "/ lead/kestavor40";
}

// The entry as the session reads it: GLib's key-file reader gives TryExec as
// the program's path, and Exec, with its field codes expanded and split as
// GIO splits it, as exactly that one argument.
void tst_app_commandline::autostartReadsBack()
{
    QFETCH(QString, program);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString path = config.path() + "/autostart/kestavor40.desktop";
    QVERIFY(autostart::enable(path, program).ok);
    GKeyFile* keys = g_key_file_new();
    // A failing QVERIFY returns from the function, so the key file is freed by a guard and not at
    // the end.
    const auto freeKeys = qScopeGuard([keys] { g_key_file_free(keys); });
    QVERIFY(g_key_file_load_from_file(keys, QFile::encodeName(path).constData(), G_KEY_FILE_NONE, nullptr));
    // This call undoes the key file's own escapes, such as a doubled backslash; the quoting of
    // Exec is still in place afterwards.
    gchar* tryExec = g_key_file_get_string(keys, "Desktop Entry", "TryExec", nullptr);
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    const QString tryExecText = QString::fromUtf8(tryExec);
    // Stands in for the expansion of field codes: the entry writes 100% as 100%%, and this turns
    // it back before the line is split.
    const QByteArray execLine = QByteArray(exec).replace("%%", "%");
    g_free(tryExec);
    g_free(exec);
    QCOMPARE(tryExecText, program);
    gchar** argv = nullptr;
    // Undoes the quotes and their backslashes. With the escapes taken off by GLib and the percent
    // signs above, all layers of writing are now reversed, in the opposite order.
    QVERIFY(g_shell_parse_argv(execLine.constData(), nullptr, &argv, nullptr));
    QStringList arguments;
    for (gchar** argument = argv; *argument; ++argument)
        arguments << QString::fromUtf8(*argument);
    // The arguments have been copied, so the array can go before the comparison, which may return
    // early.
    g_strfreev(argv);
    // Exactly one argument: a path split at a blank would give a longer list.
    QCOMPARE(arguments, QStringList{program});
}

void tst_app_commandline::autostartNeverThroughALink_data()
{
    QTest::addColumn<QString>("there"); // at the entry's place: "file", "link", "dangling link", "folder", "pipe"
    QTest::addColumn<QString>("why");   // in the message, "" when the entry is written
    QTest::newRow("an older entry") << "file"
                                    << "";
    QTest::newRow("a link to a file") << "link"
                                      << "シンボリックリンクです";
    QTest::newRow("a dangling link") << "dangling link"
                                     << "シンボリックリンクです";
    QTest::newRow("a folder") << "folder"
                              << "通常のファイルではありません";
    QTest::newRow("a named pipe") << "pipe"
                                  << "通常のファイルではありません";
}

// The entry's name is replaced by a new file, never written through: a link
// there (to a file, or to none) is refused and left, and so is its target.
void tst_app_commandline::autostartNeverThroughALink()
{
    QFETCH(QString, there);
    QFETCH(QString, why);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QDir dir(config.path());
    // The folder elsewhere lies outside autostart, so the final listing sees only what was left
    // beside the entry.
    QVERIFY(dir.mkpath("autostart") && dir.mkpath("elsewhere"));
    const QString path = config.path() + "/autostart/kestavor40.desktop";
    const QString target = config.path() + "/elsewhere/target";
    const QByteArray native = QFile::encodeName(path);
    // For "file" the old content is at the entry's own place, for "link" at the place the link
    // will point to. The other cases write nothing here.
    if (there == u"file" || there == u"link") {
        QFile file(there == u"file" ? path : target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine\n");
    }
    // Both kinds of link end in this word and are made alike; the dangling one dangles because its
    // target was not written above.
    if (there.endsWith(u"link"))
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
    else if (there == u"folder")
        QVERIFY(dir.mkpath("autostart/kestavor40.desktop"));
    else if (there == u"pipe")
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);

    // A plain opening of the pipe for writing would wait for a reader that does not exist, so what
    // stands there has to be examined first.
    const autostart::Result on = autostart::enable(path, "/usr/bin/kestavor40");
    QCOMPARE(on.ok, why.isEmpty());
    // An empty reason is contained in any text, so for the older entry this line checks nothing
    // more.
    QVERIFY2(on.message.contains(why), qPrintable(on.message));
    struct stat facts { };
    // lstat looks at the name itself. Following a link instead would describe its target, and fail
    // when there is none.
    QCOMPARE(::lstat(native.constData(), &facts), 0);
    if (why.isEmpty()) {
        // The older entry must have become a regular file with the new program in it.
        QVERIFY(S_ISREG(facts.st_mode));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("\nExec=/usr/bin/kestavor40\n"));
    } else {
        QVERIFY(!on.message.contains('\n'));
        // A refused link is still a link, and a refused folder or pipe has not been turned into
        // one.
        QCOMPARE(S_ISLNK(facts.st_mode), there.endsWith(u"link"));
    }
    if (there == u"link") {
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Had the entry been written through the link, its text would stand here in place of the
        // old content.
        QCOMPARE(kept.readAll(), QByteArray("mine\n"));
    }
    // Writing through a dangling link would have created its target.
    if (there == u"dangling link")
        QVERIFY(!QFileInfo::exists(target));
    // Nothing else is left in the folder: no half-written file.
    QCOMPARE(QDir(config.path() + "/autostart")
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{"kestavor40.desktop"});
}

// A path a desktop entry cannot name is refused; one that is UTF-8 is written.
void tst_app_commandline::autostartPathNotUtf8()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString path = config.path() + "/autostart/kestavor40.desktop";
    // The bytes ff and fe cannot occur in UTF-8, and e9 would need two continuation bytes but is
    // followed by a slash. The path is given as raw bytes, as file names on Linux are.
    const autostart::Result refused = autostart::enableFile(path, "/opt/\xff\xfe latin-1 \xe9/kestavor40");
    QVERIFY(!refused.ok);
    QVERIFY2(refused.message.startsWith("kestavor40: ログイン時の起動を登録できません: " + path + " ("),
             qPrintable(refused.message));
    QVERIFY2(refused.message.contains("UTF-8"), qPrintable(refused.message));
    QVERIFY(!QFileInfo::exists(path));
    // These three bytes are the UTF-8 form of 日, so the same call now succeeds at the place where
    // the refusal left nothing.
    const autostart::Result written = autostart::enableFile(path, "/opt/\xe6\x97\xa5/kestavor40");
    QVERIFY(written.ok);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains("\nExec=/opt/日/kestavor40\n"));
}

void tst_app_commandline::noDisplay_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QString>("message");

    // DISPLAY is mentioned even when it is not set; the other two variables appear only when they
    // have a value.
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray()
                                 << QString("表示できる画面がありません (DISPLAY は未設定)");
    QTest::newRow("no server") << QByteArray() << QByteArray(":199") << QByteArray()
                               << QString("表示できる画面がありません (DISPLAY=:199)");
    // Fixes the order of the three parts and the comma between them.
    QTest::newRow("all set")
        << QByteArray("xcb") << QByteArray(":0") << QByteArray("wayland-1")
        << QString("表示できる画面がありません (QT_QPA_PLATFORM=xcb, DISPLAY=:0, WAYLAND_DISPLAY=wayland-1)");
    // An unset DISPLAY is still reported next to a Wayland display that is set.
    QTest::newRow("wayland only") << QByteArray() << QByteArray() << QByteArray("wayland-0")
                                  << QString(
                                         "表示できる画面がありません (DISPLAY は未設定, WAYLAND_DISPLAY=wayland-0)");
}

void tst_app_commandline::noDisplay()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QString, message);
    // The three values are passed in, so this test need not change the environment.
    const QString got = noDisplayMessage(platform, display, wayland);
    QCOMPARE(got, message);
    QVERIFY(!got.contains('\n'));
}

// Starts a QCoreApplication without a GUI, so the tests run without a display, and
// applicationFilePath has an application to ask.
QTEST_GUILESS_MAIN(tst_app_commandline)
#include "tst_app_commandline.moc"
