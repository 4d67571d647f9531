/*
 * Checks what the settings store does when a save or a read fails: the return value, the message
 * shown, and the values found afterwards. The failures are real ones, made with SQL triggers, a
 * limit on file size and locks held by a second connection. FakePlatform collects the messages, so
 * their running count shows which failures were told and which were kept quiet. In most tests the
 * obstacle is then removed and the same store must work again without being reopened.
 */
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storetest.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using testsupport::writeFile;

// A file size limit makes every write past it fail as a full disk does.
class FileSizeLimit final {
public:
    // Ignores the signal before setting the limit: by default SIGXFSZ ends the process, and
    // ignored it lets the write fail with an error instead. The limit holds for the whole process,
    // so keep its scope short.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limited = m_saved;
        // Lowers the soft limit alone. The hard limit stays, so the destructor may raise the soft
        // one again without special rights.
        limited.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Undoes the constructor in reverse: the limit goes first, so the signal is never deadly while
    // the limit is still on.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the limit and the handler a second time, perhaps while another object
    // still needs them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // False when the limit could not be set; a test must check it, or its saves would simply
    // succeed.
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace

// Failures once running: refused saves, a full disk, another program's lock.
class tst_settings_failures : public QObject, StoreFolder {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each row of its data.
    void init() { makeFolder(); }
    void closingReportsOnStandardError();
    void failedWritesAreReported();
    void fullDiskOnSave();
    void fullDiskOnFirstStart();
    void heldLock_data();
    void heldLock();
};

void tst_settings_failures::failedWritesAreReported()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    // Gives the key an old value, so that the checks below can tell a refused change from a lost
    // one.
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    {
        // Another program makes every change to the table fail.
        RawDb raw(m_path);
        // Triggers are part of the database file, so they also stop the statements of the store's
        // own connection.
        QVERIFY(raw.exec("CREATE TRIGGER no_insert BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'no'); END;"
                         "CREATE TRIGGER no_update BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'no'); END;"
                         "CREATE TRIGGER no_delete BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    }
    QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyY, QStringLiteral("1800")));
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
        // Three refused saves in two nested groups give one message, taking the count from 3 to 4.
        // The failure in the inner group must outlast it, or the save after it would be told
        // again.
        SettingsStore::SaveGroup exit(store);
        {
            SettingsStore::SaveGroup place(store);
            QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
            QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyY, QStringLiteral("0")));
        }
        QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
    }
    // Counted after both groups have ended, so this also shows that ending a group adds no
    // message.
    QCOMPARE(platform.messages.size(), 4);
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("3420"));
    QCOMPARE(platform.messages.size(), 4);

    {
        RawDb raw(m_path);
        QVERIFY(raw.exec("DROP TRIGGER no_insert; DROP TRIGGER no_update; DROP TRIGGER no_delete;"));
    }
    // A failed group leaves nothing behind that would stop later saves.
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyY, QStringLiteral("1800")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyY), QStringLiteral("1800"));
    QCOMPARE(platform.messages.size(), 4);
}

void tst_settings_failures::fullDiskOnSave()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    {
        FileSizeLimit full(1);
        QVERIFY(full.active());
        QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
        // The three calls try a change, a new key and a removal. They are in no group, so each
        // gives its own message.
        QVERIFY(!store.StoreSetting(kAppName, kSection, SlotKey(1), QStringLiteral("C:\\A.EXE")));
        QVERIFY(!store.RemoveSetting(kAppName, kSection, kKeyX));
        QCOMPARE(platform.messages.size(), 3);
        // Reading still works while the disk is full, and finds the value from before the refused
        // changes.
        QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("3420"));
    }
    QVERIFY(platform.messages[0].startsWith(QStringLiteral("設定を保存できませんでした")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("3420"));
    QVERIFY(store.FetchSetting(kAppName, kSection, SlotKey(1)).isEmpty());
    // With room again, saving works again.
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("0"));
    QCOMPARE(platform.messages.size(), 3);
    // Looks at the file through a separate connection, to see that the interrupted writes damaged
    // no page.
    RawDb raw(m_path);
    QCOMPARE(raw.one("PRAGMA integrity_check"), QByteArray("ok"));
}

