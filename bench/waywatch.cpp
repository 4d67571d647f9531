// Starts a Wayland program with the firstframe shim preloaded and prints the
// milliseconds from just before its start until its first frame went to the
// compositor, then ends the program: what startwatch does on X, for clients the
// compositor does not show from outside. When the program ends first, or no
// frame comes within 20 s, it says why on stderr and fails. STARTWATCH_CPU pins
// the program as it does for startwatch.
//   waywatch SHIM PROGRAM [ARGS...]
#include "bench/xwatch.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: waywatch SHIM PROGRAM [ARGS...]\n");
        return 2;
    }
    int stamp[2];
    if (pipe2(stamp, O_CLOEXEC) != 0) {
        perror("waywatch: pipe");
        return 2;
    }

    const double start = xwatch::nowMs();
    const pid_t child = fork();
    if (child == 0) {
        if (const char* cpu = getenv("STARTWATCH_CPU"))
            xwatch::pinTo(cpu, "waywatch");
        fcntl(stamp[1], F_SETFD, 0);
        setenv("FIRSTFRAME_FD", std::to_string(stamp[1]).c_str(), 1);
        setenv("LD_PRELOAD", argv[1], 1);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    close(stamp[1]);

    std::string line;
    const char* reason = nullptr;
    int status = 0;
    bool ended = false;
    while (!reason && line.find('\n') == std::string::npos) {
        pollfd fd{stamp[0], POLLIN, 0};
        const int left = int(20000 - (xwatch::nowMs() - start));
        if (left <= 0 || poll(&fd, 1, left) <= 0) {
            reason = "no frame went to the compositor within 20 s";
            break;
        }
        char buffer[64];
        const ssize_t n = read(stamp[0], buffer, sizeof buffer);
        if (n > 0) {
            line.append(buffer, size_t(n));
        } else {
            // The shim closes the pipe only after writing; this is the program's end.
            waitpid(child, &status, 0);
            ended = true;
            reason = "the program ended before its first frame";
        }
    }
    if (!ended) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    if (reason) {
        if (ended && WIFEXITED(status))
            fprintf(stderr, "waywatch: %s (exit status %d)\n", reason, WEXITSTATUS(status));
        else if (ended && WIFSIGNALED(status))
            fprintf(stderr, "waywatch: %s (signal %d)\n", reason, WTERMSIG(status));
        else
            fprintf(stderr, "waywatch: %s\n", reason);
        return 1;
    }
    printf("%.2f\n", strtod(line.c_str(), nullptr) - start);
    return 0;
}
