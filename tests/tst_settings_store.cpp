/*
 * Tests SettingsStore against real files in a temporary folder that is new for each test and data
 * row. Most tests save, fetch or remove through the store and then look at the same file from
 * outside, with RawDb for its tables and with siblings, readAll or stat for the folder. Faults are
 * made for real: triggers that abort changes, a file size limit, locks held by a second
 * connection, and modes that forbid writing. FakePlatform collects the messages, so a test can
 * count how often the user is told and read the words.
 */
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <memory>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using testsupport::writeFile;

// SQLite keeps the text of a CREATE TABLE in sqlite_master, so the tests can compare it with this
// constant after runs of blanks are reduced to one. Column order and letter case count. The same
// text builds the tables that tests make by hand.
const QString kSchemaText = QStringLiteral(
    "CREATE TABLE settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, "
    "key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID");

// The file looked at with SQLite itself, as a user or a tool would.
class RawDb final {
public:
    explicit RawDb(const QString& path)
    {
        // Without the create flag a missing file makes the open fail, so ok() also tells whether
        // the store's file exists.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when the open fails, and it has to be closed
            // as well.
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        if (m_db)
            sqlite3_busy_timeout(m_db, 5000);
    }
    // Closing a null handle does nothing. Closing an open one rolls back a transaction it still
    // holds, so a lock taken with BEGIN ends with the object.
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    bool ok() const { return m_db != nullptr; }
    // Takes several statements separated by semicolons and stops at the first that fails; those
    // before it stay done unless they were in a transaction.
    bool exec(const char* sql) { return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The first column of the first row, as bytes; nullopt when there is no row.
    std::optional<QByteArray> one(const char* sql, const QList<QByteArray>& params = {})
    {
        // Stays null when the statement cannot be prepared, and finalizing null does nothing. A
        // faulty statement therefore reads as nullopt, just like a query without rows.
        sqlite3_stmt* stmt = nullptr;
        std::optional<QByteArray> result;
        if (m_db && sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            for (int i = 0; i < params.size(); ++i)
                sqlite3_bind_text(stmt, i + 1, params[i].constData(), int(params[i].size()), SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                // The pointer is fetched before the size, since asking for the blob may convert
                // the value: count(*) comes back as the text "1". An empty value gives a null
                // pointer and size 0, which makes an empty array and not nullopt, so an empty
                // setting can be told from a missing one.
                const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
                result = QByteArray(data, sqlite3_column_bytes(stmt, 0));
            }
        }
        sqlite3_finalize(stmt);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened and an empty file give the same result, so callers check
    // separately that the file is there where that matters.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Root writes through any permission bits; for the read-only cases the test
// gives up that override for a while, as an ordinary user never has it.
class WithoutPermissionOverride final {
public:
    // Does nothing for an ordinary user. If reading or setting the capabilities fails, m_changed
    // stays false and the process keeps what it had; the tests therefore ask with faccessat
    // whether writing is really refused.
    WithoutPermissionOverride()
    {
        if (geteuid() != 0)
            return;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // The kernel takes the whole set at once, so the change is made on a copy and m_saved
        // stays as it was for the way back. CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2, so
        // the mask clears binary 110 in the first word.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        // This works without further rights because the permitted set was left alone: a thread may
        // raise again what it is still permitted.
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    // The header names version 3, which expects two data elements, and pid 0, the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

// A file size limit makes every write past it fail as a full disk does.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. It is ignored before the limit is set, so a write
        // past the limit comes back as an error that SQLite can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limited = m_saved;
        // Just the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limited.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the old handler returns, in the reverse order of the
        // constructor, so that no write can meet the limit while the signal would end the process.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

QStringList siblings(const QString& path)
{
    // The list holds the file itself too, and hidden names, sorted. A journal, -wal or -shm file
    // left beside the store therefore shows up as an extra entry.
    const QFileInfo info(path);
    return QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A store as stores once were made, in WAL mode, with slot 1 registered.
bool makeWalStore(const QString& path)
{
    // The empty file has to be there first, because RawDb does not create one; SQLite takes a file
    // of zero bytes as an empty database.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !writeFile(path, {}))
        return false;
    RawDb raw(path);
    // WAL mode is recorded in the file header, so it outlasts this connection. When raw closes as
    // the last user of the file, SQLite moves the log into the database and removes the -wal and
    // -shm files.
    return raw.ok()
        && raw.exec((kSchemaText.toStdString()
                     + ";PRAGMA journal_mode = WAL;INSERT INTO settings VALUES ('Kestavor40', '設定', '1', '/a.exe');")
                        .c_str());
}

} // namespace

class tst_settings_store : public QObject {
    Q_OBJECT
private slots:
    void init();
    void missingKeyReadsEmpty();
    void storeAndFetch();
    void caseFolding_data();
    void caseFolding();
    void oneKeyForBothNameForms();
    void valuesComeBackExact_data();
    void valuesComeBackExact();
    void removeSetting();
    void twoStoresSeeEachOther();
    void persistsAcrossRuns();
    void schemaAsCreated();
    void zeroByteFileIsSetUp();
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
    void valuesThatNameNoFile_data();
    void valuesThatNameNoFile();
    void closingReportsOnStandardError();
    void unusableStore_data();
    void unusableStore();
    void messageShowsThePathAsText_data();
    void messageShowsThePathAsText();
    void failedWritesAreReported();
    void fullDiskOnSave();
    void fullDiskOnFirstStart();
    void heldLock_data();
    void heldLock();

private:
    // Owns the folder on disk: replacing or destroying the object removes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Qt Test calls this before each test and each data row. The subfolder kestavor40 is left out on
// purpose of the later tests: tests that write the file by hand make it themselves, and the others
// rely on the store to make it.
void tst_settings_store::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("kestavor40/settings.sqlite3"));
}

// Reads once before the file exists and again when the table holds one row, since both cases have
// to give an empty string without a message. The later reads differ from the saved row in one part
// of the name at a time.
void tst_settings_store::missingKeyReadsEmpty()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.isOpen());
    QVERIFY(store.FetchSetting(kAppName, kSection, IconKey(7)).isEmpty());
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    // A key, a section and an application that were never written.
    QVERIFY(store.FetchSetting(kAppName, kSection, kKeyY).isEmpty());
    QVERIFY(store.FetchSetting(kAppName, QStringLiteral("別"), kKeyX).isEmpty());
    QVERIFY(store.FetchSetting(QStringLiteral("Other"), kSection, kKeyX).isEmpty());
    QVERIFY(platform.messages.isEmpty());
}

void tst_settings_store::storeAndFetch()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(1), QStringLiteral("C:\\TOOLS\\EDIT.EXE")));
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(32767), QStringLiteral("C:\\LAST.EXE")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, SlotKey(1)), QStringLiteral("C:\\TOOLS\\EDIT.EXE"));
    QCOMPARE(store.FetchSetting(kAppName, kSection, SlotKey(32767)), QStringLiteral("C:\\LAST.EXE"));
    // A second save under the same name replaces the value, so the next fetch has to see the new
    // text.
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(1), QStringLiteral("C:\\NEW.EXE")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, SlotKey(1)), QStringLiteral("C:\\NEW.EXE"));
    QVERIFY(platform.messages.isEmpty());
}

