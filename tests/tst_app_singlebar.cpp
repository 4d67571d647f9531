#include "app/singlebar.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Both starts in one process: the later one claims on a thread of its own,
// since it waits for an answer that the first gives from the event loop.
static SingleBar::Start claimOnThread(SingleBar& later)
{
    SingleBar::Start got = SingleBar::Start::NoAnswer;
    std::atomic<bool> done = false;
    std::thread thread([&] {
        got = later.claim();
        done = true;
    });
    // claim() gives up by itself within seconds.
    while (!done)
        QTest::qWait(5);
    thread.join();
    return got;
}

// What this process writes to standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file = ::open(QFile::encodeName(m_dir.filePath("stderr")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ::dup2(m_file, 2);
    }
    ~StandardErrorCapture() { restore(); }
    QString text()
    {
        restore();
        QFile file(m_dir.filePath("stderr"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        ::close(m_file);
        m_saved = -1;
    }
    QTemporaryDir m_dir;
    int m_saved = -1;
    int m_file = -1;
};

class tst_app_singlebar : public QObject {
    Q_OBJECT
private slots:
    void socketPath();
    void laterStartForwards_data();
    void laterStartForwards();
    void requestsBeforeServe();
    void silentBarIsNoAnswer();
    void folderWithoutRoom_data();
    void folderWithoutRoom();
    void endedBarFreesTheClaim();
    void plantedPrivateFolder_data();
    void plantedPrivateFolder();
};

void tst_app_singlebar::socketPath()
{
    const QString a = SingleBar::socketPath("/run/user/1000", "xcb :0 ", "/h/.config/kestavor40/settings.sqlite3");
    QVERIFY(a.startsWith("/run/user/1000/kestavor40-"));
    QCOMPARE(QFileInfo(a).fileName().size(), int(sizeof "kestavor40-") - 1 + 16);
    QCOMPARE(a, SingleBar::socketPath("/run/user/1000", "xcb :0 ", "/h/.config//kestavor40/settings.sqlite3"));
    QVERIFY(a != SingleBar::socketPath("/run/user/1000", "xcb :1 ", "/h/.config/kestavor40/settings.sqlite3"));
    QVERIFY(a != SingleBar::socketPath("/run/user/1000", "xcb :0 ", "/g/.config/kestavor40/settings.sqlite3"));
    QVERIFY(!a.startsWith(
        SingleBar::socketPath("/run/user/1001", "xcb :0 ", "/h/.config/kestavor40/settings.sqlite3").left(16)));
}

void tst_app_singlebar::laterStartForwards_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("forwarded");

    QTest::newRow("same display and store") << "xcb :5 "
                                            << "/s/settings.sqlite3" << true;
    QTest::newRow("another display") << "xcb :6 "
                                     << "/s/settings.sqlite3" << false;
    QTest::newRow("another store") << "xcb :5 "
                                   << "/t/settings.sqlite3" << false;
}

void tst_app_singlebar::laterStartForwards()
{
    QFETCH(QString, display);
    QFETCH(QString, store);
    QFETCH(bool, forwarded);
    QTemporaryDir runtime;
    SingleBar first(runtime.path(), "xcb :5 ", "/s/settings.sqlite3");
    QCOMPARE(first.claim(), SingleBar::Start::First);
    int calls = 0;
    first.serve([&calls] { ++calls; });

    SingleBar later(runtime.path(), display, store);
    if (forwarded)
        QCOMPARE(claimOnThread(later), SingleBar::Start::Forwarded);
    else
        QCOMPARE(later.claim(), SingleBar::Start::First);
    QCOMPARE(calls, forwarded ? 1 : 0);
}

// A start while the bar is still starting: its request waits until the bar
// serves, and is answered then.
void tst_app_singlebar::requestsBeforeServe()
{
    QTemporaryDir runtime;
    SingleBar first(runtime.path(), "xcb :5 ", "/s/settings.sqlite3");
    QCOMPARE(first.claim(), SingleBar::Start::First);
    int calls = 0;
    QTimer::singleShot(300, &first, [&] { first.serve([&calls] { ++calls; }); });
    SingleBar later(runtime.path(), "xcb :5 ", "/s/settings.sqlite3");
    QCOMPARE(claimOnThread(later), SingleBar::Start::Forwarded);
    QCOMPARE(calls, 1);
}

