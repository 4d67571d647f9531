# The icon on a real StatusNotifierItem host: xfce4-panel with nothing but its
# notification area, under openbox. Such a host reports no pointer over the
# icon, only presses, so the first press must turn the tip from the start time
# into "Kestavor V4.0". The panel's settings live in the test's own folder,
# which the session bus is told of, so the user's panel is never touched.
source "$E2E_DIR/lib_wm.sh"
trap stop_wm EXIT
command -v xfce4-panel > /dev/null || skip "xfce4-panel is not installed (scripts/install-deps test installs it)"
hold_display
start_session_bus
dbus-update-activation-environment XDG_CONFIG_HOME HOME DISPLAY
start_openbox

channel=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$channel"
cat > "$channel/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=512;y=750"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
EOF
xfce4-panel > "$E2E_TMP/panel.log" 2>&1 &
PANEL_PID=$!
stop_all() { kill "$PANEL_PID" 2>/dev/null || true; stop_wm; }
trap stop_all EXIT

watcher() { # METHOD ARGS...
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher --method "$@"
}
for _ in $(seq 100); do
  watcher org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered \
    2>/dev/null | grep -q true && break
  sleep 0.1
done
watcher org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered \
  2>/dev/null | grep -q true || { cat "$E2E_TMP/panel.log" >&2; fail "xfce4-panel offers no StatusNotifierItem host"; }

store_set X=3000 Y=1500
start_bar
for _ in $(seq 50); do
  SNI_ITEM=$(watcher org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
    grep -oE ':[0-9]+\.[0-9]+' | head -1)
  [ -n "$SNI_ITEM" ] && break
  sleep 0.1
done
[ -n "$SNI_ITEM" ] || fail "the bar's icon did not register with xfce4-panel"
[ -z "$(tray_icon_window)" ] || fail "an XEmbed icon although the panel hosts StatusNotifierItems"
sni_tip() { sni org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip; }
grep -qE "'[0-9]{2}:[0-9]{2}:[0-9]{2}'" <<<"$(sni_tip)" || fail "the tip before any press is not the start time: $(sni_tip)"
pass "the icon is in xfce4-panel's notification area, its tip the start time"

# Where the panel draws the icon: the bar's red boosters, in the panel's strip.
find_icon() {
  xwd -root -silent | convert xwd:- -crop 1024x40+0+728 +repage txt:- | python3 -c '
import re, sys
xs, ys = [], []
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if m:
        x, y, r, g, b = map(int, m.groups())
        if r > 150 and g < 80 and b < 80:
            xs.append(x); ys.append(y)
if xs:
    print((min(xs) + max(xs)) // 2, 728 + (min(ys) + max(ys)) // 2)'
}
icon=
for _ in $(seq 50); do
  icon=$(find_icon)
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || { screenshot "$E2E_TMP/panel.png"; fail "the panel shows no icon of the bar"; }

# A left press on the icon: the panel calls Activate; the hidden bar comes back
# and, as the pointer was over the icon first, the tip is the program's name.
xdotool mousemove --sync --window "$BAR_WIN" 29 46 click 1
wait_map_state "$BAR_WIN" IsUnMapped
read -r ix iy <<<"$icon"
xdotool mousemove --sync "$ix" "$iy" click 1
wait_map_state "$BAR_WIN" IsViewable
for _ in $(seq 50); do
  grep -q "Kestavor V4.0" <<<"$(sni_tip)" && break
  sleep 0.1
done
grep -q "Kestavor V4.0" <<<"$(sni_tip)" || fail "after the first press the tip is $(sni_tip)"
pass "a left press on the icon in xfce4-panel brings the bar back and sets the tip"
stop_bar
