// The program the press benchmark starts: it writes the CLOCK_MONOTONIC time of
// its start, in milliseconds, to the file KESTAVOR_BENCH_MARK names (through the
// environment, since a slot's program gets no arguments), then ends.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

int main()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const char* path = getenv("KESTAVOR_BENCH_MARK");
    if (!path)
        return 2;
    char text[64];
    const int n = snprintf(text, sizeof text, "%.3f\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
    // Written under another name and renamed, so that the watch never reads half of it.
    char partial[4096];
    snprintf(partial, sizeof partial, "%s.part", path);
    const int fd = open(partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, text, size_t(n)) != n || close(fd) != 0 || rename(partial, path) != 0)
        return 1;
    return 0;
}