void tst_settings_failures::fullDiskOnFirstStart()
{
    {
        FakePlatform platform;
        // Declared before the store and so destroyed after it: the store also closes while the
        // disk is still full.
        FileSizeLimit full(1);
        QVERIFY(full.active());
        // Nothing is made at the start: the first save makes the store, and
        // says that it could not.
        SettingsStore store(platform, m_path);
        QVERIFY(store.isOpen());
        QVERIFY(platform.messages.isEmpty());
        QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
        QCOMPARE(platform.messages.size(), 1);
        QVERIFY2(platform.messages[0].startsWith(QStringLiteral("設定ファイルが作成できません")),
                 qPrintable(platform.messages[0]));
        // The second save tries to make the store again, rather than giving up after the first,
        // and reports again.
        QVERIFY(!store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0")));
        QCOMPARE(platform.messages.size(), 2);
        QVERIFY(store.FetchSetting(kAppName, kSection, kKeyX).isEmpty());
    }
    // What the failed save left is set up at the next one.
    FakePlatform platform;
    // A new store on the same path stands for the next start of the program.
    SettingsStore store(platform, m_path);
    QVERIFY(store.isOpen());
    QVERIFY(platform.messages.isEmpty());
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("3420"));
}

// When the system ends the program nobody would close a box: a failed save is
// written to standard error.
void tst_settings_failures::closingReportsOnStandardError()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path, 100);
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    RawDb other(m_path);
    // Takes SQLite's write lock without changing anything, so the save below cannot get it and
    // fails.
    QVERIFY(other.exec("BEGIN IMMEDIATE"));

    QTemporaryFile captured;
    QVERIFY(captured.open());
    // Sends out text already waiting in the buffer, which would otherwise end up in the captured
    // file.
    std::fflush(stderr);
    // Keeps the real standard error under another number, to be put back after the save.
    const int savedErr = ::dup(2);
    QVERIFY(savedErr >= 0);
    ::dup2(captured.handle(), 2);
    store.reportOnStandardError();
    // The result is kept and checked later: a QVERIFY failing here would leave the function with
    // standard error still redirected.
    const bool saved = store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0"));
    // Must come before the switch back, or buffered text would go to the real standard error and
    // be missing from the file.
    std::fflush(stderr);
    ::dup2(savedErr, 2);
    ::close(savedErr);

    QVERIFY(!saved);
    QVERIFY(platform.messages.isEmpty());
    // Both descriptors share one file position, which the written message has moved to the end.
    captured.seek(0);
    const QString text = QString::fromUtf8(captured.readAll());
    QVERIFY2(text.contains(QStringLiteral("設定を保存できませんでした")), qPrintable(text));
    QVERIFY(text.contains(m_path));
}

void tst_settings_failures::heldLock_data()
{
    QTest::addColumn<bool>("wal");
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("readable");
    // Without WAL, an exclusive lock keeps out readers as well as writers. The change to key 1
    // shows later whether a committed value is seen.
    const QByteArray exclusive = "BEGIN EXCLUSIVE; UPDATE settings SET value = 'held' WHERE key = '1'";
    // This lock keeps out other writers, while readers still get the old values until the commit.
    const QByteArray reserved = "BEGIN IMMEDIATE; UPDATE settings SET value = 'held' WHERE key = '1'";
    QTest::newRow("exclusive lock, keys read one at a time") << false << exclusive << false << false;
    QTest::newRow("exclusive lock, a page read in one group") << false << exclusive << true << false;
    QTest::newRow("a save not yet committed") << false << reserved << true << true;
    // In WAL mode readers use the last committed state, so even an exclusive transaction does not
    // stop them.
    QTest::newRow("exclusive lock on a store in WAL mode") << true << exclusive << true << true;
}

