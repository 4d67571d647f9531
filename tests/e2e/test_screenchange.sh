# The screen shrinks under the bar, under openbox: the bar at 1680, 300 on a
# 2560 pixels wide screen that becomes 1280 wide (openbox pushes it against the
# new edge, where a sliver of it would remain) is wholly on the screen again
# within 3 s, and the exit stores that place. Sourced by run.sh after lib.sh.
# screen: 2560x1024
source "$E2E_DIR/lib_wm.sh"
SHRINK_PID=
trap '[ -n "$SHRINK_PID" ] && kill "$SHRINK_PID" 2>/dev/null; stop_wm' EXIT
hold_display
start_openbox
command -v xrandr > /dev/null || skip "xrandr is not installed (scripts/install-deps test installs it)"

frame_geometry() { win_geometry "$(frame_of "$1")"; }

# Gives Xvfb's one output a mode of W x H and the screen that size. The server
# drops the modes a client made when the client goes, and the screen with them,
# so the helper stays until it is ended.
shrink_screen() { # W H
  python3 - "$1" "$2" > "$E2E_TMP/shrink.log" 2>&1 <<'PY' &
import ctypes, sys, time
w, h = int(sys.argv[1]), int(sys.argv[2])
x = ctypes.cdll.LoadLibrary("libX11.so.6")
xr = ctypes.cdll.LoadLibrary("libXrandr.so.2")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
class ModeInfo(ctypes.Structure):
    _fields_ = [("id", ctypes.c_ulong), ("width", ctypes.c_uint), ("height", ctypes.c_uint),
                ("dotClock", ctypes.c_ulong), ("hSyncStart", ctypes.c_uint), ("hSyncEnd", ctypes.c_uint),
                ("hTotal", ctypes.c_uint), ("hSkew", ctypes.c_uint), ("vSyncStart", ctypes.c_uint),
                ("vSyncEnd", ctypes.c_uint), ("vTotal", ctypes.c_uint), ("name", ctypes.c_char_p),
                ("nameLength", ctypes.c_uint), ("modeFlags", ctypes.c_ulong)]
class Resources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong), ("ncrtc", ctypes.c_int),
                ("crtcs", ctypes.POINTER(ctypes.c_ulong)), ("noutput", ctypes.c_int),
                ("outputs", ctypes.POINTER(ctypes.c_ulong)), ("nmode", ctypes.c_int),
                ("modes", ctypes.POINTER(ModeInfo))]
xr.XRRGetScreenResources.restype = ctypes.POINTER(Resources)
xr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xr.XRRCreateMode.restype = ctypes.c_ulong
xr.XRRCreateMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ModeInfo)]
xr.XRRAddOutputMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
xr.XRRSetCrtcConfig.argtypes = [ctypes.c_void_p, ctypes.POINTER(Resources), ctypes.c_ulong, ctypes.c_ulong,
                                ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ushort,
                                ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
xr.XRRSetScreenSize.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)
name = b"%dx%d" % (w, h)
mode = xr.XRRCreateMode(d, root, ctypes.byref(ModeInfo(0, w, h, w * h * 60, w, w, w, 0, h, h, h, name, len(name), 0)))
output = xr.XRRGetScreenResources(d, root).contents.outputs[0]
xr.XRRAddOutputMode(d, output, mode)
res = xr.XRRGetScreenResources(d, root)
outputs = (ctypes.c_ulong * 1)(output)
if xr.XRRSetCrtcConfig(d, res, res.contents.crtcs[0], 0, 0, 0, mode, 1, outputs, 1) != 0:
    sys.exit("the new mode was refused")
xr.XRRSetScreenSize(d, root, w, h, int(w * 25.4 / 96), int(h * 25.4 / 96))
x.XSync(d, 0)
print("changed", flush=True)
while True:
    time.sleep(3600)
PY
  SHRINK_PID=$!
  for _ in $(seq 50); do
    grep -q changed "$E2E_TMP/shrink.log" && break
    kill -0 "$SHRINK_PID" 2>/dev/null || break
    sleep 0.1
  done
  xrandr | grep -q "current $1 x $2," || { cat "$E2E_TMP/shrink.log" >&2; fail "the screen did not become $1 x $2: $(xrandr | head -1)"; }
}

# 1680, 300 pixels at 15 twips a pixel.
store_set X=25200 Y=4500
start_bar
wait_frame_place "$BAR_WIN" "1680 300"
shrink_screen 1280 1024
changed_ms=$(now_ms)
on_screen=
for _ in $(seq 30); do
  read -r fx fy fw fh <<<"$(frame_geometry "$BAR_WIN")"
  [ "$fx" -ge 0 ] && [ $((fx + fw)) -le 1280 ] && [ "$fy" -ge 0 ] && [ $((fy + fh)) -le 1024 ] && { on_screen=1; break; }
  sleep 0.1
done
[ -n "$on_screen" ] || fail "3 s after the screen shrank the bar's frame is at $(frame_geometry "$BAR_WIN"), not wholly on it"
# Not just anywhere on it: against the right edge, at the same height.
[ $((fx + fw)) -eq 1280 ] && [ "$fy" -eq 300 ] || fail "the bar's frame is at $(frame_geometry "$BAR_WIN"), not at the right edge"
pass "the bar is wholly on the shrunk screen $(($(now_ms) - changed_ms)) ms after the change"

xdotool mousemove --sync --window "$BAR_WIN" 9 20 click 1
wait_popup_menu
xdotool key x
wait_bar_exit
[ "$(store_get X),$(store_get Y)" = "$((fx * 15)),4500" ] ||
  fail "the exit stored $(store_get X),$(store_get Y), not $((fx * 15)),4500"
pass "the exit stores the place on the shrunk screen"
