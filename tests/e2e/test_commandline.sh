# The program as a command: no display at all, --help, --version,
# --autostart on|off and an option it does not know. None of these starts a
# bar or touches the store.
# Sourced by run.sh after lib.sh.

# Runs the bar's binary with ARGS in a folder of its own, where a core would
# land; sets RC, OUT and ERR. A bar that starts after all is ended.
run_command() {
  local dir=$E2E_TMP/cwd
  rm -rf "$dir" && mkdir -p "$dir"
  RC=0
  (cd "$dir" && ulimit -c unlimited 2>/dev/null; exec timeout -s KILL 20 "$@" >"$E2E_TMP/out" 2>"$E2E_TMP/err") || RC=$?
  OUT=$(cat "$E2E_TMP/out") ERR=$(cat "$E2E_TMP/err")
  [ -z "$(ls -A "$dir")" ] || fail "$*: left $(ls -A "$dir") behind (a core?)"
}

# Every window on the screen with the program's caption, of any process.
bar_windows_of_anyone() { xdotool search --all --name '^KESTAVOR V4.0$' 2>/dev/null || true; }

no_store() { [ ! -e "$XDG_CONFIG_HOME/kestavor40" ] || fail "$1: the settings folder was made"; }

# A display number with no server behind it.
free_display=$((${DISPLAY#:} + 1))
while [ -e "/tmp/.X11-unix/X$free_display" ] || [ -e "/tmp/.X$free_display-lock" ]; do
  free_display=$((free_display + 1))
done

# --- No display: one line saying so and naming what was tried, status 1.
while IFS='|' read -r what display want; do
  if [ -z "$display" ]; then
    run_command env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$KESTAVOR_BIN"
  else
    run_command env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$KESTAVOR_BIN"
  fi
  [ "$RC" = 1 ] || fail "$what: the status is $RC, not 1; stderr: $ERR"
  [ "$ERR" = "$want" ] || fail "$what: stderr is '$ERR', not '$want'"
  [ -z "$OUT" ] || fail "$what: it printed '$OUT'"
  no_store "$what"
  pass "$what: status 1 and one line: $ERR"
done <<EOF
no DISPLAY||表示できる画面がありません (DISPLAY は未設定)
no server at DISPLAY|:$free_display|表示できる画面がありません (DISPLAY=:$free_display)
EOF

# --- --help, -h, --version: status 0, the text on stdout, no bar.
for option in --help -h --version; do
  run_command "$KESTAVOR_BIN" "$option"
  [ "$RC" = 0 ] || fail "$option: the status is $RC, not 0; stderr: $ERR"
  [ -z "$ERR" ] || fail "$option: it said on stderr: $ERR"
  case $option in
    --version) [ "$OUT" = "Kestavor V4.0 (kestavor40 4.0)" ] || fail "--version printed: $OUT" ;;
    *)
      grep -q '^使い方: kestavor40 \[--help | --version | --autostart on|off\]$' <<<"$OUT" || fail "$option printed no usage: $OUT"
      grep -qF "$XDG_CONFIG_HOME/kestavor40/settings.sqlite3" <<<"$OUT" || fail "$option does not name the settings file: $OUT"
      ;;
  esac
  no_store "$option"
  [ -z "$(bar_windows_of_anyone)" ] || fail "$option opened a window"
  pass "$option: status 0, its text, no bar and no store"
done

# --- --autostart on|off, with no display: the entry written with the program's
# path and removed again, one line on stdout each, no bar and no store.
entry=$XDG_CONFIG_HOME/autostart/kestavor40.desktop
program=$(readlink -f "$KESTAVOR_BIN")
while IFS='|' read -r value want present; do
  run_command env -u DISPLAY -u WAYLAND_DISPLAY "$KESTAVOR_BIN" --autostart "$value"
  [ "$RC" = 0 ] || fail "--autostart $value: the status is $RC, not 0; stderr: $ERR"
  [ -z "$ERR" ] || fail "--autostart $value: it said on stderr: $ERR"
  [ "$OUT" = "$want" ] || fail "--autostart $value printed '$OUT', not '$want'"
  if [ "$present" = yes ]; then
    grep -qxF "Exec=$program" "$entry" || fail "--autostart $value: the entry's Exec is $(grep '^Exec=' "$entry")"
    grep -qxF "TryExec=$program" "$entry" || fail "--autostart $value: the entry's TryExec is $(grep '^TryExec=' "$entry")"
    grep -qx 'Icon=kestavor40' "$entry" || fail "--autostart $value: the entry is not the program's"
  else
    [ ! -e "$entry" ] || fail "--autostart $value left $entry"
  fi
  no_store "--autostart $value"
  [ -z "$(bar_windows_of_anyone)" ] || fail "--autostart $value opened a window"
  pass "--autostart $value: $OUT"
done <<EOF
on|ログイン時の起動を登録しました: $entry (Exec=$program)|yes
on|ログイン時の起動を登録しました: $entry (Exec=$program)|yes
off|ログイン時の起動を解除しました: $entry を消しました|no
off|ログイン時の起動は登録されていません: $entry はありません|no
EOF
# A link at the entry's place is refused, and its target left as it was; so
# is a program whose path a desktop entry cannot name (not UTF-8).
mkdir -p "$(dirname "$entry")"
printf 'mine\n' > "$E2E_TMP/target"
ln -s "$E2E_TMP/target" "$entry"
odd=$E2E_TMP/$'\xff\xfe'
mkdir -p "$odd"
ln "$program" "$odd/kestavor40" 2>/dev/null || cp "$program" "$odd/kestavor40"
while IFS='|' read -r what binary why; do
  run_command env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --autostart on
  [ "$RC" = 1 ] || fail "$what: the status is $RC, not 1"
  grep -qF "$why" <<<"$ERR" || fail "$what: stderr does not say why: $ERR"
  [ -L "$entry" ] && [ "$(cat "$E2E_TMP/target")" = mine ] || fail "$what: the link or its target was changed"
  pass "$what: status 1 and why: $ERR"
done <<EOF
a link at the entry's place|$program|シンボリックリンクです
a program path that is not UTF-8|$odd/kestavor40|UTF-8 ではない
EOF
rm "$entry" "$odd/kestavor40"

run_command "$KESTAVOR_BIN" --autostart
[ "$RC" = 2 ] || fail "--autostart without a value: the status is $RC, not 2"
[ "$(head -1 <<<"$ERR")" = "kestavor40: --autostart には on か off を付けて下さい" ] || fail "--autostart without a value: stderr is: $ERR"
pass "--autostart without a value: status 2 and the usage"

# --- An option it does not know: the usage on stderr, status 2.
for option in --foo -x some-file; do
  run_command "$KESTAVOR_BIN" "$option"
  [ "$RC" = 2 ] || fail "$option: the status is $RC, not 2"
  [ -z "$OUT" ] || fail "$option: it printed on stdout: $OUT"
  [ "$(head -1 <<<"$ERR")" = "kestavor40: 不明なオプションです: $option" ] || fail "$option: stderr is: $ERR"
  grep -q '^使い方: kestavor40 ' <<<"$ERR" || fail "$option: no usage on stderr: $ERR"
  no_store "$option"
  pass "$option: the usage on stderr, status 2"
done
