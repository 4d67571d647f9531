#include "platform/files/lookworkers.h"

#include "platform/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// mountinfo writes a blank, a tab, a newline and a backslash in a mount point as \ and three octal digits.
QString unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype j) { return j < field.size() && field[j] >= '0' && field[j] <= '7'; };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QString::fromLocal8Bit(out);
}

// Reads /proc/self/mountinfo the first time, and again only when the kernel
// says the mounts have changed (the file polls as changed then). The kernel
// writes it from memory: no mount is asked anything.
class MountInfo final {
public:
    ~MountInfo()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::optional<QByteArray> operator()()
    {
        if (m_fd < 0) {
            if (m_tried)
                return std::nullopt;
            m_tried = true;
            m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            if (m_fd < 0)
                return QByteArray();
        } else {
            pollfd p{m_fd, POLLPRI, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLPRI | POLLERR)))
                return std::nullopt;
        }
        QByteArray text;
        char buffer[8192];
        if (::lseek(m_fd, 0, SEEK_SET) != 0)
            return text;
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, n);
        }
        return text;
    }

private:
    int m_fd = -1;
    bool m_tried = false;
};

// A thread that takes no signals: the program's handlers run on the
// user-interface thread, which is never the one stuck in the file system.
bool startQuietThread(std::function<void()> run)
{
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool started = true;
    try {
        std::thread(std::move(run)).detach();
    } catch (const std::system_error& error) {
        // The thread limit (a user's TasksMax, ulimit -u): the look is answered as failed.
        qCDebug(lcFiles, "look workers: no thread: %s", error.what());
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

} // namespace

MountTable::MountTable(const QByteArray& mountinfo)
{
    // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS ... - TYPE SOURCE OPTIONS
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || !fields[4].startsWith('/'))
            continue;
        m_mounts.push_back({unescaped(fields[4]), fields[2]});
    }
}

QByteArray MountTable::laneOf(const QString& path) const
{
    if (!path.startsWith(QLatin1Char('/')))
        return QByteArrayLiteral("name");
    const QString clean = QDir::cleanPath(path);
    const Mount* best = nullptr;
    for (const Mount& mount : m_mounts) {
        const bool above = mount.point == QLatin1String("/") || clean == mount.point
            || (clean.startsWith(mount.point) && clean.at(mount.point.size()) == QLatin1Char('/'));
        // A later mount on the same point covers the earlier one.
        if (above && (!best || mount.point.size() >= best->point.size()))
            best = &mount;
    }
    return best ? best->device : QByteArrayLiteral("/");
}

struct LookWorkers::State {
    struct Running {
        quint64 id;
        QStringList paths;
        QByteArray lane;
        // When its look now running began: each look of a group counts on its own.
        qint64 startedMs;
    };
    // What waits for a thread: one job, or pictures of one lane asked for together.
    struct Waiting {
        quint64 id;
        QByteArray lane;
        bool press;
        std::vector<Job> jobs;
    };
    // A thread with nothing to do waits here for the job it is handed.
    struct Idle {
        std::condition_variable wake;
        std::optional<Waiting> job;
    };

    mutable std::mutex mutex;
    Limits limits;
    std::deque<Waiting> queue;
    std::vector<Running> running;
    std::vector<std::shared_ptr<Idle>> idle;
    int threads = 0;
    quint64 nextId = 0;
    bool open = false;
    std::atomic<bool> closed{false};

    // What tells the lanes, under a lock of its own: the workers ask too.
    mutable std::mutex lanesMutex;
    MountTable mounts;
    QStringList nameFolders;
    QByteArray nameLane = QByteArrayLiteral("name");

    // On the user-interface thread only: while pictures' answers run, the
    // looks they ask for wait here, to be posted together once they have run.
    bool answering = false;
    std::vector<Job> held;

