# The real bar while its store is attacked: the file deleted, copied over or
# renamed over while the bar runs; a stored path with a NUL in it; failed saves
# while another program holds the write lock, and SIGTERM then; a value of
# 20 MB under a tight address-space limit; a path too long for any box.
# Sourced by run.sh after lib.sh.

source "$E2E_DIR/lib_reliability.sh"
rel_session "$0"

STORE_DIR=$XDG_CONFIG_HOME/kestavor40
LOCK_PID=

fresh() {
  [ -z "$LOCK_PID" ] || unlock
  rm -rf "$XDG_CONFIG_HOME" "$E2E_TMP/backup.sqlite3" "$E2E_TMP/marker"
  mkdir -p "$XDG_CONFIG_HOME"
}

# Another program holds the store's write lock until unlock.
lock() {
  mkfifo "$E2E_TMP/lockfifo.$$"
  sqlite3 "$STORE" <"$E2E_TMP/lockfifo.$$" &
  LOCK_PID=$!
  exec 7>"$E2E_TMP/lockfifo.$$"
  echo "BEGIN IMMEDIATE; SELECT 'locked';" >&7
  sleep 0.5
}
unlock() {
  echo "ROLLBACK;" >&7
  exec 7>&-
  wait "$LOCK_PID" 2>/dev/null || true
  LOCK_PID=
  rm -f "$E2E_TMP/lockfifo.$$"
}

# A right press on display position POS (its x y), then the access key KEY.
slot_command() {
  rel_click "$1" "$2" 3
  for _ in $(seq 100); do [ -n "$(rel_popups)" ] && break; sleep 0.1; done
  [ -n "$(rel_popups)" ] || fail "the right press opened no menu"
  sleep 0.2
  xdotool key "$3"
  for _ in $(seq 100); do [ -z "$(rel_popups)" ] && break; sleep 0.1; done
}

# --- 1. The store replaced while the bar runs (HOW: rm, cp or mv), then an
# edit (slot 1 cleared) and the exit button: the user's file and the edit are
# there. After rm -rf the store is made anew by the exit's save.
replaced() {
  local how=$1 name="store replaced ($1)"
  store_set X=3420 Y=1800 1=/live/1.exe 2=/live/2.exe 3=/live/3.exe
  sqlite3 "$STORE" 'PRAGMA journal_mode = WAL;' >/dev/null
  sqlite3 "$E2E_TMP/backup.sqlite3" "CREATE TABLE settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 298) INSERT INTO settings SELECT 'Kestavor40', '設定', i, '/backup/' || i || '.exe' FROM n;"
  rel_launch
  rel_wait_bar "$name"
  rel_no_box 1 "$name: at start"
  case $how in
    rm) rm -rf "$STORE_DIR" ;;
    cp) cp "$E2E_TMP/backup.sqlite3" "$STORE" ;;
    mv) mv "$E2E_TMP/backup.sqlite3" "$STORE" ;;
  esac
  slot_command "${REL_SLOT1[@]}" d
  rel_no_box 1 "$name: after clearing slot 1"
  rel_click "${REL_EXIT[@]}"
  rel_no_box 1 "$name: at the exit"
  rel_wait_exit "$name"
  rel_clean_exit "$name"
  [ -f "$STORE" ] || fail "$name: no store after the exit"
  [ "$(sqlite3 "$STORE" 'PRAGMA integrity_check;')" = ok ] || fail "$name: the store fails its integrity check"
  [ -n "$(store_get X)" ] || fail "$name: the exit saved no place"
  [ -z "$(store_get 1)" ] || fail "$name: slot 1 holds '$(store_get 1)' after it was cleared"
  if [ "$how" = rm ]; then
    [ "$(sqlite3 "$STORE" 'SELECT count(*) FROM settings;')" = 2 ] || fail "$name: the new store holds $(sqlite3 "$STORE" 'SELECT count(*) FROM settings;') keys, not X and Y"
  else
    [ "$(store_get 298)" = /backup/298.exe ] || fail "$name: the backup's slot 298 is gone"
    [ "$(sqlite3 "$STORE" "SELECT count(*) FROM settings WHERE value LIKE '/backup/%';")" = 297 ] ||
      fail "$name: $(sqlite3 "$STORE" "SELECT count(*) FROM settings WHERE value LIKE '/backup/%';") of the backup's 297 other slots are left"
    [ -z "$(sqlite3 "$STORE" "SELECT key FROM settings WHERE value LIKE '/live/%';")" ] || fail "$name: the old file's slots came back"
  fi
  pass "$name: no box; the file at the path holds the user's slots, the edit and the place"
}

# --- 3. A stored path with a NUL before an exe ending: nothing is started, the
# second message says so.
nul_path() {
  local name="a path with a NUL"
  mkdir -p "$E2E_TMP/bin"
  printf '#!/bin/sh\ntouch "%s"\n' "$E2E_TMP/marker" >"$E2E_TMP/bin/evil.sh"
  chmod +x "$E2E_TMP/bin/evil.sh"
  store_set X=0
  local hex; hex=$(printf '%s' "$E2E_TMP/bin/evil.sh" | od -An -tx1 | tr -d ' \n')
  sqlite3 "$STORE" "INSERT INTO settings VALUES ('Kestavor40', '設定', '1', CAST(X'${hex}002e657865' AS TEXT));"
  rel_launch
  rel_wait_bar "$name"
  rel_click "${REL_SLOT1[@]}"
  local box; box=$(rel_next_box 10)
  [ -n "$box" ] || fail "$name: no message"
  rel_box_says "$name" "登録されているファイルの指定が異常です。確認して下さい<"
  rel_close_box "$box"
  sleep 1
  [ ! -e "$E2E_TMP/marker" ] || fail "$name: the file before the NUL was started"
  kill -TERM "$BAR_PID"
  rel_wait_exit "$name"
  pass "$name: nothing started, the second message shown"
}

