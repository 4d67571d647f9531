/*
 * Checks how LookWorkers spreads blocking looks at files over threads, with held looks in place of
 * slow mounts. A made-up mount table sorts paths into lanes by device number, a clock moved by the
 * test makes looks overdue, and a look's work blocks in Held until released. The Workers fixture
 * joins these: a posted look waits on its thread, then returns a function that records its answer
 * by name. Tests wait for begun before they move the clock or post more, then read queued(),
 * answered and failed.
 */
#include "platform/files/lookworkers.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// / and /data2 (a bind mount of /data's file system) on disks, /dead and
// /slow on network mounts; /slow is mounted twice, the later one covering.
constexpr char kMounts[] = "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                           "22 21 0:50 / /dead rw - fuse.slowfs slowfs rw\n"
                           "23 21 0:51 / /slow rw - fuse.slowfs slowfs rw\n"
                           "24 21 8:2 / /data rw shared:1 - ext4 /dev/sda2 rw\n"
                           "25 21 8:2 /sub /data2 rw - ext4 /dev/sda2 rw\n"
                           "26 21 0:60 / /mnt/with\\040blank rw - tmpfs tmpfs rw\n"
                           "27 23 0:52 / /slow rw - nfs4 server:/ rw\n";

// Measured on the test's own clock, so adding kStuckMs + 1, that is 1001, makes running looks
// overdue without real waiting.
constexpr int kStuckMs = 1000;

// A look that waits on its worker until the test lets it go.
struct Held {
    // Guards go; begun is atomic instead, because the test polls it without taking the lock.
    std::mutex mutex;
    std::condition_variable wake;
    bool go = false;
    std::atomic<bool> begun{false};

    // Sets begun before blocking, so the test can tell a look that occupies a thread from one
    // still queued. If release() came first, go is already true and the wait returns at once.
    void wait()
    {
        begun = true;
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return go; });
    }
    void release()
    {
        // Without the lock, go could change between the waiter's test of it and its sleep, and the
        // wake-up would be lost.
        std::lock_guard lock(mutex);
        go = true;
        wake.notify_all();
    }
};

// The workers with small limits, a clock the test moves, and thread starts it
// may refuse; every look posted is held until released.
struct Workers {
    Workers()
    {
        // The limits are small enough for a few looks to reach them: two pictures fill a lane,
        // three fill the pool up to the reserve (4 - 1), and six held threads reach the maximum.
        // Changing one shifts the outcomes expected in schedule_data.
        LookWorkers::Limits limits;
        limits.laneThreads = 2;
        limits.poolThreads = 4;
        limits.pressReserve = 1;
        limits.maxThreads = 6;
        limits.stuckMs = kStuckMs;
        limits.queueLimit = 8;
        // Hands the table out once and answers later calls with nullopt; the flag lives inside the
        // lambda, which therefore has to be mutable.
        limits.mountTable = [sent = false]() mutable -> std::optional<QByteArray> {
            if (sent)
                return std::nullopt;
            sent = true;
            return QByteArray(kMounts);
        };
        // Captures a copy of the shared pointer rather than this, so the counter lives as long as
        // anything that still holds the lambda.
        limits.clock = [now = now] { return now->load(); };
        limits.startThread = [threadsStart = threadsStart](std::function<void()> run) {
            if (!*threadsStart)
                return false;
            // Nothing joins this thread, so a look that is never released would keep it blocked.
            std::thread(std::move(run)).detach();
            return true;
        };
        workers = std::make_unique<LookWorkers>(std::move(limits));
        workers->open();
    }
    // Runs before the members are destroyed, so blocked looks are let go while the workers still
    // exist, also when a failed check has left the test early.
    ~Workers()
    {
        for (const auto& look : held)
            look->release();
    }