    // Under lanesMutex.
    QByteArray laneOf(const QString& path) const
    {
        return path.startsWith(QLatin1Char('/')) || path.isEmpty() ? mounts.laneOf(path) : nameLane;
    }
    void learnNameLane()
    {
        nameLane = QByteArrayLiteral("name");
        QByteArray common;
        for (const QString& folder : std::as_const(nameFolders)) {
            const QByteArray lane = mounts.laneOf(folder);
            if (!common.isEmpty() && lane != common)
                return;
            common = lane;
        }
        if (!common.isEmpty())
            nameLane = common;
    }
};

namespace {

using State = LookWorkers::State;
using Job = LookWorkers::Job;
// Threads handed a job, to be woken once the lock is let go: a woken thread
// then finds the lock free, and a press's look starts one switch sooner.
using ToWake = std::vector<std::shared_ptr<State::Idle>>;

void wakeAll(const ToWake& threads)
{
    for (const auto& thread : threads)
        thread->wake.notify_one();
}

void enqueue(const std::shared_ptr<State>& state, std::vector<Job> jobs);

// Runs on the user-interface thread, and only while the workers are open:
// closing happens there too, so the check and the run cannot be split by a
// close. The looks pictures' answers ask for go to the workers together.
void answerLater(const std::shared_ptr<State>& state, std::function<void()> answer, bool pictures = false)
{
    if (!answer || state->closed)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, answer = std::move(answer), pictures] {
        if (state->closed)
            return;
        if (!pictures) {
            answer();
            return;
        }
        const bool outer = std::exchange(state->answering, true);
        std::vector<Job> outerHeld = std::exchange(state->held, {});
        answer();
        std::vector<Job> asked = std::exchange(state->held, std::move(outerHeld));
        state->answering = outer;
        if (!asked.empty())
            enqueue(state, std::move(asked));
        },
        Qt::QueuedConnection);
}

// The answers of jobs that ran together, as one; empty for none.
std::function<void()> together(std::vector<std::function<void()>> answers)
{
    if (answers.size() <= 1)
        return answers.empty() ? std::function<void()>() : std::move(answers.front());
    return [answers = std::move(answers)] {
        for (const auto& answer : answers)
            answer();
    };
}

std::function<void()> allFailed(const std::vector<Job>& jobs)
{
    std::vector<std::function<void()>> failed;
    for (const Job& job : jobs) {
        if (job.failed)
            failed.push_back(job.failed);
    }
    return together(std::move(failed));
}

bool isStale(const Job& job) { return job.stale && job.stale(); }

// Takes the jobs nobody waits for out of the queue; under the lock.
void dropStale(State& s)
{
    for (State::Waiting& w : s.queue)
        std::erase_if(w.jobs, isStale);
    std::erase_if(s.queue, [](const State::Waiting& w) { return w.jobs.empty(); });
}

void runWorker(std::shared_ptr<State> state, State::Waiting job);

// Hands the job to an idle thread, or to a new one; false when no thread can be had.
bool hand(const std::shared_ptr<State>& state, State::Waiting job, ToWake& toWake)
{
    if (!state->idle.empty()) {
        std::shared_ptr<State::Idle> thread = std::move(state->idle.back());
        state->idle.pop_back();
        thread->job = std::move(job);
        toWake.push_back(std::move(thread));
        return true;
    }
    ++state->threads;
    if (state->limits.startThread([state, job = std::move(job)]() mutable { runWorker(state, std::move(job)); }))
        return true;
    --state->threads;
    return false;
}

