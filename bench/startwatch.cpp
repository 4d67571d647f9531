// Starts a program and prints the milliseconds until its window named TITLE is
// mapped and first painted on the X server (the first damage to that window),
// then ends the program. Used by the start-up benchmark. When the program ends
// first, or nothing is painted within 20 s, it says why on stderr and fails.
// With STARTWATCH_CPU set (a CPU, or a list such as 2,5), the program runs on
// those CPUs alone, apart from the watch and the X server, so that neither waits
// for the other's CPU. With STARTWATCH_SHOWN set to a text and
// STARTWATCH_SHOWN_COUNT to N, the watch also waits until the program has
// written N lines holding that text to stderr and its window has been painted
// once more after the last, and prints the milliseconds until then as a second
// figure (the program's other stderr lines pass through). With STARTWATCH_SETTLE_MS
// set to N instead, the watch follows every later paint of the window until
// none has come for N ms, and prints the milliseconds until the last one as the
// second figure: when all that the window shows at start (a launcher's
// pictures) is drawn.
//   startwatch TITLE PROGRAM [ARGS...]
#include "bench/xwatch.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

using xwatch::isViewable;
using xwatch::nowMs;
using xwatch::windowName;

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: startwatch TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string title = argv[1];
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "startwatch: no X display\n");
        return 2;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) {
        fprintf(stderr, "startwatch: the X server has no DAMAGE extension\n");
        return 2;
    }
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const char* shownText = getenv("STARTWATCH_SHOWN");
    const double settleMs = getenv("STARTWATCH_SETTLE_MS") ? atof(getenv("STARTWATCH_SETTLE_MS")) : -1;
    double lastPaint = -1;
    const int shownCount = shownText ? atoi(getenv("STARTWATCH_SHOWN_COUNT") ?: "1") : 0;
    int errPipe[2] = {-1, -1};
    if (shownText && pipe(errPipe) != 0) {
        perror("startwatch: pipe");
        return 2;
    }

    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        if (const char* cpu = getenv("STARTWATCH_CPU"))
            xwatch::pinTo(cpu, "startwatch");
        if (shownText) {
            dup2(errPipe[1], STDERR_FILENO);
            close(errPipe[0]);
            close(errPipe[1]);
        }
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (shownText)
        close(errPipe[1]);

    double painted = -1;
    double shown = -1;
    int seen = 0;               // lines holding shownText so far
    bool lastSeen = !shownText; // all of them, and the window is to be painted once more
    std::string pending;
    int status = 0;
    bool ended = false;
    const char* reason = nullptr;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    const auto settled = [&] { return settleMs < 0 || (lastPaint >= 0 && nowMs() - start - lastPaint >= settleMs); };
    const auto done = [&] { return painted >= 0 && (!shownText || shown >= 0) && settled(); };
    // Reads what the program has written to stderr so far, without waiting.
    const auto readErr = [&] {
        while (fds[1].fd >= 0 && poll(&fds[1], 1, 0) > 0) {
            char buffer[4096];
            const ssize_t n = read(fds[1].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[1].fd);
                fds[1].fd = -1;
                break;
            }
            pending.append(buffer, size_t(n));
            for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
                const std::string_view line(pending.data(), eol);
                if (line.find(shownText) != std::string_view::npos) {
                    if (++seen == shownCount)
                        lastSeen = true;
                } else {
                    fprintf(stderr, "%.*s\n", int(line.size()), line.data());
                }
            }
        }
    };
    while (!done() && !reason) {
        readErr();
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c)) {
                reason = "the X connection broke";
            } else if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                reason = "the program ended before its window was painted";
            } else if (nowMs() - start > 20000) {
                reason = "no window of that title was painted within 20 s";
            } else {
                poll(fds, fds[1].fd >= 0 ? 2 : 1, settleMs >= 0 ? 5 : 50);
            }
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            xcb_damage_create(c, xcb_generate_id(c), e->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(c);
        } else if (type == ext->first_event + XCB_DAMAGE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            // A line written before this paint is in the pipe by now.
            readErr();
            if (shownText || settleMs >= 0) {
                // Repaired, so that the next paint is reported too.
                xcb_damage_subtract(c, e->damage, XCB_NONE, XCB_NONE);
                xcb_flush(c);
            }
            if (isViewable(c, e->drawable) && windowName(c, e->drawable) == title) {
                const double now = nowMs() - start;
                if (painted < 0)
                    painted = now;
                lastPaint = now;
                if (lastSeen && shownText && shown < 0)
                    shown = now;
            }
        }
        free(event);
    }
    if (!ended) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    xcb_disconnect(c);
    if (!done()) {
        if (painted >= 0)
            reason = "the window was painted, but not all of its pictures were shown";
        if (ended && WIFEXITED(status))
            fprintf(stderr, "startwatch: %s (exit status %d)\n", reason, WEXITSTATUS(status));
        else if (ended && WIFSIGNALED(status))
            fprintf(stderr, "startwatch: %s (signal %d)\n", reason, WTERMSIG(status));
        else
            fprintf(stderr, "startwatch: %s\n", reason);
        return 1;
    }
    if (settleMs >= 0)
        printf("%.2f %.2f\n", painted, lastPaint);
    else if (shownText)
        printf("%.2f %.2f\n", painted, shown);
    else
        printf("%.2f\n", painted);
    return 0;
}
