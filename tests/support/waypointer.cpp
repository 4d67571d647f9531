// A pointer for the Wayland end-to-end tests: a compositor without input
// devices (sway or kwin, headless) gets one from this program, through the wlr
// virtual pointer where the compositor offers it (sway), else through kwin's
// fake input (which kwin offers only to a program whose desktop entry asks for
// it). Driven by lines on standard input, one answer line each:
//   move X Y   to X,Y of the output layout
//   down | up  the left button
//   click      down and up
//   rclick     the right button down and up
//   key CODE   a key (the kernel's code) pressed and released; fake input only
// Usage: waypointer LAYOUT_WIDTH LAYOUT_HEIGHT; prints "ready" once the seat
// has the pointer.
#include "kestavor-virtual-pointer-client.h"
#ifdef KESTAVOR_FAKE_INPUT
#include "kestavor-fake-input-client.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <wayland-client.h>

namespace {

constexpr uint32_t kLeftButton = 0x110;  // the kernel's BTN_LEFT
constexpr uint32_t kRightButton = 0x111; // BTN_RIGHT

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
#ifdef KESTAVOR_FAKE_INPUT
    org_kde_kwin_fake_input* fake = nullptr;
    uint32_t fakeVersion = 0;
#endif
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    if (!globals->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
#ifdef KESTAVOR_FAKE_INPUT
    else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        globals->fakeVersion = version < 4 ? version : 4;
        globals->fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, globals->fakeVersion));
    }
#endif
}

void globalRemoved(void*, wl_registry*, uint32_t) { }

const wl_registry_listener kListener = {global, globalRemoved};

uint32_t nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The two ways in, behind the few things the commands do.
class Input {
public:
    Input(Globals& globals, uint32_t width, uint32_t height)
        : m_globals(globals)
        , m_width(width)
        , m_height(height)
    {
        if (globals.manager)
            m_pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
#ifdef KESTAVOR_FAKE_INPUT
        else if (globals.fake)
            org_kde_kwin_fake_input_authenticate(globals.fake, "waypointer", "end-to-end tests");
#endif
    }

    bool ready() const
    {
#ifdef KESTAVOR_FAKE_INPUT
        if (m_globals.fake && m_globals.fakeVersion >= ORG_KDE_KWIN_FAKE_INPUT_POINTER_MOTION_ABSOLUTE_SINCE_VERSION)
            return true;
#endif
        return m_pointer != nullptr;
    }

    void move(uint32_t x, uint32_t y)
    {
        if (m_pointer)
            zwlr_virtual_pointer_v1_motion_absolute(m_pointer, nowMs(), x, y, m_width, m_height);
#ifdef KESTAVOR_FAKE_INPUT
        else
            org_kde_kwin_fake_input_pointer_motion_absolute(m_globals.fake, wl_fixed_from_int(int(x)),
                                                            wl_fixed_from_int(int(y)));
#endif
        frame();
    }

    void button(uint32_t button, bool down)
    {
        if (m_pointer)
            zwlr_virtual_pointer_v1_button(m_pointer, nowMs(), button, down ? 1 : 0);
#ifdef KESTAVOR_FAKE_INPUT
        else
            org_kde_kwin_fake_input_button(m_globals.fake, button, down ? 1 : 0);
#endif
        frame();
    }

    bool key(uint32_t code)
    {
#ifdef KESTAVOR_FAKE_INPUT
        if (!m_pointer && m_globals.fakeVersion >= ORG_KDE_KWIN_FAKE_INPUT_KEYBOARD_KEY_SINCE_VERSION) {
            org_kde_kwin_fake_input_keyboard_key(m_globals.fake, code, 1);
            org_kde_kwin_fake_input_keyboard_key(m_globals.fake, code, 0);
            return true;
        }
#endif
        (void)code;
        return false;
    }

private:
    void frame()
    {
        if (m_pointer)
            zwlr_virtual_pointer_v1_frame(m_pointer);
    }

    Globals& m_globals;
    uint32_t m_width;
    uint32_t m_height;
    zwlr_virtual_pointer_v1* m_pointer = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: waypointer LAYOUT_WIDTH LAYOUT_HEIGHT\n");
        return 2;
    }
    const auto width = uint32_t(std::strtoul(argv[1], nullptr, 10));
    const auto height = uint32_t(std::strtoul(argv[2], nullptr, 10));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "waypointer: no Wayland compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, &globals);
    wl_display_roundtrip(display);
    Input input(globals, width, height);
    if (!input.ready()) {
        std::fprintf(stderr, "waypointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "move") {
            uint32_t x = 0;
            uint32_t y = 0;
            words >> x >> y;
            input.move(x, y);
        } else if (command == "down" || command == "up") {
            input.button(kLeftButton, command == "down");
        } else if (command == "click" || command == "rclick") {
            const uint32_t button = command == "click" ? kLeftButton : kRightButton;
            input.button(button, true);
            input.button(button, false);
        } else if (command == "key") {
            uint32_t code = 0;
            words >> code;
            if (!input.key(code)) {
                std::cout << "no keyboard here" << std::endl;
                continue;
            }
        } else if (!command.empty()) {
            std::cout << "unknown: " << command << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "waypointer: the compositor went away\n");
            return 1;
        }
        std::cout << "ok" << std::endl;
    }
    wl_display_disconnect(display);
    return 0;
}
