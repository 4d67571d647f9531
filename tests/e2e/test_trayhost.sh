# The tray icon on a real desktop, openbox with tint2's tray: the icon comes
# right after the bar's first frame, and a hide pressed at once still hides the
# bar to it; a panel that starts after the bar takes the bar out of the taskbar
# as soon as the icon is in its tray; with no tray at all the bar hides to its
# taskbar button and comes back from it. Then a StatusNotifierItem host: its
# first press counts as the pointer having come over the icon first.
source "$E2E_DIR/lib_wm.sh"
trap stop_wm EXIT
hold_display
start_session_bus
start_openbox



# The window manager puts a window back in its frame a moment after mapping it.
wait_place() { # WINDOW GEOMETRY
  for _ in $(seq 50); do
    [ "$(win_geometry "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the bar came back at $(win_geometry "$1"), not $2"
}

# The hide button (Picture17), in the bar's client coordinates.
hide_bar() { xdotool mousemove --window "$BAR_WIN" 29 46 click 1; }

store_set X=3000 Y=1500
start_tint2
start_bar_now
for _ in $(seq 200); do
  TRAY_WIN=$(tray_icon_window)
  [ -n "$TRAY_WIN" ] && break
  sleep 0.01
done
icon_ms=$(($(now_ms) - WIN_MS))
[ -n "$TRAY_WIN" ] || fail "the bar's icon did not appear in the tray"
[ "$icon_ms" -le 1000 ] || fail "the icon came $icon_ms ms after the bar's window"
has_net_wm_state "$BAR_WIN" SKIP_TASKBAR || fail "with a tray the bar has a taskbar button: $(net_wm_state "$BAR_WIN")"
pass "with a tray the icon comes $icon_ms ms after the bar's window, and the bar has no taskbar button"
# Where the bar stands under openbox with X and Y as stored, client area only.
place=$(win_geometry "$BAR_WIN")
stop_bar

# Waits for the bar's window to be viewable and at once clicks its hide button
# (Picture17, at 29, 46 in the client area), from one process started before
# the bar, so that the click comes within milliseconds; prints how many.
hide_as_soon_as_shown() {
  /usr/bin/python3 - <<'PY'
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
xt = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
for name, args in {"XDefaultRootWindow": [ctypes.c_void_p], "XFlush": [ctypes.c_void_p],
                   "XFree": [ctypes.c_void_p]}.items():
    getattr(x, name).argtypes = args
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.POINTER(ctypes.c_ulong)] * 2 + \
    [ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
xt.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xt.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)

def windows(w, depth):
    r, p, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
    kids = ctypes.POINTER(ctypes.c_ulong)()
    if not x.XQueryTree(d, w, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n)):
        return []
    found = [kids[i] for i in range(n.value)]
    if kids:
        x.XFree(kids)
    return found + ([c for k in found for c in windows(k, depth - 1)] if depth > 1 else [])

def bar():
    for w in windows(root, 2):
        name = ctypes.c_char_p()
        if not x.XFetchName(d, w, ctypes.byref(name)) or name.value != b"KESTAVOR V4.0":
            continue
        a = Attributes()
        x.XGetWindowAttributes(d, w, ctypes.byref(a))
        if a.map_state == 2 and (a.width, a.height) == (206, 55):
            return w
    return None

deadline = time.monotonic() + 60
while (w := bar()) is None:
    if time.monotonic() > deadline:
        sys.exit("the bar did not appear")
    time.sleep(0.002)
seen = time.monotonic()
ax, ay, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
x.XTranslateCoordinates(d, w, root, 29, 46, ctypes.byref(ax), ctypes.byref(ay), ctypes.byref(child))
xt.XTestFakeMotionEvent(d, -1, ax.value, ay.value, 0)
xt.XTestFakeButtonEvent(d, 1, 1, 0)
xt.XTestFakeButtonEvent(d, 1, 0, 0)
x.XFlush(d)
print(round((time.monotonic() - seen) * 1000))
PY
}

# The hide button at once, before the icon may exist: the bar goes to the icon.
hide_as_soon_as_shown > "$E2E_TMP/pressed.txt" &
clicker=$!
sleep 0.3 # the clicker's start-up, which must not count
"$KESTAVOR_BIN" > "$E2E_TMP/bar.log" 2>&1 &
BAR_PID=$!
wait "$clicker" || fail "the hide button was not pressed"
pressed_ms=$(cat "$E2E_TMP/pressed.txt")
BAR_WIN=
for _ in $(seq 50); do
  for w in $(xdotool search --all --pid "$BAR_PID" --name '^KESTAVOR V4.0$' 2>/dev/null); do
    [ "$(win_geometry "$w" | cut -d' ' -f3-)" = "206 55" ] && BAR_WIN=$w
  done
  [ -n "$BAR_WIN" ] && break
  sleep 0.1
