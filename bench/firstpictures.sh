#!/usr/bin/env bash
# Exec to all five pictures drawn: the bar with five of the system's desktop
# entries in slots 1 to 5, against tint2's launcher with the same five entries,
# both under openbox, with the Papirus icon theme, interleaved (the order turns
# every round) on one Xvfb server. Each is timed by startwatch from its start
# until the last paint of its window before 400 ms without one (what a launcher
# shows at start is all drawn then); the bar's first frame, and the time from it
# to the last picture, are given too, and the first frame of an empty Qt window
# of the bar's size (bench/floor), the floor of any Qt program here. The bar
# learns its theme as on a KDE desktop (kdeglobals), tint2 from its own setting. The programs run on the two
# CPUs most idle over the half second before (BENCH_CPUS chooses them), the X
# server and the window manager on a third (BENCH_SERVER_CPU). Skipped, with
# the reason, where openbox, tint2, Papirus or the entries are missing.
#   firstpictures.sh BENCH_BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-21}
here=$(cd "$(dirname "$0")" && pwd)
entries=()
for name in tint2 tint2conf openbox display-im6.q16 metacity vim panel-preferences mutter; do
  [ -f "/usr/share/applications/$name.desktop" ] && [ ${#entries[@]} -lt 5 ] && entries+=("/usr/share/applications/$name.desktop")
done
why=
for tool in openbox tint2 xvfb-run dbus-run-session sqlite3; do
  command -v "$tool" > /dev/null || why="$tool is not installed"
done
[ -f /usr/share/icons/Papirus/index.theme ] || why="the Papirus icon theme is not installed"
[ ${#entries[@]} -eq 5 ] || why="fewer than five of the system's desktop entries are installed"
if [ -n "$why" ]; then
  echo "exec to five pictures: not measured: $why"
  exit 0
fi
read -r -a idle <<<"$(python3 "$here/idlecpus.py")"
cpus=${BENCH_CPUS:-${idle[0]:-0},${idle[1]:-0}}
server_cpu=${BENCH_SERVER_CPU:-${idle[2]:-${idle[0]:-0}}}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export BUILD=$build RUNS=$runs TMPD=$tmp STARTWATCH_CPU=$cpus XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The bar's store with the entries in slots 1 to 5, its theme as KDE keeps it.
mkdir -p "$tmp/bar/kestavor40"
sqlite3 "$tmp/bar/kestavor40/settings.sqlite3" "CREATE TABLE settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID;"
for i in 1 2 3 4 5; do
  sqlite3 "$tmp/bar/kestavor40/settings.sqlite3" "INSERT INTO settings VALUES ('Kestavor40', '設定', '$i', '${entries[$((i - 1))]}');"
done
printf '[Icons]\nTheme=Papirus\n' > "$tmp/bar/kdeglobals"
# tint2: a launcher of the five entries and nothing else, icons at the bar's size.
{
  printf 'panel_items = L\npanel_position = top left horizontal\npanel_size = 220 40\n'
  printf 'launcher_icon_theme = Papirus\nlauncher_icon_size = 32\nlauncher_padding = 4 4 4\n'
  for entry in "${entries[@]}"; do printf 'launcher_item_app = %s\n' "$entry"; done
} > "$tmp/tint2rc"

echo "exec to five pictures drawn, under openbox with Papirus, median of $runs interleaved runs each, programs on CPUs $cpus, the server on CPU $server_cpu:"
taskset -c "$server_cpu" xvfb-run -a -n $((100 + RANDOM % 2000)) -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset" \
  dbus-run-session -- bash -c '
set -euo pipefail
watch=$BUILD/bench/startwatch
openbox > "$TMPD/openbox.log" 2>&1 &
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
median() { sort -n | awk "{a[NR]=\$1} END {if (NR) print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}"; }
measure() { # CASE
  local out
  case "$1" in
    tint2) out=$(STARTWATCH_SETTLE_MS=400 "$watch" tint2 tint2 -c "$TMPD/tint2rc" 2> "$TMPD/err.txt") ;;
    floor) out=$(STARTWATCH_SETTLE_MS=400 "$watch" "KESTAVOR V4.0" "$BUILD/bench/floor" 2> "$TMPD/err.txt") ;;
    bar) out=$(STARTWATCH_SETTLE_MS=400 XDG_CONFIG_HOME="$TMPD/bar" XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 \
      "$watch" "KESTAVOR V4.0" "$BUILD/kestavor40" 2> "$TMPD/err.txt") ;;
  esac || { echo "  $1 failed: $(tail -n 3 "$TMPD/err.txt")" >&2; return 0; }
  read -r first last <<< "$out"
  echo "$first" >> "$TMPD/$1-first.txt"
  echo "$last" >> "$TMPD/$1-last.txt"
}
cases=(tint2 bar floor)
for case in "${cases[@]}"; do measure "$case"; done
for case in "${cases[@]}"; do : > "$TMPD/$case-first.txt"; : > "$TMPD/$case-last.txt"; done
for i in $(seq "$RUNS"); do
  for k in 0 1 2; do measure "${cases[$(((i + k) % 3))]}"; done
done
t=$(median < "$TMPD/tint2-last.txt"); b=$(median < "$TMPD/bar-last.txt"); f=$(median < "$TMPD/bar-first.txt")
ratio=$(paste "$TMPD/bar-last.txt" "$TMPD/tint2-last.txt" | awk "{print \$1 / \$2}" | median)
gap=$(paste "$TMPD/bar-last.txt" "$TMPD/bar-first.txt" | awk "{printf \"%.2f\\n\", \$1 - \$2}" | median)
printf "  tint2, launcher drawn        %8.2f ms\n" "$t"
printf "  bar, five pictures drawn     %8.2f ms   %.3f x tint2 (median of the rounds'"'"' ratios)\n" "$b" "$ratio"
printf "  bar, first frame             %8.2f ms; first frame to the fifth picture %.2f ms\n" "$f" "$gap"
printf "  floor, an empty Qt window    %8.2f ms\n" "$(median < "$TMPD/floor-first.txt")"
'