// The rule under test is that of SQLite's NOCASE: the 26 ASCII letters match in either case, and
// other characters have to be equal as they stand. So Icon7 finds ICON7, while Ä and ä, or the
// full-width Ｘ and ｘ, are different keys.
void tst_settings_store::caseFolding_data()
{
    QTest::addColumn<QStringList>("written"); // app, section, key
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<bool>("same");
    const QString s = kSection;
    QTest::newRow("app saved mixed, read upper")
        << QStringList{"Kestavor40", s, "X"} << QStringList{"KESTAVOR40", s, "X"} << true;
    QTest::newRow("app saved upper, read mixed")
        << QStringList{"KESTAVOR40", s, "X"} << QStringList{"Kestavor40", s, "X"} << true;
    QTest::newRow("app in lower case") << QStringList{"Kestavor40", s, "X"} << QStringList{"kestavor40", s, "X"}
                                       << true;
    QTest::newRow("section ASCII case") << QStringList{"Kestavor40", "Section", "X"}
                                        << QStringList{"Kestavor40", "SECTION", "X"} << true;
    QTest::newRow("key ASCII case") << QStringList{"Kestavor40", s, "Icon7"} << QStringList{"Kestavor40", s, "ICON7"}
                                    << true;
    QTest::newRow("all three at once") << QStringList{"kestavor40", "settings", "icon7"}
                                       << QStringList{"KESTAVOR40", "SETTINGS", "ICON7"} << true;
    QTest::newRow("half-width katakana key exact")
        << QStringList{"Kestavor40", s, "ｽｲｯﾁ数"} << QStringList{"KESTAVOR40", s, "ｽｲｯﾁ数"} << true;
    QTest::newRow("half-width is not full-width katakana")
        << QStringList{"Kestavor40", s, "ｽｲｯﾁ数"} << QStringList{"Kestavor40", s, "スイッチ数"} << false;
    QTest::newRow("full-width letter is not ASCII")
        << QStringList{"Kestavor40", s, "Ｘ"} << QStringList{"Kestavor40", s, "X"} << false;
    QTest::newRow("full-width letters not folded")
        << QStringList{"Kestavor40", s, "Ｘ"} << QStringList{"Kestavor40", s, "ｘ"} << false;
    QTest::newRow("accented letters not folded")
        << QStringList{"Kestavor40", s, "Ä"} << QStringList{"Kestavor40", s, "ä"} << false;
    QTest::newRow("sharp s not folded") << QStringList{"Kestavor40", s, "straße"}
                                        << QStringList{"Kestavor40", s, "STRASSE"} << false;
    QTest::newRow("other section") << QStringList{"Kestavor40", s, "X"}
                                   << QStringList{"Kestavor40", s + QStringLiteral("2"), "X"} << false;
    QTest::newRow("other app") << QStringList{"Kestavor40", s, "X"} << QStringList{"Kestavor41", s, "X"} << false;
}

void tst_settings_store::caseFolding()
{
    QFETCH(QStringList, written);
    QFETCH(QStringList, read);
    QFETCH(bool, same);
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(written[0], written[1], written[2], QStringLiteral("3420")));
    QCOMPARE(store.FetchSetting(read[0], read[1], read[2]), same ? QStringLiteral("3420") : QString());
    // Reading under the written spelling as well shows that an empty answer above comes from the
    // names being different and not from a lost save.
    QCOMPARE(store.FetchSetting(written[0], written[1], written[2]), QStringLiteral("3420"));
}

// The two spellings of the name differ in letter case alone, so the second save has to hit the row
// of the first. The count of 1 shows it was replaced and not stored beside it.
void tst_settings_store::oneKeyForBothNameForms()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("100")));
    QVERIFY(store.StoreSetting(kAppNameUpper, kSection, kKeyX, QStringLiteral("200")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("200"));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("200"));
    RawDb raw(m_path);
    QCOMPARE(raw.one("SELECT count(*) FROM settings"), QByteArray("1"));
}

// Each row goes through the store and is then compared in the file as UTF-8 bytes. The values are
// ones that trimming, line handling, text put into SQL or surrogate pairs could spoil.
void tst_settings_store::valuesComeBackExact_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("Japanese path") << "1"
                                   << "C:\\ﾂｰﾙ\\起動.EXE";
    QTest::newRow("half-width katakana key and value") << "ｽｲｯﾁ数"
                                                       << "ｽｲｯﾁ";
    QTest::newRow("always-on-top key") << "常に手前"
                                       << "Y";
    QTest::newRow("blanks kept") << "2"
                                 << "  C:\\Program Files\\a.exe  ";
    QTest::newRow("line break kept") << "3"
                                     << "a\nb";
    QTest::newRow("outside the basic plane") << "4"
                                             << "C:\\😀.exe";
    QTest::newRow("empty value") << "5"
                                 << "";
    QTest::newRow("quote and semicolon") << "6"
                                         << "x'); DROP TABLE settings; --";
    // 1365 characters of three bytes each: the longest a path can be.
    QTest::newRow("long value") << "7" << QString(SettingsStore::kLongestValueBytes / 3, u'ｱ');
    // The length is given so that the text does not end at the NUL: the value has three
    // characters, with the NUL in the middle.
    QTest::newRow("NUL inside") << "8" << QString::fromUtf16(u"a\0b", 3);
    // QString::fromUtf8 drops a byte order mark at the start of its input, so a value that begins
    // with one shows whether the read path keeps it.
    QTest::newRow("byte order mark first") << "9" << QStringLiteral("\uFEFFC:\\a.exe");
}