// A bar that holds the claim and never takes requests (stopped, or stuck):
// later starts say so after a few seconds, also once its queue is full and a
// blocking connect would wait for ever.
void tst_app_singlebar::silentBarIsNoAnswer()
{
    QTemporaryDir runtime;
    SingleBar first(runtime.path(), "xcb :5 ", "/s/settings.sqlite3");
    QCOMPARE(first.claim(), SingleBar::Start::First);
    std::vector<std::unique_ptr<SingleBar>> later;
    std::vector<std::thread> threads;
    std::vector<SingleBar::Start> got(24, SingleBar::Start::First);
    // All made first: the threads must not read the list while it grows.
    for (std::size_t i = 0; i < got.size(); ++i)
        later.push_back(std::make_unique<SingleBar>(runtime.path(), "xcb :5 ", "/s/settings.sqlite3"));
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&got, bar = later[i].get(), i] { got[i] = bar->claim(); });
    for (auto& thread : threads)
        thread.join();
    for (const SingleBar::Start start : got)
        QCOMPARE(start, SingleBar::Start::NoAnswer);
}

// Without a runtime folder of its own (Qt refuses a fallback folder that is
// not the user's), and with a runtime folder whose socket path is too long,
// the check still finds the running bar.
void tst_app_singlebar::folderWithoutRoom_data()
{
    QTest::addColumn<QString>("under"); // the runtime folder inside the temporary one
    QTest::newRow("a long runtime folder") << QString(90, QLatin1Char('r'));
    QTest::newRow("a private folder") << QString();
}

void tst_app_singlebar::folderWithoutRoom()
{
    QFETCH(QString, under);
    QTemporaryDir temporary;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const auto restore = qScopeGuard([&oldTmp] { qputenv("TMPDIR", oldTmp); });
    QString runtime;
    if (!under.isEmpty()) {
        runtime = temporary.filePath(under);
        QVERIFY(QDir().mkpath(runtime));
    } else {
        QCOMPARE(SingleBar::privateFolder(), temporary.filePath("kestavor40-" + QString::number(::getuid())));
        runtime = SingleBar::privateFolder();
    }
    {
        SingleBar first(runtime, "xcb :5 ", "/s/settings.sqlite3");
        QCOMPARE(first.claim(), SingleBar::Start::First);
        int calls = 0;
        first.serve([&calls] { ++calls; });
        SingleBar later(runtime, "xcb :5 ", "/s/settings.sqlite3");
        QCOMPARE(claimOnThread(later), SingleBar::Start::Forwarded);
        QCOMPARE(calls, 1);
    }
    const QFileInfo folder(SingleBar::privateFolder());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(folder.permissions() & others, QFile::Permissions());
    // Opened up to others, it is no longer used.
    QVERIFY(QFile::setPermissions(folder.filePath(), folder.permissions() | QFile::ReadOther | QFile::ExeOther));
    QCOMPARE(SingleBar::privateFolder(), QString());
}

// The socket file of a bar that is gone stays behind; it must not be in the
// way of the next bar.
void tst_app_singlebar::endedBarFreesTheClaim()
{
    QTemporaryDir runtime;
    const QString path = SingleBar::socketPath(runtime.path(), "xcb :5 ", "/s/settings.sqlite3");
    {
        SingleBar first(runtime.path(), "xcb :5 ", "/s/settings.sqlite3");
        QCOMPARE(first.claim(), SingleBar::Start::First);
    }
    QFile leftover(path);
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleBar next(runtime.path(), "xcb :5 ", "/s/settings.sqlite3");
    QCOMPARE(next.claim(), SingleBar::Start::First);
    int calls = 0;
    next.serve([&calls] { ++calls; });
    SingleBar later(runtime.path(), "xcb :5 ", "/s/settings.sqlite3");
    QCOMPARE(claimOnThread(later), SingleBar::Start::Forwarded);
    QCOMPARE(calls, 1);
}

