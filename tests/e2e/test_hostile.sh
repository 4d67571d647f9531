# The real bar started on a store that holds hostile values in its keys:
# positions out of any range, counts that are no count, odd texts, slot paths
# with control characters, markup, 100 000 characters and bytes that are not UTF-8,
# icon sources that are devices, pipes, folders, empty or huge files. Each
# time the bar must start, show, page, open the slot menu, open the icon-count
# dialog, and end through SIGTERM with its places saved as plain numbers.
# The first cases hold everything at once, each with other values in the
# one-value keys; the last ones hold one kind each, so that a failure points at
# its key. Sourced by run.sh after lib.sh.

source "$E2E_DIR/lib_reliability.sh"

H=$E2E_TMP/hostile

# A new store, and the files the icon sources point at.
make_fixtures() {
  rm -rf "$XDG_CONFIG_HOME/kestavor40" "$H"
  mkdir -p "$H/folder" "$H/folder.ico" "$H/folder.exe"
  mkfifo "$H/pipe" "$H/pipe.ico" "$H/pipe.exe"
  : >"$H/empty.ico"
  : >"$H/empty.exe"
  # Huge and sparse: nothing but a hole.
  truncate -s 1T "$H/huge.exe" 2>/dev/null || truncate -s 16G "$H/huge.exe"
  truncate -s 1T "$H/huge.ico" 2>/dev/null || truncate -s 16G "$H/huge.ico"
  # Devices and the process's own memory, under names that are read as icons.
  ln -s /dev/zero "$H/zero.ico"
  ln -s /dev/zero "$H/zero.exe"
  ln -s /proc/self/mem "$H/mem.ico"
  ln -s /proc/self/mem "$H/mem.exe"
}