    // "picture /path" or "press /path"; the name of the look is that text.
    LookWorkers::Job job(const QString& look, const std::shared_ptr<Held>& h,
                         std::shared_ptr<std::atomic<bool>> stale = {})
    {
        // Registered before the job is handed over, so that releaseAll() and the destructor reach
        // it whatever becomes of the look.
        held.push_back(h);
        LookWorkers::Job job;
        job.press = look.startsWith(QLatin1String("press "));
        // Takes everything after the first blank, so "picture /dead/one too many" keeps its path
        // whole as "/dead/one too many".
        job.path = look.section(QLatin1Char(' '), 1);
        // The blocking part runs on the worker and the answer is the function it returns. The
        // lists have no lock, so that function and failed must run on the test's thread.
        job.work = [this, h, look]() -> std::function<void()> {
            h->wait();
            return [this, look] { answered << look; };
        };
        if (stale)
            job.stale = [stale] { return stale->load(); };
        job.failed = [this, look] { failed << look; };
        return job;
    }
    std::shared_ptr<Held> post(const QString& look, std::shared_ptr<std::atomic<bool>> stale = {})
    {
        auto h = std::make_shared<Held>();
        workers->post(job(look, h, std::move(stale)));
        return h;
    }
    // Posted together; each look's hold, in order.
    std::vector<std::shared_ptr<Held>> postTogether(const QStringList& looks,
                                                    const std::vector<std::shared_ptr<std::atomic<bool>>>& stale)
    {
        std::vector<LookWorkers::Job> jobs;
        std::vector<std::shared_ptr<Held>> holds;
        for (qsizetype i = 0; i < looks.size(); ++i) {
            holds.push_back(std::make_shared<Held>());
            jobs.push_back(job(looks[i], holds.back(), stale.at(size_t(i))));
        }
        // One call for the whole list is what makes the looks a group; posting them singly would
        // not test shared lanes and joint answers.
        workers->post(std::move(jobs));
        return holds;
    }
    void releaseAll()
    {
        for (const auto& look : held)
            look->release();
    }

    // The members that workers refers to are declared before it, so they are destroyed after it;
    // keep workers last.
    std::shared_ptr<std::atomic<qint64>> now = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic<bool>> threadsStart = std::make_shared<std::atomic<bool>>(true);
    QStringList answered;
    QStringList failed;
    std::vector<std::shared_ptr<Held>> held;
    std::unique_ptr<LookWorkers> workers;
};

enum class Outcome { Runs, Waits, Fails };

} // namespace

// Lets Outcome be used as a column type in schedule_data.
Q_DECLARE_METATYPE(Outcome)

class tst_platform_lookworkers : public QObject {
    Q_OBJECT
private slots:
    void lanes_data();
    void lanes();
    void schedule_data();
    void schedule();
    void looksThatMovedOnAreDropped();
    void queueIsBounded();
    void namesLieWhereTheirFoldersLie_data();
    void namesLieWhereTheirFoldersLie();
    void looksAskedForTogether_data();
    void looksAskedForTogether();
    void afterRunsOnceTheAnswerHasGone();
};

void tst_platform_lookworkers::lanes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("lane");
    // No other mount point lies above /usr/bin/gimp, so the root's device 8:1 is the lane.
    QTest::newRow("root") << "/usr/bin/gimp" << QByteArray("8:1");
    QTest::newRow("below a mount") << "/dead/apps/a.exe" << QByteArray("0:50");
    QTest::newRow("the mount point") << "/dead" << QByteArray("0:50");
    // A mount point matches by whole path parts: /deadline shares its first letters with /dead but
    // lies on the root.
    QTest::newRow("a name that only begins like one") << "/deadline/a.exe" << QByteArray("8:1");
    QTest::newRow("a bind mount of another") << "/data2/a.exe" << QByteArray("8:2");
    // The table writes a blank as \040, which must be decoded before the mount point can match the
    // path.
    QTest::newRow("an escaped blank") << "/mnt/with blank/a.exe" << QByteArray("0:60");
    QTest::newRow("the later of two on one point") << "/slow/a.exe" << QByteArray("0:52");
    // Folded, the path is /data/a.exe on 8:2; matched as written it would begin with /dead and
    // give 0:50.
    QTest::newRow("dots taken out") << "/dead/../data/./a.exe" << QByteArray("8:2");
    // Text without a leading slash is no path and goes to the lane called name, as does the empty
    // string.
    QTest::newRow("an icon name") << "gimp" << QByteArray("name");
    QTest::newRow("nothing") << "" << QByteArray("name");
}

