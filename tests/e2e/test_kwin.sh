# The bar as a layer surface under kwin_wayland, headless and without
# XWayland: it stands at its place (400,350 for 6000 and 5250 twips); while it
# is kept on top, above a window covering its place and below its own dialog,
# and above the window again once the dialog is closed; under the window with
# 常に手前 off, even after its count dialog (kept on top itself) has been open;
# a press starts a slot's program; a slot's menu is a popup beside it; a move
# is saved at the exit and restored at the next start.
source "$E2E_DIR/lib_dbus.sh"
source "$E2E_DIR/lib_kwin.sh"
stop_all() {
  for pid in "$BAR_PID" "$COVER_PID" "$DBUS_PID"; do
    [ -z "$pid" ] || kill "$pid" 2> /dev/null || true
  done
  stop_kwin
}
trap stop_all EXIT
start_session_bus
start_kwin
start_pointer

# The keys the count dialog's Cancel is reached with from its text box.
KEY_TAB=15 KEY_SPACE=57
cancel_count_dialog() {
  pointer key $KEY_TAB
  pointer key $KEY_TAB
  pointer key $KEY_SPACE
}
# Whether a window of the bar's is drawn over it: pixels in the bar's box have
# changed since BEFORE, and so have some beyond it.
drawn_over_bar() { # BEFORE AFTER
  python3 - "$1" "$2" $(bar_box) <<'PY'
import sys
def pixels(path):
    magic, size, depth, data = open(path, "rb").read().split(b"\n", 3)
    return int(size.split()[0]), data
w, before = pixels(sys.argv[1])
_, after = pixels(sys.argv[2])
x, y, bw, bh = map(int, sys.argv[3:7])
inside = outside = 0
for i in range(0, len(before), 3):
    if before[i:i + 3] != after[i:i + 3]:
        px, py = (i // 3) % w, (i // 3) // w
        if x <= px < x + bw and y <= py < y + bh:
            inside += 1
        else:
            outside += 1
sys.exit(0 if inside > 100 and outside > 100 else 1)
PY
}
open_count_dialog() {
  grab_output "$E2E_TMP/before.ppm"
  menu_item 1
  for _ in $(seq 30); do
    grab_output "$E2E_TMP/shot.ppm"
    drawn_over_bar "$E2E_TMP/before.ppm" "$E2E_TMP/shot.ppm" && return 0
    sleep 0.1
  done
  fail "the count dialog is not drawn over the bar"
}

BAR_X=400 BAR_Y=350
mkdir -p "$E2E_TMP/progs"
make_program "$E2E_TMP/progs/run" "$E2E_TMP/started"
store_set X=6000 Y=5250 "常に手前=Y" "1=$E2E_TMP/progs/run"
start_wayland_bar "$(bar_box)"
pass "the bar is drawn at 400,350, 206 x 55"

start_cover
wait_cover
[ "$(bar_middle)" != "$COVER" ] || fail "with 常に手前 on, the covering window hides the bar"
stop_cover
for round in 1 2; do
  open_count_dialog
  cancel_count_dialog
  wait_drawn_box "$(bar_box)"
  start_cover
  wait_cover
  [ "$(bar_middle)" != "$COVER" ] || fail "after its dialog ($round), the bar kept on top is under another window"
  stop_cover
done
pass "kept on top, the bar stands above other windows, and below its count dialog while it is open"

menu_item 2
[ "$(store_get 常に手前)" = N ] || fail "常に手前 off stored as '$(store_get 常に手前)'"
open_count_dialog
cancel_count_dialog
wait_drawn_box "$(bar_box)"
start_cover
wait_bar_middle "$COVER"
stop_cover
wait_drawn_box "$(bar_box)"
pass "with 常に手前 off the bar is under other windows, also after its count dialog"

pointer move $((BAR_X + 34)) $((BAR_Y + 19))
pointer click
wait_marker "$E2E_TMP/started"
pass "a press on slot 1 started its program"

read -r mx my mw mh <<< "$(open_slot_menu)"
[ "$mx $my" = "$BAR_X $BAR_Y" ] && [ "$mw" -gt 206 ] && [ "$mh" -gt 55 ] \
  || fail "the slot menu is not drawn beside the bar: $mx $my $mw $mh"
pointer move 900 700
pointer click
wait_drawn_box "$(bar_box)"
pass "a slot's menu opens as a popup of the bar and closes at a press elsewhere"

drag_bar 50 -40
stop_bar
[ "$(store_get X) $(store_get Y)" = "$((BAR_X * 15)) $((BAR_Y * 15))" ] \
  || fail "after a move to $BAR_X,$BAR_Y the store has X=$(store_get X) Y=$(store_get Y)"
start_wayland_bar "$(bar_box)"
stop_bar
pass "a move is saved at the exit and restored exactly at the next start"
