# Launch feedback under openbox: a press on a desktop entry with
# StartupNotify=true tells the root window that a launch begins, under the id
# the started program finds in DESKTOP_STARTUP_ID, and ends it when the
# program's window is up, or after the time limit for one that shows none.
# Other entries and native programs start without feedback.
source "$E2E_DIR/lib_wm.sh"
SN_PID=
SN_WIN=
cleanup() {
  [ -n "$SN_WIN" ] && xdotool windowkill "$SN_WIN" 2>/dev/null || true
  [ -n "$SN_PID" ] && kill "$SN_PID" 2>/dev/null || true
  stop_wm
}
trap cleanup EXIT
hold_display
start_openbox

PROGS=$E2E_TMP/progs
MARKS=$E2E_TMP/marks
SN_LOG=$E2E_TMP/startup-messages
mkdir -p "$PROGS" "$MARKS"

"$KESTAVOR_STARTUPWATCH" listen > "$SN_LOG" &
SN_PID=$!
for _ in $(seq 50); do grep -q '^listening$' "$SN_LOG" && break; sleep 0.1; done
grep -q '^listening$' "$SN_LOG" || fail "the message listener did not start"

# The marker: records its environment as MARKS/NAME.env, then shows a window
# carrying its startup id when asked to.
cat > "$PROGS/marker" <<EOT
#!/bin/sh
env > "$MARKS/\$1.env.part" && mv "$MARKS/\$1.env.part" "$MARKS/\$1.env"
[ "\${2:-}" = window ] && exec "$KESTAVOR_STARTUPWATCH" window
exit 0
EOT
chmod +x "$PROGS/marker"
entry() { # FILE NAME EXTRA-LINES ARGS
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s %s\n%b' "$2" "$PROGS/marker" "$4" "$3" > "$PROGS/$1"
}
entry feedback.desktop "Feedback test" 'StartupNotify=true\nIcon=kestavor-e2e-app\n' "feedback window"
entry nowindow.desktop "No window" 'StartupNotify=true\n' "nowindow"
entry plain.desktop "Plain" '' "plain window"
# A Name of 10 kB with a tab, an escape and a carriage return in it.
entry huge.desktop "Huge $(printf '\t\033[31m\r')$(head -c 10000 /dev/zero | tr '\0' n)" 'StartupNotify=true\n' "huge"
printf '#!/bin/sh\nenv > "%s/native.env"\n' "$MARKS" > "$PROGS/native"
chmod +x "$PROGS/native"

press_slot() { # K
  xdotool mousemove --sync --window "$BAR_WIN" $(((255 + 570 * ($1 - 1) + 257) / 15)) $(((45 + 257) / 15)) click 1
}
startup_id_of() { sed -n 's/^DESKTOP_STARTUP_ID=//p' "$MARKS/$1.env"; }
# The line of the message of this kind for this id, if one came.
message_for() { grep -E "^$1: (.* )?ID=$2( |\$)" "$SN_LOG" || true; }
wait_message() { # KIND ID SECONDS
  for _ in $(seq $(($3 * 10))); do [ -n "$(message_for "$1" "$2")" ] && return 0; sleep 0.1; done
  return 1
}

# The bar's log says which launches it ended itself (openbox ends them too).
export QT_LOGGING_RULES="kestavor.*.debug=true"
store_set 1="$PROGS/feedback.desktop" 2="$PROGS/nowindow.desktop" 3="$PROGS/plain.desktop" 4="$PROGS/native" \
  5="$PROGS/huge.desktop"
start_bar

press_slot 1
wait_marker "$MARKS/feedback.env"
ID=$(startup_id_of feedback)
[[ "$ID" =~ ^kestavor40-$BAR_PID-[A-Za-z0-9._+]+-feedback-[0-9]+_TIME[0-9]+$ ]] ||
  fail "the program was started with DESKTOP_STARTUP_ID '$ID'"
