#!/usr/bin/env bash
# Start-up time of the bar against the floor program, each from process start to
# its window being mapped and painted, on an Xvfb server of its own, interleaved
# (the order rotates every round) so that all cases see the same machine. Cases:
# an empty store, no store file at all (the very first start), and a store with
# every one of the 32767 slots and its icon source filled, and, under the large
# Adwaita icon theme (as a GNOME session has it), five desktop-entry slots whose
# icons the theme has against an empty store there, with the time from the first
# frame until the five pictures are on the screen; then, on a second server with
# openbox and tint2's tray as a real desktop, the floor against the bar with an
# empty store. Each part runs twice: first with the program given two CPUs and
# the X server, the bus and the watch a third (as on a desktop with a few cores,
# where work that overlaps the toolkit's start-up is fair), then with the
# program on one CPU alone and the server on another. By default these are the
# CPUs most idle over the half second before (BENCH_CPUS, two of them such as
# 3,5, BENCH_CPU and BENCH_SERVER_CPU choose them), so that the runs do not share
# a CPU with other work on the machine, and the watch sees the first frame when
# it happens, not when the program next lets go of a shared CPU. A run that
# fails is reported with its reason, and makes the script fail after the
# figures. Last, where the build has the bar's Wayland layer surface and sway
# is installed, the floor against the bar under sway (see wayland_part below).
# BENCH_ONLY=x11 or BENCH_ONLY=wayland runs that part alone. BENCH_BASE names
# another build of the bar (an earlier one, say) to start with an empty store in
# the same rounds of the first X11 part, against this build's.
#   startup.sh BENCH_BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-21}
here=$(cd "$(dirname "$0")" && pwd)
# The CPUs this process may use, the most idle first.
read -r -a idle <<<"$(python3 "$here/idlecpus.py")"
cpu=${BENCH_CPU:-${idle[0]:-0}}
server_cpu=${BENCH_SERVER_CPU:-${idle[2]:-${idle[1]:-$cpu}}}
cpus=${BENCH_CPUS:-$cpu,${idle[1]:-$cpu}}
only=${BENCH_ONLY:-}
case "$only" in
  "" | x11 | wayland) ;;
  *) echo "startup.sh: BENCH_ONLY is x11 or wayland, not '$only'" >&2; exit 2 ;;
esac
x11_configs="two one"
[ "$only" = wayland ] && x11_configs=
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export BUILD=$build RUNS=$runs TMPD=$tmp HERE=$here
export BENCH_BASE=${BENCH_BASE:-}
have_taskset=0
command -v taskset >/dev/null && have_taskset=1

# The steps both servers share: one timed start of a case, and the medians.
cat > "$tmp/lib.sh" <<'EOF'
set -euo pipefail
bar=$BUILD/kestavor40 floor=$BUILD/bench/floor watch=$BUILD/bench/startwatch
median() { sort -n | awk '{a[NR]=$1} END {if (NR) print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
range() { sort -n | awk 'NR==1{lo=$1} {hi=$1} END {if (NR) printf "%.2f-%.2f", lo, hi}'; }

# Makes the store of the case as it is before a start of the bar.
prepare() { # CASE
  case "$1" in
    empty | adw-empty | base)
      rm -rf "${TMPD:?}/$1"; mkdir -p "$TMPD/$1/kestavor40"
      cp "$TMPD/template.sqlite3" "$TMPD/$1/kestavor40/settings.sqlite3" ;;
    nofile) rm -rf "$TMPD/nofile"; mkdir -p "$TMPD/nofile" ;;
    full | entries) ;;
  esac
}

