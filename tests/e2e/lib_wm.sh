# A real window manager for the end-to-end tests: openbox, with tint2 as its
# panel (a taskbar and an XEmbed tray). Sourced after lib.sh; uses lib_tray.sh.
source "$E2E_DIR/lib_tray.sh"
WM_PID=

# The top-level window (the frame) the window manager put the client into.
frame_of() {
  local w=$1 parent
  while :; do
    parent=$(xwininfo -children -id "$w" 2>/dev/null | awk '/Parent window id:/{print $4}')
    [ -z "$parent" ] || [ "$parent" = "$ROOT_WIN" ] && break
    w=$parent
  done
  printf '%d\n' "$w"
}

# The place of the window's frame on the screen, as "x y"; and a wait for it.
frame_place() { win_geometry "$(frame_of "$1")" | cut -d' ' -f1-2; }

wait_frame_place() { # WINDOW "X Y"
  for _ in $(seq 50); do
    [ "$(frame_place "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the frame is at $(frame_place "$1"), not $2"
}

# Starts openbox with its own settings and waits until it is at work. Ended by
# stop_wm.
# start_openbox --undecorated TITLE gives windows of that title no frame, as
# window managers that draw no title bar on a tool window (kwin) leave them.
start_openbox() {
  # XDG_CONFIG_HOME is the test's own, so openbox takes the stock settings,
  # never the user's; started without a session manager and without autostart.
  local config=()
  if [ "${1:-}" = --undecorated ]; then
    sed "s|<applications>|<applications><application title=\"$2\"><decor>no</decor></application>|" \
      /etc/xdg/openbox/rc.xml > "$E2E_TMP/openbox-rc.xml"
    config=(--config-file "$E2E_TMP/openbox-rc.xml")
  fi
  openbox --sm-disable "${config[@]}" > "$E2E_TMP/openbox.log" 2>&1 &
  WM_PID=$!
  local check=
  for _ in $(seq 300); do
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/{print $5}')
    [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q Openbox && break
    check=
    kill -0 "$WM_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$check" ] || { cat "$E2E_TMP/openbox.log" >&2; fail "openbox did not start"; }
}

# openbox and tint2 with a taskbar and a tray, both at work. Ended by
# stop_helpers (through stop_wm).
start_wm() {
  start_openbox
  TINT2_ITEMS=TS start_tint2
}

stop_wm() {
  stop_helpers
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  WM_PID=
}

# The client windows in the window manager's stacking order, bottom first.
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' | tr ' ' '\n' | sed '/^$/d' | xargs -n1 printf '%d\n'; }

# True when window A lies above window B in the window manager's stacking order.
stacked_above() { # A B
  local a b i=0 line
  while read -r line; do
    i=$((i + 1))
    [ "$line" = "$(printf '%d' "$1")" ] && a=$i
    [ "$line" = "$(printf '%d' "$2")" ] && b=$i
  done < <(stacking)
  [ -n "${a:-}" ] && [ -n "${b:-}" ] && [ "$a" -gt "$b" ]
}

# The ICCCM state of a client: "Normal", "Iconic", "Withdrawn" or nothing.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/{print $3}'; }

wait_wm_state() { # WINDOW STATE
  for _ in $(seq 50); do
    [ "$(wm_state "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "window $1 is in state '$(wm_state "$1")', not $2"
}

# The _NET_WM_STATE flags of a window, one a line, without the prefix.
net_wm_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | sed 's/.*= //; s/, /\n/g' | sed -n 's/^_NET_WM_STATE_//p'; }

has_net_wm_state() { net_wm_state "$1" | grep -qx "$2"; }

# The window WM_TRANSIENT_FOR of a window names, in decimal, or nothing.
transient_for() { to_decimal "$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p')"; }

# The window that has the input focus, as the window manager says, in decimal.
active_window() { to_decimal "$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*window id # //p')"; }

# A window id as xprop prints it (0x...) in decimal, as xdotool prints them; nothing for nothing.
to_decimal() { [ -n "$1" ] && printf '%d\n' "$1" || true; }

# The visible window of the bar whose title is exactly TITLE, waited for a few
# seconds; prints its id (xdotool's own name match is a pattern, and case-blind).
wait_titled() { # TITLE
  local w
  for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --pid "$BAR_PID" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  fail "no window '$1' appeared"
}

# Starts a window manager by its command line and waits until it is at work,
# naming itself NAME (_NET_WM_NAME of its check window). Ended by stop_wm.
start_named_wm() { # NAME COMMAND...
  local name=$1 check=
  shift
  "$@" > "$E2E_TMP/wm.log" 2>&1 &
  WM_PID=$!
  for _ in $(seq 300); do
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/{print $5}')
    [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q "\"$name\"" && break
    check=
    kill -0 "$WM_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$check" ] || { cat "$E2E_TMP/wm.log" >&2; fail "$name did not start"; }
}

# The window's _NET_WM_WINDOW_TYPE, its first (the one meant; the others are
# for window managers that do not know it), without the prefix: "NORMAL", "DIALOG" ...
window_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/.*= _NET_WM_WINDOW_TYPE_\([A-Z_]*\).*/\1/p'; }

# Without a notification area the bar is a window the desktop lists (an
# ordinary one, with a taskbar entry, whose WM_CLASS the desktop entry names);
# the hide button and 最小化 minimise it, and the desktop's activation (a
# taskbar, the overview, Alt+Tab) brings it back at its place; its help window
# is a dialog still. Run under the window manager that is at work.
check_listed_without_tray() { # WM-NAME
  store_set X=3000 Y=1500
  start_bar
  wait_wm_state "$BAR_WIN" Normal
  has_net_wm_state "$BAR_WIN" SKIP_TASKBAR && fail "under $1 without a tray the bar is left out of the taskbar"
  [ "$(window_type "$BAR_WIN")" = NORMAL ] ||
    fail "under $1 without a tray the bar is not an ordinary window: $(xprop -id "$BAR_WIN" _NET_WM_WINDOW_TYPE)"
  local class
  class=$(sed -n 's/^StartupWMClass=//p' "$E2E_DIR/../../resources/kestavor40.desktop")
  xprop -id "$BAR_WIN" WM_CLASS | grep -q ", \"$class\"$" ||
    fail "the desktop entry's StartupWMClass=$class is not the bar's class: $(xprop -id "$BAR_WIN" WM_CLASS)"
  xdotool mousemove --sync --window "$BAR_WIN" 9 20 click 1
  wait_popup_menu
  xdotool key h
  local help
  help=$(wait_titled 'Kestavor V4.0のヘルプ')
  wait_wm_state "$help" Normal
  [ "$(window_type "$help")" = DIALOG ] || fail "under $1 without a tray the help window is a $(window_type "$help") window"
  has_net_wm_state "$help" SKIP_TASKBAR || fail "under $1 the help window has a taskbar entry"
  wm_close "$help"
  for _ in $(seq 50); do [ "$(map_state "$help" 2>/dev/null)" = IsViewable ] || break; sleep 0.1; done
  local place w
  place=$(win_geometry "$BAR_WIN")
  for w in hide menu; do
    if [ "$w" = hide ]; then
      xdotool mousemove --sync --window "$BAR_WIN" 29 46 click 1
    else
      xdotool mousemove --sync --window "$BAR_WIN" 9 20 click 1
      wait_popup_menu
      xdotool key m
    fi
    wait_wm_state "$BAR_WIN" Iconic
    # What a taskbar or Alt+Tab sends: _NET_ACTIVE_WINDOW.
    xdotool windowactivate "$BAR_WIN" 2>/dev/null || true
    wait_wm_state "$BAR_WIN" Normal
    for _ in $(seq 50); do [ "$(win_geometry "$BAR_WIN")" = "$place" ] && break; sleep 0.1; done
    [ "$(win_geometry "$BAR_WIN")" = "$place" ] || fail "under $1 the bar came back at $(win_geometry "$BAR_WIN"), not $place"
    xdotool mousemove 700 700
  done
  pass "under $1 without a tray the bar is listed (its help window a dialog), minimised by ▼ and 最小化, and back at its place when activated"
  stop_bar
}

# The window that has the focus comes to be WINDOW within 5 s; fails with WHAT.
wait_focus_on() { # WINDOW WHAT
  for _ in $(seq 50); do
    [ "$(active_window)" = "$(printf '%d' "$1")" ] && return 0
    sleep 0.1
  done
  fail "$2: the focus is on $(active_window), not on $(printf '%d' "$1")"
}

# The bar comes up without taking the focus from the window the user is in; a
# second start, the desktop's activation (a taskbar, Alt+Tab) and a click on
# its title bar still give it the focus. Run under the window manager that is
# at work, one that gives new windows the focus.
check_start_keeps_focus() { # WM-NAME
  xmessage -geometry 300x100+500+500 "typing here" > /dev/null 2>&1 &
  local other_pid=$! other=
  for _ in $(seq 50); do
    other=$(xdotool search --classname '^xmessage$' 2>/dev/null | head -1 || true)
    [ -n "$other" ] && [ "$(wm_state "$other")" = Normal ] && break
    sleep 0.1
  done
  [ -n "$other" ] || fail "xmessage did not appear"
  xdotool windowactivate "$other" 2>/dev/null || true
  wait_focus_on "$other" "xmessage activated"
  start_bar
  wait_wm_state "$BAR_WIN" Normal
  # What the window manager does with a new window is done as it maps it.
  sleep 0.5
  [ "$(active_window)" = "$(printf '%d' "$other")" ] || fail "under $1 the bar took the focus as it started"
  "$KESTAVOR_BIN" > /dev/null 2>&1 || fail "the second start failed"
  wait_focus_on "$BAR_WIN" "under $1, a second start"
  xdotool windowactivate "$other" 2>/dev/null || true
  wait_focus_on "$other" "xmessage activated again"
  xdotool windowactivate "$BAR_WIN" 2>/dev/null || true
  wait_focus_on "$BAR_WIN" "under $1, the desktop's activation"
  xdotool windowactivate "$other" 2>/dev/null || true
  wait_focus_on "$other" "xmessage activated again"
  # In the title bar, just above the client area (a frame may have borders for
  # resizing, invisible, around it).
  local cx cy
  read -r cx cy _ <<<"$(win_geometry "$BAR_WIN")"
  xdotool mousemove --sync $((cx + 100)) $((cy - 8)) click 1
  wait_focus_on "$BAR_WIN" "under $1, a click on the bar's title"
  pass "under $1 the bar starts without taking the focus; a second start, the desktop's activation and a click give it"
  kill "$other_pid" 2>/dev/null || true
  stop_bar
}
