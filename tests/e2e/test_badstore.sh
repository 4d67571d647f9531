# The real bar started on a settings store it cannot use: bytes that are not a
# database, a damaged database, another program's database, a folder in place
# of the file, a read-only file, a full disk. Each time it must start, say what
# is wrong once, stay usable, end cleanly, and leave the existing file exactly
# as it was. Sourced by run.sh after lib.sh. The cases that need what cannot
# be made everywhere (a read-only file for root, a full disk: mounts need
# root) are tests of their own, test_badstore_readonly.sh and
# test_badstore_diskfull.sh, which are skipped where they cannot be made.

source "$E2E_DIR/lib_reliability.sh"
rel_session "$0"

STORE_DIR=$XDG_CONFIG_HOME/kestavor40
SCHEMA='CREATE TABLE settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID;'

fresh() {
  rel_release_readonly
  rel_unmount_all
  rm -rf "$XDG_CONFIG_HOME"
  mkdir -p "$XDG_CONFIG_HOME"
}

# A store as the bar leaves it: values in it, in the rollback journal mode.
valid_store() {
  store_set X=3420 Y=1800 "常に手前=N" "ｽｲｯﾁ数=30" "1=/usr/bin/true" "2=/srv/tool.exe" "Icon2=/srv/tool.ico"
  [ "$(sqlite3 "$STORE" 'PRAGMA journal_mode;')" = delete ] || fail "could not set up a store in the rollback journal mode"
}

# A store as earlier versions left it, in WAL mode.
wal_store() {
  valid_store
  [ "$(sqlite3 "$STORE" 'PRAGMA journal_mode = WAL;')" = wal ] || fail "could not set up a store in WAL mode"
}

# N bytes that are the same on every run and are no database.
garbage() {
  python3 -c 'import random, sys; r = random.Random(40); sys.stdout.buffer.write(r.randbytes(int(sys.argv[1])))' "$1"
}

# What the store is now, to compare after the run: the file's bytes, or the
# folder's listing and contents.
snapshot() {
  if [ -d "$STORE" ]; then
    (cd "$STORE" && find . -printf '%y %m %s %p\n' | sort && find . -type f -exec md5sum {} + | sort)
  else
    md5sum <"$STORE"
  fi
}

# The bar on a store that cannot be used: one message at start, naming the
# file (checked where texts can be read), then a bar that works and ends
# through EXIT (term: SIGTERM; button: its exit button) without another
# message, and the store as it was.
unusable_case() {
  local name=$1 exit_by=$2 before box
  before=$(snapshot)
  [ -d "$STORE" ] || cp "$STORE" "$E2E_TMP/before"
  rel_launch
  box=$(rel_next_box 15)
  [ -n "$box" ] || { cat "$E2E_TMP/bar.log" >&2; fail "$name: no message at start"; }
  rel_box_says "$name" "$STORE"
  rel_close_box "$box"
  rel_wait_bar "$name"
  rel_no_box 1 "$name: after the first message"
  rel_check_usable "$name"
  case $exit_by in
    term) kill -TERM "$BAR_PID" ;;
    button) rel_click "${REL_EXIT[@]}" ;;
  esac
  rel_no_box 2 "$name: at the exit"
  rel_wait_exit "$name"
  rel_clean_exit "$name"
  [ "$(snapshot)" = "$before" ] || fail "$name: the store was changed"
  [ -d "$STORE" ] || cmp "$STORE" "$E2E_TMP/before" || fail "$name: the file was changed"
  pass "$name: one message, the bar works and ends ($exit_by), the store unchanged"
}

# --- The cases. Each sets up its store, then runs.

case_garbage() {
  mkdir -p "$STORE_DIR"
  garbage 8192 >"$STORE"
  unusable_case "garbage bytes" term
}

# A database header followed by bytes that are not a database.
case_damaged_header() {
  mkdir -p "$STORE_DIR"
  { printf 'SQLite format 3\0'; garbage 8176; } >"$STORE"
  unusable_case "a damaged database header" button
}

# The pages after the header page overwritten: the catalogue reads, the table
# does not.
case_damaged_table() {
  valid_store
  local size; size=$(stat -c %s "$STORE")
  garbage "$((size - 4096))" | dd of="$STORE" bs=4096 seek=1 conv=notrunc 2>/dev/null
  unusable_case "a database with a damaged table" term
}

# Another program's database: not ours to change.
case_foreign() {
  mkdir -p "$STORE_DIR"
  sqlite3 "$STORE" "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('keep me');"
  unusable_case "another program's database" button
}

# Another program's table named settings: not ours, so not even its journal
# mode (header bytes 18 and 19) is changed.
case_foreign_settings() {
  mkdir -p "$STORE_DIR"
  sqlite3 "$STORE" "CREATE TABLE settings (id INTEGER PRIMARY KEY, name TEXT, data BLOB); INSERT INTO settings (name) VALUES ('keep me');"
  unusable_case "another program's settings table" term
}

# Our columns, but names compared with letter case: a save under one spelling
# of the application name would never be read back under the other.
case_case_sensitive() {
  mkdir -p "$STORE_DIR"
  sqlite3 "$STORE" "CREATE TABLE settings (app TEXT NOT NULL, section TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID; INSERT INTO settings VALUES ('Kestavor40', '設定', 'X', '3420');"
  unusable_case "a settings table that compares with letter case" button
}

