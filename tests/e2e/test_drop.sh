# A real drag from another program: one file dropped on display position 3
# after paging registers in the slot shown there, and its picture shows; a
# drag of two files changes nothing; a drag from a source that never gives its
# data leaves the bar answering while it passes over the bar, and its drop
# changes nothing.
source "$E2E_DIR/lib_tray.sh"
source "$E2E_DIR/lib_paging.sh"
source "$E2E_DIR/lib_icons.sh"
trap 'stop_source; stop_helpers' EXIT
hold_display

[ -x "${KESTAVOR_DRAGSOURCE:-}" ] || fail "KESTAVOR_DRAGSOURCE does not name the dragsource program"

DATA=$E2E_TMP/data
HICOLOR=$DATA/icons/hicolor
mkdir -p "$HICOLOR/32x32/apps" "$E2E_TMP/apps"
printf '[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nContext=Applications\nType=Threshold\n' \
  > "$HICOLOR/index.theme"
ICON=$HICOLOR/32x32/apps/kestavor-e2e-drop.png
convert -size 32x32 xc:'rgb(240,100,10)' -fill 'rgb(10,60,200)' -draw 'rectangle 8,8 23,23' \
  -alpha off -strip -define png:color-type=2 "$ICON"
export XDG_DATA_DIRS=$DATA:/usr/share
ENTRY=$E2E_TMP/apps/dropped.desktop
printf '[Desktop Entry]\nType=Application\nName=Dropped\nExec=/bin/true\nIcon=kestavor-e2e-drop\n' > "$ENTRY"
printf 'a\n' > "$E2E_TMP/apps/one.txt"
printf 'b\n' > "$E2E_TMP/apps/two.txt"

SOURCE_PID=
stop_source() { [ -n "$SOURCE_PID" ] && kill "$SOURCE_PID" 2>/dev/null || true; SOURCE_PID=; }

# Starts the drag source for the files and waits for its window.
start_source() { # FILE...
  stop_source
  : > "$E2E_TMP/source.log"
  "$KESTAVOR_DRAGSOURCE" "$@" > "$E2E_TMP/source.log" 2>&1 &
  SOURCE_PID=$!
  # The same window twice in a row, and one that can be looked at: under a slow
  # build the first window found may still be replaced as it is shown.
  local seen=
  for _ in $(seq 100); do
    SOURCE_WIN=$(xdotool search --onlyvisible --pid "$SOURCE_PID" --name '^kestavor drag source$' 2>/dev/null | head -1 || true)
    if [ -n "$SOURCE_WIN" ] && [ "$SOURCE_WIN" = "$seen" ] && xwininfo -id "$SOURCE_WIN" >/dev/null 2>&1; then
      return 0
    fi
    seen=$SOURCE_WIN
    sleep 0.1
  done
  fail "the drag source did not appear"
}

# Presses on the drag source and moves the pointer in steps to display
# position k, keeping the button down.
drag_over_position() { # K
  local px py sx sy sw sh i
  read -r sx sy sw sh < <(win_geometry "$SOURCE_WIN")
  read -r px py < <(position_point "$1")
  xdotool mousemove --sync $(( sx + sw / 2 )) $(( sy + sh / 2 ))
  xdotool mousedown 1
  sleep 0.3
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --sync $(( sx + sw / 2 + (px - sx - sw / 2) * i / 8 )) $(( sy + sh / 2 + (py - sy - sh / 2) * i / 8 ))
    sleep 0.1
  done
  # A few moves over the target, so that the XDND position and status messages are exchanged.
  for i in 1 2 3; do
    xdotool mousemove --sync $(( px + i )) "$py"
    sleep 0.2
  done
}

# The whole drag to display position k, let go there; then waits until the
# source says how the drop ended.
drag_to_position() { # K
  drag_over_position "$1"
  xdotool mouseup 1
  for _ in $(seq 100); do
    grep -q '^drop ' "$E2E_TMP/source.log" && return 0
    sleep 0.1
  done
  cat "$E2E_TMP/source.log" >&2
  fail "the drag did not end"
}

# Slot 4 holds a document with an icon source; slot 3 a document too.
store_set 3="$E2E_TMP/apps/one.txt" 4="$E2E_TMP/apps/two.txt" Icon4=/nonexistent/old.ico
start_bar

# One page step to the right: position 3 then shows slot 4.
click_frame $(( 600 + 1710 - 80 )) $(( 710 + 82 ))
for _ in $(seq 50); do
  [ "$(icon_differs 2 "$(look_picture image2)")" = 0 ] && [ "$(icon_differs 3 "$(look_picture image2)")" = 0 ] &&
    [ "$(icon_differs 1 "$(look_picture empty)")" = 0 ] && break
  sleep 0.1