# --- 4 and 6. Another program holds the write lock: two commands that fail
# give two boxes and change nothing; SIGTERM then ends the bar within 6 s and
# says it on standard error.
locked() {
  local name="saves refused by a held lock" n
  store_set X=0 Y=0 1=/srv/one.txt 2=/srv/two.txt
  sqlite3 "$STORE" 'PRAGMA journal_mode = WAL;' >/dev/null
  rel_launch
  rel_wait_bar "$name"
  lock
  for pos in 1 2; do
    if [ "$pos" = 1 ]; then slot_command "${REL_SLOT1[@]}" d; else slot_command "${REL_SLOT2[@]}" d; fi
    local box; box=$(rel_next_box 15)
    [ -n "$box" ] || fail "$name: clearing slot $pos showed no box"
    rel_box_says "$name" "設定を保存できませんでした"
    rel_close_box "$box"
  done
  rel_no_box 1 "$name: after the two commands"
  [ "$(sqlite3 "$STORE" "SELECT group_concat(value) FROM (SELECT value FROM settings WHERE key IN ('1', '2') ORDER BY key);")" = /srv/one.txt,/srv/two.txt ] ||
    fail "$name: the slots changed although the saves failed"
  pass "$name: two failed commands, two boxes, the store unchanged"

  name="SIGTERM while saves fail"
  kill -TERM "$BAR_PID"
  for n in $(seq 60); do rel_alive || break; sleep 0.1; done
  rel_alive && fail "$name: the bar is still running 6 s after SIGTERM"
  rel_wait_exit "$name"
  unlock
  grep -qF "設定を保存できませんでした" "$E2E_TMP/bar.log" || { cat "$E2E_TMP/bar.log" >&2; fail "$name: nothing said on standard error"; }
  pass "$name: ended within 6 s, the failure on standard error"
}

# --- 5. A 20 MB slot value and icon source under a 400 MB address-space
# limit: the bar starts. A 64 KB path in short folders, which a box could wrap
# into many lines: its box fits on the 1024x768 screen with its button.
huge_values() {
  local name="a 20 MB slot value under a 400 MB address-space limit"
  # AddressSanitizer reserves terabytes of address space for itself.
  if ldd "$KESTAVOR_BIN" 2>/dev/null | grep -q libasan; then
    echo "SKIP: $name: a sanitizer build cannot run under an address-space limit"
    return 0
  fi
  store_set X=0
  # Slot 1 and its icon source, 20 MB each.
  sqlite3 "$STORE" "INSERT INTO settings VALUES ('Kestavor40', '設定', '1', '/' || hex(zeroblob(10000000)) || '.exe');
    INSERT INTO settings VALUES ('Kestavor40', '設定', 'Icon1', '/' || hex(zeroblob(10000000)) || '.exe');"
  BAR_WIN=
  REL_STATUS=
  (ulimit -v 409600 && exec "$KESTAVOR_BIN") >"$E2E_TMP/bar.log" 2>&1 &
  BAR_PID=$!
  rel_wait_bar "$name"
  rel_no_box 1 "$name: at start"
  kill -TERM "$BAR_PID"
  rel_wait_exit "$name"
  pass "$name: the bar starts"
}

long_path_box() {
  local name="a 64 KB path in a box"
  store_set X=0
  sqlite3 "$STORE" "INSERT INTO settings VALUES ('Kestavor40', '設定', '2', '/srv' || replace(hex(zeroblob(16384)), '00', '/ab') || '.EXE');"
  rel_launch
  rel_wait_bar "$name"
  rel_click "${REL_SLOT2[@]}"
  local box; box=$(rel_next_box 15)
  [ -n "$box" ] || fail "$name: no message"
  sleep 0.5
  local x y w h
  read -r x y w h < <(win_geometry "$box")
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 768 ] ||
    fail "$name: the box is ${w}x$h at $x,$y, not within the 1024x768 screen"
  rel_close_box "$box"
  kill -TERM "$BAR_PID"
  rel_wait_exit "$name"
  pass "$name: the box is ${w}x$h at $x,$y, on the screen"
}

# --- 8. Too few descriptors: said on standard error, exit status 1, no box,
# the store untouched.
few_descriptors() {
  local name="a descriptor limit of 18" before
  store_set X=3420 Y=1800
  before=$(md5sum <"$STORE")
  BAR_WIN=
  (ulimit -n 18 && exec "$KESTAVOR_BIN") >"$E2E_TMP/bar.log" 2>&1 &
  BAR_PID=$!
  rel_no_box 2 "$name"
  rel_wait_exit "$name"
  [ "$REL_STATUS" = 1 ] || fail "$name: the bar ended with status $REL_STATUS, not 1"
  grep -qF "ファイル記述子が足りません" "$E2E_TMP/bar.log" || { cat "$E2E_TMP/bar.log" >&2; fail "$name: nothing said on standard error"; }
  [ "$(md5sum <"$STORE")" = "$before" ] || fail "$name: the store was changed"
  pass "$name: said on standard error, status 1, the store untouched"
}

for c in "replaced rm" "replaced cp" "replaced mv" nul_path locked huge_values long_path_box few_descriptors; do
  fresh
  rel_row "$c" $c
done
fresh
rel_finish
