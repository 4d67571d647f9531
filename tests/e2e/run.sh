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
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
# 96 DPI, so that 15 twips make one pixel. xvfb-run -a looks for a free display
# from its first number upwards; a random first number keeps tests that start
# at the same moment from racing for the same one.
xvfb-run -a -n $((100 + RANDOM % 2000)) -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset" bash -c 'source "$E2E_DIR/lib.sh"; source "$0"' "$script"
