# Helpers for the end-to-end tests; sourced by run.sh inside the Xvfb session.
set -euo pipefail

STORE=$XDG_CONFIG_HOME/kestavor40/settings.sqlite3
BAR_PID=

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "PASS: $*"; }

# Makes the settings database with the program's schema, then sets key=value pairs.
store_set() {
  mkdir -p "$(dirname "$STORE")"
  sqlite3 "$STORE" "CREATE TABLE IF NOT EXISTS settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID;"
  while [ $# -gt 0 ]; do
    local k=${1%%=*} v=${1#*=}
    sqlite3 "$STORE" "INSERT OR REPLACE INTO settings VALUES ('Kestavor40', '設定', '$(printf %s "$k" | sed "s/'/''/g")', '$(printf %s "$v" | sed "s/'/''/g")');"
    shift
  done
}

store_get() { sqlite3 "$STORE" "SELECT value FROM settings WHERE app='Kestavor40' AND section='設定' AND key='$1';"; }

# Starts the bar and waits for its window; sets BAR_PID and BAR_WIN.
start_bar() {
  "$KESTAVOR_BIN" "$@" > "$E2E_TMP/bar.log" 2>&1 &
  BAR_PID=$!
  BAR_WIN=
  for _ in $(seq 100); do
    BAR_WIN=$(xdotool search --sync --onlyvisible --pid "$BAR_PID" --name '^KESTAVOR V4.0$' 2>/dev/null | head -1 || true)
    [ -n "$BAR_WIN" ] && break
    sleep 0.1
  done
  [ -n "$BAR_WIN" ] || { cat "$E2E_TMP/bar.log" >&2; fail "the bar did not appear"; }
  sleep 0.3
}

# Waits for the bar to end; fails after a few seconds.
wait_bar_exit() {
  for _ in $(seq 50); do
    kill -0 "$BAR_PID" 2>/dev/null || { wait "$BAR_PID" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  fail "the bar did not end"
}

stop_bar() { kill "$BAR_PID" 2>/dev/null || true; wait_bar_exit; }

# Window geometry: prints "x y w h" of the window's client area on the screen.
win_geometry() {
  local info; info=$(xwininfo -id "$1")
  echo "$(awk '/Absolute upper-left X/{print $4}' <<<"$info") $(awk '/Absolute upper-left Y/{print $4}' <<<"$info") $(awk '/Width:/{print $2}' <<<"$info") $(awk '/Height:/{print $2}' <<<"$info")"
}

# Saves a PNG of the whole screen.
screenshot() { xwd -root -silent | convert xwd:- "$1"; }

# Prints the colour of one screen pixel as "r,g,b".
pixel() {
  xwd -root -silent | convert xwd:- -crop "1x1+$1+$2" -depth 8 txt:- | tail -1 | sed -E 's/.*srgb\(([0-9]+),([0-9]+),([0-9]+)\).*/\1,\2,\3/'
}
