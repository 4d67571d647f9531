/*
 * Runs a separate writer program against one settings file and checks that what the writer
 * reported as saved is really there. The writer prints a number for a finished save, savedNumbers
 * collects these, and readContents fetches the rows with plain SQLite for the comparison. One test
 * lets two writers race from an agreed start; the other kills a writer with SIGKILL in each of
 * twenty rounds and then opens the same file with SettingsStore.
 */
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "tests/support/fakeplatform.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sqlite3.h>

namespace {

// Upper bound in milliseconds for one wait on a writer. A wait returns as soon as its event comes,
// so a good run does not take this long.
constexpr int kWaitMs = 60000;

struct Contents {
    QString integrity;
    // App and section are left out, so equal keys would overwrite each other here; the writers'
    // prefixes keep them apart.
    QHash<QString, QString> values; // key -> value, every row of the table
};

// Reads the file with SQLite itself, not through the store under test.
Contents readContents(const QString& path)
{
    Contents c;
    sqlite3* db = nullptr;
    // Read-write, so that SQLite can roll back a journal left by a killed writer, but without the
    // create flag. If the file is missing, both members stay empty and the comparison with "ok"
    // fails.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                c.integrity += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                c.values.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
                                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return c;
}

// The numbers the writer said it had saved, in order.
QList<int> savedNumbers(const QByteArray& output)
{
    // Lines that are not a number are skipped, among them the empty piece that split leaves after
    // the last newline.
    QList<int> numbers;
    for (const QByteArray& line : output.split('\n')) {
        bool ok = false;
        const int n = line.toInt(&ok);
        if (ok)
            numbers << n;
    }
    return numbers;
}

} // namespace

class tst_settings_reliability : public QObject {
    Q_OBJECT
private slots:
    void twoWritersAtOnce();
    void killedWriterLosesNothing();
};

// Two running copies save 1,000 different keys each at the same moment, on a
// file that neither has created yet.
void tst_settings_reliability::twoWritersAtOnce()
{
    constexpr int kKeys = 1000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kestavor40/settings.sqlite3"));

    QProcess writers[2];
    const QString prefixes[2] = {QStringLiteral("a"), QStringLiteral("b")};
    for (int w = 0; w < 2; ++w)
        writers[w].start(QStringLiteral(STOREWRITER), {path, prefixes[w], QString::number(kKeys), "--wait"});
    for (QProcess& p : writers) {
        QVERIFY(p.waitForStarted(kWaitMs));
        // The line may already be in the buffer, and waiting for more would then time out, so
        // canReadLine is asked first. No writer gets "go" until both are ready, which makes them
        // race to create the file.
        while (!p.canReadLine())
            QVERIFY2(p.waitForReadyRead(kWaitMs), p.readAllStandardError().constData());
        QCOMPARE(p.readLine(), QByteArray("ready\n"));
    }
    for (QProcess& p : writers)
        p.write("go\n");

    QByteArray output[2];
    for (int w = 0; w < 2; ++w) {
        QVERIFY(writers[w].waitForFinished(kWaitMs));
        const QByteArray errors = writers[w].readAllStandardError();
        QVERIFY2(errors.isEmpty(), errors.constData());
        QCOMPARE(writers[w].exitStatus(), QProcess::NormalExit);
        QCOMPARE(writers[w].exitCode(), 0);
        output[w] = writers[w].readAllStandardOutput();
    }

    const Contents c = readContents(path);
    QCOMPARE(c.integrity, QStringLiteral("ok"));
    for (int w = 0; w < 2; ++w) {
        QCOMPARE(savedNumbers(output[w]).size(), kKeys);
        for (int i = 0; i < kKeys; ++i) {
            const QString key = prefixes[w] + QString::number(i);
            QVERIFY2(c.values.value(key) == QStringLiteral("v") + QString::number(i), qPrintable(key));
        }
        QCOMPARE(c.values.value(prefixes[w] + QStringLiteral("counter")), QString::number(kKeys - 1));
    }
    // Two writers with 1000 numbered keys and one counter row each make 2 * 1001 = 2002 rows, so
    // no stray row was written.
    QCOMPARE(c.values.size(), 2 * (kKeys + 1));
}

// A writer killed at a random moment of a storm of saves, round after round
// on the same file: the file stays sound and keeps every save that returned.
void tst_settings_reliability::killedWriterLosesNothing()
{
    constexpr int kRounds = 20;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kestavor40/settings.sqlite3"));
    // The fixed seed repeats the same waits and counts in each run; where exactly the kill lands
    // still depends on scheduling.
    QRandomGenerator rng(20240607);

    for (int round = 0; round < kRounds; ++round) {
        // A prefix for each round keeps its keys apart from those of earlier rounds in the same
        // file.
        const QString prefix = QStringLiteral("r%1-").arg(round);
        QProcess writer;
        writer.start(QStringLiteral(STOREWRITER), {path, prefix, QStringLiteral("0")});
        QVERIFY(writer.waitForStarted(kWaitMs));

        // Let it save a few keys, then kill it somewhere inside a save.
        const int before = int(rng.bounded(5, 80));
        QByteArray output;
        while (savedNumbers(output).size() < before) {
            QVERIFY2(writer.waitForReadyRead(kWaitMs), writer.readAllStandardError().constData());
            output += writer.readAllStandardOutput();
        }
        QThread::usleep(rng.bounded(3000));
        writer.kill(); // SIGKILL
        QVERIFY(writer.waitForFinished(kWaitMs));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        // What the writer printed between the last read and the kill is still in the pipe. Those
        // saves had returned, so they belong to the list that is checked.
        output += writer.readAllStandardOutput();
        const QByteArray errors = writer.readAllStandardError();
        QVERIFY2(errors.isEmpty(), errors.constData());

        const QList<int> saved = savedNumbers(output);
        QVERIFY(saved.size() >= before);
        const int last = saved.back();
        // The numbers run from 0 without a gap: 42 of them have to end in 41.
        QCOMPARE(last, int(saved.size()) - 1);

        const Contents c = readContents(path);
        QVERIFY2(c.integrity == QStringLiteral("ok"),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(c.integrity)));
        for (int i : saved) {
            const QString key = prefix + QString::number(i);
            QVERIFY2(c.values.value(key) == QStringLiteral("v") + QString::number(i),
                     qPrintable(QStringLiteral("round %1: %2 lost").arg(round).arg(key)));
        }
        // The kill may land after a save but before the writer said so: at most one more.
        const int counter = c.values.value(prefix + QStringLiteral("counter")).toInt();
        QVERIFY2(counter == last || counter == last + 1,
                 qPrintable(QStringLiteral("counter %1, last %2").arg(counter).arg(last)));
        // With last at 41, the counter may read 41 or 42 and key 42 may exist. Key 43 would mean
        // that a save began before 42 was reported.
        QVERIFY(!c.values.contains(prefix + QString::number(last + 2)));

        // And the bar starts on it as on any good store.
        FakePlatform platform;
        SettingsStore store(platform, path);
        QVERIFY(store.isOpen());
        QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, prefix + QString::number(last)),
                 QStringLiteral("v") + QString::number(last));
        QVERIFY(platform.messages.isEmpty());
    }
}

QTEST_GUILESS_MAIN(tst_settings_reliability)
#include "tst_settings_reliability.moc"
