/*
 * Exercises a SettingsStore against real files: where its path comes from, when the file and its
 * folders are made, and what happens when the file is empty, in WAL mode or swapped during use. A
 * test usually saves through one store, then checks the result through a second store, through
 * RawDb, which puts SQL to the same file, or through plain file calls. A FakePlatform gathers the
 * store's messages, and an empty list stands for a run without complaint. Values are saved under
 * kAppName and mostly fetched under kAppNameUpper, so both must lead to the same row.
 */
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storetest.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <cstdio>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::writeFile;

// A store as stores once were made, in WAL mode, with slot 1 registered.
bool makeWalStore(const QString& path)
{
    // An empty file is put in place first and RawDb then fills it. Any failure gives false, which
    // callers check with QVERIFY before they go on.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !writeFile(path, {}))
        return false;
    // WAL mode is recorded in the database file itself, so it outlasts this connection, which ends
    // when the function returns. A store that opens the path later therefore meets a WAL file.
    RawDb raw(path);
    return raw.ok()
        && raw.exec((kSchemaText.toStdString()
                     + ";PRAGMA journal_mode = WAL;INSERT INTO settings VALUES ('Kestavor40', '設定', '1', '/a.exe');")
                        .c_str());
}

} // namespace

// The store's file: where it is, how it is made, what opening and saving do to
// it.
class tst_settings_file : public QObject, StoreFolder {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and again before each data row, so the rows of
    // a data-driven test don't see each other's files.
    void init() { makeFolder(); }
    void schemaAsCreated();
    void zeroByteFileIsSetUp();
    // Qt Test pairs a slot with the one of the same name plus _data: that one fills the table, and
    // the test then runs once for each row.
    void defaultPath_data();
    void defaultPath();
    void folderNameThatIsNotText();
    void missingStoreIsMadeAtTheFirstSave();
    void madePrivate_data();
    void madePrivate();
    void openingWritesNothing();
    void storeInWalModeIsRead();
    void walStoreOpenInAnotherCopy();
    void pathReplacedWhileRunning_data();
    void pathReplacedWhileRunning();
};

void tst_settings_file::schemaAsCreated()
{
    // Nothing in this test makes a, b or kestavor40, so the save has to create the whole chain of
    // folders.
    const QString nested = m_dir->filePath(QStringLiteral("a/b/kestavor40/settings.sqlite3"));
    {
        // The block ends the store's life before the file is inspected, so what RawDb finds is
        // what the store left on disk.
        FakePlatform platform;
        SettingsStore store(platform, nested);
        QVERIFY(store.isOpen());
        QVERIFY(platform.messages.isEmpty());
        QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
    }
    QVERIFY(QFileInfo(nested).isFile());
    RawDb raw(nested);
    QVERIFY(raw.ok());
    const std::optional<QByteArray> sql = raw.one(
        "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'settings'");
    // Stops the test when the table is missing, because the next line dereferences the optional.
    QVERIFY(sql);
    // simplified() turns each run of white space into one blank, so line breaks in the stored
    // statement make no difference, but a changed column or constraint does.
    QCOMPARE(QString::fromUtf8(*sql).simplified(), kSchemaText);
    // sqlite_master has a row for each table, index, view and trigger. A count of 1 means that the
    // settings table is all there is.
    QCOMPARE(raw.one("SELECT count(*) FROM sqlite_master"), QByteArray("1"));
    // A file remembers WAL mode across connections, so a new connection that answers "delete"
    // shows that the file was not left in WAL.
    QCOMPARE(raw.one("PRAGMA journal_mode"), QByteArray("delete"));
}

void tst_settings_file::zeroByteFileIsSetUp()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    // SQLite takes a file of zero bytes as a valid, empty database, so this must be set up like a
    // new store and not reported as damaged.
    QVERIFY(writeFile(m_path, {}));
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.isOpen());
    QVERIFY(platform.messages.isEmpty());
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("3420"));
    // Opened while the store is still alive: the save must already be committed and must hold no
    // lock that keeps a reader out.
    RawDb raw(m_path);
    // value_or makes a missing row an empty string, so the comparison fails with a readable
    // message instead of dereferencing an empty optional.
    QCOMPARE(QString::fromUtf8(raw.one("SELECT sql FROM sqlite_master").value_or("")).simplified(), kSchemaText);
}

