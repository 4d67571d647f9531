#pragma once

// What the watches of the benchmarks share: the clock, a window's name and
// state over xcb, and the CPUs to run on.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sched.h>
#include <string>

namespace xwatch {

inline double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline std::string windowName(xcb_connection_t* c, xcb_window_t w)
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

inline bool isViewable(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return viewable;
}

// Sets the CPUs of the calling process from a list such as "3" or "2,5".
inline void pinTo(const char* list, const char* who)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const char* p = list; *p;) {
        char* end = nullptr;
        const long cpu = strtol(p, &end, 10);
        if (end == p)
            break;
        CPU_SET(int(cpu), &set);
        p = *end == ',' ? end + 1 : end;
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::fprintf(stderr, "%s: STARTWATCH_CPU: cannot run on CPUs %s\n", who, list);
}

} // namespace xwatch
