# Without XDG_RUNTIME_DIR, and with the folder Qt falls back on made by another
# user, two starts still give one bar; also when our own private folder's
# name is taken as well. The other user's folder needs root to
# make; the temporary folder is this run's own.
id -u nobody >/dev/null 2>&1 || skip "no user 'nobody' to own the folder"
[ "$(id -u)" = 0 ] || skip "making a folder owned by another user needs root"
source "$E2E_DIR/lib_tray.sh"
trap 'stop_helpers' EXIT
hold_display

export TMPDIR=$E2E_TMP/tmp
mkdir -p "$TMPDIR"
unset XDG_RUNTIME_DIR
# Where Qt looks when XDG_RUNTIME_DIR is not set.
mkdir -m 700 "$TMPDIR/runtime-$(id -un)"
chown nobody "$TMPDIR/runtime-$(id -un)"

# A second start ends with 0, and one bar is on the screen: the first.
second_start_forwards() { # WHAT
  local rc=0 n
  timeout 30 "$KESTAVOR_BIN" > "$E2E_TMP/second.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || { cat "$E2E_TMP/second.log" >&2; fail "$1: the second start ended with $rc, not 0"; }
  sleep 0.5
  n=$(all_bars | wc -l)
  [ "$n" = 1 ] || fail "$1: $n bars on the screen"
  kill -0 "$BAR_PID" || fail "$1: the first bar ended"
}

start_bar
second_start_forwards "Qt's fallback another user's"
folder=$TMPDIR/kestavor40-$(id -u)
[ "$(stat -c '%a %u' "$folder")" = "700 $(id -u)" ] || fail "the private folder is $(stat -c '%a %u' "$folder")"
pass "without a runtime folder, and Qt's fallback owned by another user, two starts give one bar"
stop_bar

# Our own folder's name taken by another user too, open to everyone: refused,
# with the reason on standard error, and two starts still give one bar.
rm -rf "$folder"
mkdir -m 777 "$folder"
chown nobody "$folder"
start_bar
grep -qF "kestavor40: $folder は自分だけのフォルダではないので使いません: 持ち主が別のユーザーです" "$E2E_TMP/bar.log" ||
  fail "the bar did not say why it refused $folder: $(cat "$E2E_TMP/bar.log")"
second_start_forwards "$folder planted"
[ "$(stat -c '%a %U' "$folder")" = "777 nobody" ] || fail "the planted folder was changed"
pass "with our own folder's name taken by another user, it says so and two starts give one bar"
stop_bar