void tst_settings_file::defaultPath_data()
{
    QTest::addColumn<QByteArray>("xdg");
    // A null QByteArray and an empty one differ here: null removes the variable, while an empty
    // value would set it to "".
    QTest::addColumn<QByteArray>("home"); // null: unset
    QTest::addColumn<QByteArray>("expected");
    const passwd* account = getpwuid(getuid());
    QVERIFY(account && account->pw_dir);
    // Copies the name at once, since getpwuid returns storage that the C library may overwrite at
    // a later call.
    const QByteArray own(account->pw_dir);
    QTest::newRow("set") << QByteArray("/srv/conf") << QByteArray("/home/u")
                         << QByteArray("/srv/conf/kestavor40/settings.sqlite3");
    QTest::newRow("unset") << QByteArray() << QByteArray("/home/u")
                           << QByteArray("/home/u/.config/kestavor40/settings.sqlite3");
    // A relative XDG_CONFIG_HOME would make the path depend on the working directory, so the
    // result must be the same as when it is unset.
    QTest::newRow("relative is ignored") << QByteArray("conf") << QByteArray("/home/u")
                                         << QByteArray("/home/u/.config/kestavor40/settings.sqlite3");
    // The bytes ff and fe never occur in UTF-8. A path that went through QString on the way could
    // come back with other bytes and name another folder.
    QTest::newRow("name that is not UTF-8, kept as bytes")
        << QByteArray("/srv/c\xff\xfeonf") << QByteArray("/home/u")
        << QByteArray("/srv/c\xff\xfeonf/kestavor40/settings.sqlite3");
    QTest::newRow("no HOME: the account's home")
        << QByteArray() << QByteArray() << own + "/.config/kestavor40/settings.sqlite3";
    // The home already ends in a slash here, so plain joining would give "//.config"; just one
    // slash is expected.
    QTest::newRow("HOME is the root") << QByteArray() << QByteArray("/")
                                      << QByteArray("/.config/kestavor40/settings.sqlite3");
}

void tst_settings_file::defaultPath()
{
    QFETCH(QByteArray, xdg);
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, expected);
    const auto setOrUnset = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    // An unset variable is remembered as null, so that setOrUnset removes it again afterwards and
    // does not leave it set to nothing.
    const QByteArray savedXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? qgetenv("XDG_CONFIG_HOME")
                                                                             : QByteArray();
    const QByteArray savedHome = qEnvironmentVariableIsSet("HOME") ? qgetenv("HOME") : QByteArray();
    setOrUnset("XDG_CONFIG_HOME", xdg);
    setOrUnset("HOME", home);
    const QByteArray actual = SettingsStore::defaultPath();
    // Both variables are put back before the comparison, because a failing QCOMPARE returns from
    // the function at once and would leave the changed environment to the tests after it.
    setOrUnset("XDG_CONFIG_HOME", savedXdg);
    setOrUnset("HOME", savedHome);
    QCOMPARE(actual, expected);
}

// A folder whose name is not valid text is used as it is.
void tst_settings_file::folderNameThatIsNotText()
{
    // Built from bytes throughout, so that no conversion to text can alter the name before the
    // store gets it.
    const QByteArray folder = QFile::encodeName(m_dir->path()) + "/c\xff\xfeonf";
    const QByteArray path = folder + "/kestavor40/settings.sqlite3";
    {
        FakePlatform platform;
        SettingsStore store(platform, path);
        QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
        QVERIFY(platform.messages.isEmpty());
    }
    struct stat st { };
    // Asks the system for the exact bytes. A folder made under a converted name would be missing
    // here even if the store could find it again by the same conversion.
    QCOMPARE(::stat(path.constData(), &st), 0);
    FakePlatform platform;
    SettingsStore store(platform, path);
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
}

// A first start makes nothing: every key reads as missing until the first save
// makes the folder, the file and its table.
void tst_settings_file::missingStoreIsMadeAtTheFirstSave()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    // A missing file still counts as open; isOpen does not tell whether there is anything on disk.
    QVERIFY(store.isOpen());
    QVERIFY(store.FetchSetting(kAppNameUpper, kSection, kKeyX).isEmpty());
    QVERIFY(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)).isEmpty());
    // Stands after both fetches and before the save, so it shows that neither opening nor reading
    // made the folder.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    QVERIFY(platform.messages.isEmpty());
    RawDb raw(m_path);
    QCOMPARE(raw.one("PRAGMA journal_mode"), QByteArray("delete"));
    QCOMPARE(raw.one("SELECT value FROM settings WHERE key = 'X'"), QByteArray("3420"));
}

