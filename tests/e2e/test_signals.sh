# SIGTERM, SIGINT and SIGHUP count as the system closing the bar: the close
# handling runs (the position is saved) and the program ends normally, also
# while a message box of the bar is open and after the bar was put on top.
# Sourced by run.sh after lib.sh; no window manager, so the frame is the window.

fresh_store() { rm -rf "$XDG_CONFIG_HOME/kestavor40"; }

# Moves the bar to 300,200, which the store keeps as 4500,3000 twips.
move_bar() {
  xdotool windowmove --sync "$BAR_WIN" 300 200 || xdotool windowmove "$BAR_WIN" 300 200
  sleep 0.3
  read -r x y _ < <(win_geometry "$BAR_WIN")
  [ "$x,$y" = "300,200" ] || fail "the bar did not move to 300,200 (it is at $x,$y)"
}

# Sends the signal and checks that the bar ended by itself with the position saved.
signal_ends_bar() {
  local sig=$1 what=$2 rc=0
  kill "-$sig" "$BAR_PID"
  for _ in $(seq 50); do kill -0 "$BAR_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$BAR_PID" 2>/dev/null && fail "$what: the bar did not end on SIG$sig"
  wait "$BAR_PID" || rc=$?
  [ "$rc" -eq 0 ] || fail "$what: the bar ended with status $rc on SIG$sig"
  [ "$(store_get X),$(store_get Y)" = "4500,3000" ] ||
    fail "$what: after SIG$sig X,Y are $(store_get X),$(store_get Y), not 4500,3000"
  pass "$what: SIG$sig saves the position and ends the bar"
}

for sig in TERM INT HUP; do
  fresh_store
  store_set X=0 Y=0
  start_bar
  move_bar
  signal_ends_bar "$sig" "shown bar"
done

# Put on top at start-up, which changes the bar's window flags.
fresh_store
store_set X=0 Y=0 "常に手前=Y"
start_bar
move_bar
signal_ends_bar TERM "bar kept on top"

# A message box is a nested event loop: the signal is handled there too. A
# press on slot 1, whose file is gone, opens the failed-start message.
fresh_store
store_set X=0 Y=0 "1=$E2E_TMP/gone/tool.exe"
start_bar
move_bar
xdotool mousemove --sync 317 213 click 1
box=$(wait_message_box)
[ -n "$box" ] || fail "no message box for the missing file"
signal_ends_bar TERM "open message box"
