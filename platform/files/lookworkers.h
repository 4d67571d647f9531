#pragma once

#include <functional>
#include <memory>

// Runs looks at files on threads of their own, so that a file system that
// answers slowly, or never, cannot stall the user-interface thread. A look
// that never comes back keeps its thread; the others go on on new threads,
// up to a few. Nothing ever waits for a worker: the program may end while
// one is stuck (it holds no window, lock or store of the program's).
class LookWorkers final {
public:
    // What a worker runs; the function it returns runs on the user-interface
    // thread afterwards, unless the workers have been closed by then.
    using Work = std::function<std::function<void()>()>;

    explicit LookWorkers(int maxThreads = 4);
    // Closes: queued work is dropped, answers still to come are never run.
    ~LookWorkers();
    LookWorkers(const LookWorkers&) = delete;
    LookWorkers& operator=(const LookWorkers&) = delete;

    // Queues the work; nothing is run before open().
    void post(Work work);
    // From now on the queued work and any new work run.
    void open();

    // Shared with the workers, which outlive the object when stuck.
    struct State;

private:
    std::shared_ptr<State> m_state;
};
