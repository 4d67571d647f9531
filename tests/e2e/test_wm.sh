# The bar under a real window manager: openbox, with tint2's taskbar and tray.
# Every window the bar opens stacks above the bar kept on top, stays out of the
# taskbar and comes back when asked for again; a modal one is never lost; the
# bar keeps its taskbar-less, fixed-size, kept-on-top frame where "X"/"Y" say,
# hides into the tray and comes back. Sourced by run.sh after lib.sh.
source "$E2E_DIR/lib_wm.sh"
trap 'stop_wm; [ -n "${CLOCK_PID:-}" ] && kill "$CLOCK_PID" 2>/dev/null; true' EXIT
hold_display

# Opens the main menu from the logo strip and chooses by access key or keys.
main_menu() {
  xdotool mousemove --sync --window "$BAR_WIN" 9 20 click 1
  wait_popup_menu
  xdotool key "$@"
}

tray_menu() {
  click_middle "$TRAY_WIN" 3
  wait_popup_menu
  xdotool key "$@"
}

# Gone means let go by openbox too: the client unmaps itself at once, but its
# frame stays on the screen, over the bar, until openbox has handled that, and
# a click sent before then lands on the empty frame. openbox takes the frame
# down before it drops the client from its stacking list.
wait_gone() { # WINDOW WHAT
  local id; id=$(printf '%d' "$1")
  for _ in $(seq 100); do
    [ "$(map_state "$1" 2>/dev/null)" != IsViewable ] && ! grep -qx "$id" <<<"$(stacking)" && return 0
    sleep 0.1
  done
  fail "$2 did not close: $(map_state "$1" 2>/dev/null), stacking $(stacking | tr '\n' ' ')"
}

wait_active() { # WINDOW WHAT
  for _ in $(seq 50); do
    [ "$(active_window)" = "$(printf '%d' "$1")" ] && return 0
    sleep 0.1
  done
  fail "$2 does not have the focus"
}

# A window the bar opened: above the bar in the stacking order, transient for
# the bar (or for the window it came from) and out of the taskbar.
check_owned() { # WINDOW WHAT [OWNER]
  local owner=${3:-$BAR_WIN}
  [ "$(transient_for "$1")" = "$(printf '%d' "$owner")" ] || fail "$2 is transient for '$(transient_for "$1")', not for $owner"
  stacked_above "$1" "$BAR_WIN" || fail "$2 is below the bar: $(stacking | tr '\n' ' ')"
  has_net_wm_state "$1" SKIP_TASKBAR || fail "$2 has a taskbar entry: $(net_wm_state "$1" | tr '\n' ' ')"
}

