// A read-only passthrough file system that answers slowly, or not at all: the
// end-to-end tests put a slot's file on it to stand for a slow or dead
// network mount.
//
//   slowfs SOURCE MOUNTPOINT DELAY_MS [--ctime-is-mtime]
//
// Shows the folder SOURCE at MOUNTPOINT and waits DELAY_MS before answering
// each request. With --ctime-is-mtime a file's change time is reported as its
// modification time, as SFTP and WebDAV mounts report it. SIGUSR1 makes it hang: every request from then on (and every
// one still waiting out its delay) is held without an answer; SIGUSR2 lets the
// held ones go and answers again. It runs in the foreground until unmounted
// (fusermount3 -u -z MOUNTPOINT) or sent SIGTERM. The kernel is told to keep
// nothing, so every stat and read of the caller comes here.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string g_source;
long g_delayMs = 0;
bool g_ctimeIsMtime = false;
// Written from the signal handlers: lock-free, so safe there.
std::atomic<bool> g_hung{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void nap(long ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep is a cancellation point, so the loop's threads can still be
    // ended when the file system is taken down.
    nanosleep(&ts, nullptr);
}

// Every request passes here first: it writes "TID OPERATION PATH" to stderr
// (the caller's thread, so a test can tell that its program asked), waits out
// the delay in small steps and then, for as long as the file system is hung,
// does not come back.
void holdRequest(const char* op, const char* path)
{
    // One write per line: lines of threads at once do not mix.
    char line[PATH_MAX + 64];
    const int n = std::snprintf(line, sizeof line, "%d %s %s\n", int(fuse_get_context()->pid), op, path);
    if (n > 0 && ::write(STDERR_FILENO, line, size_t(std::min(n, int(sizeof line) - 1))) < 0) {
        // Nothing to do: the log is only a help.
    }
    for (long waited = 0; waited < g_delayMs; waited += 10)
        nap(10);
    while (g_hung.load())
        nap(20);
}

std::string real(const char* path) { return g_source + path; }

void onSignal(int sig) { g_hung.store(sig == SIGUSR1); }

void* fs_init(fuse_conn_info*, fuse_config* cfg)
{
    // No attribute, name or page caching: each look of the caller is a request.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    return nullptr;
}

int fs_getattr(const char* path, struct stat* st, fuse_file_info*)
{
    holdRequest("getattr", path);
    if (lstat(real(path).c_str(), st) != 0)
        return -errno;
    if (g_ctimeIsMtime)
        st->st_ctim = st->st_mtim;
    return 0;
}

int fs_access(const char* path, int mask)
{
    holdRequest("access", path);
    return ::access(real(path).c_str(), mask) == 0 ? 0 : -errno;
}

int fs_readlink(const char* path, char* buf, size_t size)
{
    holdRequest("readlink", path);
    if (size == 0)
        return -EINVAL;
    const ssize_t n = ::readlink(real(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int fs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    holdRequest("readdir", path);
    DIR* dir = opendir(real(path).c_str());
    if (!dir)
        return -errno;
    while (const dirent* e = ::readdir(dir)) {
        if (fill(buf, e->d_name, nullptr, 0, fuse_fill_dir_flags(0)) != 0)
            break;
    }
    closedir(dir);
    return 0;
}

int fs_open(const char* path, fuse_file_info* fi)
{
    holdRequest("open", path);
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = ::open(real(path).c_str(), fi->flags & ~(O_CREAT | O_TRUNC));
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int fs_read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    holdRequest("read", path);
    const ssize_t n = pread(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int fs_release(const char*, fuse_file_info* fi)
{
    // A release has no caller waiting on it: answered at once, so that the
    // descriptors of a hung caller can still be given back.
    close(int(fi->fh));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    g_ctimeIsMtime = argc == 5 && std::strcmp(argv[4], "--ctime-is-mtime") == 0;
    if (argc != 4 && !g_ctimeIsMtime) {
        std::fprintf(stderr, "usage: slowfs SOURCE MOUNTPOINT DELAY_MS [--ctime-is-mtime]\n");
        return 2;
    }
    char resolved[PATH_MAX];
    if (!realpath(argv[1], resolved)) {
        std::perror(argv[1]);
        return 2;
    }
    g_source = resolved;
    char* end = nullptr;
    g_delayMs = std::strtol(argv[3], &end, 10);
    if (*argv[3] == '\0' || *end != '\0' || g_delayMs < 0) {
        std::fprintf(stderr, "slowfs: '%s' is no delay in milliseconds\n", argv[3]);
        return 2;
    }

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
    sigaction(SIGUSR2, &sa, nullptr);

    fuse_operations ops{};
    ops.init = fs_init;
    ops.getattr = fs_getattr;
    ops.access = fs_access;
    ops.readlink = fs_readlink;
    ops.readdir = fs_readdir;
    ops.open = fs_open;
    ops.read = fs_read;
    ops.release = fs_release;

    char prog[] = "slowfs";
    char fg[] = "-f";
    char opt[] = "-o";
    char opts[] = "ro,fsname=slowfs,subtype=slowfs";
    char* args[] = {prog, fg, opt, opts, argv[2], nullptr};
    return fuse_main(5, args, &ops, nullptr);
}
