# What the tests of the bar as a Wayland layer surface share, whatever the
# headless compositor. Sourced after lib.sh by lib_sway.sh and lib_kwin.sh,
# which first set OUTPUT_W, OUTPUT_H and DESKTOP_BG (every pixel of that colour
# is the bare desktop) and then define grab_output (the output as binary PPM).
# Compositors refuse to run as root, or should not: a test run as root runs
# again, whole, as nobody (its folder handed over), so that the compositor, the
# session bus and the bar all belong to one unprivileged user.
POINTER_PID=

[ -n "${KESTAVOR_WAYPOINTER:-}" ] || skip "the bar is built without the Wayland layer surface"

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

# The output has no input devices: the pointer is a virtual one, driven by
# pointer "move X Y" | "down" | "up" | "click" | "rclick" | "key CODE" (each
# waits for the compositor).
start_pointer() {
  coproc POINTER { "$KESTAVOR_WAYPOINTER" "$OUTPUT_W" "$OUTPUT_H" 2>&1; }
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

# The smallest rectangle holding every pixel that is not the desktop, as
# "x y width height" ("none" when there is none).
drawn_box() { # SCREENSHOT
  python3 - "$1" "$DESKTOP_BG" <<'PY'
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

# Places on the screen, from the bar's top-left corner at BAR_X,BAR_Y.
bar_box() { echo "$BAR_X $BAR_Y 206 55"; }
# A press on the logo strip opens the main menu at the pointer; its items are
# 22 pixels apart, the first one's middle 10 pixels below the pointer.
LOGO_X=5 LOGO_Y=20
menu_item() { # N (from 0): presses the logo strip and that item of its menu
  pointer move $((BAR_X + LOGO_X)) $((BAR_Y + LOGO_Y))
  pointer click
  sleep 0.3
  pointer move $((BAR_X + LOGO_X + 40)) $((BAR_Y + LOGO_Y + 10 + 22 * $1))
  pointer click
  sleep 0.3
}

# The colour of the window coverwindow shows.
COVER=c02020
COVER_PID=
start_cover() {
  "$KESTAVOR_COVERWINDOW" > "$E2E_TMP/cover.log" 2>&1 &
  COVER_PID=$!
}
# Waits until the covering window is drawn (in the output's far corner).
wait_cover() {
  for _ in $(seq 50); do
    grab_output "$E2E_TMP/shot.ppm"
    [ "$(pixel_at "$E2E_TMP/shot.ppm" $((OUTPUT_W - 20)) $((OUTPUT_H - 20)))" = "$COVER" ] && return 0
    sleep 0.1
  done
  fail "the covering window is not drawn"
}
stop_cover() {
  kill "$COVER_PID" 2> /dev/null || true
  wait "$COVER_PID" 2> /dev/null || true
  COVER_PID=
}

# Whether the bar's middle shows the bar, or the window covering it.
bar_middle() {
  grab_output "$E2E_TMP/shot.ppm"
  pixel_at "$E2E_TMP/shot.ppm" $((BAR_X + 100)) $((BAR_Y + 50))
}
wait_bar_middle() { # COLOUR | not COLOUR
  local colour=
  for _ in $(seq 30); do
    colour=$(bar_middle)
    if [ "$1" = not ]; then [ "$colour" != "$2" ] && return 0; else [ "$colour" = "$1" ] && return 0; fi
    sleep 0.1
  done
  fail "the bar's middle is $colour, not $*"
}

# Drags the logo strip by DX,DY at a person's pace, so that the menu the press
# opens is up before the pointer goes; BAR_X,BAR_Y follow.
drag_bar() { # DX DY
  pointer move $((BAR_X + LOGO_X)) $((BAR_Y + LOGO_Y))
  pointer down
  sleep 0.3
  pointer move $((BAR_X + LOGO_X + $1 / 2)) $((BAR_Y + LOGO_Y + $2 / 2))
  sleep 0.1
  pointer move $((BAR_X + LOGO_X + $1)) $((BAR_Y + LOGO_Y + $2))
  sleep 0.1
  pointer up
  BAR_X=$((BAR_X + $1)) BAR_Y=$((BAR_Y + $2))
  wait_drawn_box "$(bar_box)"
}

# Opens slot 1's menu with the right button and waits until something beyond
# the bar is drawn; prints what is drawn.
open_slot_menu() {
  pointer move $((BAR_X + 34)) $((BAR_Y + 19))
  pointer rclick
  local box=
  for _ in $(seq 30); do
    grab_output "$E2E_TMP/shot.ppm"
    box=$(drawn_box "$E2E_TMP/shot.ppm")
    [ "$box" != "$(bar_box)" ] && break
    sleep 0.1
  done
  echo "$box"
}
