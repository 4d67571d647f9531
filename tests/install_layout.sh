#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands where.
#   install_layout.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" > /dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/kestavor40" ] || fail "no program in bin"
# The desktop entry and the software-centre metadata are named after the same id.
entry=$(ls "$prefix"/share/applications/*.desktop 2>/dev/null) || fail "no desktop entry"
id=$(basename "$entry" .desktop)
[ -f "$prefix/share/metainfo/$id.metainfo.xml" ] || fail "no metainfo for $id"
grep -q "<id>$id</id>" "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not launch $id.desktop"
# The manual page, compressed as man-db reads it.
gzip -t "$prefix/share/man/man1/kestavor40.1.gz" 2>/dev/null || fail "no manual page"
zcat "$prefix/share/man/man1/kestavor40.1.gz" | grep -q '^\.TH KESTAVOR40 1 ' || fail "the manual page has no title"
grep -q 'MIT' "$prefix/share/doc/kestavor40/copyright" || fail "no copyright file naming the licence"
# Debian's changelog is the package's alone.
[ ! -e "$prefix/share/doc/kestavor40/changelog.Debian.gz" ] || fail "make install put in Debian's changelog"
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/kestavor40.png
  [ -f "$png" ] || fail "no ${size} px icon"
  # The PNG header's width and height (bytes 16 to 23, big-endian).
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{printf "%d %d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "$size $size" ] || fail "the ${size} px icon is $dims"
done
# No other kind of icon beside them, which a theme might prefer.
[ -z "$(find "$prefix/share/icons" -type f ! -name '*.png')" ] || fail "other icon files installed"
echo "PASS: the program, its desktop entry, metadata, manual page, copyright file and eight PNG icons in hicolor"
