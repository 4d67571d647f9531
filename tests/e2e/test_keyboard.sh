# The real bar under openbox with tint2 from the keyboard and as a screen reader sees it:
# the controls are named push buttons in the accessibility tree, the focus
# starts on slot 1 and moves with the arrow keys, Return starts the focused
# slot, the Menu key, Shift+F10 and F10 open their menus at the control; and a
# double-click on a slot starts its program once.
source "$E2E_DIR/lib_wm.sh"
trap stop_wm EXIT
hold_display

PROGS=$E2E_TMP/progs
MARKS=$E2E_TMP/marks
mkdir -p "$PROGS" "$MARKS"
wait_lines() { # FILE N: waits until FILE has N lines
  for _ in $(seq 100); do
    [ -e "$1" ] && [ "$(wc -l < "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "$(basename "$1") was not started $2 time(s)"
}

# The bar's accessible objects (its windows, without popup menus) as "role|name|focused", one a line.
a11y_tree() {
  /usr/bin/python3 - <<'EOF'
import sys, time
import pyatspi

def walk(acc, out):
    if acc is None:
        return
    focused = acc.getState().contains(pyatspi.STATE_FOCUSED)
    out.append("%s|%s|%s" % (acc.getRoleName(), acc.name, "focused" if focused else ""))
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), out)

# The program registers with the accessibility bus a moment after it starts.
for _ in range(100):
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    apps = [a for a in apps if a is not None and a.name == "kestavor40" and a.childCount]
    if apps:
        out = []
        for i in range(apps[0].childCount):
            walk(apps[0].getChildAtIndex(i), out)
        print("\n".join(out))
        sys.exit(0)
    time.sleep(0.1)
sys.exit("the bar is not in the accessibility tree")
EOF
}

