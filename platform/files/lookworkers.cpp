#include "platform/files/lookworkers.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <thread>

struct LookWorkers::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> queue;
    int maxThreads = 4;
    int threads = 0;
    int idle = 0;
    bool open = false;
    bool closed = false;
};

namespace {

void runWorker(std::shared_ptr<LookWorkers::State> state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        ++state->idle;
        state->wake.wait(lock, [&] { return state->closed || (state->open && !state->queue.empty()); });
        --state->idle;
        if (state->closed) {
            --state->threads;
            return;
        }
        LookWorkers::Work work = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        std::function<void()> answer = work();
        work = nullptr;
        lock.lock();
        if (state->closed || !answer)
            continue;
        // The answer runs on the user-interface thread, and only while the
        // workers are open: closing happens there too, so the check and the
        // run cannot be split by a close.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state, answer = std::move(answer)] {
            if (!state->closed)
                answer();
            },
            Qt::QueuedConnection);
    }
}

// A thread that takes no signals: the program's handlers run on the
// user-interface thread, which is never the one stuck in the file system.
void startWorker(const std::shared_ptr<LookWorkers::State>& state)
{
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread(runWorker, state).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace

LookWorkers::LookWorkers(int maxThreads)
    : m_state(std::make_shared<State>())
{
    m_state->maxThreads = maxThreads;
}

LookWorkers::~LookWorkers()
{
    std::lock_guard lock(m_state->mutex);
    m_state->closed = true;
    m_state->queue.clear();
    m_state->wake.notify_all();
}

void LookWorkers::post(Work work)
{
    std::unique_lock lock(m_state->mutex);
    m_state->queue.push_back(std::move(work));
    // A new thread only where every one there is busy (or stuck).
    if (m_state->open && m_state->idle < int(m_state->queue.size()) && m_state->threads < m_state->maxThreads) {
        ++m_state->threads;
        startWorker(m_state);
    }
    // Woken after the unlock, the worker finds the lock free: a press's look
    // starts one switch sooner.
    lock.unlock();
    m_state->wake.notify_one();
}

void LookWorkers::open()
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->open)
        return;
    m_state->open = true;
    const int wanted = std::min<int>(int(m_state->queue.size()), m_state->maxThreads);
    for (; m_state->threads < wanted; ++m_state->threads)
        startWorker(m_state);
    m_state->wake.notify_all();
}
