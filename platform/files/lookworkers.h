#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The mounts as /proc/self/mountinfo lists them, to tell the mount of a path
// from its text alone: the path itself is never touched, so a mount that does
// not answer cannot hold up the asking.
class MountTable final {
public:
    MountTable() = default;
    explicit MountTable(const QByteArray& mountinfo);

    // The lane of the mount the path lies on (its device, shared by the bind
    // mounts of one file system): the longest mount point that is the path or
    // a folder above it, after "." and ".." are taken out of the text. A text
    // that is not an absolute path (a name of the icon theme) has a lane of its own.
    QByteArray laneOf(const QString& path) const;

private:
    struct Mount {
        QString point;
        QByteArray device;
    };
    std::vector<Mount> m_mounts;
};

// Runs looks at files on threads of their own, so that a file system that
// answers slowly, or never, can neither stall the user-interface thread nor
// keep another file from being looked at:
// - one look per path at a time: a second look at a path waits, without a
//   thread, until the first has answered;
// - a lane per mount: a lane runs a few looks at once, and one whose oldest
//   look has run past the limit takes no more threads; its pictures wait and
//   its presses are answered as failed at once;
// - a pool: the looks that have not run past the limit share a few threads,
//   some of them kept for presses; those past it are lost to their lanes but
//   not to the others, up to a bound on all threads;
// - a look nobody waits for any more is dropped before it starts, and the
//   queue is bounded;
// - a thread that cannot be started answers its look as failed;
// - pictures asked for together, and those asked for by answers that run
//   together, share a thread where they share a lane, and answer together.
// Nothing ever waits for a worker: the program may end while one is stuck (it
// holds no window, lock or store of the program's).
class LookWorkers final {
public:
    // What a worker runs; the function it returns runs on the user-interface
    // thread afterwards, unless the workers have been closed by then.
    using Work = std::function<std::function<void()>()>;

    struct Job {
        bool press = false;
        QString path;
        Work work;
        // Asked on any thread, under the workers' lock: true drops the job.
        std::function<bool()> stale;
        // Runs on the user-interface thread when the job cannot be run.
        std::function<void()> failed;
        // Runs on the worker once the job's answer has gone to the
        // user-interface thread: what the answer need not wait for. The job
        // holds its lane and path until it has run.
        std::function<void()> after;
    };

    struct Limits {
        int laneThreads = 4;  // looks of one lane at once (presses may take pressReserve more)
        int poolThreads = 8;  // looks at once that have not run past stuckMs
        int pressReserve = 2; // of those, the ones pictures may not take
        int maxThreads = 32;  // threads in all, idle and stuck ones included
        int stuckMs = 3000;   // a look running this long holds up its lane
        int queueLimit = 64;  // jobs waiting at once; one more is answered as failed
        // The text of the mount table when it has changed since the last call
        // (the first call gives it); nullopt when it has not.
        std::function<std::optional<QByteArray>()> mountTable;
        // Milliseconds on a steady clock.
        std::function<qint64()> clock;
        // Starts a thread that runs the function; false when none can be started.
        std::function<bool(std::function<void()>)> startThread;
    };

    // With the limits above. Empty functions of the limits are the system's
    // own: /proc/self/mountinfo, the steady clock and threads that take no signals.
    LookWorkers();
    explicit LookWorkers(Limits limits);
    // Closes: queued work is dropped, answers still to come are never run.
    ~LookWorkers();
    LookWorkers(const LookWorkers&) = delete;
    LookWorkers& operator=(const LookWorkers&) = delete;

    // Queues the job; nothing is run before open(). Called on the
    // user-interface thread.
    void post(Job job);
    // Queues pictures asked for together (a page's): those of one lane take
    // one thread and run one after another, each dropped unseen once it has
    // gone stale, and their answers run together, in one turn of the event
    // loop. A press among them is queued on its own.
    void post(std::vector<Job> jobs);
    // From now on the queued work and any new work run.
    void open();
    // Jobs waiting for a thread now; jobs posted together count once for each lane.
    int queued() const;

    // The folders where names of the icon theme are looked for: a name lies in
    // their lane where they all lie on one mount, else in a lane of its own.
    void setNameFolders(const QStringList& folders);
    // True when both lie in one lane, so that whatever holds up a look at one
    // holds up a look at the other: a look at one may look at the other in
    // the same turn. Asked on any thread; for tests (the looks use laneCheck).
    bool oneLane(const QString& a, const QString& b) const;
    // The same, as a function that may outlive the workers.
    std::function<bool(const QString&, const QString&)> laneCheck() const;

    // Shared with the workers, which outlive the object when stuck.
    struct State;

private:
    std::shared_ptr<State> m_state;
};
