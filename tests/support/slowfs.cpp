// A passthrough file system that answers slowly, or not at all: the end-to-end
// tests put a slot's file, or the store, on it to stand for a slow or dead
// network mount.
//
//   slowfs SOURCE MOUNTPOINT DELAY_MS [rw] [--ctime-is-mtime]
//
// Shows the folder SOURCE at MOUNTPOINT, read-only unless rw is given, and
// waits DELAY_MS before answering each request. With --ctime-is-mtime a file's
// change time is reported as its modification time, as SFTP and WebDAV mounts
// report it. SIGUSR1 makes it hang: every request from then on (and every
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
bool g_writable = false;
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
    if (!g_writable && (fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = ::open(real(path).c_str(), g_writable ? fi->flags : fi->flags & ~(O_CREAT | O_TRUNC));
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

// The requests of a writable mount, each passed on as it is.
int fs_create(const char* path, mode_t mode, fuse_file_info* fi)
{
    holdRequest("create", path);
    const int fd = ::open(real(path).c_str(), fi->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int fs_write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    holdRequest("write", path);
    const ssize_t n = pwrite(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

// Holds the request, then passes it on: 0, or the error of the call.
template <class Call> int passOn(const char* op, const char* path, Call call)
{
    holdRequest(op, path);
    return call() == 0 ? 0 : -errno;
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
    bool usage = argc < 4;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "rw") == 0)
            g_writable = true;
        else if (std::strcmp(argv[i], "--ctime-is-mtime") == 0)
            g_ctimeIsMtime = true;
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: slowfs SOURCE MOUNTPOINT DELAY_MS [rw] [--ctime-is-mtime]\n");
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
    if (g_writable) {
        ops.create = fs_create;
        ops.write = fs_write;
        ops.truncate = [](const char* path, off_t size, fuse_file_info* fi) {
            return passOn("truncate", path,
                          [&] { return fi ? ftruncate(int(fi->fh), size) : ::truncate(real(path).c_str(), size); });
        };
        ops.fsync = [](const char* path, int dataOnly, fuse_file_info* fi) {
            return passOn("fsync", path, [&] { return dataOnly ? fdatasync(int(fi->fh)) : fsync(int(fi->fh)); });
        };
        ops.mkdir = [](const char* path, mode_t mode) {
            return passOn("mkdir", path, [&] { return ::mkdir(real(path).c_str(), mode); });
        };
        ops.unlink = [](const char* path) {
            return passOn("unlink", path, [&] { return ::unlink(real(path).c_str()); });
        };
        ops.rmdir = [](const char* path) { return passOn("rmdir", path, [&] { return ::rmdir(real(path).c_str()); }); };
        ops.rename = [](const char* from, const char* to, unsigned int flags) {
            return passOn("rename", from, [&] {
                return flags ? (errno = EINVAL, -1) : ::rename(real(from).c_str(), real(to).c_str());
            });
        };
        ops.chmod = [](const char* path, mode_t mode, fuse_file_info*) {
            return passOn("chmod", path, [&] { return ::chmod(real(path).c_str(), mode); });
        };
        ops.utimens = [](const char* path, const timespec times[2], fuse_file_info*) {
            return passOn("utimens", path,
                          [&] { return ::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW); });
        };
    }

    char prog[] = "slowfs";
    char fg[] = "-f";
    char opt[] = "-o";
    char readOnly[] = "ro,fsname=slowfs,subtype=slowfs";
    char writable[] = "fsname=slowfs,subtype=slowfs";
    char* args[] = {prog, fg, opt, g_writable ? writable : readOnly, argv[2], nullptr};
    return fuse_main(5, args, &ops, nullptr);
}
