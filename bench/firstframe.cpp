// Preloaded into a Wayland client by waywatch: writes the CLOCK_MONOTONIC time,
// in milliseconds, at which the client's first frame went to the compositor, to
// the descriptor named by FIRSTFRAME_FD, then closes it. The first frame is the
// first commit of a window's surface (one given an xdg or a layer-shell role;
// not a cursor or a subsurface) after a buffer was attached to it, and it has
// gone once a flush of the connection that began after that commit returns.
// Every request passes on unchanged.
#include <wayland-client-core.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace {

using MarshalArray = wl_proxy* (*)(wl_proxy*, uint32_t, const wl_interface*, uint32_t, uint32_t, wl_argument*);
using Flush = int (*)(wl_display*);

// The most arguments a request has (libwayland's own limit).
constexpr int kMaxArgs = 20;
// The opcodes of the requests watched, fixed by their protocols.
constexpr uint32_t kSurfaceDestroy = 0, kSurfaceAttach = 1, kSurfaceCommit = 6;
constexpr uint32_t kGetXdgSurface = 2, kGetLayerSurface = 0;

struct Window {
    const void* surface = nullptr;
    bool attached = false;
};

std::mutex g_lock;
Window g_windows[16];
bool g_committed = false;
bool g_written = false;

template <typename T> T next(const char* name)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        fprintf(stderr, "firstframe: no %s to pass on to\n", name);
        abort();
    }
    return reinterpret_cast<T>(symbol);
}

MarshalArray realMarshal()
{
    static const MarshalArray real = next<MarshalArray>("wl_proxy_marshal_array_flags");
    return real;
}

// libwayland 1.21 has no getter for a proxy's interface (1.22 brings one); a
// wl_proxy starts with its wl_object, whose first member is the interface. The
// name is checked against the one libwayland gives, so a change fails loudly.
const wl_interface* interfaceOf(wl_proxy* proxy)
{
    const wl_interface* interface = *reinterpret_cast<const wl_interface* const*>(proxy);
    if (std::strcmp(interface->name, wl_proxy_get_class(proxy)) != 0) {
        fprintf(stderr, "firstframe: a wl_proxy no longer starts with its interface\n");
        abort();
    }
    return interface;
}

Window* windowOf(const void* surface)
{
    for (Window& w : g_windows)
        if (surface && w.surface == surface)
            return &w;
    return nullptr;
}

// What a request means for the first frame, seen before it is passed on (a
// destroying request ends the proxy).
enum class Kind { Other, Role, Attach, Commit, Destroy };

Kind kindOf(wl_proxy* proxy, uint32_t opcode)
{
    const char* name = wl_proxy_get_class(proxy);
    if (std::strcmp(name, "wl_surface") == 0) {
        if (opcode == kSurfaceAttach)
            return Kind::Attach;
        if (opcode == kSurfaceCommit)
            return Kind::Commit;
        if (opcode == kSurfaceDestroy)
            return Kind::Destroy;
    } else if ((std::strcmp(name, "xdg_wm_base") == 0 && opcode == kGetXdgSurface)
               || (std::strcmp(name, "zwlr_layer_shell_v1") == 0 && opcode == kGetLayerSurface)) {
        return Kind::Role;
    }
    return Kind::Other;
}

// After the request went into the connection's buffer.
void see(Kind kind, wl_proxy* proxy, const wl_argument* args)
{
    if (kind == Kind::Other)
        return;
    const std::lock_guard guard(g_lock);
    if (kind == Kind::Role) {
        // Both requests take the new object, then the wl_surface.
        if (windowOf(args[1].o))
            return;
        for (Window& w : g_windows) {
            if (!w.surface) {
                w = {args[1].o, false};
                break;
            }
        }
        return;
    }
    Window* w = windowOf(proxy);
    if (!w)
        return;
    if (kind == Kind::Attach)
        w->attached = args[0].o != nullptr;
    else if (kind == Kind::Commit && w->attached)
        g_committed = true;
    else if (kind == Kind::Destroy)
        *w = {};
}

wl_proxy* marshal(wl_proxy* proxy, uint32_t opcode, const wl_interface* interface, uint32_t version, uint32_t flags,
                  wl_argument* args)
{
    const Kind kind = kindOf(proxy, opcode);
    wl_proxy* made = realMarshal()(proxy, opcode, interface, version, flags, args);
    see(kind, proxy, args);
    return made;
}

void writeStamp()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const char* fd = getenv("FIRSTFRAME_FD");
    if (!fd)
        return;
    char line[64];
    const int n = snprintf(line, sizeof line, "%.3f\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
    if (write(atoi(fd), line, size_t(n)) != n)
        perror("firstframe: write");
    close(atoi(fd));
}

} // namespace

extern "C" {

wl_proxy* wl_proxy_marshal_array_flags(wl_proxy* proxy, uint32_t opcode, const wl_interface* interface,
                                       uint32_t version, uint32_t flags, wl_argument* args)
{
    return marshal(proxy, opcode, interface, version, flags, args);
}

// The generated request functions call this one; its arguments follow the
// request's signature, as libwayland reads them.
wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, uint32_t opcode, const wl_interface* interface, uint32_t version,
                                 uint32_t flags, ...)
{
    wl_argument args[kMaxArgs] = {};
    va_list ap;
    va_start(ap, flags);
    int n = 0;
    for (const char* s = interfaceOf(proxy)->methods[opcode].signature; *s && n < kMaxArgs; ++s) {
        switch (*s) {
        case 'i':
            args[n++].i = va_arg(ap, int32_t);
            break;
        case 'u':
            args[n++].u = va_arg(ap, uint32_t);
            break;
        case 'f':
            args[n++].f = va_arg(ap, wl_fixed_t);
            break;
        case 's':
            args[n++].s = va_arg(ap, const char*);
            break;
        case 'o':
        case 'n': // a placeholder: libwayland puts the new object in
            args[n++].o = va_arg(ap, wl_object*);
            break;
        case 'a':
            args[n++].a = va_arg(ap, wl_array*);
            break;
        case 'h':
            args[n++].h = va_arg(ap, int32_t);
            break;
        default: // '?' before a nullable argument, and the version a request came in
            break;
        }
    }
    va_end(ap);
    return marshal(proxy, opcode, interface, version, flags, args);
}

int wl_display_flush(wl_display* display)
{
    static const Flush real = next<Flush>("wl_display_flush");
    bool committed;
    {
        const std::lock_guard guard(g_lock);
        committed = g_committed && !g_written;
    }
    const int sent = real(display);
    if (committed && sent >= 0) {
        const std::lock_guard guard(g_lock);
        if (!g_written) {
            g_written = true;
            writeStamp();
        }
    }
    return sent;
}
}
