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
        qCDebug(lcPlatform, "look workers: no thread: %s", error.what());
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
        QString path;
        QByteArray lane;
        qint64 startedMs;
    };
    struct Waiting {
        quint64 id;
        QByteArray lane;
        Job job;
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
};

namespace {

using State = LookWorkers::State;
// Threads handed a job, to be woken once the lock is let go: a woken thread
// then finds the lock free, and a press's look starts one switch sooner.
using ToWake = std::vector<std::shared_ptr<State::Idle>>;

void wakeAll(const ToWake& threads)
{
    for (const auto& thread : threads)
        thread->wake.notify_one();
}

// Runs on the user-interface thread, and only while the workers are open:
// closing happens there too, so the check and the run cannot be split by a close.
void answerLater(const std::shared_ptr<State>& state, std::function<void()> answer)
{
    if (!answer || state->closed)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, answer = std::move(answer)] {
        if (!state->closed)
            answer();
        },
        Qt::QueuedConnection);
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
    std::erase_if(s.queue, [](const State::Waiting& w) { return w.job.stale && w.job.stale(); });

    int working = int(std::count_if(s.running.begin(), s.running.end(), [&](const auto& r) { return !overdue(r); }));
    for (const bool presses : {true, false}) {
        for (auto it = s.queue.begin(); it != s.queue.end();) {
            const State::Waiting& w = *it;
            if (w.job.press != presses) {
                ++it;
                continue;
            }
            const auto fail = [&] {
                answerLater(state, w.job.failed);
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
                pathBusy = pathBusy || (!w.job.path.isEmpty() && r.path == w.job.path);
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
            std::function<void()> failed = job.job.failed;
            s.running.push_back({job.id, job.job.path, job.lane, now});
            if (hand(state, std::move(job), toWake)) {
                ++working;
                continue;
            }
            s.running.pop_back();
            answerLater(state, std::move(failed));
        }
    }
}

void runWorker(std::shared_ptr<State> state, State::Waiting job)
{
    const auto self = std::make_shared<State::Idle>();
    for (;;) {
        std::function<void()> answer = job.job.work ? job.job.work() : std::function<void()>();
        std::unique_lock lock(state->mutex);
        std::erase_if(state->running, [&](const State::Running& r) { return r.id == job.id; });
        answerLater(state, std::move(answer));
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
    if (std::optional<QByteArray> table = m_state->limits.mountTable())
        m_mounts = MountTable(*table);
    QByteArray lane = m_mounts.laneOf(job.path);
    std::unique_lock lock(m_state->mutex);
    // Stale jobs are dropped first; a queue full of live ones refuses the new job.
    std::erase_if(m_state->queue, [](const State::Waiting& w) { return w.job.stale && w.job.stale(); });
    if (int(m_state->queue.size()) >= m_state->limits.queueLimit) {
        answerLater(m_state, std::move(job.failed));
        return;
    }
    m_state->queue.push_back({++m_state->nextId, std::move(lane), std::move(job)});
    ToWake toWake;
    dispatch(m_state, toWake);
    lock.unlock();
    wakeAll(toWake);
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
