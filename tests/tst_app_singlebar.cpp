#include "app/singlebar.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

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

class tst_singlebar : public QObject {
    Q_OBJECT
private slots:
    void socketPath();
    void laterStartForwards_data();
    void laterStartForwards();
    void requestsBeforeServe();
    void endedBarFreesTheClaim();
};

void tst_singlebar::socketPath()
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

void tst_singlebar::laterStartForwards_data()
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

void tst_singlebar::laterStartForwards()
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
void tst_singlebar::requestsBeforeServe()
{
    QTemporaryDir runtime;
    SingleBar first(runtime.path(), "xcb :5 ", "/s/settings.sqlite3");
    QCOMPARE(first.claim(), SingleBar::Start::First);
    SingleBar later(runtime.path(), "xcb :5 ", "/s/settings.sqlite3");
    QCOMPARE(claimOnThread(later), SingleBar::Start::Forwarded);
    int calls = 0;
    first.serve([&calls] { ++calls; });
    QCOMPARE(calls, 1);
}

// The socket file of a bar that is gone stays behind; it must not be in the
// way of the next bar.
void tst_singlebar::endedBarFreesTheClaim()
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

QTEST_GUILESS_MAIN(tst_singlebar)
#include "tst_app_singlebar.moc"
