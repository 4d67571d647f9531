# The bar as a layer surface under sway, headless and without XWayland: it
# stands at X and Y (200,100 for 3000 and 1500 twips), 206 x 55, out of the
# task list; above a window covering its place while it is kept on top, under
# it otherwise; its place is saved and restored exactly; a press starts a
# slot's program, and one on a desktop entry that says StartupNotify=true hands
# its program an activation token of sway's; the tray icon's left press brings
# a hidden bar back.
source "$E2E_DIR/lib_sway.sh"
source "$E2E_DIR/lib_dbus.sh"
KEYBOARD_PID=
stop_all() {
  for pid in "$BAR_PID" "$COVER_PID" "$KEYBOARD_PID" "$WATCHER_PID" "$DBUS_PID"; do
    [ -z "$pid" ] || kill "$pid" 2> /dev/null || true
  done
  stop_sway
}
trap stop_all EXIT
start_session_bus
start_sni_watcher
start_sway
start_pointer
# A keyboard for the whole test, where wtype is there: each run of wtype brings
# a keyboard of its own and takes it away again, and a key pressed as a keyboard
# first appears is never seen as a press.
if command -v wtype > /dev/null; then
  wtype -s 600000 &
  KEYBOARD_PID=$!
  sleep 0.3
fi

BAR_X=200 BAR_Y=100

mkdir -p "$E2E_TMP/progs"
make_program "$E2E_TMP/progs/run" "$E2E_TMP/started"
printf '#!/bin/sh\nenv > "%s.part" && mv "%s.part" "%s"\n' "$E2E_TMP/entry.env" "$E2E_TMP/entry.env" \
  "$E2E_TMP/entry.env" > "$E2E_TMP/progs/entry"
chmod +x "$E2E_TMP/progs/entry"
printf '[Desktop Entry]\nType=Application\nName=Entry\nExec=%s\nStartupNotify=true\n' "$E2E_TMP/progs/entry" \
  > "$E2E_TMP/progs/entry.desktop"
store_set X=3000 Y=1500 "常に手前=Y" "1=$E2E_TMP/progs/run" "2=$E2E_TMP/progs/entry.desktop"
start_wayland_bar "$(bar_box)"
! sway_windows | grep -q " $BAR_PID\$" || fail "the bar is in sway's task list: $(sway_windows)"
pass "the bar is drawn at 200,100, 206 x 55, and sway lists no window of it"

# A window over the bar's place: sway tiles it over the whole output.
start_cover
wait_bar_middle not "$SWAY_BG"
sleep 0.3
[ "$(bar_middle)" != "$COVER" ] || fail "with 常に手前 on, the covering window hides the bar"
pixel=$(pixel_at "$E2E_TMP/shot.ppm" 600 400)
[ "$pixel" = "$COVER" ] || fail "the covering window is not drawn ($pixel)"
menu_item 2
wait_bar_middle "$COVER"
[ "$(store_get 常に手前)" = N ] || fail "常に手前 off stored as '$(store_get 常に手前)'"
stop_cover
wait_drawn_box "$(bar_box)"
menu_item 2
[ "$(store_get 常に手前)" = Y ] || fail "常に手前 on stored as '$(store_get 常に手前)'"
start_cover
sleep 1
[ "$(bar_middle)" != "$COVER" ] || fail "with 常に手前 on again, the covering window hides the bar"
stop_cover
wait_drawn_box "$(bar_box)"
pass "with 常に手前 on the bar stands above a window over its place, with it off under it; both from the menu"

# A press on slot 1 starts its program.
pointer move $((BAR_X + 34)) $((BAR_Y + 19))
pointer click
wait_marker "$E2E_TMP/started"
pass "a press on slot 1 started its program"
pointer move $((BAR_X + 73)) $((BAR_Y + 19))
pointer click
wait_marker "$E2E_TMP/entry.env"
token=$(sed -n 's/^XDG_ACTIVATION_TOKEN=//p' "$E2E_TMP/entry.env")
[ -n "$token" ] && [ "$(sed -n 's/^DESKTOP_STARTUP_ID=//p' "$E2E_TMP/entry.env")" = "$token" ] \
  || fail "the entry's program got no activation token: $(grep -E 'TOKEN|STARTUP' "$E2E_TMP/entry.env")"
pass "a press on an entry with StartupNotify=true hands its program an activation token"