void tst_app_singlebar::plantedPrivateFolder_data()
{
    QTest::addColumn<QString>("planted");  // at kestavor40-<uid> in the temporary folder
    QTest::addColumn<bool>("longRuntime"); // a runtime folder too long for a socket; else none at all
    for (const bool longRuntime : {false, true}) {
        const char* runtime = longRuntime ? ", a long runtime folder" : ", no runtime folder";
        QTest::newRow(qPrintable(QStringLiteral("open to everyone") + runtime)) << "open" << longRuntime;
        QTest::newRow(qPrintable(QStringLiteral("readable by others") + runtime)) << "readable" << longRuntime;
        QTest::newRow(qPrintable(QStringLiteral("a link to a folder of ours") + runtime)) << "link" << longRuntime;
        QTest::newRow(qPrintable(QStringLiteral("a file") + runtime)) << "file" << longRuntime;
        QTest::newRow(qPrintable(QStringLiteral("another user's") + runtime)) << "foreign" << longRuntime;
    }
}

// Another user may make our private folder's name first, or a link there:
// the folder is refused, and says so on standard error, yet the second start
// still finds the first bar, at once.
void tst_app_singlebar::plantedPrivateFolder()
{
    QFETCH(QString, planted);
    QFETCH(bool, longRuntime);
    const passwd* nobody = ::getpwnam("nobody");
    if (planted == u"foreign" && (::getuid() != 0 || !nobody))
        QSKIP("making a folder owned by another user needs root and the user nobody");
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        qputenv("TMPDIR", oldTmp);
        if (!oldRuntime.isNull())
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    });
    const QDir tmp(temporary.path());
    const QString name = "kestavor40-" + QString::number(::getuid());
    const QByteArray place = QFile::encodeName(tmp.filePath(name));
    if (planted == u"file")
        QVERIFY(testsupport::writeFile(tmp.filePath(name), "x", 0644));
    else if (planted == u"link")
        QVERIFY(tmp.mkdir("ours") && ::symlink("ours", place.constData()) == 0);
    else // chmod as well, past the umask
        QVERIFY(::mkdir(place.constData(), 0700) == 0
                && ::chmod(place.constData(),
                           planted == u"open"           ? 0777
                               : planted == u"readable" ? 0755
                                                        : 0700)
                    == 0);
    if (planted == u"foreign")
        QCOMPARE(::chown(place.constData(), nobody->pw_uid, gid_t(-1)), 0);
    QString runtime;
    if (longRuntime) {
        runtime = tmp.filePath(QString(90, QLatin1Char('r')));
        QVERIFY(QDir().mkpath(runtime));
    } else {
        // Qt's own fallback taken too: no runtime folder at all.
        QVERIFY(
            testsupport::writeFile(tmp.filePath("runtime-" + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name)),
                                   "x", 0644));
    }
    const QString store = tmp.filePath("config/kestavor40/settings.sqlite3");
    QStringList before = tmp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    {
        StandardErrorCapture said;
        SingleBar first(runtime, "xcb :5 ", store);
        QCOMPARE(first.claim(), SingleBar::Start::First);
        int calls = 0;
        first.serve([&calls] { ++calls; });
        SingleBar later(runtime, "xcb :5 ", store);
        QCOMPARE(claimOnThread(later), SingleBar::Start::Forwarded);
        QCOMPARE(calls, 1);
        // Each start says why.
        const QString refusal = said.text();
        QCOMPARE(refusal.count("kestavor40: " + tmp.filePath(name) + " は自分だけのフォルダではないので使いません: "),
                 2);
    }
    // The planted name is left as it was, and the fresh folder is gone again.
    QStringList after = tmp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    before.sort();
    after.sort();
    after.removeAll("config");
    QCOMPARE(after, before);
    QCOMPARE(QFileInfo(tmp.filePath(name)).isSymLink(), planted == u"link");
}

QTEST_GUILESS_MAIN(tst_app_singlebar)
#include "tst_app_singlebar.moc"