wait_message new "$ID" 5 || fail "no new: message for $ID: $(cat "$SN_LOG")"
NEW=$(message_for new "$ID")
for key in 'NAME="Feedback test"' SCREEN=0 BIN=marker ICON=kestavor-e2e-app "APPLICATION_ID=$PROGS/feedback.desktop" \
  'TIMESTAMP=[0-9]+' 'DESKTOP=[0-9]+'; do
  grep -qE "(^| )$key( |\$)" <<<"$NEW" || fail "the new: message lacks $key: $NEW"
done
# The id's time is the time of the press that started it.
[ "$(sed -nE 's/.* TIMESTAMP=([0-9]+).*/\1/p' <<<"$NEW")" = "${ID##*_TIME}" ] ||
  fail "the message's TIMESTAMP differs from the id's time: $NEW"
pass "a press on an entry with StartupNotify=true sends new: under the id the program sees in DESKTOP_STARTUP_ID"

wait_message remove "$ID" 5 || fail "the launch $ID did not end once its window was up: $(cat "$SN_LOG")"
SN_WIN=$(xdotool search --name '^startupwatch$' 2>/dev/null | head -1 || true)
[ -n "$SN_WIN" ] || fail "remove: came for $ID, but the program's window is not there"
[ "$(map_state "$SN_WIN")" = IsViewable ] || fail "remove: came for $ID before the program's window was shown"
for _ in $(seq 30); do grep -q "launch $ID: its window" "$E2E_TMP/bar.log" && break; sleep 0.1; done
grep -q "launch $ID: its window" "$E2E_TMP/bar.log" || fail "the bar did not see the window of $ID: $(cat "$E2E_TMP/bar.log")"
pass "the launch ends when the program's window is up"

press_slot 2
START=$(date +%s)
wait_marker "$MARKS/nowindow.env"
ID2=$(startup_id_of nowindow)
[ -n "$ID2" ] && [ "$ID2" != "$ID" ] || fail "the second launch got the id '$ID2'"
wait_message new "$ID2" 5 || fail "no new: message for $ID2"

# Meanwhile: neither an entry without StartupNotify nor a native program gets feedback.
press_slot 3
wait_marker "$MARKS/plain.env"
press_slot 4
wait_marker "$MARKS/native.env"
for m in plain native; do
  ! grep -q '^DESKTOP_STARTUP_ID=' "$MARKS/$m.env" || fail "the $m start was given $(grep '^DESKTOP_STARTUP_ID=' "$MARKS/$m.env")"
done
sleep 1
[ "$(grep -c '^new:' "$SN_LOG")" = 2 ] || fail "launches other than the two entries sent new: $(cat "$SN_LOG")"
for w in $(xdotool search --name '^startupwatch$' 2>/dev/null); do [ "$w" = "$SN_WIN" ] || xdotool windowkill "$w"; done
pass "an entry without StartupNotify and a native program start without feedback or DESKTOP_STARTUP_ID"

wait_message remove "$ID2" 25 || fail "the launch $ID2 of a program without a window never ended"
ENDED=$(($(date +%s) - START))
[ "$ENDED" -ge 13 ] || fail "the launch $ID2 ended after ${ENDED}s, before the time limit"
pass "a launch whose program shows no window ends at the time limit (${ENDED}s)"

press_slot 5
wait_marker "$MARKS/huge.env"
ID3=$(startup_id_of huge)
wait_message new "$ID3" 5 || fail "no new: message for $ID3: $(tail -c 300 "$SN_LOG")"
NEW=$(message_for new "$ID3")
[ "${#NEW}" -le 4096 ] || fail "the new: message for a 10 kB name has ${#NEW} bytes"
grep -q 'NAME="Huge \[31mnnn' <<<"$NEW" || fail "the new: message does not begin the name: ${NEW:0:200}"
! LC_ALL=C grep -q '[[:cntrl:]]' <<<"$NEW" || fail "the new: message holds control characters: ${NEW:0:200}"
pass "a name of 10 kB is cut and its control characters dropped (${#NEW} bytes)"
stop_bar
