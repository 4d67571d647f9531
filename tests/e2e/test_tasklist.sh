# The task list follows the notification area, under openbox with no panel:
# a StatusNotifierItem host there before the bar, or coming 2 s after it (a
# watcher with its host, or a host registering with the watcher already there,
# as at a login), takes the icon in, and the bar leaves the task list within
# 3 s; when the host goes, or the watcher with it, the bar is back in the list,
# a bar hidden into the icon minimised there. An XEmbed tray (tint2) that quits
# puts it back as well. Sourced by run.sh after lib.sh.
source "$E2E_DIR/lib_wm.sh"
trap stop_wm EXIT
hold_display
start_session_bus
start_openbox

# Waits up to 3 s until the bar is in the task list (yes) or out of it (no).
wait_listed() { # yes|no WHAT
  local listed
  for _ in $(seq 30); do
    listed=yes
    has_net_wm_state "$BAR_WIN" SKIP_TASKBAR && listed=no
    [ "$listed" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2: after 3 s the bar's state is '$(net_wm_state "$BAR_WIN" | tr '\n' ' ')'"
}

# Its item registers with the watcher started since, within 3 s.
wait_item_now() { # WHAT
  for _ in $(seq 30); do
    grep -q '^item ' "$E2E_TMP/watcher.log" && return 0
    sleep 0.1
  done
  fail "$1: the bar's icon did not register within 3 s"
}

store_set X=3000 Y=1500

# --- The host there first; it goes and comes back; the watcher quits.
start_sni_watcher
start_bar
wait_item_now "with the host there first"
wait_listed no "with the host there first"
[ -z "$(tray_icon_window)" ] || fail "an XEmbed icon where only a StatusNotifierItem host is"
sni_host_leaves
wait_listed yes "the host gone"
sni_host_registers
wait_listed no "the host back"
pass "with a StatusNotifierItem host the bar leaves the task list, and is back in it while the host is away"
xdotool mousemove --sync --window "$BAR_WIN" 29 46 click 1
wait_map_state "$BAR_WIN" IsUnMapped
stop_sni_watcher
wait_wm_state "$BAR_WIN" Iconic
wait_listed yes "the watcher gone"
xdotool windowactivate "$BAR_WIN" 2>/dev/null || true
wait_map_state "$BAR_WIN" IsViewable
pass "a bar hidden into the icon waits minimised in the task list once the watcher is gone"
stop_bar

# --- The watcher with its host 2 s after the bar.
start_bar
wait_listed yes "with no tray at all"
sleep 2
start_sni_watcher
wait_item_now "a host 2 s after the bar"
wait_listed no "a host 2 s after the bar"
pass "a watcher with its host 2 s after the bar takes the icon, and the bar leaves the task list"
stop_bar
stop_sni_watcher

# --- The watcher there, its host registering 2 s after the bar.
start_sni_watcher --no-host
start_bar
wait_listed yes "with a watcher but no host"
sleep 2
grep -q '^item ' "$E2E_TMP/watcher.log" && fail "the icon registered with a watcher that has no host"
sni_host_registers
wait_item_now "a host registering 2 s after the bar"
wait_listed no "a host registering 2 s after the bar"
pass "a host registering 2 s after the bar takes the icon, and the bar leaves the task list"
stop_bar
stop_sni_watcher

# --- An XEmbed tray after the bar, then gone.
start_bar
wait_listed yes "with no tray at all"
start_tint2
wait_tray_icon
wait_listed no "tint2 after the bar"
stop_tint2
wait_listed yes "tint2 gone"
pass "the bar is back in the task list once the XEmbed tray that held its icon is gone"
stop_bar