// What a user runs is theirs alone: the folders the first save makes are 0700
// and the file 0600, whatever the umask lets through; what was there already
// keeps the modes the user gave it.
void tst_settings_file::madePrivate_data()
{
    QTest::addColumn<QString>("there");  // before the first save: "", "folders" or "file"
    QTest::addColumn<int>("folderMode"); // of the store's folder and of the one above it
    QTest::addColumn<int>("fileMode");
    QTest::newRow("nothing there") << "" << 0700 << 0600;
    // Folders that exist keep 0755, but the file is new in this row and must still be 0600.
    QTest::newRow("folders open to all") << "folders" << 0755 << 0600;
    QTest::newRow("an empty file readable to all") << "file" << 0755 << 0644;
}

void tst_settings_file::madePrivate()
{
    QFETCH(QString, there);
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    // With umask 022 a folder asked for as 0777 comes out as 0755 and a file asked for as 0666 as
    // 0644. The expected 0700 and 0600 can't come from the umask, so the store has to see to them.
    const mode_t savedUmask = ::umask(022);
    // The umask belongs to the whole process. The guard puts it back on every way out, including
    // the early return of a failed check.
    const auto restore = qScopeGuard([savedUmask] { ::umask(savedUmask); });
    const QByteArray above = QFile::encodeName(m_dir->filePath(QStringLiteral("config")));
    const QByteArray folder = above + "/kestavor40";
    const QByteArray path = folder + "/settings.sqlite3";
    if (!there.isEmpty()) {
        QCOMPARE(::mkdir(above.constData(), 0755), 0);
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    }
    if (there == QLatin1String("file"))
        QVERIFY(writeFile(QFile::decodeName(path), {}, 0644));
    {
        FakePlatform platform;
        SettingsStore store(platform, path);
        QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
        QVERIFY(platform.messages.isEmpty());
    }
    const auto modeOf = [](const QByteArray& name) {
        struct stat st { };
        // The mask 07777 drops the file type and keeps the permission, setuid, setgid and sticky
        // bits. A failed stat gives -1, which matches no expected mode.
        return ::stat(name.constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    QCOMPARE(modeOf(above), folderMode);
    QCOMPARE(modeOf(folder), folderMode);
    QCOMPARE(modeOf(path), fileMode);
    FakePlatform platform;
    SettingsStore store(platform, path);
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
}

// A store that is there and set up is only read until something is saved.
void tst_settings_file::openingWritesNothing()
{
    {
        FakePlatform platform;
        SettingsStore store(platform, m_path);
        QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    }
    // Taken after the first store is gone, so nothing that store does on closing can be blamed on
    // the second.
    const QByteArray before = readAll(m_path);
    const QDateTime modified = QFileInfo(m_path).lastModified();
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    // Looks up keys that are missing as well as one that is there, since neither kind of read may
    // write.
    for (int n = 1; n <= 5; ++n)
        QVERIFY(store.FetchSetting(kAppNameUpper, kSection, SlotKey(n)).isEmpty());
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    QCOMPARE(readAll(m_path), before);
    // The bytes alone would not betray a rewrite with the same content; the time of change does.
    QCOMPARE(QFileInfo(m_path).lastModified(), modified);
    // No journal or log is made beside it either.
    QCOMPARE(siblings(m_path), QStringList{QFileInfo(m_path).fileName()});
    QVERIFY(platform.messages.isEmpty());
}

void tst_settings_file::pathReplacedWhileRunning_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder deleted") << "rm";
    QTest::newRow("backup copied over the file") << "cp";
    QTest::newRow("backup renamed over the file") << "mv";
}

// No save goes to a file that is no longer at the path: a file put there is
// used from then on, and a deleted one is made anew.
void tst_settings_file::pathReplacedWhileRunning()
{
    QFETCH(QString, how);
    const QString backup = m_dir->filePath(QStringLiteral("backup.sqlite3"));
    {
        FakePlatform platform;
        SettingsStore store(platform, backup);
        // The 300 values alone come to 4392 bytes, more than one page at SQLite's default size of
        // 4096, so the backup is clearly larger than the live store's two rows.
        for (int n = 1; n <= 300; ++n)
            QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(n), QStringLiteral("/backup/%1.exe").arg(n)));
    }
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    // Slot 1 has another value in the backup, so a later fetch tells which file answered. X is
    // saved only in the live store and must vanish along with it.
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(1), QStringLiteral("/live/1.exe")));
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)), QStringLiteral("/live/1.exe"));

    if (how == QLatin1String("rm")) {
        // The folder goes too, so the next save has to make it again and not just the file.
        QVERIFY(QDir(QFileInfo(m_path).absolutePath()).removeRecursively());
    } else if (how == QLatin1String("cp")) {
        // Written into the same file, as cp does.
        QVERIFY(writeFile(m_path, readAll(backup)));
    } else {
        // A rename puts another file at the path, while a connection that is already open goes on
        // with the old one. The store has to notice that the path now means a different file.
        QCOMPARE(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(m_path).constData()), 0);
    }

    const bool deleted = how == QLatin1String("rm");
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)),
             deleted ? QString() : QStringLiteral("/backup/1.exe"));
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(2), QStringLiteral("/edit/2.exe")));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(2)), QStringLiteral("/edit/2.exe"));
    // An X that is still found would mean that a row of the replaced file was remembered or
    // carried over.
    QVERIFY(store.FetchSetting(kAppNameUpper, kSection, kKeyX).isEmpty());
    QVERIFY(platform.messages.isEmpty());

    RawDb raw(m_path);
    // Pages of the old file written into the new one would show up as damage here.
    QCOMPARE(raw.one("PRAGMA integrity_check"), QByteArray("ok"));
    // After deletion only the row for slot 2 exists. Otherwise slot 2 was already among the 300,
    // so the save must replace its row and not add one.
    QCOMPARE(raw.one("SELECT count(*) FROM settings"), deleted ? QByteArray("1") : QByteArray("300"));
    QCOMPARE(raw.one("SELECT value FROM settings WHERE key = '2'"), QByteArray("/edit/2.exe"));
    QCOMPARE(raw.one("SELECT value FROM settings WHERE key = '300'"),
             deleted ? std::nullopt : std::optional(QByteArray("/backup/300.exe")));
}