void tst_platform_lookworkers::lanes()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, lane);
    QCOMPARE(MountTable(kMounts).laneOf(path), lane);
    // Without a table every path shares one lane.
    QCOMPARE(MountTable().laneOf(path), path.startsWith(QLatin1Char('/')) ? QByteArray("/") : QByteArray("name"));
}

// Looks are posted and held, wave after wave, each wave maybe run past the
// limit before the next; then one more is posted: it runs at once, waits (and
// runs once the held ones answer), or is answered as failed at once.
void tst_platform_lookworkers::schedule_data()
{
    QTest::addColumn<QList<QStringList>>("waves");
    QTest::addColumn<bool>("overdue");
    QTest::addColumn<bool>("threadsStart");
    QTest::addColumn<QString>("next");
    QTest::addColumn<Outcome>("outcome");
    const QStringList dead{"picture /dead/a", "picture /dead/b"};
    const QStringList slow{"picture /slow/a", "picture /slow/b"};
    const QStringList data{"picture /data/a", "picture /data/b"};
    const QStringList threeLanes{"picture /data/a", "picture /slow/a", "picture /dead/a"};
    using Waves = QList<QStringList>;

    // The lane still has a free thread here, one of two being used, so it is the equal path that
    // makes the second look wait.
    QTest::newRow("same path twice") << Waves{{"picture /data/a"}} << false << true << "picture /data/a"
                                     << Outcome::Waits;
    QTest::newRow("same path, a press after a picture")
        << Waves{{"picture /data/a"}} << false << true << "press /data/a" << Outcome::Waits;
    // Behind an overdue look a picture waits for the mount to come back, while a press in the next
    // row is told of the failure at once.
    QTest::newRow("two paths on one stuck mount, a picture")
        << Waves{{"picture /dead/a"}} << true << true << "picture /dead/b" << Outcome::Waits;
    QTest::newRow("two paths on one stuck mount, a press")
        << Waves{{"picture /dead/a"}} << true << true << "press /dead/b" << Outcome::Fails;
    QTest::newRow("a stuck mount and a healthy one")
        << Waves{{"picture /dead/a"}} << true << true << "picture /data/b" << Outcome::Runs;
    QTest::newRow("a press beside a stuck mount") << Waves{dead} << true << true << "press /data/b" << Outcome::Runs;
    // Two held looks use up laneThreads for a picture; the press below may still start a third
    // thread on the same lane.
    QTest::newRow("a picture while every worker of a mount waits")
        << Waves{slow} << false << true << "picture /slow/c" << Outcome::Waits;
    QTest::newRow("a press while every worker of a mount waits")
        << Waves{slow} << false << true << "press /slow/c" << Outcome::Runs;
    QTest::newRow("a bind mount is the same mount")
        << Waves{data} << false << true << "picture /data2/c" << Outcome::Waits;
    // Three busy threads leave just the reserve of one in a pool of four, so a picture on the free
    // root lane waits and a press gets the last place.
    QTest::newRow("pictures leave the reserve to presses")
        << Waves{threeLanes} << false << true << "picture /usr/x" << Outcome::Waits;
    QTest::newRow("a press takes the reserve") << Waves{threeLanes} << false << true << "press /usr/x" << Outcome::Runs;
    // Four overdue looks would fill the pool of four if they counted; they do not, so this picture
    // runs as the fifth thread of at most six.
    QTest::newRow("stuck looks leave the pool to the others")
        << Waves{dead, slow} << true << true << "picture /data/x" << Outcome::Runs;
    // Three waves of two make six held threads, which is maxThreads, so even the unused root lane
    // can start nothing.
    QTest::newRow("every thread held, a picture")
        << Waves{dead, slow, data} << true << true << "picture /usr/x" << Outcome::Waits;
    QTest::newRow("every thread held, a press")
        << Waves{dead, slow, data} << true << true << "press /usr/x" << Outcome::Fails;
    // Without waves no worker is running, so a refused thread start fails even a picture instead
    // of leaving it queued.
    QTest::newRow("a failed thread start, a picture")
        << Waves{} << false << false << "picture /data/a" << Outcome::Fails;
    QTest::newRow("a failed thread start, a press") << Waves{} << false << false << "press /data/a" << Outcome::Fails;
}

