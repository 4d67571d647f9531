# Helpers for the end-to-end tests; sourced by run.sh inside the Xvfb session.
set -euo pipefail

STORE=$XDG_CONFIG_HOME/kestavor40/settings.sqlite3
BAR_PID=

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "PASS: $*"; }
# The fault a test needs cannot be made here (no mounts without root, say):
# CTest reports the test as skipped, never as passed.
E2E_SKIP=77
skip() { echo "SKIP: $*"; exit "$E2E_SKIP"; }

# Makes the settings database with the program's schema, then sets key=value pairs.
store_set() {
  mkdir -p "$(dirname "$STORE")"
  sqlite3 "$STORE" "CREATE TABLE IF NOT EXISTS settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID;"
  while [ $# -gt 0 ]; do
    local k=${1%%=*} v=${1#*=}
    sqlite3 "$STORE" "INSERT OR REPLACE INTO settings VALUES ('Kestavor40', '設定', '$(printf %s "$k" | sed "s/'/''/g")', '$(printf %s "$v" | sed "s/'/''/g")');"
    shift
  done
}

store_get() { sqlite3 "$STORE" "SELECT value FROM settings WHERE app='Kestavor40' AND section='設定' AND key='$1';"; }

# The visible windows of the running bar whose title is the program's caption
# (the bar, and a message box when one is open).
bar_windows() {
  xdotool search --all --onlyvisible --pid "$BAR_PID" --name '^KESTAVOR V4.0$' 2>/dev/null || true
}

# Starts the bar and waits for its window; sets BAR_PID and BAR_WIN. A message
# box shown during start-up carries the same caption; it is left open, and
# BAR_WIN is only the window with the bar's size (206 x 55 at 96 DPI).
start_bar() {
  "$KESTAVOR_BIN" "$@" > "$E2E_TMP/bar.log" 2>&1 &
  BAR_PID=$!
  BAR_WIN=
  wait_bar_window
}

wait_bar_window() {
  BAR_WIN=
  local w
  for _ in $(seq 100); do
    for w in $(bar_windows); do
      [ "$(win_geometry "$w" | cut -d' ' -f3-)" = "206 55" ] && { BAR_WIN=$w; break 2; }
    done
    kill -0 "$BAR_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$BAR_WIN" ] || { cat "$E2E_TMP/bar.log" >&2; fail "the bar did not appear"; }
  sleep 0.3
}

# Waits for a window of the bar other than the bar itself (a message box) and
# prints its id; fails after a few seconds.
wait_message_box() {
  local w
  for _ in $(seq 100); do
    for w in $(bar_windows); do
      [ "$w" = "${BAR_WIN:-}" ] && continue
      [ "$(win_geometry "$w" | cut -d' ' -f3-)" = "206 55" ] && continue
      echo "$w"; return 0
    done
    sleep 0.1
  done
  fail "no message box appeared"
}

# Closes a message box with its default button.
press_return() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key --clearmodifiers Return
}

# Waits for the bar to end; fails after 15 s (an exit took more than 5 s once
# on a loaded machine, in a fresh chroot).
wait_bar_exit() {
  for _ in $(seq 150); do
    kill -0 "$BAR_PID" 2>/dev/null || { wait "$BAR_PID" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  fail "the bar did not end within 15 s"
}

stop_bar() { kill "$BAR_PID" 2>/dev/null || true; wait_bar_exit; }

# Window geometry: prints "x y w h" of the window's client area on the screen.
win_geometry() {
  local info; info=$(xwininfo -id "$1")
  echo "$(awk '/Absolute upper-left X/{print $4}' <<<"$info") $(awk '/Absolute upper-left Y/{print $4}' <<<"$info") $(awk '/Width:/{print $2}' <<<"$info") $(awk '/Height:/{print $2}' <<<"$info")"
}

# Milliseconds of the monotonic-enough wall clock, for the tests' own timings.
now_ms() { date +%s%3N; }

# Starts the bar and sets BAR_WIN as soon as its window is there, without the
# pause of start_bar; WIN_MS is the moment it was seen. WHAT names the start in
# the failure.
start_bar_now() { # [WHAT]
  "$KESTAVOR_BIN" > "$E2E_TMP/bar.log" 2>&1 &
  BAR_PID=$!
  BAR_WIN=
  local w
  for _ in $(seq 1000); do
    for w in $(bar_windows); do
      [ "$(win_geometry "$w" | cut -d' ' -f3-)" = "206 55" ] && { BAR_WIN=$w; break 2; }
    done
    kill -0 "$BAR_PID" 2>/dev/null || break
    sleep 0.01
  done
  WIN_MS=$(now_ms)
  [ -n "$BAR_WIN" ] || { cat "$E2E_TMP/bar.log" >&2; fail "${1:+$1: }the bar did not appear"; }
}

# Every bar on the screen, of any process: windows with the caption and the bar's size.
all_bars() {
  local w
  for w in $(xdotool search --all --onlyvisible --name '^KESTAVOR V4.0$' 2>/dev/null); do
    [ "$(win_geometry "$w" | cut -d' ' -f3-)" = "206 55" ] && echo "$w"
  done
  return 0
}

# Asks the window to close the way a window manager's close box does: the
# WM_DELETE_WINDOW client message (through libX11 from Python's ctypes, since
# xdotool of Debian 12 only destroys windows). Returns 2 when python3 is missing.
wm_close() {
  command -v python3 >/dev/null || return 2
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, e.xclient.window, 0, 0, ctypes.byref(e))
x.XFlush(d)
PY
}

# Saves a PNG of the whole screen.
screenshot() { xwd -root -silent | convert xwd:- "$1"; }

# Prints the colour of one screen pixel as "r,g,b". ImageMagick writes a pixel
# as "x,y: (r,g,b)  #RRGGBB  name", where the name is a colour word ("silver")
# when there is one and srgb(...) only otherwise, so read the numbers.
pixel() {
  xwd -root -silent | convert xwd:- -crop "1x1+$1+$2" -depth 8 txt:- |
    sed -nE 's/^[0-9]+,[0-9]+: *\( *([0-9.]+), *([0-9.]+), *([0-9.]+).*/\1,\2,\3/p' | head -1
}

# A program that notes each start as one line: its argument count and its
# working folder, appended to MARKER.
make_program() { # PATH MARKER
  printf '#!/bin/sh\nprintf "%%s %%s\\n" "$#" "$PWD" >> '"'%s'"'\n' "$2" > "$1"
  chmod +x "$1"
}

# Waits for the marker file a started program leaves.
wait_marker() { # FILE
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "the program did not start ($1 missing)"
}
