#pragma once

// What the X11 files share: the toolkit's connection and replies that free themselves.

#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace x11 {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// The toolkit's X connection; null where the program does not run on X11.
inline xcb_connection_t* connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The major opcode of the XInput extension, through which Qt takes the mouse
// and the keyboard where the server has it; 0 without it. Asked once.
inline uint8_t xinputOpcode(xcb_connection_t* c)
{
    static const uint8_t opcode = [c]() -> uint8_t {
        static constexpr char kName[] = "XInputExtension";
        const Reply<xcb_query_extension_reply_t> reply(
            xcb_query_extension_reply(c, xcb_query_extension(c, sizeof kName - 1, kName), nullptr));
        return reply && reply->present ? reply->major_opcode : 0;
    }();
    return opcode;
}

} // namespace x11
#endif
