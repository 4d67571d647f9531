# Helpers for the launch and tray end-to-end tests; sourced after lib.sh.
source "$E2E_DIR/lib_dbus.sh"

ROOT_WIN=$(xwininfo -root | awk '/Window id:/{print $4}')
TINT2_PID=
HOLD_PID=

# Xvfb resets itself when its last client goes, and a client connecting during
# the reset is turned away; one idle client for the whole test prevents that.
hold_display() {
  xprop -root -spy _NET_ACTIVE_WINDOW > /dev/null 2>&1 &
  HOLD_PID=$!
}


# tint2 with nothing but its XEmbed system tray, along the bottom of the screen
# (TINT2_ITEMS=TS adds a taskbar).
start_tint2() {
  cat > "$E2E_TMP/tint2rc" <<EOF
panel_items = ${TINT2_ITEMS:-S}
panel_position = bottom center horizontal
panel_size = 100% 32
panel_background_id = 0
systray_padding = 2 2 2
systray_icon_size = 24
systray_sort = ascending
EOF
  tint2 -c "$E2E_TMP/tint2rc" > "$E2E_TMP/tint2.log" 2>&1 &
  TINT2_PID=$!
  # Without a window manager tint2 first waits some 15 s for one.
  for _ in $(seq 300); do
    xdotool search --classname tint2 >/dev/null 2>&1 && { sleep 0.5; return 0; }
    sleep 0.1
  done
  cat "$E2E_TMP/tint2.log" >&2
  fail "tint2 did not start"
}

stop_helpers() {
  [ -n "${WATCHER_PID:-}" ] && kill "$WATCHER_PID" 2>/dev/null || true
  [ -n "$TINT2_PID" ] && kill "$TINT2_PID" 2>/dev/null || true
  [ -n "$DBUS_PID" ] && kill "$DBUS_PID" 2>/dev/null || true
  [ -n "$HOLD_PID" ] && kill "$HOLD_PID" 2>/dev/null || true
  WATCHER_PID= TINT2_PID= DBUS_PID= HOLD_PID=
}

# "IsViewable", "IsUnMapped" or "IsUnviewable".
map_state() { xwininfo -id "$1" | awk '/Map State:/{print $3}'; }

wait_map_state() { # WINDOW STATE
  for _ in $(seq 50); do
    [ "$(map_state "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "window $1 is $(map_state "$1"), not $2"
}

# The bar's icon in the tray: a window of the bar's process that the tray host
# has taken in (its parent is no longer the root window). Prints its id, or nothing.
tray_icon_window() {
  local w
  for w in $(xdotool search --pid "$BAR_PID" 2>/dev/null); do
    [ "$w" = "$BAR_WIN" ] && continue
    [ "$(xwininfo -children -id "$w" | awk '/Parent window id:/{print $4}')" = "$ROOT_WIN" ] && continue
    [ "$(map_state "$w")" = IsViewable ] && { echo "$w"; return 0; }
  done
}

wait_tray_icon() {
  for _ in $(seq 50); do
    TRAY_WIN=$(tray_icon_window)
    [ -n "$TRAY_WIN" ] && return 0
    sleep 0.1
  done
  fail "the bar's icon did not appear in the tray"
}

# Moves the pointer to the middle of a window and clicks BUTTON there.
click_middle() { # WINDOW BUTTON
  local x y w h
  read -r x y w h <<<"$(win_geometry "$1")"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click "$2"
}

# Open popup menus of the bar: its visible top-level windows that bypass the
# window manager, tool tips left out. (The tray icon bypasses it too, but sits
# inside the tray, not on the root window.)
popup_menus() {
  local w info
  for w in $(xdotool search --onlyvisible --pid "$BAR_PID" 2>/dev/null); do
    info=$(xwininfo -children -id "$w" 2>/dev/null; xwininfo -id "$w" 2>/dev/null)
    grep -q "Parent window id: $ROOT_WIN " <<<"$info" || continue
    grep -q 'Override Redirect State: yes' <<<"$info" || continue
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && continue
    echo "$w"
  done
  return 0
}

wait_popup_menu() {
  for _ in $(seq 50); do
    MENU_WIN=$(popup_menus | head -1)
    [ -n "$MENU_WIN" ] && return 0
    sleep 0.1
  done
  fail "no popup menu opened"
}

# Windows named "KESTAVOR V4.0" other than the bar: the message boxes.
message_boxes() {
  xdotool search --onlyvisible --name '^KESTAVOR V4.0$' 2>/dev/null | grep -vx "$BAR_WIN" || true
}

wait_alert_box() {
  for _ in $(seq 50); do
    BOX_WIN=$(message_boxes | head -1)
    [ -n "$BOX_WIN" ] && return 0
    sleep 0.1
  done
  fail "no message box appeared"
}

# Waits for the one message box, checks that it says TEXT, and closes it with
# Return (the box has the keyboard focus).
expect_alert() { # TEXT
  wait_alert_box
  local texts
  texts=$(alert_texts)
  [ "$texts" = "$1" ] || fail "the message box says '$texts', not '$1'"
  [ "$(message_boxes | wc -l)" -eq 1 ] || fail "more than one message box"
  xdotool key Return
  wait_no_box "the message box did not close"
}

# Waits up to 5 s until no message box is open; fails with WHY otherwise.
wait_no_box() { # WHY
  for _ in $(seq 50); do [ -z "$(message_boxes)" ] && return 0; sleep 0.1; done
  fail "$1"
}

# The texts of the labels in the bar's open alert boxes, one a line, read from
# the accessibility tree (needs start_session_bus before start_bar).
alert_texts() {
  /usr/bin/python3 - <<'EOF'
import sys, time
import pyatspi

def labels(acc, out):
    if acc.getRoleName() == "label" and acc.name:
        out.append(acc.name)
    for i in range(acc.childCount):
        labels(acc.getChildAtIndex(i), out)

# The program registers with the accessibility bus a moment after it starts.
for _ in range(50):
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    apps = [a for a in apps if a is not None and a.name == "kestavor40"]
    alerts = [a.getChildAtIndex(i) for a in apps for i in range(a.childCount)]
    alerts = [w for w in alerts if w is not None and w.getRoleName() == "alert"]
    if alerts:
        out = []
        for w in alerts:
            labels(w, out)
        print("\n".join(out))
        sys.exit(0)
    time.sleep(0.1)
sys.exit("no alert box in the accessibility tree")
EOF
}

# The names of every accessible object of the bar with the given role ("menu
# item", "tool tip", ...), one a line; nothing when there is none.
a11y_names() { # ROLE
  /usr/bin/python3 - "$1" <<'EOF'
import sys
import pyatspi

def walk(acc, role, out):
    if acc is None:
        return
    if acc.getRoleName() == role:
        out.append(acc.name)
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), role, out)

desktop = pyatspi.Registry.getDesktop(0)
out = []
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is not None and app.name == "kestavor40":
        walk(app, sys.argv[1], out)
print("\n".join(out))
EOF
}


stop_tint2() {
  [ -n "$TINT2_PID" ] || return 0
  kill "$TINT2_PID" 2>/dev/null || true
  wait "$TINT2_PID" 2>/dev/null || true
  TINT2_PID=
}
