# sway, headless and without XWayland, for the tests of the bar as a Wayland
# layer surface. Sourced after lib.sh. sway refuses to run as root: a test run
# as root runs again, whole, as nobody (its folder handed over), so that sway,
# the session bus and the bar all belong to one unprivileged user.
# Ended by stop_sway. Every pixel of SWAY_BG's colour is the bare desktop.
source "$E2E_DIR/sway_session.sh"
POINTER_PID=

[ -n "${KESTAVOR_WAYPOINTER:-}" ] || skip "the bar is built without the Wayland layer surface"
for tool in sway swaymsg grim; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done

if [ "$(id -u)" = 0 ]; then
  command -v setpriv > /dev/null || skip "setpriv is not installed"
  # The programs and the test's scripts go into the test's folder, which nobody
  # can reach wherever the checkout and the build are (under /root, say).
  mkdir -p "$E2E_TMP/bin" "$E2E_TMP/e2e"
  for program in "$KESTAVOR_BIN" "$KESTAVOR_WAYPOINTER" "$KESTAVOR_COVERWINDOW"; do
    cp "$program" "$E2E_TMP/bin/"
  done
  cp "$E2E_DIR"/*.sh "$E2E_TMP/e2e/"
  chmod 755 "$E2E_TMP"
  chown -R nobody: "$E2E_TMP"
  exec setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups \
    env E2E_DIR="$E2E_TMP/e2e" KESTAVOR_BIN="$E2E_TMP/bin/$(basename "$KESTAVOR_BIN")" \
    KESTAVOR_WAYPOINTER="$E2E_TMP/bin/$(basename "$KESTAVOR_WAYPOINTER")" \
    KESTAVOR_COVERWINDOW="$E2E_TMP/bin/$(basename "$KESTAVOR_COVERWINDOW")" \
    bash -c 'source "$E2E_DIR/lib.sh"; source "$0"' "$E2E_TMP/e2e/$(basename "$0")"
fi

# No X server: the bar must choose Wayland by itself.
unset DISPLAY

start_sway() {
  # The pointer is drawn into screenshots: hidden as soon as it rests.
  start_headless_sway "$E2E_TMP" "focus_follows_mouse no" "seat * hide_cursor 100" || fail "sway did not start"
}

stop_sway() {
  stop_pointer
  stop_headless_sway
}

# The output has no input devices: the pointer is a virtual one, driven by
# pointer "move X Y" | "down" | "up" | "click" (each waits for the compositor).
start_pointer() {
  coproc POINTER { "$KESTAVOR_WAYPOINTER" "$SWAY_W" "$SWAY_H" 2>&1; }
  local answer
  read -r -t 5 answer <&"${POINTER[0]}" || true
  [ "$answer" = ready ] || fail "the virtual pointer did not start: $answer"
}

pointer() {
  echo "$*" >&"${POINTER[1]}"
  local answer
  read -r -t 5 answer <&"${POINTER[0]}" || true
  [ "$answer" = ok ] || fail "the virtual pointer did not do '$*': $answer"
}

stop_pointer() {
  if [ -n "${POINTER_PID:-}" ]; then
    kill "$POINTER_PID" 2> /dev/null || true
    wait "$POINTER_PID" 2> /dev/null || true
  fi
  POINTER_PID=
  return 0
}

# The output as the compositor shows it, in binary PPM.
grab_output() { grim -t ppm "$1"; }

# The smallest rectangle holding every pixel that is not the desktop, as
# "x y width height" ("none" when there is none).
drawn_box() { # SCREENSHOT
  python3 - "$1" "$SWAY_BG" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
magic, size, depth, pixels = data.split(b"\n", 3)
w, h = map(int, size.split())
bg = bytes.fromhex(sys.argv[2])
rows = [y for y in range(h) if pixels[y * w * 3:(y + 1) * w * 3] != bg * w]
if not rows:
    print("none")
    sys.exit()
cols = [x for x in range(w) if any(pixels[(y * w + x) * 3:(y * w + x) * 3 + 3] != bg for y in rows)]
print(cols[0], rows[0], cols[-1] - cols[0] + 1, rows[-1] - rows[0] + 1)
PY
}

# The colour of one pixel, as six hex digits.
pixel_at() { # SCREENSHOT X Y
  python3 - "$@" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
magic, size, depth, pixels = data.split(b"\n", 3)
w = int(size.split()[0])
x, y = int(sys.argv[2]), int(sys.argv[3])
print(pixels[(y * w + x) * 3:(y * w + x) * 3 + 3].hex())
PY
}

# Waits until what is drawn is exactly the given box; fails with what it was.
wait_drawn_box() { # "X Y W H"
  local box=
  for _ in $(seq 50); do
    grab_output "$E2E_TMP/shot.ppm"
    box=$(drawn_box "$E2E_TMP/shot.ppm")
    [ "$box" = "$1" ] && return 0
    sleep 0.1
  done
  fail "drawn on the output: $box, not $1"
}

# Starts the bar and waits until its window is drawn at the given box.
start_wayland_bar() { # "X Y W H" [ARGS...]
  local box=$1
  shift
  "$KESTAVOR_BIN" "$@" > "$E2E_TMP/bar.log" 2>&1 &
  BAR_PID=$!
  wait_drawn_box "$box" || { cat "$E2E_TMP/bar.log" >&2; exit 1; }
}

# The windows sway manages (its task list), as "app_id pid" lines.
sway_windows() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("pid"):
        print(node.get("app_id") or node.get("name"), node["pid"])
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
