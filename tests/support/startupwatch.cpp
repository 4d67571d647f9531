// The far ends of the launch-feedback test, over xcb:
//   startupwatch listen   prints each startup-notification message sent to the
//                         root window, one a line, as it is complete
//   startupwatch window   maps a small window whose _NET_STARTUP_ID is the
//                         DESKTOP_STARTUP_ID it was started with, and stays
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Waits for the server's reply, so each call costs a round trip. The 0 asks for the atom to be
// created when it does not exist yet. A failed request gives XCB_ATOM_NONE, and the reply is freed
// here because xcb hands its ownership to the caller.
xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name),
                                                           nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

int listen(xcb_connection_t* c, xcb_screen_t* screen)
{
    const xcb_atom_t begin = intern(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = intern(c, "_NET_STARTUP_INFO");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Startup messages are sent to the root window under the property-change mask, so selecting
    // that mask is what delivers them here.
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // Printed after the flush, so the request for events has already left when a reader sees this
    // line.
    std::printf("listening\n");
    std::fflush(stdout);
    // The pieces of messages not complete yet, by the window that names each.
    std::map<xcb_window_t, std::string> partial;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        // The top bit only marks an event sent by another client, as these messages are; without
        // the mask the comparison would fail.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->format == 8 && (message->type == begin || message->type == more)) {
                std::string& text = partial[message->window];
                // A new beginning drops whatever an unfinished message left under the same window.
                if (message->type == begin)
                    text.clear();
                const char* data = reinterpret_cast<const char*>(message->data.data8);
                // A message carries 20 bytes and the text ends at its first zero byte. A text of
                // 45 bytes comes as 20, 20 and 5, and the 5 completes it; one of exactly 40 needs
                // a third message that starts with the zero.
                const size_t length = strnlen(data, 20);
                text.append(data, length);
                if (length < 20) {
                    std::printf("%s\n", text.c_str());
                    std::fflush(stdout);
                    // This ends the life of the string that text refers to, so it has to follow
                    // the printing.
                    partial.erase(message->window);
                }
            }
        }
        std::free(event);
    }
    // Reached when waiting returns null, which means the connection has broken.
    return 0;
}

int window(xcb_connection_t* c, xcb_screen_t* screen)
{
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t background = screen->white_pixel;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 120, 60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    const char* title = "startupwatch";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(std::strlen(title)),
                        title);
    // Set before the window is mapped, so the id is already there when a window manager first
    // handles it. Without the variable the property is left out.
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID"))
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_STARTUP_ID"), intern(c, "UTF8_STRING"), 8,
                            uint32_t(std::strlen(id)), id);
    xcb_map_window(c, w);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c))
        std::free(event);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "listen" && mode != "window") {
        std::fprintf(stderr, "usage: startupwatch listen|window\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startupwatch: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The display name picks the screen; the check of rem stops the walk at the last one.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return mode == "listen" ? listen(c, it.data) : window(c, it.data);
}