// Starts every waiting job the rules let start now, presses first; answers as
// failed the presses that cannot be made. Under the lock.
void dispatch(const std::shared_ptr<State>& state, ToWake& toWake)
{
    State& s = *state;
    if (!s.open || s.closed)
        return;
    const LookWorkers::Limits& limits = s.limits;
    const qint64 now = limits.clock();
    const auto overdue = [&](const State::Running& r) { return now - r.startedMs > limits.stuckMs; };

    // Looks for positions that have moved on are dropped unseen.
    dropStale(s);

    int working = int(std::count_if(s.running.begin(), s.running.end(), [&](const auto& r) { return !overdue(r); }));
    for (const bool presses : {true, false}) {
        for (auto it = s.queue.begin(); it != s.queue.end();) {
            const State::Waiting& w = *it;
            if (w.press != presses) {
                ++it;
                continue;
            }
            const auto fail = [&] {
                answerLater(state, allFailed(w.jobs));
                it = s.queue.erase(it);
            };
            int inLane = 0;
            bool stuck = false;
            bool pathBusy = false;
            for (const State::Running& r : s.running) {
                if (r.lane == w.lane) {
                    ++inLane;
                    stuck = stuck || overdue(r);
                }
                for (const Job& job : w.jobs)
                    pathBusy = pathBusy || (!job.path.isEmpty() && r.paths.contains(job.path));
            }
            // A mount that has stopped answering: its pictures wait for it, a
            // press is told at once.
            if (stuck) {
                if (presses)
                    fail();
                else
                    ++it;
                continue;
            }
            const int laneLimit = limits.laneThreads + (presses ? limits.pressReserve : 0);
            const int poolLimit = limits.poolThreads - (presses ? 0 : limits.pressReserve);
            if (pathBusy || inLane >= laneLimit || working >= poolLimit) {
                ++it;
                continue;
            }
            // Every thread there may be is taken, by looks that have stopped answering.
            if (s.idle.empty() && s.threads >= limits.maxThreads) {
                if (presses)
                    fail();
                else
                    ++it;
                continue;
            }
            State::Waiting job = std::move(*it);
            it = s.queue.erase(it);
            std::function<void()> failed = allFailed(job.jobs);
            QStringList paths;
            for (const Job& j : job.jobs)
                paths << j.path;
            s.running.push_back({job.id, std::move(paths), job.lane, now});
            if (hand(state, std::move(job), toWake)) {
                ++working;
                continue;
            }
            s.running.pop_back();
            answerLater(state, std::move(failed));
        }
    }
}

// Runs the jobs one after another; a job gone stale by its turn is dropped.
std::function<void()> runJobs(const std::shared_ptr<State>& state, State::Waiting& job)
{
    std::vector<std::function<void()>> answers;
    for (size_t i = 0; i < job.jobs.size(); ++i) {
        Job& j = job.jobs[i];
        if (i > 0) {
            std::lock_guard lock(state->mutex);
            if (state->closed)
                break;
            if (isStale(j))
                continue;
            const auto self = std::find_if(state->running.begin(), state->running.end(),
                                           [&](const State::Running& r) { return r.id == job.id; });
            if (self != state->running.end())
                self->startedMs = state->limits.clock();
        }
        if (std::function<void()> answer = j.work ? j.work() : std::function<void()>())
            answers.push_back(std::move(answer));
    }
    return together(std::move(answers));
}

void runWorker(std::shared_ptr<State> state, State::Waiting job)
{
    const auto self = std::make_shared<State::Idle>();
    for (;;) {
        std::function<void()> answer = runJobs(state, job);
        answerLater(state, std::move(answer), !job.press);
        for (const Job& j : job.jobs) {
            if (j.after && !state->closed)
                j.after();
        }
        std::unique_lock lock(state->mutex);
        std::erase_if(state->running, [&](const State::Running& r) { return r.id == job.id; });
        job = {};
        if (state->closed) {
            --state->threads;
            return;
        }
        state->idle.push_back(self);
        ToWake toWake;
        dispatch(state, toWake);
        // Threads left by looks that answered at last do not stay beyond the pool.
        const bool spare = !self->job && int(state->idle.size()) > state->limits.poolThreads;
        if (spare) {
            std::erase(state->idle, self);
            --state->threads;
        }
        lock.unlock();
        wakeAll(toWake);
        if (spare)
            return;
        lock.lock();
        self->wake.wait(lock, [&] { return state->closed || self->job.has_value(); });
        if (!self->job) {
            std::erase(state->idle, self);
            --state->threads;
            return;
        }
        job = std::move(*self->job);
        self->job.reset();
    }
}