wait_frame_geometry() { # WINDOW "X Y W H"
  for _ in $(seq 100); do
    [ "$(win_geometry "$(frame_of "$1")")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the frame is at $(win_geometry "$(frame_of "$1")"), not $2"
}

# Another program's window, xclock, at X Y of size W x H, raised by a click at
# PX PY (it takes no focus). Sets CLOCK_PID and CLOCK_WIN.
start_clock() { # X Y W H PX PY
  xclock -geometry "$3x$4+$1+$2" 2>/dev/null &
  CLOCK_PID=$!
  CLOCK_WIN=
  for _ in $(seq 50); do
    CLOCK_WIN=$(xdotool search --onlyvisible --classname '^xclock$' 2>/dev/null | head -1 || true)
    [ -n "$CLOCK_WIN" ] && [ -n "$(wm_state "$CLOCK_WIN")" ] && break
    sleep 0.1
  done
  [ -n "$CLOCK_WIN" ] || fail "xclock did not appear"
  wait_wm_state "$CLOCK_WIN" Normal
  xdotool mousemove --sync "$5" "$6" click 1
  xdotool windowraise "$CLOCK_WIN"
  sleep 0.3
}

# --- 3000 and 1500 twips: the frame at 200, 100. Kept on top.
store_set X=3000 Y=1500 "常に手前=Y"
start_session_bus
start_wm
start_bar
wait_tray_icon
wait_wm_state "$BAR_WIN" Normal
wait_frame_place "$BAR_WIN" "200 100"
has_net_wm_state "$BAR_WIN" SKIP_TASKBAR || fail "the bar has a taskbar entry"
has_net_wm_state "$BAR_WIN" ABOVE || fail "the bar is not kept on top: $(net_wm_state "$BAR_WIN" | tr '\n' ' ')"
hints=$(xprop -id "$BAR_WIN" WM_NORMAL_HINTS)
grep -q 'minimum size: 206 by 55' <<<"$hints" && grep -q 'maximum size: 206 by 55' <<<"$hints" ||
  fail "the bar's size is not fixed: $hints"
pass "the bar: no taskbar entry, fixed size, kept on top, its frame where X/Y say"
# The whole frame, to know when one that openbox minimised along is back.
bar_frame=$(win_geometry "$(frame_of "$BAR_WIN")")

# Another program's window over the bar, raised: the bar stays above it.
start_clock 150 60 300 200 420 200
stacked_above "$BAR_WIN" "$CLOCK_WIN" || fail "another window covers the bar kept on top"
pass "the bar stays above another program's window"
kill "$CLOCK_PID"; CLOCK_PID=

# --- Every window the bar opens lies above it.
main_menu h
HELP=$(wait_titled 'Kestavor V4.0のヘルプ')
wait_wm_state "$HELP" Normal
check_owned "$HELP" "the help window"
[ "$(window_type "$HELP")" = DIALOG ] || fail "with a tray the help window is a $(window_type "$HELP") window"
main_menu n
COUNT=$(wait_titled 'ｱｲｺﾝ数変更')
wait_wm_state "$COUNT" Normal
check_owned "$COUNT" "the icon-count dialog"
pass "the help window (a dialog) and the icon-count dialog stack above the bar, out of the taskbar"

# A rejected count: the message box belongs to the dialog, shows its caption whole.
wait_active "$COUNT" "the icon-count dialog"
xdotool type --delay 20 abc
xdotool key Return
wait_alert_box
wait_wm_state "$BOX_WIN" Normal
check_owned "$BOX_WIN" "the message box" "$COUNT"
read -r _ _ bw _ <<<"$(win_geometry "$BOX_WIN")"
# A box as wide as "有効数値外です" needs is some 150 pixels; the caption, the
# window icon and openbox's buttons need more.
[ "$bw" -ge 220 ] || fail "the message box is only $bw pixels wide: its caption is cut"
press_return "$BOX_WIN"
wait_gone "$BOX_WIN" "the message box"
pass "the message box lies above the dialog it came from, wide enough for its caption"
wm_close "$COUNT"
wait_gone "$COUNT" "the icon-count dialog"

# The version dialog is modal and comes from the tray menu.
tray_menu v
VER=$(wait_titled 'ﾊﾞｰｼﾞｮﾝ情報')
wait_wm_state "$VER" Normal
check_owned "$VER" "the version dialog"
has_net_wm_state "$VER" MODAL || fail "the version dialog is not modal"
pass "the version dialog stacks above the bar kept on top"

# --- A modal dialog minimised by the window manager comes straight back.
# The minimised moment is short: a spy that reads WM_STATE when told of a change
# may read it once the dialog is back already. The unmap openbox makes to
# minimise it is an event, recorded as it comes, so it cannot be missed.
xev -id "$VER" -event structure -event property > "$E2E_TMP/ver-events" 2>/dev/null &
SPY_PID=$!
# xev prints nothing until an event comes: a property of the test's own, set
# until xev reports it, shows that it listens.
for _ in $(seq 50); do
  xprop -id "$VER" -f _E2E_LISTENING 8s -set _E2E_LISTENING 1
  grep -q _E2E_LISTENING "$E2E_TMP/ver-events" && break
  sleep 0.1
done
grep -q _E2E_LISTENING "$E2E_TMP/ver-events" || fail "xev does not report the version dialog's events"
xdotool windowminimize "$VER"
for _ in $(seq 50); do grep -q UnmapNotify "$E2E_TMP/ver-events" && break; sleep 0.1; done
kill "$SPY_PID" 2>/dev/null || true
grep -q UnmapNotify "$E2E_TMP/ver-events" || fail "openbox did not minimise the version dialog"
wait_wm_state "$VER" Normal
wait_wm_state "$BAR_WIN" Normal
wait_frame_geometry "$BAR_WIN" "$bar_frame"
wait_active "$VER" "the version dialog"
pass "a minimised version dialog comes back at once"
wm_close "$VER"
wait_gone "$VER" "the version dialog"

# A minimised help window (openbox takes its owner, the bar, along) comes back,
# in front with the focus, when help is chosen again.
xdotool windowminimize "$HELP"
wait_wm_state "$HELP" Iconic
tray_menu h
wait_wm_state "$HELP" Normal
wait_active "$HELP" "the help window"
[ "$(wait_titled 'Kestavor V4.0のヘルプ')" = "$HELP" ] || fail "a second help window opened"
wait_wm_state "$BAR_WIN" Normal
# openbox gives the state at once but slides the frame back from the taskbar
# afterwards, the bar shrunk to its title meanwhile (slower the more loaded the
# machine): a click on the bar before the frame is whole misses it.
wait_frame_geometry "$BAR_WIN" "$bar_frame"
pass "choosing help again restores the minimised help window, and the bar with it"
wm_close "$HELP"
wait_gone "$HELP" "the help window"

# The file dialog of a slot: above the bar, out of the taskbar.
xdotool mousemove --sync --window "$BAR_WIN" 32 25 click 3
wait_popup_menu
xdotool key e
PICK=$(wait_titled 'Open')
wait_wm_state "$PICK" Normal
check_owned "$PICK" "the file dialog"
xdotool key Escape
wait_gone "$PICK" "the file dialog"
pass "the file dialog lies above the bar, out of the taskbar"

# --- Hidden with the hide button and back from the tray, still on top and out of
# the taskbar; a dialog left open still lies above it.
main_menu n
COUNT=$(wait_titled 'ｱｲｺﾝ数変更')
wait_wm_state "$COUNT" Normal
xdotool mousemove --sync --window "$BAR_WIN" 29 46 click 1
wait_map_state "$BAR_WIN" IsUnMapped
click_middle "$TRAY_WIN" 1
wait_map_state "$BAR_WIN" IsViewable
wait_wm_state "$BAR_WIN" Normal
wait_frame_place "$BAR_WIN" "200 100"
has_net_wm_state "$BAR_WIN" SKIP_TASKBAR || fail "the bar came back with a taskbar entry"
has_net_wm_state "$BAR_WIN" ABOVE || fail "the bar came back not kept on top"
# Raising the bar raises what belongs to it above it.
xdotool windowraise "$BAR_WIN"
sleep 0.3
for _ in $(seq 50); do stacked_above "$COUNT" "$BAR_WIN" && break; sleep 0.1; done
check_owned "$COUNT" "the icon-count dialog left open while the bar was hidden"
wm_close "$COUNT"
wait_gone "$COUNT" "the icon-count dialog"
pass "hidden and brought back through the tray, in place, below the dialog left open"

# --- Moved, saved at the exit, placed there again at the next start, with no drift.
for place in "340 260" "12 500" "700 30"; do
  read -r px py <<<"$place"
  # A move request places the frame (the reference point of the default gravity).
  xdotool windowmove "$BAR_WIN" "$px" "$py"
  wait_frame_place "$BAR_WIN" "$px $py"
  main_menu x
  wait_bar_exit
  [ "$(store_get X),$(store_get Y)" = "$((px * 15)),$((py * 15))" ] ||
    fail "moved to $place, the exit saved $(store_get X),$(store_get Y)"
  start_bar
  wait_tray_icon
  wait_frame_place "$BAR_WIN" "$px $py"
done
# Started and ended again without a move: the same place.
main_menu x
wait_bar_exit
[ "$(store_get X),$(store_get Y)" = "10500,450" ] || fail "a start and an exit moved the place to $(store_get X),$(store_get Y)"
pass "three move, save and restart cycles put the frame back where it was, with no drift"

# --- Not kept on top, the version dialog can be covered by another program's
# window; a press on the tray icon, which the modal dialog blocks, brings it back.
store_set "常に手前=N"
start_bar
wait_tray_icon
tray_menu v
VER=$(wait_titled 'ﾊﾞｰｼﾞｮﾝ情報')
wait_wm_state "$VER" Normal
read -r vx vy vw vh <<<"$(win_geometry "$(frame_of "$VER")")"
start_clock $((vx - 20)) $((vy - 20)) $((vw + 40)) $((vh + 40)) $((vx - 10)) $((vy - 10))
stacked_above "$CLOCK_WIN" "$VER" || fail "xclock does not cover the version dialog"
click_middle "$TRAY_WIN" 1
for _ in $(seq 50); do stacked_above "$VER" "$CLOCK_WIN" && break; sleep 0.1; done
stacked_above "$VER" "$CLOCK_WIN" || fail "a press on the tray icon left the version dialog covered"
wait_active "$VER" "the version dialog"
pass "a press on the tray icon while the version dialog is covered brings it to the front"
kill "$CLOCK_PID"; CLOCK_PID=
wm_close "$VER"
wait_gone "$VER" "the version dialog"
main_menu x
wait_bar_exit
