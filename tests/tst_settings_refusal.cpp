/*
 * Hands SettingsStore a path it cannot use and checks the refusal from three sides: what the store
 * returns, what it tells the user, and what is left on disk. Each data row names a kind of
 * obstacle, which the test builds at the path before it notes the state of the file and its
 * neighbours. The store then opens, answers reads and refuses changes, and the noted state is
 * compared again. A second test checks how a path with control characters is written in the
 * message. The read-only rows need the capability guard, since a process with root's override
 * would not be refused.
 */
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storetest.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <fcntl.h>
#include <linux/capability.h>
#include <optional>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using testsupport::writeFile;

// Root writes through any permission bits; for the read-only cases the test
// gives up that override for a while, as an ordinary user never has it.
class WithoutPermissionOverride final {
public:
    // For a user other than root, or when the capabilities cannot be read, m_changed stays false
    // and the destructor does nothing.
    WithoutPermissionOverride()
    {
        if (geteuid() != 0)
            return;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capability numbers are below 32, so their bits lie in the first of the two words.
        // Just the effective set is reduced: the permitted set keeps them, which lets the
        // destructor raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    // Version 3 of the interface passes 64 capabilities as two 32-bit words, hence the arrays of
    // two. Pid 0 means the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

} // namespace

// Files the store cannot use: refused at the start, and told once.
class tst_settings_refusal : public QObject, StoreFolder {
    Q_OBJECT
private slots:
    // Qt Test calls init before each data row as well as before a plain test, so makeFolder runs
    // anew for each kind of obstacle.
    void init() { makeFolder(); }
    void unusableStore_data();
    void unusableStore();
    void messageShowsThePathAsText_data();
    void messageShowsThePathAsText();
};

// The rows expect three openings: contents that are not the store's own, a path that cannot be
// opened, and a file that cannot be written. The kind picks the branch in unusableStore, so a new
// kind needs a branch there too.
void tst_settings_refusal::unusableStore_data()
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

void tst_settings_refusal::unusableStore()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    const QString folder = QFileInfo(m_path).absolutePath();
    QString path = m_path;
    QVERIFY(QDir().mkpath(folder));
    // Filled in by the read-only kinds alone. It is declared before the scope guard because the
    // guard's lambda uses it: locals go in reverse order, so the guard runs while this still
    // exists.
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
        // The fixed seed gives the same 8192 bytes in each run, so a failure can be repeated.
        QRandomGenerator rng(42);
        for (char& c : bytes)
            c = char(rng.bounded(256));
        QVERIFY(writeFile(path, bytes));
    } else if (kind == QLatin1String("header")) {
        // The length is given because the sixteenth byte of the header is a NUL, where a plain C
        // string would end. 16 and 4080 bytes make 4096, so the signature is right and the fields
        // after it are not.
        QByteArray bytes("SQLite format 3\0", 16);
        bytes += QByteArray(4080, '\xa5');
        QVERIFY(writeFile(path, bytes));
    } else if (kind == QLatin1String("short")) {
        QVERIFY(writeFile(path, "SQLite"));
    } else if (kind == QLatin1String("foreign")) {
        sqlite3* db = nullptr;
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
        // The first text has no app column, the second has the four columns but no primary key,
        // and the last has both but lacks COLLATE NOCASE. A kind that begins with "foreign-" and
        // matches neither tested name gets the last text.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(writeFile(path + QStringLiteral("/inside"), "x"));
    } else if (kind == QLatin1String("parentfile")) {
        // mkpath made the folder above, so it has to go before a plain file can take its name.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(writeFile(folder, "not a folder"));
        path = folder + QStringLiteral("/settings.sqlite3");
    } else if (kind == QLatin1String("readonly")) {
        {
            // The good store is made and closed in a block of its own, so this store object is
            // gone when the mode changes.
            FakePlatform platform;
            SettingsStore store(platform, path);
            QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
        }
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        noOverride.emplace();
        // AT_EACCESS checks with the effective ids, as a real open does. Where writing is still
        // allowed the row could not show a refusal, so it is skipped; the guard runs on that way
        // out too.
        if (faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0)
            QSKIP("this process can write to a read-only file");
    } else if (kind == QLatin1String("readonlydir")) {
        // Read and search rights stay, so the missing file can be looked for but not created.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        noOverride.emplace();
        if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0)
            QSKIP("this process can write to a read-only folder");
    }

    // Taken once the obstacle stands and before the store sees it. QFileInfo keeps what it has
    // read, so the state afterwards needs a second object.
    const QFileInfo before(path);
    const QByteArray bytesBefore = before.isFile() ? readAll(path) : QByteArray();
    const QStringList around = siblings(path);

    FakePlatform platform;
    {
        SettingsStore store(platform, path);
        QVERIFY(!store.isOpen());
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
    const QFileInfo after(path);
    QCOMPARE(after.exists(), before.exists());
    QCOMPARE(after.isDir(), before.isDir());
    if (before.isFile()) {
        QCOMPARE(readAll(path), bytesBefore);
        QCOMPARE(after.lastModified(), before.lastModified());
    }
    QCOMPARE(siblings(path), around);
}

void tst_settings_refusal::messageShowsThePathAsText_data()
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
void tst_settings_refusal::messageShowsThePathAsText()
{
    QFETCH(QString, folder);
    QFETCH(QString, shown);
    const QString path = m_dir->filePath(folder + QStringLiteral("/settings.sqlite3"));
    // A folder in the file's place: the store cannot be opened and says where.
    QVERIFY(QDir().mkpath(path));

    FakePlatform platform;
    SettingsStore store(platform, path);

    QVERIFY(!store.isOpen());
    // path() gives the real name back; the substitutes appear in the message alone.
    QCOMPARE(store.path(), path);
    QCOMPARE(platform.messages,
             QStringList(
                 QStringLiteral("設定ファイルが開けません。設定は読み込まれず、変更も保存されません。確認して下さい<")
                 + m_dir->filePath(shown + QStringLiteral("/settings.sqlite3")) + QLatin1Char('>')));
}

// No window is needed, so a QCoreApplication is enough. The moc output is included below because
// the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_settings_refusal)
#include "tst_settings_refusal.moc"
