# Made by slowfs: thirty slots on a mount that never answers, paged through
# by the jump buttons, leave a healthy slot its picture and its start, and a
# press on a dead slot is told at once; the store on a mount that answers
# each request after 20 ms costs at most ten requests a page step.
source "$E2E_DIR/lib_tray.sh"
source "$E2E_DIR/lib_paging.sh"
source "$E2E_DIR/lib_reliability.sh"
source "$E2E_DIR/lib_slowfs.sh"

LOCAL=$E2E_TMP/local
DEAD=$E2E_TMP/dead
HOME_SRC=$E2E_TMP/homesrc
SLOW_HOME=$E2E_TMP/slowhome # 20 ms for each request
mkdir -p "$LOCAL" "$E2E_TMP/deadsrc" "$DEAD" "$HOME_SRC" "$SLOW_HOME"

cleanup() {
  set +e
  local p
  # Held requests go first, so that the bar's stuck threads, and the bar, can end.
  for p in "${FS_PIDS[@]}"; do kill -USR2 "$p" 2>/dev/null; done
  [ -n "${BAR_PID:-}" ] && kill -KILL "$BAR_PID" 2>/dev/null && wait "$BAR_PID" 2>/dev/null
  fusermount3 -u -z "$DEAD" 2>/dev/null
  fusermount3 -u -z "$SLOW_HOME" 2>/dev/null
  for p in "${FS_PIDS[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  stop_helpers
}
trap cleanup EXIT
hold_display

# The requests made to the mount of DELAY_MS so far for the store's folder.
requests() { grep -c ' /kestavor40' "$E2E_TMP/slowfs-$1.log" || true; }

# Waits up to MS for display position K to show slot N's colour; prints the ms it took.
wait_slot_shown() { # K N MS
  local px py t0 want
  read -r px py < <(position_point "$1")
  want=$(slot_colour "$2")
  t0=$(now_ms)
  while [ $(($(now_ms) - t0)) -le "$3" ]; do
    [ "$(pixel "$px" "$py")" = "$want" ] && { echo $(($(now_ms) - t0)); return 0; }
    sleep 0.05
  done
  return 1
}

# --- Slots 1 to 30 on the dead mount, slot 31 a local program.
mount_slowfs "$E2E_TMP/deadsrc" "$DEAD" 0
kill -USR1 "${FS_PIDS[-1]}"
pairs=(X=0 Y=0)
for n in $(seq 30); do pairs+=("$n=$DEAD/slot$n.exe"); done
convert -size 32x32 "xc:rgb($(slot_colour 31))" "$LOCAL/slot31.ico"
make_program "$LOCAL/prog31" "$E2E_TMP/marker31"
pairs+=("31=$LOCAL/prog31" "Icon31=$LOCAL/slot31.ico")
store_set "${pairs[@]}"
rel_launch
rel_wait_bar "thirty dead slots"
REL_JUMP20=(184 47)
for _ in 1 2 3 4 5; do
  rel_click "${REL_JUMP1[@]}"
  rel_click "${REL_JUMP10[@]}"
  rel_click "${REL_JUMP20[@]}"
done
# Slots 30 to 34: slot 31 at position 2.
rel_click "${REL_JUMP30[@]}"
ms=$(wait_slot_shown 2 31 2000) || fail "slot 31 was not drawn within 2 s of its page"
rel_click "${REL_SLOT2[@]}"
wait_marker "$E2E_TMP/marker31"
rel_no_box 0 "the press on slot 31"
# Threads stuck in the kernel on the mount: waiting for its answer, or for
# the folder that one of them is looking into.
stuck=$(for t in /proc/"$BAR_PID"/task/*; do echo "$(cat "$t/wchan" 2>/dev/null)"; done |
  grep -cE '^(request_wait_answer|fuse_)' || true)
[ "$stuck" -le 4 ] || fail "$stuck threads of the bar wait on the dead mount, more than its lane's 4"
echo "slot 31 was drawn $ms ms after its page came; $stuck of the bar's $(ls /proc/"$BAR_PID"/task | wc -l) threads wait on the dead mount"

# The dead mount has not answered for longer than the press limit: a press on
# slot 30 is told at once.
t0=$(now_ms)
rel_click "${REL_SLOT1[@]}"
box=$(rel_next_box 5)
[ -n "$box" ] || fail "the press on dead slot 30 gave no message"
ms=$(($(now_ms) - t0))
[ "$ms" -lt 1500 ] || fail "the press on dead slot 30 gave its message after $ms ms, not at once"
rel_close_box "$box"
pass "after 15 jumps over 30 dead slots, slot 31 drawn and started; a dead slot told after $ms ms"
kill -USR2 "${FS_PIDS[-1]}"
kill -TERM "$BAR_PID"
rel_wait_exit "thirty dead slots"

# --- The store on a mount at 20 ms for each request.
fill_slots_with_colours 12
mkdir -p "$HOME_SRC/kestavor40"
mv "$STORE" "$HOME_SRC/kestavor40/"
mount_slowfs "$HOME_SRC" "$SLOW_HOME" 20 rw
STORE=$SLOW_HOME/kestavor40/settings.sqlite3
t0=$(now_ms)
XDG_CONFIG_HOME=$SLOW_HOME rel_launch
rel_wait_bar "the store on a slow mount"
echo "the store at 20 ms a request: the bar's window after $(($(now_ms) - t0)) ms, $(requests 20) requests"
for step in 2 3; do
  before=$(requests 20)
  t0=$(now_ms)
  rel_click "${REL_RIGHT_ARROW[@]}"
  wait_slot_shown 1 "$step" 5000 >/dev/null || fail "the page step onto slot $step did not show it"
  ms=$(($(now_ms) - t0))
  sleep 0.5
  n=$(($(requests 20) - before))
  [ "$n" -le 10 ] || { tail -n "$n" "$E2E_TMP/slowfs-20.log" >&2; fail "a page step asked the store's mount $n times, more than 10"; }
  echo "a page step: $n requests to the store's mount; slot $step shown $ms ms after the click"
done
pass "a page step asks the store's mount $n times"
kill -TERM "$BAR_PID"
rel_wait_exit "the store on a slow mount"