// Another program holds the store's lock past the busy wait, lets it go, and
// later takes it again: the reads fail only while it is held, each run of
// failures is told once, and nothing read before is kept.
void tst_settings_failures::heldLock()
{
    QFETCH(bool, wal);
    QFETCH(QByteArray, lock);
    QFETCH(bool, grouped);
    QFETCH(bool, readable);
    // SQLite takes an empty file for an empty database, so the schema below can be run on it.
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()) && writeFile(m_path, {}));
    QStringList stored;
    {
        RawDb raw(m_path);
        // The WAL mode is recorded in the file itself, so the store opened later finds it set.
        QString sql = kSchemaText + (wal ? QStringLiteral(";PRAGMA journal_mode = WAL") : QString());
        for (int n = 1; n <= 5; ++n) {
            stored << QStringLiteral("/p/%1.exe").arg(n) << QStringLiteral("/i/%1.ico").arg(n);
            // The first arg fills %1 everywhere and the second fills %2 and %3 together. For n = 1
            // those are stored[0], the program, and stored[1], its icon.
            sql += QStringLiteral(";INSERT INTO settings VALUES ('Kestavor40', '設定', '%1', '%2'), "
                                  "('Kestavor40', '設定', 'Icon%1', '%3')")
                       .arg(n)
                       .arg(stored[2 * n - 2], stored[2 * n - 1]);
        }
        QVERIFY(raw.exec(sql.toUtf8().constData()));
    }
    FakePlatform platform;
    SettingsStore store(platform, m_path, 20);
    const auto page = [&] {
        // Holds a group for grouped rows and stays empty for the others. It ends when the lambda
        // returns, so each page is a group of its own.
        std::optional<SettingsStore::ReadGroup> group;
        if (grouped)
            group.emplace(store);
        QStringList values;
        // Program and icon are read in the order of the stored list. The two spellings of the
        // application name must both find the rows saved as Kestavor40.
        for (int n = 1; n <= 5; ++n)
            values << store.FetchSetting(kAppNameUpper, kSection, SlotKey(n))
                   << store.FetchSetting(kAppName, kSection, IconKey(n));
        return values;
    };
    QCOMPARE(page(), stored);

    RawDb other(m_path);
    // A read that fails gives an empty string, so a locked page is ten of them.
    const QStringList whileHeld = readable ? stored : QStringList(stored.size(), QString());
    const int told = readable ? 0 : 1;
    QVERIFY(other.exec(lock.constData()));
    QCOMPARE(page(), whileHeld);
    QCOMPARE(page(), whileHeld);
    // Two pages are twenty failed reads, yet one message, since no read succeeded between them.
    QCOMPARE(platform.messages.size(), told);
    if (told)
        QCOMPARE(platform.messages[0],
                 QStringLiteral("設定ファイルが読めません。確認して下さい<") + m_path + QLatin1Char('>'));
    QVERIFY(other.exec("ROLLBACK"));
    // Reads that succeed end the run of failures, which is why the next lock is told again.
    QCOMPARE(page(), stored);

    // Held again later: a new run of failures, told again; its save is seen.
    QVERIFY(other.exec(lock.constData()));
    QCOMPARE(page(), whileHeld);
    QCOMPARE(platform.messages.size(), 2 * told);
    QVERIFY(other.exec("COMMIT"));
    // The commit made the other program's change final, so the first slot must now read held and
    // not the value read before.
    stored[0] = QStringLiteral("held");
    QCOMPARE(page(), stored);
    QCOMPARE(platform.messages.size(), 2 * told);
}

// No window is needed, so the tests run with a core application and without a display.
QTEST_GUILESS_MAIN(tst_settings_failures)
#include "tst_settings_failures.moc"
