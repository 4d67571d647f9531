#include "app/singlebar.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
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

QTEST_GUILESS_MAIN(tst_app_singlebar)
#include "tst_app_singlebar.moc"
