#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands where.
#   install_layout.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" > /dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/kestavor40" ] || fail "no program in bin"
[ -f "$prefix/share/applications/kestavor40.desktop" ] || fail "no desktop entry"
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/kestavor40.png
  [ -f "$png" ] || fail "no ${size} px icon"
  # The PNG header's width and height (bytes 16 to 23, big-endian).
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{printf "%d %d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "$size $size" ] || fail "the ${size} px icon is $dims"
done
# No other kind of icon beside them, which a theme might prefer.
[ -z "$(find "$prefix/share/icons" -type f ! -name '*.png')" ] || fail "other icon files installed"
echo "PASS: the program, its desktop entry and eight PNG icons in hicolor"
