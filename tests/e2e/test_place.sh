# A stored place off every screen opens the bar wholly on the screen, under
# openbox (whose frame is known only once the bar is mapped); one partly on the
# screen opens exactly there. Opening never writes the place. Sourced by run.sh
# after lib.sh.
# screen: 1280x1024
source "$E2E_DIR/lib_wm.sh"
trap 'stop_wm' EXIT
hold_display
start_openbox

frame_geometry() { win_geometry "$(frame_of "$1")"; }

# --- 45000, 30000 twips: 3000, 2000 pixels, far beyond the 1280 x 1024 screen.
store_set X=45000 Y=30000
start_bar
on_screen=
for _ in $(seq 50); do
  read -r fx fy fw fh <<<"$(frame_geometry "$BAR_WIN")"
  [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le 1280 ] && [ $((fy + fh)) -le 1024 ] && { on_screen=1; break; }
  sleep 0.1
done
[ -n "$on_screen" ] || fail "the bar's frame is at $(frame_geometry "$BAR_WIN"), not wholly on the screen"
# Not just anywhere on it: at the corner nearest to where it was.
[ $((fx + fw)) -eq 1280 ] && [ $((fy + fh)) -eq 1024 ] ||
  fail "the bar's frame is at $(frame_geometry "$BAR_WIN"), not in the lower right corner"
[ "$(store_get X),$(store_get Y)" = "45000,30000" ] || fail "opening wrote the place: $(store_get X),$(store_get Y)"
pass "a place off the screen opens the bar wholly on it, the stored place untouched"
stop_bar

# --- 18000, 0: 1200, 0, partly on the screen: exactly there.
store_set X=18000 Y=0
start_bar
for _ in $(seq 50); do
  [ "$(frame_geometry "$BAR_WIN" | cut -d' ' -f1-2)" = "1200 0" ] && break
  sleep 0.1
done
sleep 0.5
[ "$(frame_geometry "$BAR_WIN" | cut -d' ' -f1-2)" = "1200 0" ] ||
  fail "the bar's frame is at $(frame_geometry "$BAR_WIN"), not at 1200 0"
pass "a place partly on the screen is kept exactly"
stop_bar
