#include "platform/files/reaper.h"

#include <cerrno>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace reaper {

namespace {

// Waiting takes next to nothing: a small stack is plenty.
constexpr size_t kStackBytes = 64 * 1024;
// How often children without a descriptor of their own are looked at, while
// there are any; otherwise the thread sleeps until a child ends.
constexpr int kUnwatchedPollMs = 1000;

struct Child {
    pid_t pid;
    int pidfd; // -1: none could be opened (the descriptors are used up), looked at now and then
};

// The children not reaped yet, shared by the callers and the one waiting thread.
struct Children {
    std::mutex mutex;
    std::vector<Child> list;
    int wake = -1; // an eventfd the callers write to when the list grows
    bool waiting = false;
};

Children& children()
{
    static Children* shared = new Children; // never destroyed: the thread may outlive main()
    return *shared;
}

int openPidfd(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

// Reaps each child on the list that has ended; the caller holds the lock.
void reapEnded(std::vector<Child>& list)
{
    std::erase_if(list, [](const Child& child) {
        if (::waitpid(child.pid, nullptr, WNOHANG) == 0)
            return false;
        if (child.pidfd >= 0)
            ::close(child.pidfd);
        return true;
    });
}

// The one thread for all children: it sleeps in poll() on their pidfds, which
// become readable when a child ends, and on the eventfd that says the list grew.
void* waitForChildren(void*)
{
    Children& shared = children();
    std::vector<pollfd> watched;
    for (;;) {
        bool polling = false;
        {
            std::lock_guard lock(shared.mutex);
            reapEnded(shared.list);
            watched.assign(1, pollfd{shared.wake, POLLIN, 0});
            for (const Child& child : shared.list) {
                if (child.pidfd >= 0)
                    watched.push_back({child.pidfd, POLLIN, 0});
                else
                    polling = true;
            }
        }
        if (::poll(watched.data(), nfds_t(watched.size()), polling ? kUnwatchedPollMs : -1) > 0
            && (watched[0].revents & POLLIN)) {
            eventfd_t ignored;
            ::eventfd_read(shared.wake, &ignored);
        }
    }
    return nullptr;
}

// Starts the waiting thread once; false while it cannot be (no eventfd, no
// thread to be had), and a later call tries again.
bool startWaiting(Children& shared)
{
    if (shared.waiting)
        return true;
    if (shared.wake < 0)
        shared.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared.wake < 0)
        return false;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attributes, kStackBytes);
    // The thread takes no signals: the program's handlers run on the user-interface thread.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    shared.waiting = ::pthread_create(&thread, &attributes, waitForChildren, nullptr) == 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::pthread_attr_destroy(&attributes);
    return shared.waiting;
}

} // namespace

void reapWhenEnded(pid_t child)
{
    Children& shared = children();
    std::lock_guard lock(shared.mutex);
    // Without the thread, what has ended by now is reaped here; with it, only
    // the thread reaps (and closes the pidfds it polls).
    if (!shared.waiting)
        reapEnded(shared.list);
    if (child <= 0)
        return;
    // The child is nobody else's to reap, so its pid cannot be taken by another
    // process before the pidfd is open.
    shared.list.push_back({child, openPidfd(child)});
    if (startWaiting(shared))
        ::eventfd_write(shared.wake, 1);
}

} // namespace reaper