void tst_settings_store::valuesComeBackExact()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    {
        FakePlatform platform;
        SettingsStore store(platform, m_path);
        QVERIFY(store.StoreSetting(kAppName, kSection, key, value));
        QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, key), value);
    }
    // In the file the text is UTF-8, byte for byte.
    RawDb raw(m_path);
    // The key is bound as a parameter, so a key of any characters needs no quoting here. Comparing
    // optionals makes a missing row fail even where the expected value is empty, as in the row
    // with the empty value.
    QCOMPARE(raw.one("SELECT value FROM settings WHERE key = ?1", {key.toUtf8()}), std::optional(value.toUtf8()));
    QCOMPARE(raw.one("SELECT key FROM settings WHERE key = ?1", {key.toUtf8()}), std::optional(key.toUtf8()));
    QCOMPARE(raw.one("SELECT section FROM settings"), std::optional(kSection.toUtf8()));
    QCOMPARE(raw.one("SELECT count(*) FROM settings"), QByteArray("1"));
}

// Slot 7 and the icon of slot 7 are saved side by side, so the test also sees that removing the
// icon leaves the slot alone. Saving the icon again afterwards checks that a removed key can be
// used anew.
void tst_settings_store::removeSetting()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(kAppName, kSection, IconKey(7), QStringLiteral("C:\\ICONS\\A.ICO")));
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(7), QStringLiteral("C:\\A.EXE")));
    // Removed under the other form of the application name than it was saved
    // with, the key in other letter cases: names compare without regard to case.
    QVERIFY(store.RemoveSetting(kAppNameUpper, kSection, QStringLiteral("icon7")));
    QVERIFY(store.FetchSetting(kAppName, kSection, IconKey(7)).isEmpty());
    QCOMPARE(store.FetchSetting(kAppName, kSection, SlotKey(7)), QStringLiteral("C:\\A.EXE"));
    // Removing what is not there is no failure.
    QVERIFY(store.RemoveSetting(kAppName, kSection, IconKey(7)));
    QVERIFY(store.StoreSetting(kAppName, kSection, IconKey(7), QStringLiteral("C:\\ICONS\\B.ICO")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, IconKey(7)), QStringLiteral("C:\\ICONS\\B.ICO"));
    QVERIFY(platform.messages.isEmpty());
}

// Both stores are open before the file exists, and b reads once in that state. Each change made
// through one has to be visible in the next read of the other, so neither may answer from values
// it remembered.
void tst_settings_store::twoStoresSeeEachOther()
{
    FakePlatform platform;
    SettingsStore a(platform, m_path);
    SettingsStore b(platform, m_path);
    QVERIFY(a.isOpen() && b.isOpen());
    QVERIFY(b.FetchSetting(kAppName, kSection, kKeyX).isEmpty());
    QVERIFY(a.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QCOMPARE(b.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    QVERIFY(b.StoreSetting(kAppNameUpper, kSection, kKeyX, QStringLiteral("-120")));
    QCOMPARE(a.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("-120"));
    QVERIFY(b.RemoveSetting(kAppName, kSection, kKeyX));
    QVERIFY(a.FetchSetting(kAppName, kSection, kKeyX).isEmpty());
    QVERIFY(platform.messages.isEmpty());
}

// The first store is destroyed at the end of the block, so the second can learn the values from
// the file alone. "7.5" has to come back as the same text and not as a rounded number.
void tst_settings_store::persistsAcrossRuns()
{
    {
        FakePlatform platform;
        SettingsStore store(platform, m_path);
        QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
        QVERIFY(store.StoreSetting(kAppName, kSection, kKeyCount, QStringLiteral("7.5")));
    }
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyCount), QStringLiteral("7.5"));
    QVERIFY(platform.messages.isEmpty());
}

void tst_settings_store::schemaAsCreated()
{
    // None of the folders a, b and kestavor40 exists yet, so the first save has to make the whole
    // chain.
    const QString nested = m_dir->filePath(QStringLiteral("a/b/kestavor40/settings.sqlite3"));
    {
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
    QVERIFY(sql);
    QCOMPARE(QString::fromUtf8(*sql).simplified(), kSchemaText);
    // One entry, the table itself: in a WITHOUT ROWID table the primary key is the table's own
    // tree and gets no index entry. An ordinary table with this key would add an automatic index
    // and make the count 2.
    QCOMPARE(raw.one("SELECT count(*) FROM sqlite_master"), QByteArray("1"));
    // "delete" is SQLite's rollback journal, which is removed after each transaction, so no second
    // file stays beside the store.
    QCOMPARE(raw.one("PRAGMA journal_mode"), QByteArray("delete"));
}

void tst_settings_store::zeroByteFileIsSetUp()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    // An empty file is different from a missing one: it is there and can be opened, but holds no
    // table. The store has to treat it as new and not as damaged.
    QVERIFY(writeFile(m_path, {}));
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.isOpen());
    QVERIFY(platform.messages.isEmpty());
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("3420"));
    RawDb raw(m_path);
    // value_or keeps the test from reading an empty optional; the comparison with the schema then
    // fails and shows an empty text.
    QCOMPARE(QString::fromUtf8(raw.one("SELECT sql FROM sqlite_master").value_or("")).simplified(), kSchemaText);
}

void tst_settings_store::defaultPath_data()
{
    QTest::addColumn<QByteArray>("xdg");
    // A null array stands for a variable that is not set, as opposed to one set to an empty text;
    // setOrUnset in the test makes the difference with isNull.
    QTest::addColumn<QByteArray>("home"); // null: unset
    QTest::addColumn<QByteArray>("expected");
    // The expected path of the row without HOME comes from the account database, so the row holds
    // for whichever user runs the test.
    const passwd* account = getpwuid(getuid());
    QVERIFY(account && account->pw_dir);
    const QByteArray own(account->pw_dir);
    QTest::newRow("set") << QByteArray("/srv/conf") << QByteArray("/home/u")
                         << QByteArray("/srv/conf/kestavor40/settings.sqlite3");
    QTest::newRow("unset") << QByteArray() << QByteArray("/home/u")
                           << QByteArray("/home/u/.config/kestavor40/settings.sqlite3");
    QTest::newRow("relative is ignored") << QByteArray("conf") << QByteArray("/home/u")
                                         << QByteArray("/home/u/.config/kestavor40/settings.sqlite3");
    // The letter o after \xfe is no hex digit and so ends the escape. The two bytes before it
    // cannot occur in UTF-8, so a detour through QString would not bring the path back unchanged.
    QTest::newRow("name that is not UTF-8, kept as bytes")
        << QByteArray("/srv/c\xff\xfeonf") << QByteArray("/home/u")
        << QByteArray("/srv/c\xff\xfeonf/kestavor40/settings.sqlite3");
    QTest::newRow("no HOME: the account's home")
        << QByteArray() << QByteArray() << own + "/.config/kestavor40/settings.sqlite3";
    // The home folder "/" already ends in a slash, and the result must not begin with two.
    QTest::newRow("HOME is the root") << QByteArray() << QByteArray("/")
                                      << QByteArray("/.config/kestavor40/settings.sqlite3");
}

