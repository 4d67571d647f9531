# Start-up of the real bar under Xvfb: where it opens, the settings database
# it creates, the position it keeps on SIGTERM, and a settings file that is not
# a database. Sourced by run.sh after lib.sh. There is no window manager under
# plain Xvfb, so the outer frame of the bar is its client window.

schema_of() { sqlite3 "$1" .schema | tr -s ' \n\t' ' ' | sed 's/ $//'; }

fresh_store() { rm -rf "$XDG_CONFIG_HOME/kestavor40"; }

# --- An empty store: the bar opens at 0,0 and the database is created.
fresh_store
start_bar
read -r x y w h < <(win_geometry "$BAR_WIN")
[ "$x,$y" = "0,0" ] || fail "empty store: the bar opened at $x,$y, not 0,0"
[ "$w,$h" = "206,55" ] || fail "the bar's client area is ${w}x$h, not 206x55"
# Nothing is made before the first save; the exit saves the place.
[ ! -e "$XDG_CONFIG_HOME/kestavor40" ] || fail "the settings folder was made at the start"
# The slot pictures are light grey, the logo strip's ground blue behind its picture.
[ "$(pixel 30 20)" = "192,192,192" ] || fail "slot position 1 is $(pixel 30 20), not light grey"
stop_bar
[ -f "$STORE" ] || fail "no database at $STORE after the exit"
want='CREATE TABLE settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID;'
got=$(schema_of "$STORE")
[ "$got" = "$want" ] || fail "schema is: $got"
[ "$(sqlite3 "$STORE" 'PRAGMA journal_mode;')" = delete ] || fail "the new store is not in the rollback journal mode"
[ "$(ls -A "$(dirname "$STORE")")" = "$(basename "$STORE")" ] || fail "files beside the store: $(ls -A "$(dirname "$STORE")")"
[ "$(store_get X),$(store_get Y)" = "0,0" ] || fail "the exit saved X,Y as $(store_get X),$(store_get Y)"
pass "empty store: the bar opens at 0,0, makes nothing until the exit, and the database has the schema"

# --- A saved place: "X"=3420 "Y"=1800 twips are 228,120 pixels at 96 DPI.
fresh_store
store_set X=3420 Y=1800
start_bar
read -r x y w h < <(win_geometry "$BAR_WIN")
[ "$x,$y" = "228,120" ] || fail "saved place: the bar opened at $x,$y, not 228,120"
stop_bar
pass "the bar opens at the saved place 228,120"

# --- SIGTERM counts as the system closing the bar: the position is saved.
fresh_store
store_set X=3420 Y=1800
start_bar
xdotool windowmove --sync "$BAR_WIN" 300 200 || xdotool windowmove "$BAR_WIN" 300 200
sleep 0.5
read -r x y w h < <(win_geometry "$BAR_WIN")
[ "$x,$y" = "300,200" ] || fail "the bar did not move to 300,200 (it is at $x,$y)"
kill -TERM "$BAR_PID"
wait_bar_exit
[ "$(store_get X)" = "4500" ] || fail "after SIGTERM X is '$(store_get X)', not 4500"
[ "$(store_get Y)" = "3000" ] || fail "after SIGTERM Y is '$(store_get Y)', not 3000"
pass "SIGTERM saves the bar's position"

# --- A settings file that is not a database: the bar starts anyway, says so
# once, and leaves the file exactly as it was.
fresh_store
mkdir -p "$(dirname "$STORE")"
{ echo "These are not the settings you are looking for."; head -c 4096 /dev/zero | tr '\0' 'x'; } > "$STORE"
cp "$STORE" "$E2E_TMP/original"
"$KESTAVOR_BIN" > "$E2E_TMP/bar.log" 2>&1 &
BAR_PID=$!
BAR_WIN=
box=$(wait_message_box)
press_return "$box"
wait_bar_window
read -r x y w h < <(win_geometry "$BAR_WIN")
[ "$x,$y" = "0,0" ] || fail "unreadable store: the bar opened at $x,$y, not 0,0"
stop_bar
cmp "$STORE" "$E2E_TMP/original" || fail "the file that is not a database was changed"
pass "a store that is not a database: the bar starts and the file is unchanged"

# --- A close by the window manager (its close box) saves the position and
# ends the program, also after the bar was put on top at start-up.
for on_top in "" Y; do
  fresh_store
  store_set X=3420 Y=1800
  [ -n "$on_top" ] && store_set "常に手前=$on_top"
  start_bar
  xdotool windowmove --sync "$BAR_WIN" 60 30 || xdotool windowmove "$BAR_WIN" 60 30
  sleep 0.3
  rc=0; wm_close "$BAR_WIN" || rc=$?
  [ "$rc" -ne 2 ] || fail "the window manager's close needs python3 (scripts/install-deps test installs it)"
  [ "$rc" -eq 0 ] || fail "could not send WM_DELETE_WINDOW"
  wait_bar_exit
  [ "$(store_get X),$(store_get Y)" = "900,450" ] ||
    fail "after the close box (on top '$on_top') X,Y are $(store_get X),$(store_get Y), not 900,450"
  pass "the close box saves the position and ends the program (on top '$on_top')"
done
