# The session bus: a bus address whose socket takes connections and never
# answers, and no bus at all. The bar starts, answers a second start, starts a
# desktop entry at once, and leaves no bus behind (libdbus and GIO would start
# one for the display when none is set, with dbus-launch, and it would outlive
# the bar). The programs it starts get the address as it was.
command -v python3 >/dev/null || skip "python3 is missing"
source "$E2E_DIR/lib_tray.sh"

# The dbus-daemon and dbus-launch processes started for this display.
display_buses() {
  local p
  for p in $(pgrep -x dbus-daemon || true) $(pgrep -x dbus-launch || true); do
    { tr "\0" "\n" < "/proc/$p/environ"; } 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$p"
  done
  return 0
}

# A desktop entry in slot 1 whose program notes, at each start, the bus
# address it was given.
PROGS=$E2E_TMP/progs
mkdir -p "$PROGS"
printf '#!/bin/sh\necho "${DBUS_SESSION_BUS_ADDRESS-unset}" >> "%s/started"\n' "$PROGS" > "$PROGS/note"
chmod +x "$PROGS/note"
printf '[Desktop Entry]\nType=Application\nName=Note\nExec=%s\n' "$PROGS/note" > "$PROGS/note.desktop"
store_set 1="$PROGS/note.desktop"

# Without --sync, which waits for a move that never comes when the pointer is there already.
press_slot_1() { xdotool mousemove --window "$BAR_WIN" $(((255 + 257) / 15)) $(((45 + 257) / 15)) click 1; }
bar_threads() { ls "/proc/$BAR_PID/task" | wc -l; }
starts() { if [ -f "$PROGS/started" ]; then wc -l < "$PROGS/started"; else echo 0; fi; }

# Presses slot 1 TIMES times; each starts the entry at once, with no message
# box, and leaves no thread of the bar waiting.
entry_starts() { # WHAT TIMES ADDRESS
  local n threads=
  rm -f "$PROGS/started"
  for n in $(seq "$2"); do
    press_slot_1
    for _ in $(seq 50); do [ "$(starts)" -ge "$n" ] && break; sleep 0.1; done
    [ "$(starts)" -ge "$n" ] || fail "$1: press $n did not start the entry"
    [ -z "$(message_boxes)" ] || fail "$1: a message box came up at press $n"
    [ -n "$threads" ] || threads=$(bar_threads)
    sleep 0.6 # past the double-click time: each press a press of its own
  done
  [ "$(bar_threads)" -le "$threads" ] || fail "$1: the bar went from $threads to $(bar_threads) threads"
  [ "$(sort -u "$PROGS/started")" = "$3" ] || fail "$1: the program was given the bus address '$(sort -u "$PROGS/started")'"
}

second_start() {
  local rc=0
  timeout 15 "$KESTAVOR_BIN" > "$E2E_TMP/second.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || { cat "$E2E_TMP/second.log" "$E2E_TMP/bar.log" >&2; fail "$1: a second start ended with $rc, not 0"; }
}

# --- A socket that takes connections and never says a word.
python3 - "$E2E_TMP/silent-bus" <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(64)
held = []
while True:
    c, _ = s.accept()
    held.append(c)
PY
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -S "$E2E_TMP/silent-bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$E2E_TMP/silent-bus
start_bar
second_start "a bus that never answers"
sleep 1
second_start "a bus that never answers, a second later"
kill -0 "$BAR_PID" || fail "the bar ended"
entry_starts "a bus that never answers" 4 "$DBUS_SESSION_BUS_ADDRESS"
stop_bar
kill "$SERVER_PID"
pass "with a bus that never answers the bar starts, answers later starts, and starts a desktop entry at each press"

# --- No bus at all.
unset DBUS_SESSION_BUS_ADDRESS
[ ! -e "$XDG_RUNTIME_DIR/bus" ] || fail "the runtime folder has a bus"
start_bar
second_start "no bus"
kill -0 "$BAR_PID" || fail "the bar ended"
entry_starts "no bus" 2 unset
stop_bar
sleep 0.5
[ -z "$(display_buses)" ] || fail "a bus for this display is left behind: $(ps -o pid,args -p "$(display_buses | paste -sd,)")"
pass "without a bus the bar starts, answers a later start, starts a desktop entry, and starts no bus"