// A store kept in WAL mode, as stores once were: read as it is, and taken into
// the rollback journal mode at the first save, with nothing left beside it.
void tst_settings_file::storeInWalModeIsRead()
{
    QVERIFY(makeWalStore(m_path));
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    // Read before any save, while the file is still in WAL mode.
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)), QStringLiteral("/a.exe"));
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QCOMPARE(RawDb(m_path).one("PRAGMA journal_mode"), QByteArray("delete"));
    // The same store goes on after the change of mode, so both the new value and the row from the
    // WAL days must be readable without reopening.
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)), QStringLiteral("/a.exe"));
    QVERIFY(platform.messages.isEmpty());
    QCOMPARE(siblings(m_path), QStringList{QFileInfo(m_path).fileName()});
}

// Another copy that has a store in WAL mode open keeps it there: the save
// works in WAL mode, and does not wait for that copy (the long busy timeout
// would hold this test past its time limit).
void tst_settings_file::walStoreOpenInAnotherCopy()
{
    QVERIFY(makeWalStore(m_path));
    FakePlatform platform;
    SettingsStore other(platform, m_path);
    // This read comes first so that the other copy is already using the file when the save below
    // would like to leave WAL mode. SQLite needs the file to itself for that change.
    QCOMPARE(other.FetchSetting(kAppNameUpper, kSection, SlotKey(1)), QStringLiteral("/a.exe"));
    // As SQLite counts its busy timeout in milliseconds, 3600 * 1000 is an hour.
    SettingsStore store(platform, m_path, 3600 * 1000);
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    // A second save shows that staying in WAL mode works more than once.
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyY, QStringLiteral("1800")));
    // The other copy must see a value that was saved after it opened the store.
    QCOMPARE(other.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    QCOMPARE(RawDb(m_path).one("PRAGMA journal_mode"), QByteArray("wal"));
    // Both stores report to the same platform, so this covers the messages of either.
    QVERIFY(platform.messages.isEmpty());
}

QTEST_GUILESS_MAIN(tst_settings_file)
#include "tst_settings_file.moc"
