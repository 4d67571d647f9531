# A slot file on a mount that answers each request after 1 s, or never (a
# slow or dead network mount), made by slowfs: the bar's window comes as soon
# as without that file, a second start is answered at once at start-up, after
# a page step and during a press, a press on a dead file gives the second
# message after its time limit, and SIGTERM ends the bar in every one of these
# states: its window goes, its place is saved and the next start gets a bar of
# its own. A thread of the bar may stay stuck in the kernel on the dead mount
# (nothing ends that, not even SIGKILL), so the old process may outlive its
# window; only the window, the store and the lock are checked.
source "$E2E_DIR/lib_tray.sh"
source "$E2E_DIR/lib_reliability.sh"

source "$E2E_DIR/lib_slowfs.sh"

LOCAL=$E2E_TMP/local
SRC=$E2E_TMP/slowsrc
SLOW=$E2E_TMP/slow # 1 s for each request
DEAD=$E2E_TMP/dead # hung before the bar starts
MARKS=$E2E_TMP/marks
mkdir -p "$LOCAL" "$SRC" "$SLOW" "$DEAD" "$MARKS"

BAR_PIDS=()

# Lets every held request go, so that bars stuck on the mount can end, and
# kills what is left of them.
release_bars() {
  local p
  for p in "${FS_PIDS[@]}"; do kill -USR2 "$p" 2>/dev/null || true; done
  for _ in $(seq 50); do
    local alive=0
    for p in "${BAR_PIDS[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for p in "${BAR_PIDS[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  for p in "${BAR_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  BAR_PIDS=()
}

cleanup() {
  set +e
  release_bars
  fusermount3 -u -z "$SLOW" 2>/dev/null
  fusermount3 -u -z "$DEAD" 2>/dev/null
  local p
  for p in "${FS_PIDS[@]}"; do kill "$p" 2>/dev/null; done
  sleep 0.3
  for p in "${FS_PIDS[@]}"; do kill -KILL "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  stop_helpers
}
trap cleanup EXIT
hold_display
start_session_bus

DEAD_PID=

# The files on the mounts, in each kind the bar looks at differently: an EXE
# with its icon source beside it, a desktop entry whose icon is a picture
# file, a native program. Each kind twice, for slot 1 and for slot 6 (shown
# after one step to the right).
make_program "$LOCAL/prog" "$MARKS/prog"
convert -size 32x32 'xc:rgb(200,40,40)' "$SRC/app.ico"
convert -size 32x32 'xc:rgb(40,200,40)' "$SRC/app.png"
for name in one six; do
  make_program "$SRC/$name.exe" "$MARKS/$name.exe"
  make_program "$SRC/$name-tool" "$MARKS/$name-tool"
  printf '[Desktop Entry]\nType=Application\nName=Slow %s\nExec=%s\nIcon=%s\n' "$name" "$LOCAL/prog" "@MOUNT@/app.png" \
    > "$SRC/$name.desktop.in"
done
mount_slowfs "$SRC" "$SLOW" 1000
mount_slowfs "$SRC" "$DEAD" 0
DEAD_PID=${FS_PIDS[-1]}
# The entries name their icon on their own mount; written through the source.
for name in one six; do
  sed "s|@MOUNT@|$SLOW|" "$SRC/$name.desktop.in" > "$SRC/$name.desktop"
  sed "s|@MOUNT@|$DEAD|" "$SRC/$name.desktop.in" > "$SRC/$name-dead.desktop"
done

# Slots 1 to 6 hold ordinary local EXEs with icons; MOUNT KIND then puts
# slot 1 and slot 6 on that mount.
fresh_slots() { # [MOUNT KIND]
  rm -rf "$XDG_CONFIG_HOME/kestavor40"
  local n pairs=(X=3000 Y=1500)
  for n in 1 2 3 4 5 6; do
    [ -e "$LOCAL/app$n.ico" ] || convert -size 32x32 "xc:rgb($((30 * n)),40,200)" "$LOCAL/app$n.ico"
    make_program "$LOCAL/app$n.exe" "$MARKS/app$n"
    pairs+=("$n=$LOCAL/app$n.exe" "Icon$n=$LOCAL/app$n.ico")
  done
  if [ $# -gt 0 ]; then
    local mount=$1 kind=$2 suffix=
    [ "$mount" = "$DEAD" ] && suffix=-dead
    case $kind in
      exe) SLOT1=$mount/one.exe SLOT6=$mount/six.exe
        pairs+=("Icon1=$mount/app.ico" "Icon6=$mount/app.ico") ;;
      desktop) SLOT1=$mount/one$suffix.desktop SLOT6=$mount/six$suffix.desktop ;;
      native) SLOT1=$mount/one-tool SLOT6=$mount/six-tool ;;
    esac
    pairs+=("1=$SLOT1" "6=$SLOT6")
  fi
  store_set "${pairs[@]}"
}