# Sets KEY to the value of an SQL expression (the tests' own fixed texts), so
# that values of a megabyte and bytes that are not UTF-8 need no command line.
store_sql() {
  store_set
  printf "INSERT OR REPLACE INTO settings VALUES ('Kestavor40', '設定', '%s', %s);\n" "$1" "$2" | sqlite3 "$STORE"
}
MEGA_DIGITS="replace(hex(zeroblob(500000)), '0', '9')"
MEGA_Y="replace(hex(zeroblob(500000)), '0', 'Y')"
sql_text() { printf "'%s'" "$(printf %s "$1" | sed "s/'/''/g")"; }

# Slot paths: the icon key is read for EXE paths, so most end in exe.
slot_paths() {
  store_sql 1 "$(sql_text "$H/tab	in the name.exe")"
  store_sql 2 "$(sql_text "$H/new
line.exe")"
  store_sql 3 "$(sql_text "$H/a&b <b>bold</b> &amp; <img src=x>.exe")"
  store_sql 4 "CAST(X'2F746D702FFFFEC0AF80E2822E657865' AS TEXT)"
  store_sql 5 "'$H/' || replace(hex(zeroblob(50000)), '0', 'a') || '.exe'"
  store_sql 6 "$(sql_text "$H/pipe.exe")"
  store_sql 7 "$(sql_text "<b>rich</b>
&text	.txt")"
  store_sql 8 "$(sql_text "&&&")"
  store_sql 9 "CAST(X'FFFE000A0D09' AS TEXT)"
  store_sql 10 "'/' || replace(hex(zeroblob(50000)), '0', '/') || 'EXE'"
  store_sql 11 "$(sql_text "$H/folder.exe")"
  store_sql 12 "$(sql_text "/dev/zero")"
  store_sql 13 "$(sql_text "$H/mem.exe")"
  store_sql 14 "$(sql_text "$H/huge.exe")"
}

# Plain EXE paths for the slots whose icon sources are tried alone.
plain_slots() {
  local n
  for n in $(seq 1 14); do store_set "$n=/srv/app$n.exe"; done
}

# The icon sources of slots 1 to 14, in order; icon_sources FIRST LAST sets
# those of slots FIRST to LAST.
icon_list=(
  /dev/zero "$H/zero.ico" /proc/self/mem "$H/mem.ico"
  "$H/pipe" "$H/pipe.ico" "$H/pipe.exe"
  "$H/folder" "$H/folder.ico" "$H/empty.ico" "$H/empty.exe" "$H/huge.exe" "$H/huge.ico" "$H/zero.exe"
)
icon_sources() {
  local first=${1:-1} last=${2:-14} n
  for n in $(seq "$first" "$last"); do store_set "Icon$n=${icon_list[n - 1]}"; done
}
# A path of 100 000 characters and bytes that are not UTF-8 as icon sources,
# in slots 15 and 16 (shown at the end of the paging).
odd_icon_sources() {
  store_set "15=/srv/app15.exe" "16=/srv/app16.exe"
  store_sql Icon15 "'$H/' || replace(hex(zeroblob(50000)), '0', 'b') || '.ico'"
  store_sql Icon16 "CAST(X'2F70726F632FFF2E69636F' AS TEXT)"
}

# The one-value keys: X Y X2 Y2 as SQL expressions, then 常に手前 and ｽｲｯﾁ数.
one_values() {
  store_sql X "$1"
  store_sql Y "$2"
  store_sql X2 "$3"
  store_sql Y2 "$4"
  store_sql "常に手前" "$5"
  store_sql "ｽｲｯﾁ数" "$6"
}

plain_number() { [[ $1 =~ ^-?[0-9]+$ ]]; }

# Starts the bar on the store as set up and uses it: it shows, pages (five
# clicks on the right arrow, the jump to slot 10, two more clicks: slots 1 to
# 16 have been shown), a right press opens the slot menu (dismissed with
# Escape) on slots 7 and 10, the main menu opens the icon-count dialog, which
# is cancelled; then SIGTERM ends it, and "X"/"Y" (and "X2"/"Y2" from the
# dialog) must be saved as plain numbers.
use_bar() {
  local name=$1 x y before after n f2
  rel_launch
  rel_wait_bar "$name"
  # A message at start-up would be up before the bar is shown.
  rel_no_box 0 "$name: at start"
  xwininfo -id "$BAR_WIN" | grep -q IsViewable || fail "$name: the bar is not shown"
  read -r x y _ < <(win_geometry "$BAR_WIN")
  echo "$name: the bar opened at $x,$y"
  # Brought onto the screen to be clicked; its place then is 1500,1500 twips.
  rel_move 100 100 || fail "$name: the bar could not be moved to 100,100"

  before=$(rel_region "${REL_SCROLLBAR[@]}")
  for n in 1 2 3 4 5; do rel_click "${REL_RIGHT_ARROW[@]}"; done
  rel_no_box 0 "$name: paging with the arrow"
  after=$(rel_region "${REL_SCROLLBAR[@]}")
  [ "$before" != "$after" ] || fail "$name: the right arrow did not move the scroll bar"
  rel_alive || fail "$name: the bar ended while paging"

  # Slot 7, with markup, a line break and a tab, at position 2.
  slot_menu "$name" "slot 7" "${REL_SLOT2[@]}"
  rel_click "${REL_JUMP10[@]}"
  rel_no_box 0 "$name: the jump to slot 10"
  rel_alive || fail "$name: the bar ended at the jump to slot 10"
  slot_menu "$name" "slot 10" "${REL_SLOT1[@]}"
  rel_click "${REL_RIGHT_ARROW[@]}"
  rel_click "${REL_RIGHT_ARROW[@]}"
  rel_no_box 0 "$name: paging to slots 12 to 16"
  rel_alive || fail "$name: the bar ended while paging to slots 12 to 16"

  # The main menu from the logo strip, its access key N for the icon-count
  # dialog; Tab Tab Space is its Cancel, which saves its place.
  rel_click "${REL_LOGO[@]}"
  [ -n "$(rel_popups)" ] || fail "$name: the press on the logo strip opened no menu"
  xdotool key n
  # A megabyte of digits in "X2"/"Y2" takes a moment to read in a sanitizer build.
  f2=
  for _ in $(seq 100); do
    f2=$(xdotool search --all --onlyvisible --pid "$BAR_PID" --name '^ｱｲｺﾝ数変更$' 2>/dev/null | head -1 || true)
    [ -n "$f2" ] && break
    sleep 0.1
  done
  [ -n "$f2" ] || fail "$name: the icon-count dialog did not open"
  # Keys typed before the new dialog has the input focus go to the bar; wait for it.
  for _ in $(seq 50); do [ "$(xdotool getwindowfocus 2>/dev/null)" = "$f2" ] && break; sleep 0.1; done
  xdotool key Tab Tab space
  for _ in $(seq 30); do xwininfo -id "$f2" 2>/dev/null | grep -q IsViewable || break; sleep 0.1; done
  xwininfo -id "$f2" 2>/dev/null | grep -q IsViewable && fail "$name: Cancel did not close the icon-count dialog"
  rel_no_box 0 "$name: the icon-count dialog"

  kill -TERM "$BAR_PID"
  rel_no_box 1 "$name: at SIGTERM"
  rel_wait_exit "$name"
  rel_clean_exit "$name"
  [ "$(store_get X),$(store_get Y)" = "1500,1500" ] ||
    fail "$name: after SIGTERM X,Y are '$(store_get X | cut -c1-40)','$(store_get Y | cut -c1-40)', not 1500,1500"
  plain_number "$(store_get X2)" && plain_number "$(store_get Y2)" ||
    fail "$name: after Cancel X2,Y2 are '$(store_get X2 | cut -c1-40)','$(store_get Y2 | cut -c1-40)', not plain numbers"
  pass "$name: the bar starts, shows, pages, opens its menus and dialog, and saves plain places"
}

# A right press at X Y opens the slot menu of SLOT; Escape closes it. A menu
# line of 100 000 characters takes a while to lay out, so both are waited for.
#   slot_menu NAME SLOT X Y
slot_menu() {
  rel_click "$3" "$4" 3
  for _ in $(seq 100); do [ -n "$(rel_popups)" ] && break; sleep 0.1; done
  [ -n "$(rel_popups)" ] || fail "$1: the right press on $2 opened no menu"
  sleep 0.3
  xdotool key Escape
  for _ in $(seq 100); do [ -z "$(rel_popups)" ] && break; sleep 0.1; done
  [ -z "$(rel_popups)" ] || fail "$1: Escape did not close the slot menu of $2"
  rel_no_box 0 "$1: the slot menu of $2"
}

# --- Everything at once: LABEL, then the values of the one-value keys.
all_at_once() {
  local label=$1
  shift
  make_fixtures
  slot_paths
  # Icon sources for the hostile slot paths too.
  icon_sources
  odd_icon_sources
  one_values "$@"
  use_bar "everything at once ($label)"
}

# --- One kind at a time.
only_places() {
  make_fixtures
  one_values "$@"
  use_bar "places alone"
}
only_count_and_on_top() {
  make_fixtures
  store_sql "常に手前" "$1"
  store_sql "ｽｲｯﾁ数" "$2"
  use_bar "on top and count alone ($3)"
}
only_slot_paths() {
  make_fixtures
  slot_paths
  use_bar "slot paths alone"
}
only_icons() {
  make_fixtures
  plain_slots
  icon_sources "$1" "$2"
  [ "$2" -lt 14 ] || odd_icon_sources
  local names=("${icon_list[@]:$(($1 - 1)):$(($2 - $1 + 1))}")
  use_bar "icon sources alone: ${names[*]##*/}"
}

rel_row "all 1" all_at_once "X=1e30 Y=-1e30 X2=inf Y2=nan, on top 'Y' and a newline, count nan" \
  "'1e30'" "'-1e30'" "'inf'" "'nan'" "$(sql_text "Y
")" "'nan'"
rel_row "all 2" all_at_once "X=-1e30 Y=inf X2=nan Y2=1e30, on top a megabyte of Y, count 1e309" \
  "'-1e30'" "'inf'" "'nan'" "'1e30'" "$MEGA_Y" "'1e309'"
rel_row "all 3" all_at_once "X=inf Y=nan X2=-1e30 Y2=a megabyte of digits, on top a full-width y, count -5" \
  "'inf'" "'nan'" "'-1e30'" "$MEGA_DIGITS" "$(sql_text "ｙ")" "'-5'"
rel_row "all 4" all_at_once "X=nan Y=a megabyte of digits X2=1e30 Y2=-inf, on top markup, count 99999" \
  "'nan'" "$MEGA_DIGITS" "'1e30'" "'-inf'" "$(sql_text "<b>Y</b>&")" "'99999'"
rel_row "all 5" all_at_once "X=a megabyte of digits Y=1e30 X2=the same Y2=inf, on top not UTF-8, count a megabyte of digits" \
  "$MEGA_DIGITS" "'1e30'" "$MEGA_DIGITS" "'inf'" "CAST(X'59FF00' AS TEXT)" "$MEGA_DIGITS"
rel_row "places" only_places "'1e30'" "'nan'" "'-1e30'" "'inf'" "'N'" "'30'"
rel_row "on top and count" only_count_and_on_top "'Y'" "$MEGA_DIGITS" "on top 'Y', count a megabyte of digits"
rel_row "slot paths" only_slot_paths
rel_row "icons: devices and /proc" only_icons 1 4
rel_row "icons: pipes" only_icons 5 7
rel_row "icons: folders, empty and huge files, a long path, not UTF-8" only_icons 8 14
rel_finish
