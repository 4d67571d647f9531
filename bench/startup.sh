#!/usr/bin/env bash
# Start-up time of the bar against the floor program, each from process start to
# its window being mapped and painted, under one Xvfb server, interleaved so that
# both see the same machine. Prints medians and ratios.
#   startup.sh BENCH_BUILD_DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-21}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export BUILD=$build RUNS=$runs TMPD=$tmp HERE=$here
# A desktop session has a session bus, which the tray icon talks to; without one
# libdbus would start a bus of its own at every start.
exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp" dbus-run-session -- bash -c '
set -euo pipefail
bar=$BUILD/kestavor40 floor=$BUILD/bench/floor watch=$BUILD/bench/startwatch
schema="CREATE TABLE settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID;"
mkdir -p "$TMPD/empty/kestavor40" "$TMPD/full/kestavor40"
# The empty store is a store with no keys yet, as after a first start.
sqlite3 "$TMPD/template.sqlite3" "$schema; PRAGMA journal_mode = WAL;" >/dev/null
full=$TMPD/full/kestavor40/settings.sqlite3
sqlite3 "$full" "$schema"
# Every slot and every icon source filled.
python3 - "$full" "$HERE" <<PY
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = []
for n in range(1, 32768):
    rows.append(("Kestavor40", "設定", str(n), "/usr/share/kestavor40-bench/tool%d.exe" % n))
    rows.append(("Kestavor40", "設定", "Icon%d" % n, "/usr/share/kestavor40-bench/tool%d.ico" % n))
db.executemany("INSERT INTO settings VALUES (?, ?, ?, ?)", rows)
db.commit()
PY
median() { sort -n | awk "{a[NR]=\$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}"; }
: > "$TMPD/floor.txt"; : > "$TMPD/empty.txt"; : > "$TMPD/full.txt"
# One warm-up of each, so that the first run does not pay for a cold page cache alone.
"$watch" "KESTAVOR V4.0" "$floor" >/dev/null
cp "$TMPD/template.sqlite3" "$TMPD/empty/kestavor40/settings.sqlite3"
XDG_CONFIG_HOME=$TMPD/empty "$watch" "KESTAVOR V4.0" "$bar" >/dev/null
for _ in $(seq "$RUNS"); do
  "$watch" "KESTAVOR V4.0" "$floor" >> "$TMPD/floor.txt"
  rm -f "$TMPD/empty/kestavor40/"*
  cp "$TMPD/template.sqlite3" "$TMPD/empty/kestavor40/settings.sqlite3"
  XDG_CONFIG_HOME=$TMPD/empty "$watch" "KESTAVOR V4.0" "$bar" >> "$TMPD/empty.txt"
  XDG_CONFIG_HOME=$TMPD/full "$watch" "KESTAVOR V4.0" "$bar" >> "$TMPD/full.txt"
done 2>/dev/null
f=$(median < "$TMPD/floor.txt"); e=$(median < "$TMPD/empty.txt"); u=$(median < "$TMPD/full.txt")
echo "start-up to mapped and painted, median of $RUNS runs each:"
printf "  floor (empty Qt window)   %8.2f ms\n" "$f"
printf "  bar, empty store          %8.2f ms   %.3f x floor\n" "$e" "$(echo "$e / $f" | bc -l)"
printf "  bar, 65534 keys           %8.2f ms   %.3f x floor, %.3f x empty store\n" "$u" "$(echo "$u / $f" | bc -l)" "$(echo "$u / $e" | bc -l)"
'
