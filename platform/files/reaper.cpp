#include "platform/files/reaper.h"

#include <cerrno>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <vector>

namespace reaper {

namespace {

// Waiting takes next to nothing: a small stack is plenty.
constexpr size_t kStackBytes = 64 * 1024;

std::mutex unwatchedMutex;
// Children no thread could be started for: reaped, once they have ended, at a later call.
std::vector<pid_t> unwatched;

void* waitFor(void* child)
{
    const auto pid = pid_t(reinterpret_cast<intptr_t>(child));
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    return nullptr;
}

void reapEnded()
{
    std::lock_guard lock(unwatchedMutex);
    std::erase_if(unwatched, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

} // namespace

void reapWhenEnded(pid_t child)
{
    reapEnded();
    if (child <= 0)
        return;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        std::lock_guard lock(unwatchedMutex);
        unwatched.push_back(child);
        return;
    }
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attributes, kStackBytes);
    // The thread takes no signals: the program's handlers run on the user-interface thread.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    const int error = ::pthread_create(&thread, &attributes, waitFor, reinterpret_cast<void*>(intptr_t(child)));
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::lock_guard lock(unwatchedMutex);
        unwatched.push_back(child);
    }
}

} // namespace reaper