# Waits until the focused control of the bar has this name.
wait_focus() { # NAME
  local now=
  for _ in $(seq 100); do
    now=$(a11y_tree | awk -F'|' '$3 == "focused" && $1 == "push button" {print $2}')
    [ "$now" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the focus is on '$now', not on '$1'"
}

# Fails unless exactly one popup menu is open with its corner at X, Y (a pixel either way).
check_menu_at() { # X Y WHAT
  wait_popup_menu
  local mx my rest
  read -r mx my rest <<<"$(win_geometry "$MENU_WIN")"
  [ $((mx - $1)) -ge -1 ] && [ $((mx - $1)) -le 1 ] && [ $((my - $2)) -ge -1 ] && [ $((my - $2)) -le 1 ] ||
    fail "$3 opened at $mx,$my, not at $1,$2"
  [ "$(popup_menus | wc -l)" -eq 1 ] || fail "$3: more than one menu opened"
}

close_menu() {
  xdotool key Escape
  for _ in $(seq 50); do
    [ -z "$(popup_menus)" ] && return 0
    sleep 0.1
  done
  fail "the menu did not close"
}

make_program "$PROGS/one.exe" "$MARKS/one"
make_program "$PROGS/twice.exe" "$MARKS/twice"
store_set 1="$PROGS/one.exe" 2="$PROGS/readme.txt" 3="$PROGS/twice.exe"
start_session_bus
start_wm
start_bar
wait_tray_icon
# openbox gives a new tool window no focus of its own; the user activates it
# (a click on its title, or a key of the window manager).
bar_active() {
  for _ in $(seq 50); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$BAR_WIN" ] && return 0; sleep 0.1; done
  return 1
}
xdotool windowactivate "$BAR_WIN" 2>/dev/null || true
bar_active || fail "the bar could not be activated"

# --- Names and roles.
tree=$(a11y_tree)
buttons=$(awk -F'|' '$1 == "push button" {print $2}' <<<"$tree")
expected="メニュー
終了
最小化
アイコン1 one.exe
アイコン2 readme.txt
アイコン3 twice.exe
アイコン4 未登録
アイコン5 未登録
1番目へ
10番目へ
20番目へ
30番目へ"
[ "$(sort <<<"$buttons")" = "$(sort <<<"$expected")" ] || fail "the push buttons are:
$buttons"
grep -qx 'scroll bar|表示位置|' <<<"$tree" || fail "the scroll bar is not named: $(grep 'scroll bar' <<<"$tree")"
grep -q '^frame|KESTAVOR V4.0|' <<<"$tree" || fail "the bar is not a frame named after its caption"
# What is left unnamed: the frame holding the controls, and the five backing pictures.
[ "$(awk -F'|' '$2 == ""' <<<"$tree" | sort | uniq -c | awk '{$1=$1; print}')" = "1 filler||
5 image||" ] || fail "unnamed objects: $(awk -F'|' '$2 == ""' <<<"$tree")"
pass "the controls are push buttons named after what they do, slots by number and file"

# --- The focus starts on slot 1; Return starts it, as a press does.
wait_focus "アイコン1 one.exe"
xdotool key Return
wait_lines "$MARKS/one" 1
wait_focus "アイコン1 one.exe"
pass "Return starts the focused slot 1, and the focus stays on it"

# --- Right moves to slot 2; Space there gives the refusal in one box; the focus comes back.
xdotool key Right
wait_focus "アイコン2 readme.txt"
xdotool key space
wait_alert_box
[ "$(alert_texts)" = "実行可能ファイルではありません<$PROGS/readme.txt>" ] || fail "the box says '$(alert_texts)'"
[ "$(message_boxes | wc -l)" -eq 1 ] || fail "more than one message box"
press_return "$BOX_WIN"
wait_no_box "the message box did not close"
wait_focus "アイコン2 readme.txt"
pass "Space on slot 2 gives its message once, and the focus returns to it"

# --- The menus open at their control: the slot's below the slot button, the main
# menu below the logo strip. In client pixels the button of position 2 starts at
# 55, 3 and the logo strip at 3, 3, both 34 high.
read -r bx by _ <<<"$(win_geometry "$BAR_WIN")"
xdotool key shift+F10
check_menu_at $((bx + 55)) $((by + 37)) "Shift+F10"
close_menu
wait_focus "アイコン2 readme.txt"
# 削除(&D) of the slot's menu clears slot 2, and its name says so.
xdotool key Menu
check_menu_at $((bx + 55)) $((by + 37)) "the Menu key"
xdotool key d
for _ in $(seq 50); do [ -z "$(store_get 2)" ] && break; sleep 0.1; done
[ -z "$(store_get 2)" ] || fail "削除 from the Menu key's menu did not clear slot 2"
wait_focus "アイコン2 未登録"
[ -z "$(popup_menus)" ] || fail "a second menu opened after the first"
store_set 2="$PROGS/readme.txt"
xdotool key F10
check_menu_at $((bx + 3)) $((by + 37)) "F10"
close_menu
pass "the Menu key and Shift+F10 open the slot's menu at its button, F10 a menu at the logo strip"

# --- Tab goes on to the next slot; at the last position Right moves the page.
xdotool key Tab
wait_focus "アイコン3 twice.exe"
xdotool key Right Right
wait_focus "アイコン5 未登録"
xdotool key Right
wait_focus "アイコン6 未登録"
xdotool key Left Left Left Left Left
wait_focus "アイコン1 one.exe"
pass "Tab and the arrows move among the slots, and the page moves past the last one"

# --- A double-click on a slot starts its program once; on a refused entry it gives one box.
slot_x() { echo $(((255 + 570 * ($1 - 1) + 257) / 15)); }
slot_y=$(((45 + 257) / 15))
xdotool mousemove --sync --window "$BAR_WIN" "$(slot_x 3)" "$slot_y" click --repeat 2 --delay 60 1
wait_lines "$MARKS/twice" 1
# The bar handles both presses before it reads the next event.
xdotool mousemove --sync --window "$BAR_WIN" "$(slot_x 1)" "$slot_y" click 1
wait_lines "$MARKS/one" 2
[ "$(wc -l < "$MARKS/twice")" -eq 1 ] || fail "a double-click started twice.exe $(wc -l < "$MARKS/twice") times"
xdotool mousemove --sync --window "$BAR_WIN" "$(slot_x 2)" "$slot_y" click --repeat 2 --delay 60 1
wait_alert_box
sleep 0.5
[ "$(message_boxes | wc -l)" -eq 1 ] || fail "a double-click on a refused entry gave $(message_boxes | wc -l) boxes"
press_return "$BOX_WIN"
wait_no_box "a second message box followed the first"
pass "a double-click starts the slot once, and a refused entry gives one box"

# --- Return on ▼ hides the bar into the tray; brought back from there it has
# the keyboard again, on ▼: Return hides it once more.
wait_focus "アイコン1 one.exe"
xdotool key Tab Tab Tab Tab Tab Tab
wait_focus "最小化"
for round in 1 2; do
  xdotool key Return
  wait_map_state "$BAR_WIN" IsUnMapped
  click_middle "$TRAY_WIN" 1
  wait_map_state "$BAR_WIN" IsViewable
  bar_active || fail "the bar came back from the tray without the focus"
done
pass "▼ from the keyboard hides the bar; back from the tray it has the keyboard again"

# --- F10 opens the main menu: its 終了(&X) ends the bar.
xdotool key F10
wait_popup_menu
xdotool key x
wait_bar_exit
pass "F10 opens the main menu, and its access keys work"