void tst_platform_lookworkers::schedule()
{
    QFETCH(QList<QStringList>, waves);
    QFETCH(bool, overdue);
    QFETCH(bool, threadsStart);
    QFETCH(QString, next);
    QFETCH(Outcome, outcome);
    Workers w;
    // Collects the looks of all waves, since earlier ones stay held while later ones are posted.
    std::vector<std::shared_ptr<Held>> first;
    for (const QStringList& wave : std::as_const(waves)) {
        for (const QString& look : wave)
            first.push_back(w.post(look));
        // The clock may move only after the looks have begun, or they might not count as running
        // past the limit.
        for (const auto& look : first)
            QTRY_VERIFY(look->begun);
        if (overdue)
            *w.now += kStuckMs + 1;
    }
    *w.threadsStart = threadsStart;

    const std::shared_ptr<Held> last = w.post(next);
    // The workers decide as the look is posted.
    QCOMPARE(w.workers->queued(), outcome == Outcome::Waits ? 1 : 0);
    // QTRY is used where a worker or an answer has to arrive; the plain checks that last has not
    // begun follow from the queue count above.
    switch (outcome) {
    case Outcome::Runs:
        QTRY_VERIFY(last->begun);
        break;
    case Outcome::Fails:
        QTRY_COMPARE(w.failed, QStringList{next});
        QVERIFY(!last->begun);
        break;
    case Outcome::Waits:
        QVERIFY(!last->begun);
        // Frees the threads and the paths in hand, after which the waiting look has to start
        // without another post.
        for (const auto& look : first)
            look->release();
        QTRY_VERIFY(last->begun);
        break;
    }
    w.releaseAll();
    // Each held look answers once and the last one adds one more unless it failed: three lanes and
    // a press that runs give 3 + 1 = 4.
    QTRY_COMPARE(w.answered.size(), qsizetype(first.size()) + (outcome == Outcome::Fails ? 0 : 1));
    QCOMPARE(w.failed.isEmpty(), outcome != Outcome::Fails);
}

// A page step leaves the looks of the page before without anyone waiting for
// them: behind a stuck mount they are dropped, not run, so hours of paging
// keep the queue as it was.
void tst_platform_lookworkers::looksThatMovedOnAreDropped()
{
    Workers w;
    const std::shared_ptr<Held> stuck = w.post(QStringLiteral("picture /dead/stuck"));
    QTRY_VERIFY(stuck->begun);
    *w.now += kStuckMs + 1;
    std::shared_ptr<std::atomic<bool>> previous;
    std::vector<std::shared_ptr<Held>> steps;
    for (int step = 0; step < 1000; ++step) {
        // The earlier step is marked stale before the next is posted, so the post can drop it and
        // at most one live look stays queued.
        if (previous)
            *previous = true;
        previous = std::make_shared<std::atomic<bool>>(false);
        steps.push_back(w.post(QStringLiteral("picture /dead/%1").arg(step), previous));
        QVERIFY(w.workers->queued() <= 1);
    }
    stuck->release();
    QTRY_VERIFY(steps.back()->begun);
    w.releaseAll();
    // Just the stuck look and the final step answer; the 999 steps between never begin.
    QTRY_COMPARE(w.answered.size(), 2);
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        QVERIFY(!steps[i]->begun);
    // Dropping a stale look is silent: it must not be reported as a failure.
    QVERIFY(w.failed.isEmpty());
}

