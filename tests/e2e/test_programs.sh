# Linux programs in slots, on the real bar: a desktop entry shows the icon its
# theme has and starts its program through its Exec line; a native script and
# ELF programs start; a document still gives the first message.
source "$E2E_DIR/lib_tray.sh"
source "$E2E_DIR/lib_paging.sh"
source "$E2E_DIR/lib_icons.sh"
trap 'stop_xeyes; stop_helpers' EXIT
hold_display

PROGS="$E2E_TMP/progs dir"
MARKS=$E2E_TMP/marks
DATA=$E2E_TMP/data
mkdir -p "$PROGS" "$MARKS"

# A theme of the test's own: hicolor under XDG_DATA_DIRS, as a package installs
# its icons, with a 32-pixel picture for the entry and one named after the script.
HICOLOR=$DATA/icons/hicolor
mkdir -p "$HICOLOR/32x32/apps"
printf '[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nContext=Applications\nType=Threshold\n' \
  > "$HICOLOR/index.theme"
# Four blocks of colour and a diagonal, so that a shifted or scaled picture differs.
convert -size 32x32 xc:'rgb(20,120,220)' -fill 'rgb(230,60,20)' -draw 'rectangle 16,0 31,15' \
  -fill 'rgb(250,210,0)' -draw 'rectangle 0,16 15,31' +antialias -fill 'rgb(0,0,0)' -draw 'line 0,0 31,31' \
  -alpha off -strip -define png:color-type=2 "$HICOLOR/32x32/apps/kestavor-e2e-app.png"
convert -size 32x32 xc:'rgb(90,200,90)' -fill 'rgb(120,0,120)' -draw 'rectangle 4,4 27,27' \
  -alpha off -strip -define png:color-type=2 "$HICOLOR/32x32/apps/kestavor-e2e-tool.png"
export XDG_DATA_DIRS=$DATA:/usr/share

make_program "$PROGS/entry prog" "$MARKS/entry"
make_program "$PROGS/kestavor-e2e-tool" "$MARKS/tool"
mkdir -p "$PROGS/work"
cat > "$PROGS/app.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Test application
Exec="$PROGS/entry prog" %F
Path=$PROGS/work
Icon=kestavor-e2e-app
EOT
printf 'just a document\n' > "$PROGS/notes.txt"

press_slot() { # K
  local px py
  read -r px py < <(position_point "$1")
  xdotool mousemove --sync "$px" "$py" click 1
}

XEYES=
# xeyes sets no _NET_WM_PID; it is ended through its window's connection.
stop_xeyes() { [ -n "$XEYES" ] && xdotool windowkill "$XEYES" 2>/dev/null || true; XEYES=; }

expect_icon() { # K PICTURE WHY
  local differ
  differ=$(icon_differs "$1" "$2")
  [ "$differ" = 0 ] || fail "$3: $differ pixels of position $1 differ from $(basename "$2")"
}

no_box_for_a_while() { # WHY
  for _ in $(seq 5); do
    [ -z "$(message_boxes)" ] || fail "$1: a message box came up"
    sleep 0.1
  done
}

store_set 1="$PROGS/app.desktop" 2="$PROGS/kestavor-e2e-tool" 3=/bin/true 4=/usr/bin/xeyes 5="$PROGS/notes.txt"
start_session_bus
# Started in a folder of its own, which must not decide what an entry runs.
cd "$PROGS"
start_bar
cd - > /dev/null

# The positions are drawn at start-up; the icons come from the theme.
for _ in $(seq 50); do
  [ "$(icon_differs 1 "$HICOLOR/32x32/apps/kestavor-e2e-app.png")" = 0 ] && break
  sleep 0.1
done
expect_icon 1 "$HICOLOR/32x32/apps/kestavor-e2e-app.png" "the desktop entry's icon"
expect_icon 2 "$HICOLOR/32x32/apps/kestavor-e2e-tool.png" "the theme icon named after the script"
expect_icon 3 "$(look_picture image3)" "an ELF program without a theme icon"
expect_icon 5 "$(look_picture image2)" "a document"
pass "a desktop entry shows its theme icon, a script the icon named after it, /bin/true Image3, a document Image2"

press_slot 1
wait_marker "$MARKS/entry"
[ "$(cat "$MARKS/entry")" = "0 $PROGS/work" ] ||
  fail "the entry's program started as '$(cat "$MARKS/entry")', not with no arguments in its Path"
no_box_for_a_while "the desktop entry"
pass "a left press starts the desktop entry's program through its Exec line, in its Path"

press_slot 2
wait_marker "$MARKS/tool"
[ "$(cat "$MARKS/tool")" = "0 $PROGS" ] || fail "the script started as '$(cat "$MARKS/tool")'"
no_box_for_a_while "the native script"
pass "a native script with the execute bit starts in its folder"

press_slot 3
no_box_for_a_while "/bin/true"
press_slot 4
for _ in $(seq 100); do
  XEYES=$(xdotool search --class '^xeyes$' 2>/dev/null | head -1 || true)
  [ -n "$XEYES" ] && break
  sleep 0.1
done
[ -n "$XEYES" ] || fail "xeyes, an ELF program, did not start"
no_box_for_a_while "xeyes"
stop_xeyes
pass "ELF programs start: /bin/true without a message, xeyes with its window"

press_slot 5
expect_alert "実行可能ファイルではありません<$PROGS/notes.txt>"
pass "a document still gives the first message"

# An entry whose program has gone since (the application was removed): GIO
# refuses to start it, and the press says so with the second message.
cat > "$PROGS/gone.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Removed application
Exec=$PROGS/removed-program
EOT
store_set 5="$PROGS/gone.desktop"
press_slot 5
expect_alert "登録されているファイルの指定が異常です。確認して下さい<$PROGS/gone.desktop>"
pass "a desktop entry whose program is missing gives the second message"

# An entry without Path starts at home, whatever folder the bar was started
# in; a relative Path or program name is refused with the second message,
# although the bar's folder holds rel/ and rel/prog.
mkdir -p "$PROGS/rel"
make_program "$PROGS/rel/prog" "$MARKS/rel"
make_program "$PROGS/home prog" "$MARKS/home"
printf '[Desktop Entry]\nType=Application\nName=At home\nExec="%s"\n' "$PROGS/home prog" > "$PROGS/home.desktop"
printf '[Desktop Entry]\nType=Application\nName=Relative Path\nExec="%s"\nPath=rel\n' "$PROGS/home prog" \
  > "$PROGS/relpath.desktop"
printf '[Desktop Entry]\nType=Application\nName=Relative program\nExec=rel/prog\n' > "$PROGS/relexec.desktop"
store_set 5="$PROGS/home.desktop"
press_slot 5
wait_marker "$MARKS/home"
[ "$(cat "$MARKS/home")" = "0 $HOME" ] || fail "the entry without Path started as '$(cat "$MARKS/home")', not at home"
no_box_for_a_while "the entry without Path"
pass "an entry without Path starts in the home folder, not in the bar's"

for name in relpath relexec; do
  store_set 5="$PROGS/$name.desktop"
  press_slot 5
  expect_alert "登録されているファイルの指定が異常です。確認して下さい<$PROGS/$name.desktop>"
done
[ ! -e "$MARKS/rel" ] || fail "rel/prog was started from the bar's folder"
[ "$(wc -l < "$MARKS/home")" = 1 ] || fail "the entry with a relative Path started"
pass "a relative Path and a relative Exec program give the second message"

stop_bar
