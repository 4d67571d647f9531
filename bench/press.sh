#!/usr/bin/env bash
# Press to start: from an XTest press on the bar's first slot to the first
# CLOCK_MONOTONIC reading of the program it starts (bench/marker.cpp, which
# writes that time to a file), for a native program in the slot and for a
# desktop entry that starts it, against the floor launcher (a bare X window
# that starts the marker with posix_spawn on a press). Each run is a fresh
# start of the program, pressed half a second after its window is shown;
# the cases take turns every round. The program measured runs on two CPUs,
# the X server, the bus and the watch on a third: by default the CPUs most
# idle over the half second before (BENCH_CPUS, such as 3,5, and
# BENCH_SERVER_CPU choose them). A run that fails makes the script fail.
#   press.sh BENCH_BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-21}
# The CPUs this process may use, the most idle first.
read -r -a idle <<<"$(python3 "$(dirname "$0")/idlecpus.py")"
cpus=${BENCH_CPUS:-${idle[0]:-0},${idle[1]:-0}}
server_cpu=${BENCH_SERVER_CPU:-${idle[2]:-${idle[0]:-0}}}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export BUILD=$build RUNS=$runs TMPD=$tmp STARTWATCH_CPU=$cpus KESTAVOR_BENCH_MARK=$tmp/mark
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A store whose first slot holds the marker, and one whose first slot holds a
# desktop entry that starts it.
schema="CREATE TABLE settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID;"
printf '[Desktop Entry]\nType=Application\nName=Marker\nExec=%s\n' "$build/bench/marker" > "$tmp/marker.desktop"
for case in native entry; do
  mkdir -p "$tmp/$case/kestavor40"
  target=$build/bench/marker
  [ "$case" = entry ] && target=$tmp/marker.desktop
  sqlite3 "$tmp/$case/kestavor40/settings.sqlite3" "$schema INSERT INTO settings VALUES ('Kestavor40', '設定', '1', '$target');"
done
: > "$tmp/failures.txt"

echo "press to start (XTest press to the child's first clock reading), median of $runs interleaved runs each, programs pinned to CPUs $cpus, the X server to CPU $server_cpu:"
pin=()
command -v taskset > /dev/null && pin=(taskset -c "$server_cpu")
"${pin[@]}" xvfb-run -a -n $((100 + RANDOM % 2000)) -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset" \
  dbus-run-session -- bash -c '
set -euo pipefail
median() { sort -n | awk "{a[NR]=\$1} END {if (NR) print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}"; }
range() { sort -n | awk "NR==1{lo=\$1} {hi=\$1} END {if (NR) printf \"%.2f-%.2f\", lo, hi}"; }
# The middle of the first slot, in the window: where a user presses.
measure() { # CASE ROUND
  local program=("$BUILD/kestavor40")
  [ "$1" = floor ] && program=("$BUILD/bench/floorlauncher" "$BUILD/bench/marker")
  if out=$(XDG_CONFIG_HOME=$TMPD/$1 "$BUILD/bench/presswatch" "KESTAVOR V4.0" 34 20 500 "$KESTAVOR_BENCH_MARK" \
      "${program[@]}" 2> "$TMPD/err.txt"); then
    echo "$out" >> "$TMPD/$1.txt"
  else
    { echo "  $1, round $2, failed:"; tail -n 5 "$TMPD/err.txt" | sed "s/^/    /"; } >> "$TMPD/failures.txt"
  fi
}
cases=(floor native entry)
for case in "${cases[@]}"; do measure "$case" warm-up; done
for case in "${cases[@]}"; do : > "$TMPD/$case.txt"; done
for i in $(seq "$RUNS"); do
  for k in 0 1 2; do measure "${cases[$(((i + k) % 3))]}" "$i"; done
done
row() { # LABEL CASE [BASE...]
  local m; m=$(median < "$TMPD/$2.txt")
  [ -n "$m" ] || { printf "  %-34s no successful run\n" "$1"; return; }
  printf "  %-34s %6.2f ms (%s, %d runs)" "$1" "$m" "$(range < "$TMPD/$2.txt")" "$(wc -l < "$TMPD/$2.txt")"
  for base in "${@:3}"; do
    if [ "$(wc -l < "$TMPD/$2.txt")" -eq "$(wc -l < "$TMPD/$base.txt")" ]; then
      printf "   %.3f x %s (%s)" "$(paste "$TMPD/$2.txt" "$TMPD/$base.txt" | awk "{print \$1 / \$2}" | median)" "$base" \
        "$(paste "$TMPD/$2.txt" "$TMPD/$base.txt" | awk "{print \$1 / \$2}" | range)"
    fi
  done
  echo
}
row "floor launcher (posix_spawn)" floor
row "bar, native program in the slot" native floor
row "bar, desktop entry in the slot" entry floor native
' 2> "$tmp/session.txt" || { echo "  the benchmark's session failed:"; tail -n 20 "$tmp/session.txt" | sed 's/^/    /'; } >> "$tmp/failures.txt"

if [ -s "$tmp/failures.txt" ]; then
  echo "failed runs:"
  cat "$tmp/failures.txt"
  exit 1
fi
