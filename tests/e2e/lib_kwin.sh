# kwin_wayland, headless (its virtual output, drawn by llvmpipe or QPainter) and
# without XWayland, for the tests of the bar as a Wayland layer surface.
# Sourced after lib.sh and lib_dbus.sh; the rest is lib_wayland.sh's. kwin
# needs the test's session bus (start_session_bus) before start_kwin: the
# screenshots come through it. Ended by stop_kwin.
KWIN_PID=
command -v kwin_wayland > /dev/null || skip "kwin_wayland is not installed (scripts/install-deps kwin)"
[ -n "${KESTAVOR_FAKEINPUT:-}" ] || skip "the tests' pointer is built without kwin's fake input (plasma-wayland-protocols)"
# kwin draws no wallpaper of its own.
OUTPUT_W=1024 OUTPUT_H=768 DESKTOP_BG=000000
source "$E2E_DIR/lib_wayland.sh"

start_kwin() {
  # kwin_wayland carries a file capability; where the caller may not have it
  # (a container's bounding set), exec refuses the program: a copy has none.
  mkdir -p "$E2E_TMP/kwin"
  cp "$(command -v kwin_wayland)" "$E2E_TMP/kwin/"
  # kwin offers its fake input only to a program whose desktop entry asks for it.
  mkdir -p "$HOME/.local/share/applications"
  printf '[Desktop Entry]\nType=Application\nName=waypointer\nExec=%s\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n' \
    "$KESTAVOR_WAYPOINTER" > "$HOME/.local/share/applications/waypointer.desktop"
  KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$E2E_TMP/kwin/kwin_wayland" --virtual --socket kestavor-kwin \
    --width "$OUTPUT_W" --height "$OUTPUT_H" > "$E2E_TMP/kwin.log" 2>&1 &
  KWIN_PID=$!
  export WAYLAND_DISPLAY=kestavor-kwin
  for _ in $(seq 100); do
    gdbus introspect --session --dest org.kde.KWin --object-path /org/kde/KWin/ScreenShot2 2> /dev/null \
      | grep -q CaptureArea && return 0
    kill -0 "$KWIN_PID" 2> /dev/null || break
    sleep 0.1
  done
  tail -n 20 "$E2E_TMP/kwin.log" >&2
  fail "kwin did not start"
}

stop_kwin() {
  stop_pointer
  if [ -n "$KWIN_PID" ]; then
    kill "$KWIN_PID" 2> /dev/null || true
    wait "$KWIN_PID" 2> /dev/null || true
  fi
  KWIN_PID=
  return 0
}

# The output as the compositor shows it, in binary PPM, from kwin's screenshot
# interface (raw 32-bit pixels, blue first, through a pipe).
grab_output() {
  python3 - "$1" "$OUTPUT_W" "$OUTPUT_H" <<'PY'
import os, sys, threading
from gi.repository import Gio, GLib
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
r, wr = os.pipe()
data = bytearray()
def read():
    while chunk := os.read(r, 1 << 20):
        data.extend(chunk)
reader = threading.Thread(target=read)
reader.start()
fds = Gio.UnixFDList.new()
fds.append(wr)
os.close(wr)
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
reply, _ = bus.call_with_unix_fd_list_sync(
    "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
    GLib.Variant("(iiuua{sv}h)", (0, 0, w, h, {}, 0)), GLib.VariantType("(a{sv})"),
    Gio.DBusCallFlags.NONE, 5000, fds, None)
for fd in fds.steal_fds():
    os.close(fd)
reader.join()
info = reply.unpack()[0]
stride = info["stride"]
rgb = bytearray(w * h * 3)
for y in range(h):
    row = data[y * stride:y * stride + w * 4]
    line = rgb[y * w * 3:(y + 1) * w * 3]
    line[0::3], line[1::3], line[2::3] = row[2::4], row[1::4], row[0::4]
    rgb[y * w * 3:(y + 1) * w * 3] = line
open(path, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + bytes(rgb))
PY
}
