// Starts a program, waits for its window named TITLE and then SETTLE_MS more (so
// that what the window shows is in place), presses the first button at DX, DY
// inside the window with XTest, and prints the milliseconds from the press to
// the CLOCK_MONOTONIC time the started marker program wrote to MARK_FILE. Then
// ends the program. Used by the press benchmark; fails with its reason on
// stderr when no window comes or no marker is written within 5 s. With
// STARTWATCH_CPU set (a CPU, or a list such as 2,5), the program runs there.
//   presswatch TITLE DX DY SETTLE_MS MARK_FILE PROGRAM [ARGS...]
#include "bench/xwatch.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using xwatch::isViewable;
using xwatch::nowMs;
using xwatch::windowName;

namespace {

// A viewable child of the root with that name, or none.
xcb_window_t findWindow(xcb_connection_t* c, xcb_window_t root, const std::string& title)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return XCB_NONE;
    xcb_window_t found = XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        if (isViewable(c, children[i]) && windowName(c, children[i]) == title)
            found = children[i];
    }
    free(tree);
    return found;
}

void sync(xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// The marker's time, once its file is there.
bool readMark(const char* path, double& at)
{
    FILE* file = fopen(path, "r");
    if (!file)
        return false;
    const bool read = fscanf(file, "%lf", &at) == 1;
    fclose(file);
    return read;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7) {
        fprintf(stderr, "usage: presswatch TITLE DX DY SETTLE_MS MARK_FILE PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string title = argv[1];
    const int dx = atoi(argv[2]);
    const int dy = atoi(argv[3]);
    const int settleMs = atoi(argv[4]);
    const char* mark = argv[5];
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "presswatch: no X display\n");
        return 2;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_test_id);
    if (!ext || !ext->present) {
        fprintf(stderr, "presswatch: the X server has no XTEST extension\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    unlink(mark);

    const pid_t child = fork();
    if (child == 0) {
        if (const char* cpu = getenv("STARTWATCH_CPU"))
            xwatch::pinTo(cpu, "presswatch");
        execvp(argv[6], argv + 6);
        _exit(127);
    }

    const char* reason = nullptr;
    double pressed = 0;
    double started = 0;
    xcb_window_t window = XCB_NONE;
    const double begin = nowMs();
    while (!window && !reason) {
        window = findWindow(c, root, title);
        if (!window && waitpid(child, nullptr, WNOHANG) == child)
            reason = "the program ended before its window was shown";
        else if (!window && nowMs() - begin > 20000)
            reason = "no window of that title was shown within 20 s";
        else if (!window)
            usleep(10000);
    }
    if (!reason) {
        usleep(useconds_t(settleMs) * 1000);
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, int16_t(dx), int16_t(dy)),
                                            nullptr);
        if (!at) {
            reason = "the window went before the press";
        } else {
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, at->dst_x, at->dst_y, 0);
            free(at);
            sync(c);
            usleep(50000);
            pressed = nowMs();
            xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
            while (!readMark(mark, started) && !reason) {
                if (nowMs() - pressed > 5000)
                    reason = "the press started no marker within 5 s";
                else
                    usleep(100);
            }
            xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            sync(c);
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    if (reason) {
        fprintf(stderr, "presswatch: %s\n", reason);
        return 1;
    }
    printf("%.3f\n", started - pressed);
    return 0;
}
