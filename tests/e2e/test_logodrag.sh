# The logo strip is the bar's handle, under openbox: a press that travels before
# its release moves the bar by the travel and stores the new place, running no
# item of the main menu the press opened, even with the release over it; a
# press and release in place opens the menu and moves nothing. Sourced by
# run.sh after lib.sh.
source "$E2E_DIR/lib_wm.sh"
trap 'stop_wm' EXIT
hold_display
# As under kwin, the bar has no title bar to be moved by: only its logo strip.
start_openbox --undecorated 'KESTAVOR V4.0'

# The bar's own windows other than the bar: a menu, a dialog, the help window.
other_windows() { xdotool search --onlyvisible --pid "$BAR_PID" 2>/dev/null | grep -vx "$BAR_WIN" || true; }

# Press on the strip, travel DX DY in a few steps, release.
drag_strip() { # DX DY
  # Away first: a --sync move to where the pointer is already waits for a motion that never comes.
  xdotool mousemove --sync 700 700
  xdotool mousemove --sync --window "$BAR_WIN" 9 20 mousedown 1
  wait_popup_menu
  local i
  for i in 1 2 3 4; do
    xdotool mousemove_relative -- $(($1 / 4)) $(($2 / 4))
    sleep 0.05
  done
  xdotool mouseup 1
}

store_set X=3000 Y=1500
start_bar
wait_wm_state "$BAR_WIN" Normal
wait_frame_place "$BAR_WIN" "200 100"
# Openbox leaves a border of one pixel round an undecorated window.
[ "$(win_geometry "$(frame_of "$BAR_WIN")" | cut -d' ' -f4)" -le 57 ] \
  || fail "the bar has a title bar to move it by: $(win_geometry "$(frame_of "$BAR_WIN")")"

# --- Pressed and released in place: the menu, and the bar stays.
xdotool mousemove --sync --window "$BAR_WIN" 9 20 click 1
wait_popup_menu
sleep 0.3
[ -n "$(popup_menus)" ] || fail "the main menu closed at the release"
xdotool key Escape
sleep 0.3
[ "$(frame_place "$BAR_WIN")" = "200 100" ] || fail "a press in place moved the bar to $(frame_place "$BAR_WIN")"
pass "a press and release in place opens the main menu and moves nothing"

# --- Dragged down and right, onto where the menu opened: moved, nothing run.
drag_strip 60 48
wait_frame_place "$BAR_WIN" "260 148"
sleep 0.5
[ -z "$(other_windows)" ] || fail "the drag left windows open: $(other_windows | tr '\n' ' ')"
[ "$(wm_state "$BAR_WIN")" = Normal ] || fail "the drag ran an item: the bar is $(wm_state "$BAR_WIN")"
kill -0 "$BAR_PID" 2>/dev/null || fail "the drag ended the bar"
[ -z "$(store_get '常に手前')" ] || fail "the drag ran 常に手前"
[ "$(store_get X),$(store_get Y)" = "3900,2220" ] || fail "the drag stored $(store_get X),$(store_get Y)"
pass "a drag over the main menu moves the bar by the travel, stores the place and runs no item"

# --- Up and left, away from the menu.
drag_strip -120 -80
wait_frame_place "$BAR_WIN" "140 68"
[ "$(store_get X),$(store_get Y)" = "2100,1020" ] || fail "the drag stored $(store_get X),$(store_get Y)"
pass "a drag up and left moves the bar by the travel"
stop_bar
