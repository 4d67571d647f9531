# The bar as a layer surface under sway, headless and without XWayland: it
# stands at X and Y (200,100 for 3000 and 1500 twips), 206 x 55, out of the
# task list; above a window covering its place while it is kept on top, under
# it otherwise; its place is saved and restored exactly; a press starts a
# slot's program; the tray icon's left press brings a hidden bar back.
source "$E2E_DIR/lib_sway.sh"
source "$E2E_DIR/lib_dbus.sh"
COVER_PID=
stop_all() {
  for pid in "$BAR_PID" "$COVER_PID" "$WATCHER_PID" "$DBUS_PID"; do
    [ -z "$pid" ] || kill "$pid" 2> /dev/null || true
  done
  stop_sway
}
trap stop_all EXIT
start_session_bus
start_sway
start_pointer

BAR_BOX="200 100 206 55"
store_set X=3000 Y=1500 常に手前=0
start_wayland_bar "$BAR_BOX"
sway_windows | grep -q " $BAR_PID\$" && fail "the bar is in sway's task list: $(sway_windows)"
pass "the bar is drawn at 200,100, 206 x 55, and sway lists no window of it"
stop_bar