# A folder in place of the file, with something in it.
case_folder() {
  mkdir -p "$STORE"
  echo "not a database" >"$STORE/note.txt"
  unusable_case "a folder in place of the file" term
}

# A read-only store holding values.
case_readonly() {
  valid_store
  rel_make_readonly "$STORE" ||
    skip "a read-only store: neither a read-only bind mount nor the immutable attribute can be made here, and file modes do not stop root"
  echo "read-only through a $REL_HOW"
  unusable_case "a read-only store" button
}

# An empty file: nothing in it to lose (a first run stopped before its first
# save leaves one), so the bar sets it up as a new store, says nothing, and
# keeps what is saved in it.
case_empty() {
  local name="an empty file"
  mkdir -p "$STORE_DIR"
  : >"$STORE"
  rel_launch
  rel_wait_bar "$name"
  rel_no_box 1 "$name: at start"
  rel_check_usable "$name"
  rel_click "${REL_EXIT[@]}"
  rel_no_box 2 "$name: at the exit"
  rel_wait_exit "$name"
  rel_clean_exit "$name"
  [ "$(sqlite3 "$STORE" .schema | tr -s ' \n\t' ' ' | sed 's/ $//')" = "$SCHEMA" ] ||
    fail "$name: it was not set up with the settings table"
  [ "$(store_get X),$(store_get Y)" = "0,0" ] || fail "$name: X,Y are $(store_get X),$(store_get Y) after the exit"
  [ "$(sqlite3 "$STORE" 'PRAGMA integrity_check;')" = ok ] || fail "$name: the new store fails its integrity check"
  pass "$name: set up as a new store without a message, the bar works and saves"
}

# --- A full disk: the store's folder on a small file system (a tmpfs, or a
# loop-mounted ext2 image) holding a store with values.

# The disk fills while the bar runs, or is full before it starts (reading the
# store writes nothing): the bar has read its settings (it opens at its saved
# place); then the save at the exit, after a move, cannot be written, which
# must be said once, and the store must stay whole.
save_fails_at_exit() { # NAME WHEN (before or while)
  local name=$1 n box
  rel_mount_small "$XDG_CONFIG_HOME" 256 ||
    skip "$name: neither a tmpfs nor a loop-mounted file system can be mounted here"
  valid_store
  cp "$STORE" "$E2E_TMP/before"
  [ "$2" = before ] && rel_fill "$XDG_CONFIG_HOME"
  rel_launch
  rel_wait_bar "$name"
  rel_no_box 1 "$name: at start"
  read -r x y _ < <(win_geometry "$BAR_WIN")
  [ "$x,$y" = "228,120" ] || fail "$name: the bar opened at $x,$y, not at its saved place 228,120"
  [ "$2" = while ] && rel_fill "$XDG_CONFIG_HOME"
  rel_check_usable "$name"
  rel_move 300 200 || fail "$name: the bar could not be moved"
  rel_click "${REL_EXIT[@]}"
  box=$(rel_next_box 10)
  [ -n "$box" ] || fail "$name: the save at the exit failed and nothing said so"
  rel_box_says "$name" "$STORE"
  rel_box_says "$name" "保存"
  rel_close_box "$box"
  n=$(rel_close_boxes 2)
  [ "$n" = 0 ] || fail "$name: one exit said $((n + 1)) times that the change was not saved"
  rel_wait_exit "$name"
  rel_clean_exit "$name"
  full_disk_after "$name"
}

case_disk_fills() { save_fails_at_exit "a disk that fills while the bar runs" while; }
case_disk_full() { save_fails_at_exit "a disk full before the start" before; }

# A store in WAL mode on a disk full before the start, with no room for its
# shared-memory index: the store cannot be opened, which is said once.
case_disk_full_wal() {
  local name="a store in WAL mode on a disk full before the start" box
  rel_mount_small "$XDG_CONFIG_HOME" 64 ||
    skip "$name: neither a tmpfs nor a loop-mounted file system can be mounted here"
  wal_store
  rel_fill "$XDG_CONFIG_HOME"
  cp "$STORE" "$E2E_TMP/before"
  rel_launch
  box=$(rel_next_box 15)
  [ -n "$box" ] || fail "$name: no message at start"
  rel_box_says "$name" "$STORE"
  rel_close_box "$box"
  rel_wait_bar "$name"
  rel_no_box 1 "$name: after the first message"
  rel_check_usable "$name"
  rel_move 300 200 || fail "$name: the bar could not be moved"
  rel_click "${REL_EXIT[@]}"
  rel_no_box 2 "$name: at the exit"
  rel_wait_exit "$name"
  rel_clean_exit "$name"
  full_disk_after "$name"
}

full_disk_after() {
  cmp "$STORE" "$E2E_TMP/before" || fail "$1: the file was changed"
  [ "$(rel_integrity "$STORE" "$E2E_TMP/copy.sqlite3")" = ok ] || fail "$1: the store fails its integrity check"
  [ "$(sqlite3 "$E2E_TMP/copy.sqlite3" "SELECT value FROM settings WHERE key = 'X'")" = 3420 ] ||
    fail "$1: the saved X is gone"
  pass "$1 ($REL_HOW): the bar starts, says it once, ends; the file unchanged and whole"
}

for c in ${BADSTORE_CASES:-garbage damaged_header damaged_table foreign foreign_settings case_sensitive folder empty}; do
  fresh
  rel_row "$c" "case_$c"
done
fresh
rel_finish
