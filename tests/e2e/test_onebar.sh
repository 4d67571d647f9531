# One bar per display and store: a second start brings the running bar to the
# front (shows it at its place when hidden) and ends with status 0, also
# after a bar was killed with SIGKILL; another store gets a bar of its own;
# later starts against a stopped bar say that it does not answer and end with 1.
# Sourced by run.sh after lib.sh; tint2 gives the tray that hiding needs.
source "$E2E_DIR/lib_tray.sh"
trap 'stop_helpers; [ -n "${COVER_PID:-}" ] && kill "$COVER_PID" 2>/dev/null; true' EXIT
hold_display

# The hide button (Picture17), in the bar's client coordinates.
hide_bar() { xdotool mousemove --sync --window "$BAR_WIN" 29 46 click 1; }

# Starts the program again and expects it to hand over and end with 0 soon.
second_start() {
  local rc=0
  timeout 30 "$KESTAVOR_BIN" >"$E2E_TMP/second.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || { cat "$E2E_TMP/second.log" >&2; fail "$1: the second start ended with $rc, not 0"; }
}

# The top-level windows from the top of the stack down.
stacking() { xwininfo -root -children | sed -nE 's/^ +(0x[0-9a-f]+) .*/\1/p'; }

# Whether window A is above window B.
above() {
  local order; order=$(stacking)
  [ "$(grep -nx "$(printf '0x%x' "$1")" <<<"$order" | cut -d: -f1)" -lt \
    "$(grep -nx "$(printf '0x%x' "$2")" <<<"$order" | cut -d: -f1)" ]
}

one_bar() {
  local n; n=$(all_bars | wc -l)
  [ "$n" = 1 ] || fail "$1: $n bars on the screen"
}

# 3000 and 1500 twips: the bar stands at 200, 100.
store_set X=3000 Y=1500
start_tint2
start_bar
wait_tray_icon

# --- Hidden: the second start shows it at its place.
hide_bar
wait_map_state "$BAR_WIN" IsUnMapped
second_start "hidden bar"
wait_map_state "$BAR_WIN" IsViewable
[ "$(win_geometry "$BAR_WIN" | cut -d' ' -f1,2)" = "200 100" ] || fail "the bar came back at $(win_geometry "$BAR_WIN")"
one_bar "hidden bar"
kill -0 "$BAR_PID" || fail "the first bar ended"
pass "a second start shows the hidden bar at its place and ends with 0"

# --- Covered by another window: the second start raises it above.
xlogo -geometry 400x200+100+50 >/dev/null 2>&1 &
COVER_PID=$!
cover=
for _ in $(seq 100); do
  # xlogo does not give its process id to the window: found by its class.
  cover=$(xdotool search --onlyvisible --class xlogo 2>/dev/null | head -1 || true)
  [ -n "$cover" ] && above "$cover" "$BAR_WIN" && break
  cover=
  sleep 0.1
done
[ -n "$cover" ] || fail "the covering window did not come over the bar"
second_start "covered bar"
for _ in $(seq 50); do above "$BAR_WIN" "$cover" && break; sleep 0.1; done
above "$BAR_WIN" "$cover" || fail "the second start did not bring the bar above the window over it"
one_bar "covered bar"
kill "$COVER_PID"
COVER_PID=
pass "a second start brings the bar above a window that covered it"

# --- Killed with SIGKILL: nothing it left behind keeps the next bar from
# starting, and that bar is then the one a later start finds.
kill -KILL "$BAR_PID"
wait "$BAR_PID" 2>/dev/null || true
start_bar
one_bar "after SIGKILL"
hide_bar
wait_map_state "$BAR_WIN" IsUnMapped
second_start "after SIGKILL"
wait_map_state "$BAR_WIN" IsViewable
one_bar "after SIGKILL"
pass "after a bar was killed with SIGKILL the next one starts, and a second start finds it"

# --- Stopped: every later start ends soon with 1 and says so, also those that
# find its queue full.
kill -STOP "$BAR_PID"
pids=()
for i in $(seq 20); do
  ( t0=$(date +%s%N); rc=0; timeout 30 "$KESTAVOR_BIN" > "$E2E_TMP/stopped$i.log" 2>&1 || rc=$?
    echo "$rc $(( ($(date +%s%N) - t0) / 1000000 ))" > "$E2E_TMP/stopped$i.rc" ) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
kill -CONT "$BAR_PID"
for i in $(seq 20); do
  read -r rc ms < "$E2E_TMP/stopped$i.rc"
  [ "$rc" = 1 ] || { cat "$E2E_TMP/stopped$i.log" >&2; fail "start $i against a stopped bar ended with $rc, not 1"; }
  [ "$ms" -le 12000 ] || fail "start $i against a stopped bar took $ms ms"
  grep -q '応答がありません' "$E2E_TMP/stopped$i.log" || { cat "$E2E_TMP/stopped$i.log" >&2; fail "start $i did not say that the bar does not answer"; }
done
second_start "a bar that went on again"
one_bar "a bar that went on again"
pass "20 starts against a stopped bar each end with 1 within 12 s and say that it does not answer"

# --- Another store is another bar.
first_pid=$BAR_PID first_win=$BAR_WIN
XDG_CONFIG_HOME=$E2E_TMP/other start_bar
n=$(all_bars | wc -l)
[ "$n" = 2 ] || fail "a bar on another store did not open beside the first ($n bars)"
stop_bar
BAR_PID=$first_pid BAR_WIN=$first_win
stop_bar
pass "a bar on another store is a bar of its own"