# Starts the bar and waits for its window, looking every 10 ms; sets BAR_PID,
# BAR_WIN and FIRST_MS (from the start to the window).
start_timed() { # WHAT
  local t0
  t0=$(now_ms)
  start_bar_now "$1"
  BAR_PIDS+=("$BAR_PID")
  FIRST_MS=$((WIN_MS - t0))
}

# The best of three second starts, in ms; each must end with 0 (the running
# bar was brought forward). The best is taken because a loaded machine only
# ever adds to the time; the limit itself is not widened.
second_start_ms() { # WHAT
  local best=999999 t0 ms rc
  for _ in 1 2 3; do
    rc=0
    t0=$(date +%s%N)
    timeout 10 "$KESTAVOR_BIN" >"$E2E_TMP/second.log" 2>&1 || rc=$?
    ms=$((($(date +%s%N) - t0) / 1000000))
    [ "$rc" = 0 ] || { cat "$E2E_TMP/second.log" >&2; fail "$1: a second start ended with $rc, not 0 (after $ms ms)"; }
    [ "$ms" -lt "$best" ] && best=$ms
  done
  echo "$best"
}

expect_answers() { # WHAT
  local ms
  ms=$(second_start_ms "$1")
  [ "$ms" -le 200 ] || fail "$1: a second start took $ms ms at best, more than 200"
  echo "$1: a second start is answered in $ms ms"
}

# The bar has been moved to 300,200 (4500,3000 twips); SIGTERM must take its
# window within 2 s and leave that place in the store, and a new start must
# bring up a bar of its own.
expect_term() { # WHAT
  local what=$1 t0 ms gone=
  rel_move 300 200 || fail "$what: the bar could not be moved to 300,200"
  t0=$(date +%s%N)
  kill -TERM "$BAR_PID"
  for _ in $(seq 200); do
    ms=$((($(date +%s%N) - t0) / 1000000))
    if ! xwininfo -id "$BAR_WIN" 2>/dev/null | grep -q IsViewable; then
      [ "$(store_get X),$(store_get Y)" = "4500,3000" ] && { gone=1; break; }
    fi
    [ "$ms" -gt 2000 ] && break
    sleep 0.02
  done
  if [ -z "$gone" ]; then
    xwininfo -id "$BAR_WIN" 2>/dev/null | grep -q IsViewable && fail "$what: the bar's window is still shown 2 s after SIGTERM"
    fail "$what: 2 s after SIGTERM X,Y are '$(store_get X)','$(store_get Y)', not 4500,3000"
  fi
  local old=$BAR_PID
  start_timed "$what: the start after SIGTERM"
  [ "$BAR_PID" != "$old" ] || fail "$what: no new bar"
  echo "$what: the window went $ms ms after SIGTERM, with its place saved; a new bar came up in $FIRST_MS ms" \
    "(the old process: $(awk '/^State:/{print $2}' "/proc/$old/status" 2>/dev/null || echo gone))"
  kill -TERM "$BAR_PID" 2>/dev/null || true
}

# Waits for the bar to ask the mount for FILE, or for anything when FILE is
# empty (slowfs writes the asking thread of each request to its log), so that
# a case cannot pass without the fault. An EXE's icon source is looked at
# before the EXE itself.
bar_asked() { # LOG FILE WHAT
  local tid op path
  for _ in $(seq 150); do
    while read -r tid op path; do
      [ -z "$2" ] || [ "$path" = "/${2##*/}" ] || continue
      [ -e "/proc/$BAR_PID/task/$tid" ] && return 0
    done <"$1"
    sleep 0.02
  done
  cat "$1" >&2
  fail "$3: the bar never asked the mount for ${2:-anything}"
}
SLOW_LOG=$E2E_TMP/slowfs-1000.log
DEAD_LOG=$E2E_TMP/slowfs-0.log

# Clicks the scroll bar's right arrow: position 5 then shows slot 6.
page_step() { rel_click "${REL_RIGHT_ARROW[@]}"; }
press_slot1() { rel_click "${REL_SLOT1[@]}"; }

# --- Without the mounts: the time to the first window with six local slots.
fresh_slots
BASE=999999
for _ in 1 2 3; do
  start_timed "five local slots"
  [ "$FIRST_MS" -lt "$BASE" ] && BASE=$FIRST_MS
  stop_bar
