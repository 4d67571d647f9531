// Starts a program and prints the milliseconds until its window named TITLE is
// mapped and first painted on the X server (the first damage to that window),
// then ends the program. Used by the start-up benchmark. When the program ends
// first, or nothing is painted within 20 s, it says why on stderr and fails.
// With STARTWATCH_CPU set, the program runs on that CPU alone, apart from the
// watch and the X server, so that neither waits for the other's CPU.
//   startwatch TITLE PROGRAM [ARGS...]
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
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Milliseconds on the monotonic clock, which setting the system time does not move. Only the
// difference of two calls has a meaning.
double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The length 256 counts 4-byte units, so at most 1024 bytes of the title come back, as raw bytes.
// A failed request, such as for a window already destroyed, gives an empty name.
std::string windowName(xcb_connection_t* c, xcb_window_t w)
{
    auto cookie = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return {};
    std::string name(static_cast<const char*>(xcb_get_property_value(reply)),
                     size_t(xcb_get_property_value_length(reply)));
    free(reply);
    return name;
}

// Viewable means that the window and all its ancestors are mapped. A null reply counts as not
// viewable, and free accepts the null.
bool isViewable(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return viewable;
}

} // namespace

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
    // The connection owns this reply, so it is not freed here. The event loop still needs its
    // first_event.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) {
        fprintf(stderr, "startwatch: the X server has no DAMAGE extension\n");
        return 2;
    }
    // The DAMAGE protocol wants the version agreed before its other requests; the answer itself is
    // not used.
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // On the root this mask reports the creation of its direct children. It is selected before the
    // fork so that no window of the program is missed.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    // Taken before the fork, so the figure includes fork and exec.
    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        if (const char* cpu = getenv("STARTWATCH_CPU")) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(atoi(cpu), &set);
            // The CPU mask survives execvp. If it cannot be set, the program still runs, unpinned.
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                perror("startwatch: STARTWATCH_CPU");
        }
        execvp(argv[2], argv + 2);
        // _exit skips the exit handlers and stdio buffers copied from the parent. A failed exec
        // thus shows up below as exit status 127.
        _exit(127);
    }

    double painted = -1;
    int status = 0;
    bool ended = false;
    const char* reason = nullptr;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (painted < 0 && !reason) {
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
                // Reached only with no event queued. X traffic ends the wait early; otherwise the
                // child and the time limit are checked again after 50 ms.
                poll(&fd, 1, 50);
            }
            continue;
        }
        // The top bit only marks events sent by another client. X errors have type 0, match
        // neither branch and are just freed.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            // Every new top-level window is watched, since its title may be set only after
            // creation; the title is compared when damage arrives.
            xcb_damage_create(c, xcb_generate_id(c), e->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(c);
        } else if (type == ext->first_event + XCB_DAMAGE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (isViewable(c, e->drawable) && windowName(c, e->drawable) == title)
                painted = nowMs() - start;
        }
        free(event);
    }
    // A child already reaped must not be signalled, as its pid may belong to another process by
    // now.
    if (!ended) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    xcb_disconnect(c);
    if (painted < 0) {
        if (ended && WIFEXITED(status))
            fprintf(stderr, "startwatch: %s (exit status %d)\n", reason, WEXITSTATUS(status));
        else if (ended && WIFSIGNALED(status))
            fprintf(stderr, "startwatch: %s (signal %d)\n", reason, WTERMSIG(status));
        else
            fprintf(stderr, "startwatch: %s\n", reason);
        return 1;
    }
    printf("%.2f\n", painted);
    return 0;
}
