/*
 * Checks when a kept picture is handed back and when it is made again. The tests give KeptPictures
 * a maker that counts its calls, ask for a picture twice and read the count: 1 means the second
 * request was answered from what was kept, 2 means the maker ran again. In the data-driven tests
 * one thing about the file or the request changes between the two requests. The last test looks at
 * the file through a mounted file system and is skipped where that cannot be had.
 */
#include "platform/files/keptpictures.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Makes a picture and counts how often it was asked to.
std::function<QImage()> countingMaker(int& made)
{
    // Holds the caller's counter by reference, so the counter has to outlive the maker.
    return [&made] {
        ++made;
        return QImage(4, 4, QImage::Format_ARGB32);
    };
}

} // namespace

// A picture is made again exactly when its file may have changed.
class tst_platform_keptpictures : public QObject {
    Q_OBJECT

private slots:
    void madeAgainWhenTheFileChanges_data();
    void madeAgainWhenTheFileChanges();
    void aPathOfNothingIsNeverKept();
    void bytesComparedWhereTimesCannotTell_data();
    void bytesComparedWhereTimesCannotTell();
};

void tst_platform_keptpictures::madeAgainWhenTheFileChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("madeAgain");
    QTest::newRow("unchanged") << "none" << false;
    // "first" and "other" are both five bytes long, so the size gives nothing away.
    QTest::newRow("rewritten, same size, same second") << "rewrite" << true;
    // The file moved in holds the same bytes as the old one; what differs is which file the path
    // names.
    QTest::newRow("another file moved over it") << "replace" << true;
    QTest::newRow("its permissions changed") << "chmod" << true;
    QTest::newRow("another size asked for") << "size" << true;
    QTest::newRow("made another way") << "way" << true;
}

void tst_platform_keptpictures::madeAgainWhenTheFileChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, madeAgain);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.png"));
    QVERIFY(testsupport::writeFile(path, "first"));
    KeptPictures kept;
    int made = 0;
    const auto make = countingMaker(made);
    // Fills the store and brings the count to 1. What follows decides whether the second request
    // raises it.
    kept.picture(path, 32, 0, make);
    int size = 32, way = 0;
    if (change == u"rewrite") {
        struct stat before { };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
        QVERIFY(testsupport::writeFile(path, "other"));
        // The same whole second as before, as a copy that keeps times would leave it.
        const struct utimbuf times {
            before.st_atime, before.st_mtime
        };
        // utime sets the access and modification times in whole seconds, but it cannot put back
        // the change time, which the kernel keeps itself.
        QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
    } else if (change == u"replace") {
        const QString other = dir.filePath(QStringLiteral("other.png"));
        QVERIFY(testsupport::writeFile(other, "first"));
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
    } else if (change == u"chmod") {
        // Leaves the bytes and the modification time alone; the change time moves.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (change == u"size") {
        size = 64;
    } else if (change == u"way") {
        way = 1;
    }
    kept.picture(path, size, way, make);
    QCOMPARE(made, madeAgain ? 2 : 1);
}

void tst_platform_keptpictures::aPathOfNothingIsNeverKept()
{
    KeptPictures kept;
    int made = 0;
    // A null picture for a missing file: the second, identical request must call the maker again,
    // which gives 2.
    const auto make = [&] {
        ++made;
        return QImage();
    };
    kept.picture(QStringLiteral("/nonexistent/icon.png"), 32, 0, make);
    kept.picture(QStringLiteral("/nonexistent/icon.png"), 32, 0, make);
    QCOMPARE(made, 2);
}

void tst_platform_keptpictures::bytesComparedWhereTimesCannotTell_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("madeAgain");
    QTest::newRow("unchanged") << QByteArray("first") << false;
    QTest::newRow("rewritten in place, its times kept") << QByteArray("other") << true;
}

// On a mount whose change times follow the modification times (SFTP,
// WebDAV), a copy that keeps times leaves the file's identity as it was: its
// bytes tell.
void tst_platform_keptpictures::bytesComparedWhereTimesCannotTell()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, madeAgain);
    const QString slowfs = qEnvironmentVariable("KESTAVOR_SLOWFS");
    const QString fusermount = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
    if (slowfs.isEmpty() || !QFileInfo(slowfs).isExecutable() || fusermount.isEmpty())
        QSKIP("slowfs or fusermount3 is missing (libfuse3-dev, fuse3)");
    QTemporaryDir source, mount;
    const QString original = source.filePath(QStringLiteral("icon.png"));
    QVERIFY(testsupport::writeFile(original, "first"));
    QProcess fs;
    fs.start(slowfs, {source.path(), mount.path(), QStringLiteral("0"), QStringLiteral("--ctime-is-mtime")});
    QVERIFY(fs.waitForStarted());
    // Declared after the folders and the process, so it runs before they are destroyed: the mount
    // is gone by the time its folder is removed. It also runs when the test is skipped or fails
    // below. The -z detaches a mount that is still busy.
    const auto unmount = qScopeGuard([&] {
        QProcess::execute(fusermount, {QStringLiteral("-u"), QStringLiteral("-z"), mount.path()});
        fs.waitForFinished(5000);
    });
    QElapsedTimer waited;
    waited.start();
    const QString seen = mount.filePath(QStringLiteral("icon.png"));
    // Ends when the file shows up, after five seconds, or as soon as the process has quit.
    while (!QFileInfo::exists(seen) && waited.elapsed() < 5000 && fs.state() == QProcess::Running)
        QTest::qWait(20);
    if (!QFileInfo::exists(seen))
        QSKIP("slowfs cannot mount here (no /dev/fuse?)");

    KeptPictures kept;
    int made = 0;
    const auto make = countingMaker(made);
    kept.picture(seen, 32, 0, make);
    struct stat before { };
    QVERIFY(::stat(QFile::encodeName(original).constData(), &before) == 0);
    // Written behind the mount's back, in the source folder. The unchanged row rewrites the same
    // bytes, so a rewrite alone must not count as a change.
    QVERIFY(testsupport::writeFile(original, bytes));
    // Access time first, then modification time, as utimensat expects them, with their
    // nanoseconds; utime above would have cut those off.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(original).constData(), times, 0) == 0);
    kept.picture(seen, 32, 0, make);
    QCOMPARE(made, madeAgain ? 2 : 1);
}

QTEST_MAIN(tst_platform_keptpictures)
#include "tst_platform_keptpictures.moc"
