#!/usr/bin/env bash
# CPU used by a waiting bar over SECONDS idle seconds, and its resident memory
# against the floor program's, under Xvfb.
#   idle.sh BENCH_BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
secs=${2:-60}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export BUILD=$build SECS=$secs TMPD=$tmp
exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp" dbus-run-session -- bash -c '
set -euo pipefail
ticks() { awk "{print \$14 + \$15}" "/proc/$1/stat"; }
rss() { awk "/VmRSS/{print \$2}" "/proc/$1/status"; }
XDG_CONFIG_HOME=$TMPD "$BUILD/kestavor40" 2>/dev/null & bar=$!
"$BUILD/bench/floor" 2>/dev/null & floor=$!
sleep 3
b0=$(ticks $bar); f0=$(ticks $floor)
sleep "$SECS"
b1=$(ticks $bar); f1=$(ticks $floor)
hz=$(getconf CLK_TCK)
rb=$(rss $bar); rf=$(rss $floor)
echo "waiting for $SECS s:"
printf "  CPU time  bar %.3f s   floor %.3f s\n" "$(echo "($b1 - $b0) / $hz" | bc -l)" "$(echo "($f1 - $f0) / $hz" | bc -l)"
printf "  resident  bar %d KiB   floor %d KiB   %.3f x floor\n" "$rb" "$rf" "$(echo "$rb / $rf" | bc -l)"
kill $bar $floor; wait 2>/dev/null || true
'
