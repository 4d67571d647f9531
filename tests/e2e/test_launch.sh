# A press on a slot button starts the slot's file as it is stored, or says why not.
source "$E2E_DIR/lib_tray.sh"
trap stop_helpers EXIT
hold_display

PROGS=$E2E_TMP/progs
MARKS=$E2E_TMP/marks
mkdir -p "$PROGS" "$MARKS"

# The centre of display position k, in the bar's client coordinates: the
# button pictures are 570 twips apart, the first at 255, 45 twips inside the window.
press_slot() { # K
  xdotool mousemove --sync --window "$BAR_WIN" $(((255 + 570 * ($1 - 1) + 257) / 15)) $(((45 + 257) / 15)) click 1
}

bar_goes_on() {
  kill -0 "$BAR_PID" 2>/dev/null || fail "the bar ended"
  [ "$(map_state "$BAR_WIN")" = IsViewable ] || fail "the bar is no longer shown"
}

# Blanks, quotes, shell metacharacters and Japanese: one file, started as it is.
ODD_DIR="$PROGS/odd dir ﾃｽﾄ"
ODD_NAME='run me;touch injected&$(touch injected2)`touch injected3`'"'q\"|x.exe"
mkdir -p "$ODD_DIR"
make_program "$PROGS/run.exe" "$MARKS/run"
make_program "$ODD_DIR/$ODD_NAME" "$MARKS/odd"
# Decoys that a split at blanks or a shell would start.
make_program "$ODD_DIR/run" "$MARKS/decoy"
make_program "$PROGS/odd" "$MARKS/decoy"
make_program "$PROGS/deleted.exe" "$MARKS/deleted"
rm "$PROGS/deleted.exe"

store_set 1="$PROGS/run.exe" 2="$PROGS/deleted.exe" 3="$ODD_DIR/$ODD_NAME"
start_session_bus
# A shell would run what the path holds in the bar's folder: look there after.
KESTAVOR_BIN=$(readlink -f "$KESTAVOR_BIN")
cd "$E2E_TMP"
start_bar

press_slot 1
wait_marker "$MARKS/run"
[ "$(cat "$MARKS/run")" = "0 $PROGS" ] || fail "run.exe started as '$(cat "$MARKS/run")', not with no arguments in its folder"
sleep 0.3
bar_goes_on
[ -z "$(message_boxes)" ] || fail "a message box came up after a good start"
press_slot 1
for _ in $(seq 50); do [ "$(wc -l < "$MARKS/run")" -ge 2 ] && break; sleep 0.1; done
[ "$(wc -l < "$MARKS/run")" -eq 2 ] || fail "the second press did not start run.exe again"
pass "a slot holding run.exe starts it, and the bar goes on"

press_slot 2
expect_alert "登録されているファイルの指定が異常です。確認して下さい<$PROGS/deleted.exe>"
bar_goes_on
[ ! -e "$MARKS/deleted" ] || fail "something ran for the deleted file"
pass "a slot whose file was deleted shows the second message, and the bar goes on"

press_slot 3
wait_marker "$MARKS/odd"
[ "$(cat "$MARKS/odd")" = "0 $ODD_DIR" ] || fail "the odd file started as '$(cat "$MARKS/odd")'"
sleep 0.5
[ ! -e "$MARKS/decoy" ] || fail "a decoy ran: the path was split or given to a shell"
found=$(find "$E2E_TMP" -name 'injected*')
[ -z "$found" ] || fail "shell metacharacters in the path were run: $found"
[ -z "$(message_boxes)" ] || fail "a message box came up for the odd path"
bar_goes_on
pass "a path with blanks and shell metacharacters starts exactly that file"

stop_bar