void tst_settings_store::defaultPath()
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
    // A variable that was not set is remembered as null, so the same helper that sets the values
    // can unset it again.
    const QByteArray savedXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? qgetenv("XDG_CONFIG_HOME")
                                                                             : QByteArray();
    const QByteArray savedHome = qEnvironmentVariableIsSet("HOME") ? qgetenv("HOME") : QByteArray();
    setOrUnset("XDG_CONFIG_HOME", xdg);
    setOrUnset("HOME", home);
    const QByteArray actual = SettingsStore::defaultPath();
    // The environment is put back before the comparison, because a failing QCOMPARE leaves the
    // function at once and later tests would run with the changed variables.
    setOrUnset("XDG_CONFIG_HOME", savedXdg);
    setOrUnset("HOME", savedHome);
    QCOMPARE(actual, expected);
}

// A folder whose name is not valid text is used as it is.
void tst_settings_store::folderNameThatIsNotText()
{
    // Path and folder stay byte arrays the whole way. The name is handed to the store as bytes and
    // checked with stat on the same bytes, so a replacement character put in on the way would make
    // stat fail.
    const QByteArray folder = QFile::encodeName(m_dir->path()) + "/c\xff\xfeonf";
    const QByteArray path = folder + "/kestavor40/settings.sqlite3";
    {
        FakePlatform platform;
        SettingsStore store(platform, path);
        QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
        QVERIFY(platform.messages.isEmpty());
    }
    struct stat st { };
    QCOMPARE(::stat(path.constData(), &st), 0);
    // A second store on the same bytes has to find the saved value, so reading and writing agree
    // on the name.
    FakePlatform platform;
    SettingsStore store(platform, path);
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
}

// The message has to begin differently for contents that are not the store's own, for a path that
// cannot be opened, and for a file that cannot be written. The third applies to a sound store
// whose mode forbids writing.
void tst_settings_store::unusableStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told"); // how the message begins
    QTest::newRow("text file") << "text"
                               << "設定ファイルの内容が異常です";
    QTest::newRow("random bytes") << "random"
                                  << "設定ファイルの内容が異常です";
    QTest::newRow("database header, then garbage") << "header"
                                                   << "設定ファイルの内容が異常です";
    QTest::newRow("shorter than a header") << "short"
                                           << "設定ファイルの内容が異常です";
    QTest::newRow("another program's database") << "foreign"
                                                << "設定ファイルの内容が異常です";
    QTest::newRow("another program's settings table") << "foreign-columns"
                                                      << "設定ファイルの内容が異常です";
    QTest::newRow("our columns without our key") << "foreign-nokey"
                                                 << "設定ファイルの内容が異常です";
    QTest::newRow("names compared with letter case") << "foreign-case"
                                                     << "設定ファイルの内容が異常です";
    QTest::newRow("folder in its place") << "folder"
                                         << "設定ファイルが開けません";
    QTest::newRow("file where the folder should be") << "parentfile"
                                                     << "設定ファイルが開けません";
    QTest::newRow("read-only file") << "readonly"
                                    << "設定ファイルに書き込めません";
    QTest::newRow("read-only folder, no file yet") << "readonlydir"
                                                   << "設定ファイルが開けません";
}

