#!/usr/bin/env bash
# Runs one end-to-end test script against the real binary on its own Xvfb
# server, with a settings folder of its own.
#   run.sh TEST_SCRIPT KESTAVOR40_BINARY
set -euo pipefail
script=$1
export KESTAVOR_BIN=$2
export E2E_DIR=$(cd "$(dirname "$0")" && pwd)
export E2E_TMP=$(mktemp -d)
trap 'rm -rf "$E2E_TMP"' EXIT
export XDG_CONFIG_HOME=$E2E_TMP/config
export HOME=$E2E_TMP/home
# The cache too: what a test hands to another user (the Wayland tests run
# their compositor as nobody) goes with the rest of the run's folder.
export XDG_CACHE_HOME=$E2E_TMP/cache
# The bar's runtime folder (where a running bar is found by the next start) is
# this run's own, so that runs in parallel never see each other's bars.
export XDG_RUNTIME_DIR=$E2E_TMP/runtime
mkdir -p "$XDG_CONFIG_HOME" "$HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
# A UTF-8 locale whatever the caller's: in the C locale Qt names windows in
# the legacy STRING encoding (xdotool cannot find a Japanese name) and the D-Bus
# tools print Japanese as "?". C.UTF-8 is always there on Debian.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
# 96 DPI, so that 15 twips make one pixel. xvfb-run -a looks for a free display
# from its first number upwards; a random first number keeps tests that start
# at the same moment from racing for the same one.
# A test may ask for another screen size with a line "# screen: WxH".
screen=$(sed -n 's/^# screen: \([0-9]*x[0-9]*\)$/\1/p' "$script" | head -1)
xvfb-run -a -n $((100 + RANDOM % 2000)) -s "-screen 0 ${screen:-1024x768}x24 -dpi 96 -nolisten tcp -noreset" bash -c 'source "$E2E_DIR/lib.sh"; source "$0"' "$script"
