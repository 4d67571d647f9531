# The session bus: a bus address whose socket takes connections and never
# answers, and no bus at all. The bar starts, answers a second start, starts
# a desktop entry, which gets the address as it was given, and leaves no bus
# behind (libdbus, or GIO at a launch, would start one for the display when
# none is set, with dbus-launch, and it would outlive the bar).
command -v python3 >/dev/null || skip "python3 is missing"
source "$E2E_DIR/lib_paging.sh"

# The dbus-daemon processes started for this display.
display_buses() {
  local p
  for p in $(pgrep -x dbus-daemon || true); do
    { tr "\0" "\n" < "/proc/$p/environ"; } 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$p"
  done
  return 0
}

second_start() {
  local rc=0
  timeout 15 "$KESTAVOR_BIN" > "$E2E_TMP/second.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || { cat "$E2E_TMP/second.log" "$E2E_TMP/bar.log" >&2; fail "$1: a second start ended with $rc, not 0"; }
}

# A desktop entry in slot 1 whose program notes the bus address it was given.
cat > "$E2E_TMP/note-bus" <<EOT
#!/bin/sh
echo "\${DBUS_SESSION_BUS_ADDRESS-unset}" > "$E2E_TMP/address.part" && mv "$E2E_TMP/address.part" "$E2E_TMP/address"
EOT
chmod +x "$E2E_TMP/note-bus"
printf '[Desktop Entry]\nType=Application\nName=Bus address\nExec=%s\n' "$E2E_TMP/note-bus" > "$E2E_TMP/bus.desktop"
store_set 1="$E2E_TMP/bus.desktop"

press_entry() { # WHY EXPECTED-ADDRESS
  local px py
  rm -f "$E2E_TMP/address"
  read -r px py < <(position_point 1)
  xdotool mousemove --sync "$px" "$py" click 1
  wait_marker "$E2E_TMP/address"
  [ "$(cat "$E2E_TMP/address")" = "$2" ] || fail "$1: the entry's program got the bus address '$(cat "$E2E_TMP/address")', not '$2'"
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
press_entry "a bus that never answers" "$DBUS_SESSION_BUS_ADDRESS"
kill -0 "$BAR_PID" || fail "the bar ended"
stop_bar
kill "$SERVER_PID"
pass "with a bus that never answers the bar starts, answers later starts and starts an entry with that bus"

# --- No bus at all.
unset DBUS_SESSION_BUS_ADDRESS
[ ! -e "$XDG_RUNTIME_DIR/bus" ] || fail "the runtime folder has a bus"
start_bar
second_start "no bus"
press_entry "no bus" unset
kill -0 "$BAR_PID" || fail "the bar ended"
stop_bar
sleep 0.5
[ -z "$(display_buses)" ] || fail "a dbus-daemon for this display is left behind: $(display_buses)"
pass "without a bus the bar starts, answers a later start, starts an entry, and starts no bus"