void tst_settings_store::unusableStore()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    const QString folder = QFileInfo(m_path).absolutePath();
    // A copy, because the kind "parentfile" points it at a file inside something that is no
    // folder.
    QString path = m_path;
    QVERIFY(QDir().mkpath(folder));
    std::optional<WithoutPermissionOverride> noOverride;
    // So that the temporary folder can be removed whatever happens below.
    const auto restore = qScopeGuard([&] {
        noOverride.reset();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });

    if (kind == QLatin1String("text")) {
        QVERIFY(writeFile(path, "[設定]\nX=3420\n"));
    } else if (kind == QLatin1String("random")) {
        QByteArray bytes(8192, Qt::Uninitialized);
        // A generator with a fixed seed, so the bytes are the same in each run and a failure can
        // be repeated.
        QRandomGenerator rng(42);
        for (char& c : bytes)
            c = char(rng.bounded(256));
        QVERIFY(writeFile(path, bytes));
    } else if (kind == QLatin1String("header")) {
        // Built with an explicit length of 16, since the signature ends in a NUL that belongs to
        // it. With the 4080 bytes of filler the file is 4096 bytes long; it passes a look at the
        // signature but is no database.
        QByteArray bytes("SQLite format 3\0", 16);
        bytes += QByteArray(4080, '\xa5');
        QVERIFY(writeFile(path, bytes));
    } else if (kind == QLatin1String("short")) {
        QVERIFY(writeFile(path, "SQLite"));
    } else if (kind == QLatin1String("foreign")) {
        sqlite3* db = nullptr;
        // A sound database with a table of another name: SQLite opens it without complaint, so the
        // store has to notice by its tables that the file is not its own.
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('keep me');", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    } else if (kind.startsWith(QLatin1String("foreign-"))) {
        // Rollback journal, as most programs leave a database; a refused file
        // keeps its header (the journal mode is bytes 18 and 19) as it is.
        const char* sql = kind == QLatin1String("foreign-columns")
            ? "CREATE TABLE settings (id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
              "INSERT INTO settings (name) VALUES ('keep me');"
            : kind == QLatin1String("foreign-nokey")
            ? "CREATE TABLE settings (app TEXT, section TEXT, key TEXT, value TEXT);"
              "INSERT INTO settings VALUES ('Kestavor40', '設定', 'X', '1');"
            : "CREATE TABLE settings (app TEXT NOT NULL, section TEXT NOT NULL, key TEXT NOT NULL,"
              " value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID;"
              "INSERT INTO settings VALUES ('Kestavor40', '設定', 'X', '1');";
        sqlite3* db = nullptr;
        // These three come ever closer to the real schema: a table of the right name with other
        // columns, the right columns without the key, and the right key that compares by letter
        // case. SQLite itself finds nothing wrong with them, so the store has to look at the
        // table's definition.
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
        // Something inside keeps the folder from being removed as an empty one.
        QVERIFY(writeFile(path + QStringLiteral("/inside"), "x"));
    } else if (kind == QLatin1String("parentfile")) {
        // A file cannot take the name of an existing folder, so the folder made at the start goes
        // first. The path then leads through a plain file, and neither opening nor creating can
        // succeed.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(writeFile(folder, "not a folder"));
        path = folder + QStringLiteral("/settings.sqlite3");
    } else if (kind == QLatin1String("readonly")) {
        {
            // The file has to be a good store, so that the mode is the one thing that stands in
            // the way.
            FakePlatform platform;
            SettingsStore store(platform, path);
            QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
        }
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // The override is given up after the mode is set and before the access check, so the check
        // sees what the store will see.
        noOverride.emplace();
        if (faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0)
            QSKIP("this process can write to a read-only file");
    } else if (kind == QLatin1String("readonlydir")) {
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        noOverride.emplace();
        // A folder without the write bit forbids new entries. If the process may still write, the
        // obstacle is not real and the row is skipped.
        if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0)
            QSKIP("this process can write to a read-only folder");
    }

    // This is the state to compare with later. For a file the bytes are kept as well; for a folder
    // or a missing path the existence, the type and the names around it are compared.
    const QFileInfo before(path);
    const QByteArray bytesBefore = before.isFile() ? readAll(path) : QByteArray();
    const QStringList around = siblings(path);

    FakePlatform platform;
    {
        SettingsStore store(platform, path);
        QVERIFY(!store.isOpen());
        // The one message comes from opening. The calls below also fail, but they add none, as the
        // same count after the block shows.
        QCOMPARE(platform.messages.size(), 1);
        QVERIFY2(platform.messages[0].startsWith(told), qPrintable(platform.messages[0]));
        QVERIFY2(platform.messages[0].contains(path), qPrintable(platform.messages[0]));
        // Every key reads as missing, and nothing is ever written.
        QVERIFY(store.FetchSetting(kAppName, kSection, kKeyX).isEmpty());
        QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
        QVERIFY(!store.RemoveSetting(kAppName, kSection, kKeyX));
        QVERIFY(store.FetchSetting(kAppName, kSection, kKeyX).isEmpty());
    }
    // Told once, for the whole run.
    QCOMPARE(platform.messages.size(), 1);

    noOverride.reset();
    // A new object, because before still holds what it read earlier and asking it again could not
    // show a change.
    const QFileInfo after(path);
    QCOMPARE(after.exists(), before.exists());
    QCOMPARE(after.isDir(), before.isDir());
    if (before.isFile()) {
        QCOMPARE(readAll(path), bytesBefore);
        QCOMPARE(after.lastModified(), before.lastModified());
    }
    QCOMPARE(siblings(path), around);
}

// The expected text replaces a control character with the sign at 0x2400 plus its code, so newline
// 0x0A is shown as U+240A. In the escape row the rest, "[31m", stays as harmless plain letters.
// The direction override has no sign of its own and is shown as U+FFFD, while Japanese text passes
// through unchanged.
void tst_settings_store::messageShowsThePathAsText_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("shown");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\u2409b");
    QTest::newRow("newline") << QStringLiteral("a\nb") << QStringLiteral("a\u240Ab");
    QTest::newRow("escape") << QStringLiteral("a\u001B[31mb") << QStringLiteral("a\u241B[31mb");
    QTest::newRow("right-to-left override") << QStringLiteral("a\u202Eb") << QStringLiteral("a\uFFFDb");
    QTest::newRow("japanese kept") << QStringLiteral("設定 ﾌｫﾙﾀﾞ") << QStringLiteral("設定 ﾌｫﾙﾀﾞ");
}

// The store's path is shown in a message as text: no character of it changes
// how the line is drawn.
void tst_settings_store::messageShowsThePathAsText()
{
    QFETCH(QString, folder);
    QFETCH(QString, shown);
    const QString path = m_dir->filePath(folder + QStringLiteral("/settings.sqlite3"));
    // A folder in the file's place: the store cannot be opened and says where.
    QVERIFY(QDir().mkpath(path));

    FakePlatform platform;
    SettingsStore store(platform, path);

    QVERIFY(!store.isOpen());
    // The store keeps and returns the real path; the replaced characters are for display and would
    // not lead to the file.
    QCOMPARE(store.path(), path);
    // The whole list is compared, so the test fixes the wording, the angle brackets around the
    // path and the number of messages at once.
    QCOMPARE(platform.messages,
             QStringList(
                 QStringLiteral("設定ファイルが開けません。設定は読み込まれず、変更も保存されません。確認して下さい<")
                 + m_dir->filePath(shown + QStringLiteral("/settings.sqlite3")) + QLatin1Char('>')));
}

void tst_settings_store::failedWritesAreReported()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    {
        // Another program makes every change to the table fail.
        RawDb raw(m_path);
        // There is a trigger for each way to change the table, so a save fails whether it inserts
        // a new row or updates an old one. Reads are not touched.
        QVERIFY(raw.exec("CREATE TRIGGER no_insert BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'no'); END;"
                         "CREATE TRIGGER no_update BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'no'); END;"
                         "CREATE TRIGGER no_delete BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    }
    QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyY, QStringLiteral("1800")));
    // Counts from here on: one message for this save, three after the next save and removal, and
    // four after the group, whose three failed saves share one.
    QCOMPARE(platform.messages.size(), 1);
    QVERIFY2(platform.messages[0].startsWith(QStringLiteral("設定を保存できませんでした")),
             qPrintable(platform.messages[0]));
    QVERIFY(platform.messages[0].contains(m_path));
    QVERIFY(store.FetchSetting(kAppName, kSection, kKeyY).isEmpty());

    // Every refused change is told; the saves of one group once, and once one
    // of them failed the rest are not tried.
    QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
    QVERIFY(!store.RemoveSetting(kAppName, kSection, kKeyX));
    QCOMPARE(platform.messages.size(), 3);
    {
        // The inner group ends before the last save. That save still adds no message, so the
        // failure belongs to the outermost group and is not forgotten when a nested one closes.
        SettingsStore::SaveGroup exit(store);
        {
            SettingsStore::SaveGroup place(store);
            QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
            QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyY, QStringLiteral("0")));
        }
        QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
    }
    QCOMPARE(platform.messages.size(), 4);
    // The old value is still there, since an aborted change leaves the row as it was. The
    // successful read adds no message either.
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("3420"));
    QCOMPARE(platform.messages.size(), 4);

    {
        RawDb raw(m_path);
        QVERIFY(raw.exec("DROP TRIGGER no_insert; DROP TRIGGER no_update; DROP TRIGGER no_delete;"));
    }
    // Works on the same store object: a failure inside a group must not stop saves once the group
    // has ended and the cause is gone.
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyY, QStringLiteral("1800")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyY), QStringLiteral("1800"));
    QCOMPARE(platform.messages.size(), 4);
}