// Queues the jobs, pictures of one lane together, each press alone; on the
// user-interface thread.
void enqueue(const std::shared_ptr<State>& state, std::vector<Job> jobs)
{
    State& s = *state;
    std::vector<State::Waiting> entries;
    {
        std::lock_guard lanes(s.lanesMutex);
        if (std::optional<QByteArray> table = s.limits.mountTable()) {
            s.mounts = MountTable(*table);
            s.learnNameLane();
        }
        for (Job& job : jobs) {
            QByteArray lane = s.laneOf(job.path);
            const auto same = std::find_if(entries.begin(), entries.end(), [&](const State::Waiting& w) {
                return !job.press && !w.press && w.lane == lane;
            });
            if (same != entries.end()) {
                same->jobs.push_back(std::move(job));
                continue;
            }
            const bool press = job.press;
            std::vector<Job> one;
            one.push_back(std::move(job));
            entries.push_back({0, std::move(lane), press, std::move(one)});
        }
    }
    std::unique_lock lock(s.mutex);
    // Stale jobs are dropped first; a queue full of live ones refuses the new job.
    dropStale(s);
    for (State::Waiting& entry : entries) {
        if (int(s.queue.size()) >= s.limits.queueLimit) {
            answerLater(state, allFailed(entry.jobs));
            continue;
        }
        entry.id = ++s.nextId;
        s.queue.push_back(std::move(entry));
    }
    ToWake toWake;
    dispatch(state, toWake);
    lock.unlock();
    wakeAll(toWake);
}

} // namespace

LookWorkers::LookWorkers()
    : LookWorkers(Limits{})
{
}

LookWorkers::LookWorkers(Limits limits)
    : m_state(std::make_shared<State>())
{
    if (!limits.mountTable)
        limits.mountTable = [info = std::make_shared<MountInfo>()] { return (*info)(); };
    if (!limits.clock)
        limits.clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    if (!limits.startThread)
        limits.startThread = startQuietThread;
    m_state->limits = std::move(limits);
}

LookWorkers::~LookWorkers()
{
    std::lock_guard lock(m_state->mutex);
    m_state->closed = true;
    m_state->queue.clear();
    for (const auto& thread : m_state->idle)
        thread->wake.notify_one();
}

void LookWorkers::post(Job job)
{
    std::vector<Job> one;
    one.push_back(std::move(job));
    post(std::move(one));
}

void LookWorkers::post(std::vector<Job> jobs)
{
    // Asked for by pictures' answers: posted with the others once they have run.
    if (m_state->answering) {
        for (Job& job : jobs)
            m_state->held.push_back(std::move(job));
        return;
    }
    enqueue(m_state, std::move(jobs));
}

void LookWorkers::open()
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->open)
        return;
    m_state->open = true;
    ToWake toWake;
    dispatch(m_state, toWake);
    lock.unlock();
    wakeAll(toWake);
}

int LookWorkers::queued() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->queue.size());
}

void LookWorkers::setNameFolders(const QStringList& folders)
{
    std::lock_guard lanes(m_state->lanesMutex);
    m_state->nameFolders.clear();
    for (const QString& folder : folders) {
        if (folder.startsWith(QLatin1Char('/')))
            m_state->nameFolders << folder;
    }
    m_state->learnNameLane();
}

bool LookWorkers::oneLane(const QString& a, const QString& b) const { return laneCheck()(a, b); }

std::function<bool(const QString&, const QString&)> LookWorkers::laneCheck() const
{
    return [state = m_state](const QString& a, const QString& b) {
        std::lock_guard lanes(state->lanesMutex);
        return state->laneOf(a) == state->laneOf(b);
    };
}