done
[ "$(icon_differs 2 "$(look_picture image2)")" = 0 ] || fail "after one page step, position 2 does not show slot 3"

start_source "$ENTRY"
drag_to_position 3
grep -Eq '^drop (copy|link)$' "$E2E_TMP/source.log" || fail "the drop ended as '$(cat "$E2E_TMP/source.log")', not as a copy or link"
for _ in $(seq 50); do
  [ "$(store_get 4)" = "$ENTRY" ] && break
  sleep 0.1
done
[ "$(store_get 4)" = "$ENTRY" ] || { sqlite3 "$STORE" "SELECT key, value FROM settings" >&2; cat "$E2E_TMP/source.log" "$E2E_TMP/bar.log" >&2; fail "slot 4 holds '$(store_get 4)' after the drop, not the entry"; }
[ -z "$(store_get Icon4)" ] || fail "slot 4 kept its icon source '$(store_get Icon4)'"
[ "$(store_get 3)" = "$E2E_TMP/apps/one.txt" ] || fail "slot 3 changed"
[ -z "$(store_get 5)" ] || fail "slot 5 changed"
for _ in $(seq 50); do
  [ "$(icon_differs 3 "$ICON")" = 0 ] && break
  sleep 0.1
done
differ=$(icon_differs 3 "$ICON")
[ "$differ" = 0 ] || fail "position 3 does not show the dropped entry's icon: $differ pixels differ"
pass "a file dragged from another program onto position 3 after paging registers in slot 4 and shows there"

start_source "$E2E_TMP/apps/one.txt" "$E2E_TMP/apps/two.txt"
drag_to_position 2
# The drag is taken on the formats it offers, so the source may think it
# linked or copied; the names, read at the drop, are refused there.
grep -Eq '^drop (none|copy|link)$' "$E2E_TMP/source.log" || fail "a drop of two files ended as '$(cat "$E2E_TMP/source.log")'"
[ "$(store_get 3)" = "$E2E_TMP/apps/one.txt" ] || fail "slot 3 holds '$(store_get 3)' after a drop of two files"
[ "$(store_get 4)" = "$ENTRY" ] || fail "slot 4 changed after a drop of two files"
[ "$(icon_differs 2 "$(look_picture image2)")" = 0 ] || fail "position 2 changed after a drop of two files"
[ -z "$(bar_windows | grep -vx "$BAR_WIN" || true)" ] || fail "a message box came up"
pass "a drop of two files is refused and changes nothing"

# Milliseconds a second start takes to be answered and end with 0.
timed_second_start() {
  local t0 t1 rc=0
  t0=$(date +%s%N)
  timeout 30 "$KESTAVOR_BIN" > "$E2E_TMP/second.log" 2>&1 || rc=$?
  t1=$(date +%s%N)
  [ "$rc" = 0 ] || { cat "$E2E_TMP/second.log" >&2; fail "$1: a second start ended with $rc, not 0"; }
  echo $(( (t1 - t0) / 1000000 ))
}

idle=$(timed_second_start "idle bar")
start_source --never-answer "$ENTRY"
drag_over_position 2
dragging=$(timed_second_start "a drag over the bar")
! grep -q "asked for the data" "$E2E_TMP/source.log" || { cat "$E2E_TMP/source.log" >&2; fail "the bar asked for the data before the drop"; }
[ "$dragging" -le $(( idle + 200 )) ] ||
  fail "during a drag from a source that does not answer a second start took $dragging ms (idle: $idle ms)"
xdotool mouseup 1
# The drop asks once, and the toolkit gives up on the source after 5 s.
for _ in $(seq 50); do grep -q 'asked for the data' "$E2E_TMP/source.log" && break; sleep 0.1; done
grep -q 'asked for the data' "$E2E_TMP/source.log" || fail "the drop did not ask for the data"
sleep 6
rc=0
timeout 12 "$KESTAVOR_BIN" > "$E2E_TMP/second.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || { cat "$E2E_TMP/second.log" >&2; fail "after the drop of a source that does not answer a second start ended with $rc"; }
kill -KILL "$SOURCE_PID" 2>/dev/null || true
SOURCE_PID=
[ "$(store_get 3)" = "$E2E_TMP/apps/one.txt" ] || fail "slot 3 holds '$(store_get 3)' after a drop without data"
kill -0 "$BAR_PID" || fail "the bar ended"
pass "a drag from a source that never answers leaves the bar answering ($dragging ms against $idle ms idle), and its drop changes nothing"

stop_source
stop_bar