void tst_platform_lookworkers::queueIsBounded()
{
    Workers w;
    const std::shared_ptr<Held> stuck = w.post(QStringLiteral("picture /dead/stuck"));
    QTRY_VERIFY(stuck->begun);
    *w.now += kStuckMs + 1;
    // The stuck look is running and does not count as queued, so these eight fill queueLimit
    // exactly.
    for (int i = 0; i < 8; ++i)
        w.post(QStringLiteral("picture /dead/%1").arg(i));
    QCOMPARE(w.workers->queued(), 8);
    // The newcomer is the one refused; the eight already waiting keep their places.
    w.post(QStringLiteral("picture /dead/one too many"));
    QTRY_COMPARE(w.failed, QStringList{"picture /dead/one too many"});
    QCOMPARE(w.workers->queued(), 8);
    // The queued looks are released before they begin, so each runs straight through once a thread
    // is free, giving 1 + 8 answers.
    w.releaseAll();
    stuck->release();
    QTRY_COMPARE(w.answered.size(), 9);
}

void tst_platform_lookworkers::namesLieWhereTheirFoldersLie_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("oneLane");
    const QStringList local{"/usr/share/icons", "/root/.icons", "/usr/share/pixmaps"};
    // An icon name shares a lane with a file only if its folders all lie there: these three and
    // the file are on 8:1.
    QTest::newRow("folders on the file's mount") << local << "/usr/share/applications/a.desktop" << true;
    QTest::newRow("folders on another mount") << local << "/data/a.desktop" << false;
    // One folder on another mount is enough to part the name from the file, although the other
    // three match.
    QTest::newRow("a folder on a dead mount") << (local + QStringList{"/dead/icons"}) << "/usr/a.desktop" << false;
    // With no folders known, the name cannot be placed on the file's mount, so the answer is no.
    QTest::newRow("no folders known") << QStringList{} << "/usr/a.desktop" << false;
    QTest::newRow("another name") << local << "other" << true;
}

void tst_platform_lookworkers::namesLieWhereTheirFoldersLie()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, path);
    QFETCH(bool, oneLane);
    Workers w;
    w.post(QStringLiteral("picture /usr/x"))->release();
    w.workers->setNameFolders(folders);
    QCOMPARE(w.workers->oneLane(QStringLiteral("gimp"), path), oneLane);
    // The arguments are swapped against the call above, so the row also checks that the order does
    // not matter.
    QCOMPARE(w.workers->laneCheck()(path, QStringLiteral("gimp")), oneLane);
}

// Pictures asked for together: those of one lane take one thread, one after
// another, and answer together once the last has run; a look gone stale by
// its turn is dropped; other lanes run beside them.
void tst_platform_lookworkers::looksAskedForTogether_data()
{
    QTest::addColumn<QStringList>("looks");
    QTest::addColumn<QList<int>>("staleBeforeTurn"); // looks gone stale before they start
    QTest::addColumn<QList<int>>("runAtOnce");       // begun before any is let go
    QTest::addColumn<QList<int>>("answeredAfter");   // answers in all once each live look is let go
    const QStringList oneLane{"picture /data/a", "picture /data/b", "picture /data2/c"};
    // The lane allows two threads, but a group uses one: releasing the first two looks answers
    // nothing, and the third brings all three answers at once.
    QTest::newRow("one lane") << oneLane << QList<int>{} << QList<int>{0} << QList<int>{0, 0, 3};
    QTest::newRow("one gone stale") << oneLane << QList<int>{1} << QList<int>{0} << QList<int>{0, 2};
    // The look on /dead answers alone after the second release, while the two on /data wait for
    // each other, hence 0, 1, 3.
    QTest::newRow("two lanes") << QStringList{"picture /data/a", "picture /dead/a", "picture /data/b"} << QList<int>{}
                               << QList<int>{0, 1} << QList<int>{0, 1, 3};
    // A press is not tied to the picture on its lane: both begin at once and answer separately.
    QTest::newRow("a press among them") << QStringList{"picture /data/a", "press /data/b"} << QList<int>{}
                                        << QList<int>{0, 1} << QList<int>{1, 2};
}