void tst_settings_store::fullDiskOnSave()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    {
        // With a limit of one byte neither the journal nor the database can be written, so each
        // change fails before it can take effect. Reading writes nothing and goes on working.
        FileSizeLimit full(1);
        QVERIFY(full.active());
        QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
        QVERIFY(!store.StoreSetting(kAppName, kSection, SlotKey(1), QStringLiteral("C:\\A.EXE")));
        QVERIFY(!store.RemoveSetting(kAppName, kSection, kKeyX));
        // A replaced value, a new key and a removal, each outside a group and so each told on its
        // own.
        QCOMPARE(platform.messages.size(), 3);
        QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("3420"));
    }
    QVERIFY(platform.messages[0].startsWith(QStringLiteral("設定を保存できませんでした")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("3420"));
    QVERIFY(store.FetchSetting(kAppName, kSection, SlotKey(1)).isEmpty());
    // With room again, saving works again.
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("0"));
    QCOMPARE(platform.messages.size(), 3);
    // An interrupted write must leave a file that SQLite itself finds sound, not just one from
    // which the store can read a value.
    RawDb raw(m_path);
    QCOMPARE(raw.one("PRAGMA integrity_check"), QByteArray("ok"));
}

void tst_settings_store::fullDiskOnFirstStart()
{
    {
        FakePlatform platform;
        // Declared before the store, so it is still in force when the store is destroyed: closing
        // must not finish in secret what the save could not do.
        FileSizeLimit full(1);
        QVERIFY(full.active());
        // Nothing is made at the start: the first save makes the store, and
        // says that it could not.
        SettingsStore store(platform, m_path);
        QVERIFY(store.isOpen());
        QVERIFY(platform.messages.isEmpty());
        QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
        QCOMPARE(platform.messages.size(), 1);
        // The message speaks of a store that could not be made, unlike the one for a failed save
        // into an existing store. Trying again is told again, which brings the count to 2.
        QVERIFY2(platform.messages[0].startsWith(QStringLiteral("設定ファイルが作成できません")),
                 qPrintable(platform.messages[0]));
        QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
        QCOMPARE(platform.messages.size(), 2);
        QVERIFY(store.FetchSetting(kAppName, kSection, kKeyX).isEmpty());
    }
    // What the failed save left is set up at the next one.
    FakePlatform platform;
    // The limit is gone with the block. Whatever the failed attempts left at the path has to count
    // as a new store, neither as damage nor as a reason for a message.
    SettingsStore store(platform, m_path);
    QVERIFY(store.isOpen());
    QVERIFY(platform.messages.isEmpty());
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("3420"));
}

// A first start makes nothing: every key reads as missing until the first save
// makes the folder, the file and its table.
void tst_settings_store::missingStoreIsMadeAtTheFirstSave()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.isOpen());
    QVERIFY(store.FetchSetting(kAppNameUpper, kSection, kKeyX).isEmpty());
    QVERIFY(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)).isEmpty());
    // Checked after the reads and before the first save, since both opening and fetching could
    // have made the folder.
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
void tst_settings_store::madePrivate_data()
{
    // An empty text stands for no folder at all. For "folders" the two folders exist with 0755,
    // and for "file" there is also an empty file with 0644, whose mode has to survive the first
    // save.
    QTest::addColumn<QString>("there");  // before the first save: "", "folders" or "file"
    QTest::addColumn<int>("folderMode"); // of the store's folder and of the one above it
    QTest::addColumn<int>("fileMode");
    QTest::newRow("nothing there") << "" << 0700 << 0600;
    QTest::newRow("folders open to all") << "folders" << 0755 << 0600;
    QTest::newRow("an empty file readable to all") << "file" << 0755 << 0644;
}

void tst_settings_store::madePrivate()
{
    QFETCH(QString, there);
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    // The umask belongs to the whole process and is restored on each way out. With 022, folders
    // and files made with the usual 0777 and 0666 would end as 0755 and 0644, so the expected 0700
    // and 0600 cannot come from the umask.
    const mode_t savedUmask = ::umask(022);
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
    // Gives the permission bits, or -1 if the name cannot be looked up; -1 equals none of the
    // expected modes, so a missing file fails the comparison.
    const auto modeOf = [](const QByteArray& name) {
        struct stat st { };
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
void tst_settings_store::openingWritesNothing()
{
    {
        FakePlatform platform;
        SettingsStore store(platform, m_path);
        QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    }
    // Taken after the first store is gone, so its last write is included and a later difference
    // can come from the second store alone.
    const QByteArray before = readAll(m_path);
    const QDateTime modified = QFileInfo(m_path).lastModified();
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    for (int n = 1; n <= 5; ++n)
        QVERIFY(store.FetchSetting(kAppNameUpper, kSection, SlotKey(n)).isEmpty());
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(QFileInfo(m_path).lastModified(), modified);
    // No journal or log is made beside it either.
    QCOMPARE(siblings(m_path), QStringList{QFileInfo(m_path).fileName()});
    QVERIFY(platform.messages.isEmpty());
}

void tst_settings_store::pathReplacedWhileRunning_data()
{
    // The three ways differ for a program that has the file open: "rm" leaves it with a file that
    // has no name, "cp" changes the contents of the same file, and "mv" puts a different file
    // under the old name.
    QTest::addColumn<QString>("how");
    QTest::newRow("folder deleted") << "rm";
    QTest::newRow("backup copied over the file") << "cp";
    QTest::newRow("backup renamed over the file") << "mv";
}

// No save goes to a file that is no longer at the path: a file put there is
// used from then on, and a deleted one is made anew.
void tst_settings_store::pathReplacedWhileRunning()
{
    QFETCH(QString, how);
    const QString backup = m_dir->filePath(QStringLiteral("backup.sqlite3"));
    {
        FakePlatform platform;
        // The backup is a real store with slots 1 to 300 and no X, while the live one has slot 1
        // and X. Each later answer thus tells which of the two files it came from.
        SettingsStore store(platform, backup);
        for (int n = 1; n <= 300; ++n)
            QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(n), QStringLiteral("/backup/%1.exe").arg(n)));
    }
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(1), QStringLiteral("/live/1.exe")));
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)), QStringLiteral("/live/1.exe"));

    if (how == QLatin1String("rm")) {
        QVERIFY(QDir(QFileInfo(m_path).absolutePath()).removeRecursively());
    } else if (how == QLatin1String("cp")) {
        // Written into the same file, as cp does.
        QVERIFY(writeFile(m_path, readAll(backup)));
    } else {
        // Both paths are in the same temporary folder, so rename swaps the file in one step, and a
        // descriptor opened before still refers to the old one.
        QCOMPARE(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(m_path).constData()), 0);
    }

    const bool deleted = how == QLatin1String("rm");
    // This first read after the change already has to come from the new file, or be empty where
    // there is none; "/live/1.exe" would be an answer from the old one.
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)),
             deleted ? QString() : QStringLiteral("/backup/1.exe"));
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(2), QStringLiteral("/edit/2.exe")));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(2)), QStringLiteral("/edit/2.exe"));
    // X was saved in the live store alone, so finding it would mean that old contents were carried
    // over.
    QVERIFY(store.FetchSetting(kAppNameUpper, kSection, kKeyX).isEmpty());
    QVERIFY(platform.messages.isEmpty());

    RawDb raw(m_path);
    QCOMPARE(raw.one("PRAGMA integrity_check"), QByteArray("ok"));
    // After a deletion the new file holds just slot 2. In the other cases slot 2 was there already
    // and is replaced, so the count stays at 300.
    QCOMPARE(raw.one("SELECT count(*) FROM settings"), deleted ? QByteArray("1") : QByteArray("300"));
    QCOMPARE(raw.one("SELECT value FROM settings WHERE key = '2'"), QByteArray("/edit/2.exe"));
    QCOMPARE(raw.one("SELECT value FROM settings WHERE key = '300'"),
             deleted ? std::nullopt : std::optional(QByteArray("/backup/300.exe")));
}