# One timed start; its milliseconds go to CASE.txt, or its reason to failures.txt.
# The Adwaita cases run as in a GNOME session, where Qt takes Adwaita as the
# icon theme, with the log line the bar writes as each picture is shown; for the
# desktop entries the time from the first frame until the fifth picture is on the
# screen goes to CASE-shown.txt.
measure() { # CASE ROUND
  local program=$bar out env=()
  [ "$1" = floor ] && program=$floor
  [ "$1" = base ] && program=$BENCH_BASE
  case "$1" in
    adw-empty) env=(XDG_CURRENT_DESKTOP=GNOME "QT_LOGGING_RULES=kestavor.*.debug=true") ;;
    entries) env=(XDG_CURRENT_DESKTOP=GNOME "QT_LOGGING_RULES=kestavor.*.debug=true"
                  "STARTWATCH_SHOWN=picture shown at position" STARTWATCH_SHOWN_COUNT=5) ;;
  esac
  prepare "$1"
  if out=$(env "${env[@]}" XDG_CONFIG_HOME="$TMPD/$1" "$watch" "KESTAVOR V4.0" "$program" 2> "$TMPD/err.txt"); then
    echo "${out%% *}" >> "$TMPD/$1.txt"
    if [ "$1" = entries ]; then awk '{printf "%.2f\n", $2 - $1}' <<<"$out" >> "$TMPD/$1-shown.txt"; fi
  else
    { echo "  $1, round $2, failed (status $?):"; tail -n 5 "$TMPD/err.txt" | sed 's/^/    /'; } >> "$TMPD/failures.txt"
  fi
}

# Runs every case RUNS times, rotating their order each round.
rounds() { # CASE...
  local cases=("$@") n=$# i k
  for case in "${cases[@]}"; do : > "$TMPD/$case.txt"; : > "$TMPD/$case-shown.txt"; done
  # One warm-up of each, so that the first round does not pay for a cold page cache alone.
  for case in "${cases[@]}"; do measure "$case" warm-up; done
  for case in "${cases[@]}"; do : > "$TMPD/$case.txt"; : > "$TMPD/$case-shown.txt"; done
  for i in $(seq "$RUNS"); do
    for k in $(seq 0 $((n - 1))); do measure "${cases[$(((i + k) % n))]}" "$i"; done
  done
}

row() { # LABEL CASE [BASE_CASE...]: median, range, the paired ratio to each base and its range
  local m; m=$(median < "$TMPD/$2.txt")
  [ -n "$m" ] || { printf "  %-30s   no successful run\n" "$1"; return; }
  printf "  %-30s %8.2f ms (%s, %d runs)" "$1" "$m" "$(range < "$TMPD/$2.txt")" "$(wc -l < "$TMPD/$2.txt")"
  local base b
  for base in "${@:3}"; do
    b=$(median < "$TMPD/$base.txt")
    [ -n "$b" ] || continue
    # The median of the rounds' own ratios, where both ran in every round; else the medians' ratio.
    if [ "$(wc -l < "$TMPD/$2.txt")" -eq "$(wc -l < "$TMPD/$base.txt")" ]; then
      printf "   %.3f x %s (%s)" "$(paste "$TMPD/$2.txt" "$TMPD/$base.txt" | awk '{print $1 / $2}' | median)" "$base" \
        "$(paste "$TMPD/$2.txt" "$TMPD/$base.txt" | awk '{print $1 / $2}' | range)"
    else
      printf "   %.3f x %s (medians)" "$(echo "$m / $b" | bc -l)" "$base"
    fi
  done
  echo
}
EOF

schema="CREATE TABLE settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID;"
# The empty store is a store with no keys yet, as the bar makes it.
sqlite3 "$tmp/template.sqlite3" "$schema" > /dev/null
mkdir -p "$tmp/full/kestavor40"
full=$tmp/full/kestavor40/settings.sqlite3
sqlite3 "$full" "$schema"
# Every slot and every icon source filled.
python3 - "$full" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = []
for n in range(1, 32768):
    rows.append(("Kestavor40", "設定", str(n), "/usr/share/kestavor40-bench/tool%d.exe" % n))
    rows.append(("Kestavor40", "設定", "Icon%d" % n, "/usr/share/kestavor40-bench/tool%d.ico" % n))
