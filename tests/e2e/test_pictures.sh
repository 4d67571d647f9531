# Pictures that would cost the bar minutes or hang it: an SVG whose <use>
# elements fan out 3 levels x 1000 (as an icon source, as a desktop entry's
# Icon path and as a theme icon), a PNG that declares 8000 x 8000 pixels, and a
# named pipe at a theme icon's place. The bar comes up at once, answers a
# second start, and each position shows what a file without an icon shows:
# grey for an EXE slot, the picture of an executable for a desktop entry.
# Sourced by run.sh after lib.sh.
source "$E2E_DIR/lib_paging.sh"
source "$E2E_DIR/lib_icons.sh"

command -v python3 >/dev/null || fail "python3 is needed to write the PNG"
P=$E2E_TMP/pictures
mkdir -p "$P"

# 69 KB: a rectangle, a group of 1000 uses of it, a group of 1000 uses of that,
# and 1000 uses of the last drawn: a billion rectangles.
make_fanout() {
  local uses level
  {
    printf '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="32" height="32">\n'
    printf '<defs><rect id="l0" width="1" height="1" fill="red"/>\n'
    for level in 1 2; do
      uses=$(printf '<use xlink:href="#l%d"/>' $((level - 1)))
      printf '<g id="l%d">' "$level"
      for _ in $(seq 1000); do printf '%s' "$uses"; done
      printf '</g>\n'
    done
    printf '</defs><g>'
    for _ in $(seq 1000); do printf '<use xlink:href="#l2"/>'; done
    printf '</g></svg>\n'
  } > "$1"
}
make_fanout "$P/fanout.svg"

# A grey PNG of 8000 x 8000 pixels: rows of zeros, compressed.
python3 - "$P/big.png" <<'PY'
import struct, sys, zlib
w = h = 8000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
z = zlib.compressobj(9)
row = b"\0" * (w + 1)
data = b"".join(z.compress(row) for _ in range(h)) + z.flush()
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY

# A theme of the test's own under XDG_DATA_DIRS, with the fan-out as a theme
# icon, and a named pipe at an icon's place in the user's own icon folder.
HICOLOR=$E2E_TMP/data/icons/hicolor
mkdir -p "$HICOLOR/32x32/apps" "$HICOLOR/scalable/apps"
printf '[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps,scalable/apps\n\n[32x32/apps]\nSize=32\nContext=Applications\nType=Threshold\n\n[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nContext=Applications\nType=Scalable\n' \
  > "$HICOLOR/index.theme"
cp "$P/fanout.svg" "$HICOLOR/scalable/apps/kestavor-e2e-fanout.svg"
export XDG_DATA_DIRS=$E2E_TMP/data:/usr/share
PIPE=$HOME/.local/share/icons/hicolor/32x32/apps/kestavor-e2e-pipe.png
mkdir -p "$(dirname "$PIPE")"
mkfifo "$PIPE"

entry() { # FILE ICON
  printf '[Desktop Entry]\nType=Application\nName=Picture test\nExec=/bin/true\nIcon=%s\n' "$2" > "$1"
}
entry "$P/svgpath.desktop" "$P/fanout.svg"
entry "$P/svgtheme.desktop" kestavor-e2e-fanout
entry "$P/pipe.desktop" kestavor-e2e-pipe

store_set 1="$P/app1.exe" Icon1="$P/fanout.svg" 2="$P/svgpath.desktop" 3="$P/svgtheme.desktop" \
  4="$P/app4.exe" Icon4="$P/big.png" 5="$P/pipe.desktop"
ROW_NAME=([1]="EXE, SVG fan-out icon source" [2]="desktop entry, Icon the SVG fan-out's path"
  [3]="desktop entry, the SVG fan-out as theme icon" [4]="EXE, 8000 x 8000 PNG icon source"
  [5]="desktop entry, a named pipe as theme icon")
LOOK=([1]=empty [2]=image3 [3]=image3 [4]=empty [5]=image3)

started=$(date +%s%N)
start_bar
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
# start_bar waits 0.3 s after the window is seen; anything near the old stalls
# (minutes for the fan-out, for ever for the pipe) is far beyond this.
[ "$elapsed_ms" -lt 5000 ] || fail "the bar took $elapsed_ms ms to appear"
pass "the bar appeared after $elapsed_ms ms"

expect_looks 0 "hostile pictures"
pass "each hostile picture shows as no icon"

# Nobody holds the pipe open for reading: without a reader a non-blocking
# open for writing fails.
python3 - "$PIPE" <<'PY' || fail "the bar opened the named pipe for reading"
import errno, os, sys
try:
    os.close(os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK))
except OSError as e:
    sys.exit(0 if e.errno == errno.ENXIO else 2)
sys.exit(1)
PY
pass "the named pipe was never opened"

rc=0
timeout 10 "$KESTAVOR_BIN" > "$E2E_TMP/second.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || { cat "$E2E_TMP/second.log" >&2; fail "the second start ended with $rc, not 0"; }
kill -0 "$BAR_PID" 2>/dev/null || fail "the bar ended at the second start"
pass "the bar answers a second start"

stop_bar
