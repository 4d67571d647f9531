/*
 * Table-driven test of readRegularFile: each row pairs a path and a byte limit with a keyword for
 * the expected outcome. reads() first creates the file if the row names a temporary one, then
 * calls the function once and checks the result by keyword. An empty optional stands for refusal
 * or failure, while an empty byte array is a successful read of nothing.
 */
#include "platform/files/regularfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// What QFile reads of the whole file, for files whose contents hold still.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_platform_regularfile : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
};

void tst_platform_regularfile::reads_data()
{
    QTest::addColumn<QString>("path"); // "fifo", "empty" and "text" are made in a temporary folder
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("expected"); // "whole", "prefix", "none", "empty", "large"
    // procfs gives these a size of 0 although they hold text.
    QTest::newRow("procfs file of size 0") << "/proc/self/cmdline" << qint64(1 << 20) << "whole";
    // Seven bytes end inside the first line, "Name:", a tab and one letter, which stays the same
    // between the two reads being compared.
    QTest::newRow("procfs file of size 0, cut at the limit") << "/proc/self/status" << qint64(7) << "prefix";
    QTest::newRow("procfs file longer than a first chunk") << "/proc/self/maps" << qint64(16 << 20) << "large";
    QTest::newRow("empty file") << "empty" << qint64(100) << "empty";
    QTest::newRow("file cut at the limit") << "text" << qint64(3) << "prefix";
    QTest::newRow("file read whole") << "text" << qint64(100) << "whole";
    QTest::newRow("nothing wanted") << "text" << qint64(0) << "empty";
    // No process writes to this pipe, so a plain blocking open for reading would hang the test.
    QTest::newRow("named pipe") << "fifo" << qint64(100) << "none";
    // Reading 100 bytes here would succeed, so "none" shows that the kind of file decides.
    QTest::newRow("device") << "/dev/zero" << qint64(100) << "none";
    QTest::newRow("folder") << "/proc/self" << qint64(100) << "none";
    QTest::newRow("missing") << "/nonexistent/kestavor-file" << qint64(100) << "none";
}

void tst_platform_regularfile::reads()
{
    QFETCH(QString, path);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (path == u"fifo" || path == u"empty" || path == u"text") {
        const QString made = dir.filePath(path);
        if (path == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(made).constData(), 0600), 0);
        } else {
            QFile file(made);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (path == u"text")
                file.write("some text\n");
        }
        path = made;
    }

    const std::optional<QByteArray> bytes = readRegularFile(path, maxBytes);
    if (expected == u"none") {
        QVERIFY(!bytes);
        return;
    }
    // Must come before the dereferences below; on failure it returns from the test.
    QVERIFY(bytes);
    if (expected == u"empty")
        QCOMPARE(*bytes, QByteArray());
    else if (expected == u"whole")
        QCOMPARE(*bytes, readWhole(path));
    else if (expected == u"prefix")
        QCOMPARE(*bytes, readWhole(path).left(maxBytes));
    else {
        // The memory map can change between reads, so check only that the content passes 4096
        // bytes and ends on a complete line.
        QVERIFY2(bytes->size() > 4096, qPrintable(QString::number(bytes->size())));
        QVERIFY(bytes->endsWith('\n'));
    }
}

QTEST_GUILESS_MAIN(tst_platform_regularfile)
#include "tst_platform_regularfile.moc"