db.executemany("INSERT INTO settings VALUES (?, ?, ?, ?)", rows)
db.commit()
PY
# Five desktop entries whose icons only the Adwaita theme has, as a desktop's own
# programs are.
mkdir -p "$tmp/entries/kestavor40" "$tmp/entry-files"
cp "$tmp/template.sqlite3" "$tmp/entries/kestavor40/settings.sqlite3"
n=0
for icon in utilities-terminal accessories-text-editor accessories-calculator system-file-manager web-browser; do
  n=$((n + 1))
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=/bin/true\nIcon=%s\n' "$icon" "$icon" > "$tmp/entry-files/$icon.desktop"
  sqlite3 "$tmp/entries/kestavor40/settings.sqlite3" "INSERT INTO settings VALUES ('Kestavor40', '設定', '$n', '$tmp/entry-files/$icon.desktop');"
done
: > "$tmp/failures.txt"

# The per-user runtime folder a desktop session has (the bar keeps its one-bar
# lock there; without one Qt warns and falls back to a folder in /tmp).
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A server of its own for each part, with a session bus as a desktop has (the
# tray icon talks to it; without one libdbus would start a bus at every start).
# What the servers and the bus say goes to a file, shown when the part fails.
session() { # SCRIPT
  local pin=()
  [ "$have_taskset" -eq 1 ] && pin=(taskset -c "$SERVER_CPU")
  "${pin[@]}" xvfb-run -a -n $((100 + RANDOM % 2000)) -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset" \
    dbus-run-session -- bash -c "source \"\$TMPD/lib.sh\"; $1" 2> "$tmp/session.txt" || {
    { echo "  a part of the benchmark failed:"; tail -n 20 "$tmp/session.txt" | sed 's/^/    /'; } >> "$tmp/failures.txt"
  }
}

# Two CPUs for the program first, then one.
for config in $x11_configs; do
  if [ "$have_taskset" -eq 0 ]; then
    [ "$config" = one ] && break
    pinned="not pinned (no taskset)"
  elif [ "$config" = two ]; then
    export STARTWATCH_CPU=$cpus SERVER_CPU=$server_cpu
    pinned="programs pinned to CPUs $cpus, the X server to CPU $server_cpu"
  else
    export STARTWATCH_CPU=$cpu SERVER_CPU=${BENCH_SERVER_CPU:-${idle[1]:-$cpu}}
    pinned="programs pinned to CPU $cpu alone, the X server to CPU $SERVER_CPU"
  fi
  echo "start-up to mapped and painted, median of $runs interleaved runs each, $pinned:"
  session '
  rounds floor empty nofile full adw-empty entries ${BENCH_BASE:+base}
  row "floor (empty Qt window)" floor
  row "bar, empty store" empty floor
  [ -z "${BENCH_BASE:-}" ] || row "BENCH_BASE, empty store" base floor empty
  row "bar, no store file" nofile floor
  row "bar, 32767 slots and icons" full floor empty
  row "Adwaita: bar, empty store" adw-empty floor
  row "Adwaita: 5 desktop entries" entries floor adw-empty
  row "  first frame to 5 pictures" entries-shown
  '

  if command -v openbox > /dev/null && command -v tint2 > /dev/null; then
    echo "under openbox, with tint2's tray as the notification area:"
    session '
  openbox > "$TMPD/openbox.log" 2>&1 &
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
  printf "panel_items = S\npanel_position = bottom center horizontal\npanel_size = 100%% 32\nsystray_icon_size = 24\n" > "$TMPD/tint2rc"
  tint2 -c "$TMPD/tint2rc" > "$TMPD/tint2.log" 2>&1 &
  for _ in $(seq 100); do xdotool search --classname tint2 > /dev/null 2>&1 && break; sleep 0.1; done
  xdotool search --classname tint2 > /dev/null 2>&1 || echo "  openbox or tint2 did not start" >> "$TMPD/failures.txt"
  rounds floor empty
  row "floor (empty Qt window)" floor
  row "bar, empty store" empty floor
  '
  else
    echo "  openbox or tint2 is missing: no run with a real tray host" | tee -a "$tmp/failures.txt"
  fi
done

# Under sway, headless, without XWayland, on the pixman renderer: the floor on
# Qt's Wayland platform, a bare xdg toplevel of the bar's size (sway floats it,
# its size being fixed; were it tiled, its first frame would still be a fair
# floor), against the bar with an empty store, which chooses Wayland by itself
# and is a layer surface. Each is timed from just before its start until its
# first frame has gone to sway, as the same shim preloaded into both sees it
# (firstframe.cpp). The program has two CPUs, sway, the bus and the watch a
# third. sway refuses to run as root: as root the part runs as nobody, with
# copies of the programs in the benchmark's folder.
wayland_part() {
  local why=
  if [ ! -x "$build/bench/waywatch" ] || [ ! -f "$build/bench/firstframe.so" ]; then
    why="the bench build has no layer surface (configure it with -DKESTAVOR_WAYLAND=ON or AUTO)"
  elif ! command -v sway > /dev/null || ! command -v swaymsg > /dev/null; then
    why="sway is not installed"
  elif [ "$(id -u)" = 0 ] && ! command -v setpriv > /dev/null; then
    why="sway does not run as root, and there is no setpriv to run it as nobody"
  fi
  if [ -n "$why" ]; then
    echo "Wayland: not measured: $why"
    return 0
  fi
  local wbuild=$build as=() pin=() pinned="not pinned (no taskset)"
  mkdir -p "$tmp/wayland/runtime" "$tmp/wayland/home"
  chmod 700 "$tmp/wayland/runtime"
  # The end-to-end tests' way of starting sway, beside the programs, where
  # nobody can read it too.
  cp "$here/../tests/e2e/sway_session.sh" "$tmp/wayland/"
  if [ "$(id -u)" = 0 ]; then
    wbuild=$tmp/wayland/build
    mkdir -p "$wbuild/bench"
    cp "$build/kestavor40" "$wbuild/"
    cp "$build/bench/floor" "$build/bench/waywatch" "$build/bench/firstframe.so" "$wbuild/bench/"
    chmod 755 "$tmp"
    chown -R nobody: "$tmp"
    as=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
  fi
  if [ "$have_taskset" -eq 1 ]; then
    pin=(taskset -c "$server_cpu")
    pinned="programs pinned to CPUs $cpus, sway to CPU $server_cpu"
  fi
  echo "Wayland, under sway: start-up to the first frame sent, median of $runs interleaved runs each, $pinned:"
  "${pin[@]}" "${as[@]}" env -u DISPLAY -u WAYLAND_DISPLAY BUILD="$wbuild" HOME="$tmp/wayland/home" \
    XDG_RUNTIME_DIR="$tmp/wayland/runtime" STARTWATCH_CPU="$cpus" dbus-run-session -- bash -c '
  source "$TMPD/lib.sh"
  watch=$BUILD/bench/waywatch shim=$BUILD/bench/firstframe.so
  source "$TMPD/wayland/sway_session.sh"
  start_headless_sway "$TMPD/wayland" "default_floating_border none" || exit 1
  trap stop_headless_sway EXIT
  # The bar chooses its platform itself; the floor is told.
  measure() { # CASE ROUND
    local program=$bar env=(-u QT_QPA_PLATFORM) out
    [ "$1" = floor ] && program=$floor env=(QT_QPA_PLATFORM=wayland)
    prepare "$1"
    if out=$(env "${env[@]}" XDG_CONFIG_HOME="$TMPD/$1" "$watch" "$shim" "$program" 2> "$TMPD/err.txt"); then
      echo "$out" >> "$TMPD/$1.txt"
    else
      { echo "  Wayland: $1, round $2, failed (status $?):"; tail -n 5 "$TMPD/err.txt" | sed "s/^/    /"; } >> "$TMPD/failures.txt"
    fi
  }
  rounds floor empty
  row "floor (bare Qt window)" floor
  row "bar, empty store" empty floor
  ' 2> "$tmp/session.txt" || {
    { echo "  the Wayland part failed:"; tail -n 20 "$tmp/session.txt" | sed 's/^/    /'; } >> "$tmp/failures.txt"
  }
}
[ "$only" = x11 ] || wayland_part

if [ -s "$tmp/failures.txt" ]; then
  echo "failed runs:"
  cat "$tmp/failures.txt"
  exit 1
fi