void tst_settings_store::valuesThatNameNoFile_data()
{
    QTest::addColumn<QByteArray>("stored"); // an SQL expression
    QTest::addColumn<QString>("fetched");
    // The limit is 4095 bytes, one less than Linux's PATH_MAX of 4096, which counts the closing
    // NUL.
    const QString longest(SettingsStore::kLongestValueBytes, u'0');
    // Exactly at the limit, so the 4095 NUL characters come back whole and nothing is added.
    QTest::newRow("as long as a path can be")
        << QByteArray("CAST(zeroblob(4095) AS TEXT)") << QString(SettingsStore::kLongestValueBytes, QChar(u'\0'));
    // hex gives two digits for each byte, so this is a text of 20,000,000 zeros. It comes back as
    // the first 4095 and one NUL, 4096 characters in all.
    QTest::newRow("longer than any path: cut, with a NUL")
        << QByteArray("hex(zeroblob(10000000))") << longest + QChar(u'\0');
    // The byte that is not UTF-8 is read as U+FFFD. The result would look like a usable name, so a
    // NUL is expected at the end to mark it as none.
    QTest::newRow("not UTF-8: a NUL at the end")
        << QByteArray("CAST(X'2F612FFF2E657865' AS TEXT)") << QStringLiteral("/a/\uFFFD.exe") + QChar(u'\0');
    // The value is a blob and not text, and the part after its NUL has to be kept: 10 characters,
    // the NUL and 4 more make the 15 given here.
    QTest::newRow("NUL inside, as a blob")
        << QByteArray("X'2F612F6576696C2E7368002E657865'") << QString::fromUtf16(u"/a/evil.sh\0.exe", 15);
}

// Whatever another program stored, a value comes back as at most a path's
// length, and one that cannot be a path holds a NUL.
void tst_settings_store::valuesThatNameNoFile()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, fetched);
    {
        FakePlatform platform;
        SettingsStore store(platform, m_path);
        // The store makes its own table with one row here; the raw connection below then changes
        // just the value, so the file still passes as a good store.
        QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(1), QStringLiteral("x")));
    }
    {
        RawDb raw(m_path);
        // stored is an SQL expression and is put into the statement as it is; bound as a parameter
        // it would be saved as plain text instead of being worked out.
        QVERIFY(raw.exec(("UPDATE settings SET value = " + stored + " WHERE key = '1'").constData()));
    }
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)), fetched);
    QVERIFY(platform.messages.isEmpty());
}

// When the system ends the program nobody would close a box: a failed save is
// written to standard error.
void tst_settings_store::closingReportsOnStandardError()
{
    FakePlatform platform;
    // The third argument is the busy wait in milliseconds, kept short because the save below is
    // meant to run into the lock.
    SettingsStore store(platform, m_path, 100);
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    RawDb other(m_path);
    // BEGIN IMMEDIATE takes the write lock at once, without a change. The transaction is not ended
    // here; it goes when other is destroyed.
    QVERIFY(other.exec("BEGIN IMMEDIATE"));

    QTemporaryFile captured;
    QVERIFY(captured.open());
    // Flushed before the switch, so text still in the buffer goes to the real standard error and
    // not into the capture.
    std::fflush(stderr);
    // The duplicate is the way back: dup2 closes what descriptor 2 referred to, and without the
    // copy the real standard error would be lost.
    const int savedErr = ::dup(2);
    QVERIFY(savedErr >= 0);
    ::dup2(captured.handle(), 2);
    store.reportOnStandardError();
    // The result is kept and checked later. A failing check here would leave the function while
    // descriptor 2 still points to the temporary file.
    const bool saved = store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0"));
    std::fflush(stderr);
    ::dup2(savedErr, 2);
    ::close(savedErr);

    QVERIFY(!saved);
    QVERIFY(platform.messages.isEmpty());
    // Descriptor 2 shared its position with this file, so the position is now at the end of what
    // was written.
    captured.seek(0);
    const QString text = QString::fromUtf8(captured.readAll());
    QVERIFY2(text.contains(QStringLiteral("設定を保存できませんでした")), qPrintable(text));
    QVERIFY(text.contains(m_path));
}