done
# The floor is some 100 ms, where a few ms of noise are a large share: 300 ms
# are allowed on top of 1.5 times it.
LIMIT=$((BASE * 3 / 2 + 300))
echo "local slots: the first window after $BASE ms at best; limit $LIMIT ms"

# --- 1 s for each request, for each kind of file: the first window, and a
# second start at start-up.
for kind in exe desktop native; do
  fresh_slots "$SLOW" "$kind"
  best=999999
  for _ in 1 2; do
    start_timed "slow $kind"
    [ "$FIRST_MS" -lt "$best" ] && best=$FIRST_MS
    [ "$FIRST_MS" -le "$LIMIT" ] && break
    stop_bar
  done
  [ "$best" -le "$LIMIT" ] || fail "slow $kind in slot 1: the first window after $best ms, over $LIMIT"
  bar_asked "$SLOW_LOG" "" "slow $kind"
  expect_answers "slow $kind, at start-up"
  case $kind in
    exe) expect_term "slow exe, at start-up" ;;
    desktop)
      page_step
      bar_asked "$SLOW_LOG" "$SLOT6" "slow desktop entry, after a page step"
      expect_answers "slow desktop entry, after a page step onto slot 6"
      rel_click "${REL_JUMP1[@]}"
      press_slot1
      expect_answers "slow desktop entry, during a press"
      expect_term "slow desktop entry, during a press"
      ;;
    native)
      press_slot1
      expect_answers "slow native program, during a press"
      ;;
  esac
  release_bars
  pass "slot 1 at 1 s a request ($kind): the first window after $best ms (limit $LIMIT), and the bar answers"
done

# --- The dead mount: hung before each start.
hang() { kill -USR1 "$DEAD_PID"; }

# At start-up.
hang
fresh_slots "$DEAD" desktop
start_timed "dead desktop entry"
[ "$FIRST_MS" -le "$LIMIT" ] || fail "dead desktop entry in slot 1: the first window after $FIRST_MS ms, over $LIMIT"
bar_asked "$DEAD_LOG" "$SLOT1" "dead desktop entry"
expect_answers "dead desktop entry, at start-up"
expect_term "dead desktop entry, at start-up"
release_bars
pass "a dead slot 1: the first window after $FIRST_MS ms (limit $LIMIT), and SIGTERM ends the bar at start-up"

# After a page step onto slot 6, also dead.
hang
fresh_slots "$DEAD" exe
start_timed "dead exe"
[ "$FIRST_MS" -le "$LIMIT" ] || fail "dead exe in slot 1: the first window after $FIRST_MS ms, over $LIMIT"
bar_asked "$DEAD_LOG" "" "dead exe"
page_step
expect_answers "dead exe, after a page step"
expect_term "dead exe, after a page step"
release_bars
pass "a dead slot 6: the bar answers after a page step onto it, and SIGTERM ends it"

# A press that waits on the dead file, and the message it ends with.
for when in waiting message; do
  hang
  fresh_slots "$DEAD" desktop
  start_timed "dead desktop entry"
  bar_asked "$DEAD_LOG" "$SLOT1" "dead desktop entry"
  t0=$(date +%s%N)
  press_slot1
  if [ "$when" = waiting ]; then
    expect_answers "dead desktop entry, while the press waits"
    ms=$((($(date +%s%N) - t0) / 1000000))
    [ -z "$(rel_next_box 0)" ] || fail "the press on the dead file gave a message after $ms ms"
    expect_term "dead desktop entry, while the press waits"
  else
    box=
    for _ in $(seq 300); do
      box=$(rel_next_box 0)
      [ -n "$box" ] && break
      sleep 0.02
    done
    ms=$((($(date +%s%N) - t0) / 1000000))
    [ -n "$box" ] || fail "the press on the dead file gave no message within $ms ms"
    [ "$ms" -ge 2500 ] && [ "$ms" -le 6000 ] || fail "the press on the dead file gave its message after $ms ms, not after about 3 s"
    texts=$(alert_texts)
    [ "$texts" = "登録されているファイルの指定が異常です。確認して下さい<$SLOT1>" ] ||
      fail "the message for the dead file says '$texts'"
    echo "the press on the dead file gave the second message after $ms ms"
    expect_answers "dead desktop entry, while the message is shown"
    expect_term "dead desktop entry, while the message is shown"
  fi
  release_bars
  pass "a press on a dead slot 1 ($when): the bar answers, and SIGTERM ends it"
done