done
if [ -z "$BAR_WIN" ]; then
  cat "$E2E_TMP/bar.log" >&2
  for w in $(xdotool search --pid "$BAR_PID" 2>/dev/null); do echo "window $w: $(win_geometry "$w")" >&2; done
  fail "no window of the bar"
fi
wait_map_state "$BAR_WIN" IsUnMapped
wait_tray_icon
click_middle "$TRAY_WIN" 1
wait_map_state "$BAR_WIN" IsViewable
[ "$(win_geometry "$BAR_WIN")" = "$place" ] || fail "the bar came back at $(win_geometry "$BAR_WIN"), not $place"
pass "the hide button pressed $pressed_ms ms after the window appeared hides the bar to the icon"
stop_bar

# No tray: the bar keeps its taskbar button, can be minimised, and hiding
# minimises it; the taskbar's activation brings it back.
stop_tint2
start_bar
has_net_wm_state "$BAR_WIN" SKIP_TASKBAR && fail "without a tray the bar has no taskbar button: $(net_wm_state "$BAR_WIN")"
xprop -id "$BAR_WIN" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_MINIMIZE ||
  fail "without a tray the window manager does not let the bar be minimised: $(xprop -id "$BAR_WIN" _NET_WM_ALLOWED_ACTIONS)"
hide_bar
wait_wm_state "$BAR_WIN" Iconic
wait_map_state "$BAR_WIN" IsUnMapped
xdotool windowactivate "$BAR_WIN" 2>/dev/null || true
wait_wm_state "$BAR_WIN" Normal
wait_map_state "$BAR_WIN" IsViewable
wait_place "$BAR_WIN" "$place"
pass "without a tray the hide button minimises the bar to its taskbar button, and it comes back from there"

# The panel starts after the bar: once the icon is in its tray, the bar leaves
# the taskbar, with no hide and restore in between.
start_tint2
wait_tray_icon
for _ in $(seq 50); do
  has_net_wm_state "$BAR_WIN" SKIP_TASKBAR && break
  sleep 0.1
done
has_net_wm_state "$BAR_WIN" SKIP_TASKBAR ||
  fail "the bar kept its taskbar button after its icon came into the tray: $(net_wm_state "$BAR_WIN")"
hide_bar
wait_map_state "$BAR_WIN" IsUnMapped
[ "$(wm_state "$BAR_WIN")" = Iconic ] && fail "with the tray there the bar was minimised, not hidden"
click_middle "$TRAY_WIN" 1
wait_map_state "$BAR_WIN" IsViewable
pass "a panel started after the bar takes it out of the taskbar as soon as the icon is in its tray"
stop_bar
stop_tint2

# A StatusNotifierItem host reports presses only: the first of them, whichever
# it is, turns the tip into "Kestavor V4.0" as the pointer over the icon does.
sni_tip() { sni org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip; }
start_sni_watcher
for first in Activate ContextMenu opened; do
  # Each bar registers anew; its item is the one after those seen so far.
  before=$(grep -c '^item ' "$E2E_TMP/watcher.log" || true)
  start_bar
  SNI_ITEM=
  for _ in $(seq 50); do
    SNI_ITEM=$(awk -v before="$before" '/^item /{if (++n > before) {print $2; exit}}' "$E2E_TMP/watcher.log")
    [ -n "$SNI_ITEM" ] && break
    sleep 0.1
  done
  [ -n "$SNI_ITEM" ] || fail "the bar registered no StatusNotifierItem"
  tip=$(sni_tip)
  grep -qE "'[0-9]{2}:[0-9]{2}:[0-9]{2}'" <<<"$tip" || fail "the tip before any press is not the start time: $tip"
  case $first in
    Activate | ContextMenu) sni org.kde.StatusNotifierItem.$first 0 0 > /dev/null ;;
    # How a host that draws the menu opens it.
    opened)
      sni com.canonical.dbusmenu.AboutToShow 0 > /dev/null
      sni com.canonical.dbusmenu.Event -- 0 opened '<0>' 0 > /dev/null ;;
  esac
  for _ in $(seq 50); do
    tip=$(sni_tip)
    grep -q "Kestavor V4.0" <<<"$tip" && break
    sleep 0.1
  done
  grep -q "Kestavor V4.0" <<<"$tip" || fail "after $first the tip is $tip"
  [ "$first" = ContextMenu ] && { wait_popup_menu; xdotool key Escape; }
  pass "on a StatusNotifierItem host the first press ($first) sets the tip"
  stop_bar
done