void tst_platform_lookworkers::looksAskedForTogether()
{
    QFETCH(QStringList, looks);
    QFETCH(QList<int>, staleBeforeTurn);
    QFETCH(QList<int>, runAtOnce);
    QFETCH(QList<int>, answeredAfter);
    Workers w;
    std::vector<std::shared_ptr<std::atomic<bool>>> stale;
    for (int i = 0; i < looks.size(); ++i)
        stale.push_back(std::make_shared<std::atomic<bool>>(false));
    const auto holds = w.postTogether(looks, stale);
    for (int i : runAtOnce)
        QTRY_VERIFY(holds[size_t(i)]->begun);
    // Gives a look that should not have started the time to do so, or the check below would pass
    // too early.
    QTest::qWait(20);
    for (int i = 0; i < looks.size(); ++i)
        QCOMPARE(holds[size_t(i)]->begun.load(), runAtOnce.contains(i));
    // The flags are set while the first look still holds the thread, so they are in place before
    // the marked looks have their turn.
    for (int i : staleBeforeTurn)
        *stale[size_t(i)] = true;
    // Counts live looks only, as answeredAfter has no entry for stale ones: with look 1 stale,
    // look 2 reads entry 1 and expects 2.
    qsizetype released = 0;
    for (int i = 0; i < looks.size(); ++i) {
        if (staleBeforeTurn.contains(i))
            continue;
        QTRY_VERIFY(holds[size_t(i)]->begun);
        holds[size_t(i)]->release();
        const int expected = answeredAfter.at(released++);
        QTRY_COMPARE(w.answered.size(), expected);
        // An expected count that is already reached passes at once, so the pause and second
        // compare catch an answer that comes too soon.
        QTest::qWait(10);
        QCOMPARE(w.answered.size(), expected);
    }
    for (int i : staleBeforeTurn)
        QVERIFY(!holds[size_t(i)]->begun);
    QVERIFY(w.failed.isEmpty());
}

// What a job does after its answer: the answer does not wait for it, and the
// job's path stays in hand until it is done.
void tst_platform_lookworkers::afterRunsOnceTheAnswerHasGone()
{
    Workers w;
    auto work = std::make_shared<Held>();
    auto after = std::make_shared<Held>();
    LookWorkers::Job job = w.job(QStringLiteral("picture /data/a"), work);
    job.after = [after] { after->wait(); };
    // Registers the second hold by hand, as job() knows just the first; otherwise an early return
    // would leave after blocked.
    w.held.push_back(after);
    w.workers->post(std::move(job));
    work->release();
    QTRY_COMPARE(w.answered, QStringList{"picture /data/a"});
    QTRY_VERIFY(after->begun);
    // Posted after the first answer has arrived, so it is the running after step that still keeps
    // this path in hand.
    const std::shared_ptr<Held> again = w.post(QStringLiteral("picture /data/a"));
    QTest::qWait(20);
    QVERIFY(!again->begun);
    after->release();
    QTRY_VERIFY(again->begun);
    again->release();
    QTRY_COMPARE(w.answered.size(), 2);
}

QTEST_GUILESS_MAIN(tst_platform_lookworkers)
#include "tst_platform_lookworkers.moc"