// A store kept in WAL mode, as stores once were: read as it is, and taken into
// the rollback journal mode at the first save, with nothing left beside it.
void tst_settings_store::storeInWalModeIsRead()
{
    QVERIFY(makeWalStore(m_path));
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)), QStringLiteral("/a.exe"));
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    // Asked through a separate connection that lives for this statement, so the answer comes from
    // the file header. The change out of WAL mode is possible because no other connection has the
    // file open.
    QCOMPARE(RawDb(m_path).one("PRAGMA journal_mode"), QByteArray("delete"));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)), QStringLiteral("/a.exe"));
    QVERIFY(platform.messages.isEmpty());
    // The -wal and -shm files have to be gone as well, not just unused.
    QCOMPARE(siblings(m_path), QStringList{QFileInfo(m_path).fileName()});
}

// Another copy that has a store in WAL mode open keeps it there: the save
// works in WAL mode, and does not wait for that copy (the long busy timeout
// would hold this test past its time limit).
void tst_settings_store::walStoreOpenInAnotherCopy()
{
    QVERIFY(makeWalStore(m_path));
    FakePlatform platform;
    SettingsStore other(platform, m_path);
    // The read makes the other store really open the file; without it, nothing might stand in the
    // way of a change of journal mode.
    QCOMPARE(other.FetchSetting(kAppNameUpper, kSection, SlotKey(1)), QStringLiteral("/a.exe"));
    // One hour in milliseconds. SQLite leaves WAL mode only with the file to itself, so a store
    // that waited for that would hang here visibly.
    SettingsStore store(platform, m_path, 3600 * 1000);
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyY, QStringLiteral("1800")));
    QCOMPARE(other.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    // The mode is still WAL after two saves, and the other copy has read the new value, so both go
    // on sharing the same log.
    QCOMPARE(RawDb(m_path).one("PRAGMA journal_mode"), QByteArray("wal"));
    QVERIFY(platform.messages.isEmpty());
}

void tst_settings_store::heldLock_data()
{
    QTest::addColumn<bool>("wal");
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("readable");
    // In rollback mode an exclusive lock keeps readers out, while an immediate one lets them read
    // the old contents until the commit. In WAL mode readers go on even under an exclusive lock.
    // The column readable holds these outcomes.
    const QByteArray exclusive = "BEGIN EXCLUSIVE; UPDATE settings SET value = 'held' WHERE key = '1'";
    const QByteArray reserved = "BEGIN IMMEDIATE; UPDATE settings SET value = 'held' WHERE key = '1'";
    QTest::newRow("exclusive lock, keys read one at a time") << false << exclusive << false << false;
    QTest::newRow("exclusive lock, a page read in one group") << false << exclusive << true << false;
    QTest::newRow("a save not yet committed") << false << reserved << true << true;
    QTest::newRow("exclusive lock on a store in WAL mode") << true << exclusive << true << true;
}

// Another program holds the store's lock past the busy wait, lets it go, and
// later takes it again: the reads fail only while it is held, each run of
// failures is told once, and nothing read before is kept.
void tst_settings_store::heldLock()
{
    QFETCH(bool, wal);
    QFETCH(QByteArray, lock);
    QFETCH(bool, grouped);
    QFETCH(bool, readable);
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()) && writeFile(m_path, {}));
    // Holds the values in the order in which page reads them: the path of slot n at index 2n-2 and
    // its icon at 2n-1, so slot 1 has 0 and 1.
    QStringList stored;
    {
        RawDb raw(m_path);
        QString sql = kSchemaText + (wal ? QStringLiteral(";PRAGMA journal_mode = WAL") : QString());
        for (int n = 1; n <= 5; ++n) {
            stored << QStringLiteral("/p/%1.exe").arg(n) << QStringLiteral("/i/%1.ico").arg(n);
            // The first arg puts n into both places marked %1; the second fills the two values in
            // one pass, so a percent sign in the first would not be taken for a place.
            sql += QStringLiteral(";INSERT INTO settings VALUES ('Kestavor40', '設定', '%1', '%2'), "
                                  "('Kestavor40', '設定', 'Icon%1', '%3')")
                       .arg(n)
                       .arg(stored[2 * n - 2], stored[2 * n - 1]);
        }
        QVERIFY(raw.exec(sql.toUtf8().constData()));
    }
    FakePlatform platform;
    // A busy wait of 20 ms: in the ungrouped rows each of the ten reads may wait that long, and
    // the lock is held much longer anyway.
    SettingsStore store(platform, m_path, 20);
    // Reads ten values as the bar would for one page. The group, if wanted, lasts until the lambda
    // returns, so each call of page has a group of its own.
    const auto page = [&] {
        std::optional<SettingsStore::ReadGroup> group;
        if (grouped)
            group.emplace(store);
        QStringList values;
        for (int n = 1; n <= 5; ++n)
            values << store.FetchSetting(kAppNameUpper, kSection, SlotKey(n))
                   << store.FetchSetting(kAppName, kSection, IconKey(n));
        return values;
    };
    QCOMPARE(page(), stored);

    RawDb other(m_path);
    // Ten empty strings: a read that fails under the lock gives what a missing key gives, not the
    // value read a moment ago.
    const QStringList whileHeld = readable ? stored : QStringList(stored.size(), QString());
    const int told = readable ? 0 : 1;
    QVERIFY(other.exec(lock.constData()));
    // Two pages in a row are up to twenty failed reads, and still one message in all, since no
    // read succeeds between them.
    QCOMPARE(page(), whileHeld);
    QCOMPARE(page(), whileHeld);
    QCOMPARE(platform.messages.size(), told);
    if (told)
        QCOMPARE(platform.messages[0],
                 QStringLiteral("設定ファイルが読めません。確認して下さい<") + m_path + QLatin1Char('>'));
    // The update to "held" is undone, so the next page has to equal the old values. Its successful
    // reads also end the run of failures.
    QVERIFY(other.exec("ROLLBACK"));
    QCOMPARE(page(), stored);

    // Held again later: a new run of failures, told again; its save is seen.
    QVERIFY(other.exec(lock.constData()));
    QCOMPARE(page(), whileHeld);
    // Twice told: one message for each time the lock was held, or none in the rows where reading
    // goes on.
    QCOMPARE(platform.messages.size(), 2 * told);
    QVERIFY(other.exec("COMMIT"));
    // This time the change is committed, and slot 1 is the first value of the page.
    stored[0] = QStringLiteral("held");
    QCOMPARE(page(), stored);
    QCOMPARE(platform.messages.size(), 2 * told);
}

// The store talks to the user through FakePlatform, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_settings_store)
#include "tst_settings_store.moc"
