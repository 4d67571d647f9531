# The dialogs of the real bar under Xvfb, opened from its main menu: the
# icon-count dialog (its place, a rejected and an accepted count, Cancel, one
# window only) and the help window (centred, links and back links, a second
# open that keeps the page, a fresh contents page after OK). Sourced by run.sh
# after lib.sh. Without a window manager a window's frame is its client
# window. With E2E_SHOTS set to a folder, pictures of the windows are left there.

# The visible window of the bar's process with exactly this title; waits a little.
find_window() {
  local w
  for _ in $(seq 50); do
    w=$(xdotool search --all --onlyvisible --pid "$BAR_PID" --name "^$1\$" 2>/dev/null | grep -vx "$BAR_WIN" | head -1 || true)
    # A moment more, for the window to take the input focus.
    [ -n "$w" ] && { sleep 0.3; echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

count_windows() { xdotool search --all --onlyvisible --pid "$BAR_PID" --name "^$1\$" 2>/dev/null | grep -vxc "$BAR_WIN" || true; }

wait_gone() {
  for _ in $(seq 50); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  fail "$2 did not close"
}

# A press on the logo strip opens the main menu; the access key chooses.
main_menu() {
  xdotool mousemove 9 20 click 1
  sleep 0.4
  xdotool key "$1"
  sleep 0.5
}

# Clicks a point of a window's inside, in pixels.
click_in() {
  local x y w h
  read -r x y w h < <(win_geometry "$1")
  xdotool mousemove $(( x + $2 )) $(( y + $3 )) click 1
  sleep 0.3
}

# Saves what a window shows, as raw pixels for comparing.
window_pixels() {
  local x y w h
  read -r x y w h < <(win_geometry "$1")
  screenshot "$E2E_TMP/screen.png"
  convert "$E2E_TMP/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$2.png"
  convert "$2.png" "rgb:$2"
  if [ -n "${E2E_SHOTS:-}" ]; then mkdir -p "$E2E_SHOTS"; cp "$2.png" "$E2E_SHOTS/$(basename "$2").png"; fi
}

# --- The icon-count dialog opens where "X2"/"Y2" say: 1500, 750 twips are 100, 50 pixels.
store_set X2=1500 Y2=750
start_bar
main_menu n
F2=$(find_window 'ｱｲｺﾝ数変更') || fail "the icon-count dialog did not open"
[ "$(win_geometry "$F2")" = "100 50 227 71" ] || fail "the icon-count dialog is at $(win_geometry "$F2")"
window_pixels "$F2" "$E2E_TMP/form2"
main_menu n
[ "$(count_windows 'ｱｲｺﾝ数変更')" = 1 ] || fail "a second icon-count dialog opened"
[ "$(find_window 'ｱｲｺﾝ数変更')" = "$F2" ] || fail "the icon-count dialog was made anew"
pass "the icon-count dialog opens at its saved place, once"

# --- A rejected count: the message, the dialog stays, nothing stored. The
# text box has the focus from the opening.
xdotool type abc
xdotool key Return
BOX=$(find_window 'KESTAVOR V4.0') || fail "no message for a rejected count"
xdotool key Return
wait_gone "$BOX" "the message box"
xwininfo -id "$F2" | grep -q IsViewable || fail "the dialog closed on a rejected count"
[ -z "$(store_get 'ｽｲｯﾁ数')" ] || fail "a rejected count was stored"
pass "a rejected count gives the message and stores nothing"

# --- An accepted count closes the dialog and stores the count and the place.
xdotool type 10
xdotool key Return
wait_gone "$F2" "the icon-count dialog"
[ "$(store_get 'ｽｲｯﾁ数')" = 5 ] || fail "ｽｲｯﾁ数 is '$(store_get 'ｽｲｯﾁ数')', not 5"
[ "$(store_get X2),$(store_get Y2)" = "1500,750" ] || fail "X2,Y2 are $(store_get X2),$(store_get Y2)"
pass "10 icons: ｽｲｯﾁ数 5, the place kept"

# --- Cancel keeps the place where the dialog was moved, not a count.
main_menu n
F2=$(find_window 'ｱｲｺﾝ数変更') || fail "the icon-count dialog did not open again"
xdotool windowmove "$F2" 300 200
sleep 0.3
xdotool type 20
click_in "$F2" 200 56
wait_gone "$F2" "the icon-count dialog"
[ "$(store_get X2),$(store_get Y2)" = "4500,3000" ] || fail "after Cancel X2,Y2 are $(store_get X2),$(store_get Y2)"
[ "$(store_get 'ｽｲｯﾁ数')" = 5 ] || fail "Cancel changed ｽｲｯﾁ数"
pass "Cancel saves the place only"

# --- The help window: centred on the 1024 x 768 screen, the contents page first.
main_menu h
F4=$(find_window 'Kestavor V4.0のヘルプ') || fail "the help window did not open"
[ "$(win_geometry "$F4")" = "336 192 353 385" ] || fail "the help window is at $(win_geometry "$F4")"
window_pixels "$F4" "$E2E_TMP/help_contents"

# Each link shows a page of its own; its back link shows the same contents again.
# Link tops in pixels: 80 registering, 128 icon count, 248 environment.
for link in 80:help_register 104:help_scroll 128:help_count 152:help_minimise 176:help_jumps \
            200:help_not_exe 224:help_changes 248:help_environment 272:help_author; do
  click_in "$F4" 30 $(( ${link%%:*} + 8 ))
  window_pixels "$F4" "$E2E_TMP/${link#*:}"
  cmp -s "$E2E_TMP/${link#*:}" "$E2E_TMP/help_contents" && fail "the link at ${link%%:*} showed no page"
  for seen in "$E2E_TMP"/help_*.seen; do
    [ -e "$seen" ] && cmp -s "$seen" "$E2E_TMP/${link#*:}" && fail "the link at ${link%%:*} showed $(basename "$seen")"
  done
  cp "$E2E_TMP/${link#*:}" "$E2E_TMP/${link#*:}.seen"
  click_in "$F4" 274 32
  window_pixels "$F4" "$E2E_TMP/back"
  cmp -s "$E2E_TMP/back" "$E2E_TMP/help_contents" || fail "the back link of ${link#*:} did not show the contents"
done
pass "nine links, nine pages, each back link to the contents"

# --- Asked for again while on a page: the same window, page and place.
click_in "$F4" 30 $(( 248 + 8 ))
xdotool windowmove "$F4" 100 100
sleep 0.3
main_menu h
[ "$(count_windows 'Kestavor V4.0のヘルプ')" = 1 ] || fail "a second help window opened"
[ "$(win_geometry "$F4")" = "100 100 353 385" ] || fail "the help window moved to $(win_geometry "$F4")"
window_pixels "$F4" "$E2E_TMP/again"
cmp -s "$E2E_TMP/again" "$E2E_TMP/help_environment" || fail "opening help again changed the page"
pass "help asked for again keeps its page and place"

# --- OK closes it; the next one is centred on the contents page.
click_in "$F4" 274 32
click_in "$F4" 300 32
wait_gone "$F4" "the help window"
main_menu h
F4=$(find_window 'Kestavor V4.0のヘルプ') || fail "the help window did not open again"
[ "$(win_geometry "$F4")" = "336 192 353 385" ] || fail "the new help window is at $(win_geometry "$F4")"
window_pixels "$F4" "$E2E_TMP/reopened"
cmp -s "$E2E_TMP/reopened" "$E2E_TMP/help_contents" || fail "the new help window does not show the contents"
pass "after OK the help window opens anew, centred, on the contents"
stop_bar
