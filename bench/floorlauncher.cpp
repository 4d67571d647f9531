// The floor of the press benchmark: a bare X window of the bar's size that, on a
// press of the first button, starts PROGRAM with posix_spawn, no arguments, and
// nothing else in between.
//   floorlauncher PROGRAM
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: floorlauncher PROGRAM\n");
        return 2;
    }
    // The children are never waited for: no zombies.
    signal(SIGCHLD, SIG_IGN);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "floorlauncher: no X display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 206, 55, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "KESTAVOR V4.0";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1,
                        title);
    xcb_map_window(c, window);
    xcb_flush(c);
    char* const args[] = {argv[1], nullptr};
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS
            && reinterpret_cast<xcb_button_press_event_t*>(event)->detail == 1) {
            pid_t pid = 0;
            const int error = posix_spawn(&pid, argv[1], nullptr, nullptr, args, environ);
            if (error != 0)
                fprintf(stderr, "floorlauncher: cannot start %s: %s\n", argv[1], strerror(error));
        }
        free(event);
    }
    return 0;
}