# Dragging the logo strip moves the bar; each exit saves the place and the next
# start stands exactly there.
for move in "50 30" "20 -40" "-70 10"; do
  drag_bar $move
  stop_bar
  [ "$(store_get X) $(store_get Y)" = "$((BAR_X * 15)) $((BAR_Y * 15))" ] \
    || fail "after a move to $BAR_X,$BAR_Y the store has X=$(store_get X) Y=$(store_get Y)"
  start_wayland_bar "$(bar_box)"
done
pass "three moves, each saved at the exit and restored exactly at the next start"

# A slot's menu opens at the pointer as a popup of the bar, drawn beside it,
# and a press elsewhere closes it.
box=$(open_slot_menu)
read -r mx my mw mh <<< "$box"
[ "$mx $my" = "$BAR_X $BAR_Y" ] && [ "$mw" -gt 206 ] && [ "$mh" -gt 55 ] \
  || fail "the slot menu is not drawn beside the bar: $box"
! sway_windows | grep -q " $BAR_PID\$" || fail "the slot menu is a window of its own: $(sway_windows)"
pointer move 900 700
pointer click
wait_drawn_box "$(bar_box)"
pass "a slot's menu opens as a popup of the bar and closes at a press elsewhere"

# The keyboard, once the bar is clicked: F10 opens the main menu, Escape closes
# it.
if [ -n "$KEYBOARD_PID" ]; then
  pointer move $((BAR_X + 205)) $((BAR_Y + 20))
  pointer click
  sleep 0.3
  wtype -k F10
  for _ in $(seq 30); do
    grab_output "$E2E_TMP/shot.ppm"
    [ "$(drawn_box "$E2E_TMP/shot.ppm")" != "$(bar_box)" ] && break
    sleep 0.1
  done
  [ "$(drawn_box "$E2E_TMP/shot.ppm")" != "$(bar_box)" ] || fail "F10 on the clicked bar opened no menu"
  wtype -k Escape
  wait_drawn_box "$(bar_box)"
  pass "once the bar is clicked, F10 opens the main menu and Escape closes it"
else
  echo "not checked: the keyboard (wtype is not installed)"
fi

# The tray: the bar's StatusNotifierItem (the last bar's) is in the host; ▼
# hides the bar to it and the icon's left press shows it again, at its place.
wait_sni_item
for _ in $(seq 50); do
  SNI_ITEM=$(awk '/^item /{name = $2} END {print name}' "$E2E_TMP/watcher.log")
  [ "$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$SNI_ITEM" 2> /dev/null)" = "(uint32 $BAR_PID,)" ] && break
  sleep 0.1
done
pointer move $((BAR_X + 29)) $((BAR_Y + 46))
pointer click
wait_drawn_box none
sni org.kde.StatusNotifierItem.Activate 0 0 > /dev/null
wait_drawn_box "$(bar_box)"
pass "▼ hides the bar to its StatusNotifierItem, whose left press shows it again at its place"
stop_bar

# The bar's own windows stand above it, as on X11, though it is kept on top: in
# the middle of the output, where sway puts the count dialog, the dialog is
# drawn over the bar; once it is closed the bar is above other windows again.
BAR_X=400 BAR_Y=350
store_set X=6000 Y=5250 "常に手前=Y"
start_wayland_bar "$(bar_box)"
slot=$(bar_middle)
[ "$(pixel_at "$E2E_TMP/shot.ppm" $((BAR_X + 110)) $((BAR_Y + 19)))" = c0c0c0 ] \
  || fail "slot 3's face is not where it is looked for"
menu_item 1
for _ in $(seq 30); do
  grab_output "$E2E_TMP/shot.ppm"
  face=$(pixel_at "$E2E_TMP/shot.ppm" $((BAR_X + 110)) $((BAR_Y + 19)))
  [ "$face" != c0c0c0 ] && [ "$face" != "$SWAY_BG" ] && break
  sleep 0.1
done
[ "$face" != c0c0c0 ] && [ "$face" != "$SWAY_BG" ] || fail "the count dialog is not drawn over the bar ($face)"
if [ -n "$KEYBOARD_PID" ]; then
  # Cancel, from the text box the dialog opens with.
  wtype -k Tab -k Tab -k space
  wait_drawn_box "$(bar_box)"
  start_cover
  sleep 1
  [ "$(bar_middle)" = "$slot" ] || fail "after the dialog the bar is no longer above other windows"
  pass "the count dialog stands above the bar kept on top; once it is closed the bar is above other windows again"
else
  pass "the count dialog stands above the bar kept on top"
fi
stop_bar
