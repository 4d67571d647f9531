# The test's own session bus and a StatusNotifierItem host on it; sourced after
# lib.sh, by lib_tray.sh and the Wayland tests (no X display needed).
DBUS_PID=

# A session bus of the test's own, so that the bar neither finds the desktop's
# StatusNotifierItem host nor shows up in it, and so the accessibility tree can
# be read. Ended by stop_helpers.
start_session_bus() {
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
  DBUS_PID=$(sed -n 2p <<<"$out")
  export DBUS_SESSION_BUS_ADDRESS
  # Qt offers its accessibility tree only when asked or when this is set.
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# A StatusNotifierWatcher with a host registered, on the test's session bus:
# what KDE or GNOME's extension offer, so that Qt takes its D-Bus path. It
# prints the bus name of each item that registers. With --no-host no host is
# registered until sni_host_registers. Ended by stop_helpers or stop_sni_watcher.
WATCHER_PID=
start_sni_watcher() { # [--no-host]
  local host=yes
  [ "${1:-}" = --no-host ] && host=no
  /usr/bin/python3 -u - "$host" > "$E2E_TMP/watcher.log" 2>&1 <<'EOF' &
import signal, sys
from gi.repository import Gio, GLib

XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
<signal name="StatusNotifierHostUnregistered"/>
</interface></node>"""
items = []
host = sys.argv[1] == "yes"
bus = []

def call(conn, sender, path, iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        items.append(sender)
        print("item", sender)
    invocation.return_value(None)

def get(conn, sender, path, iface, name):
    return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", host),
            "ProtocolVersion": GLib.Variant("i", 0)}[name]

def acquired(conn, name):
    iface = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    conn.register_object("/StatusNotifierWatcher", iface, call, get, None)
    bus.append(conn)

def named(conn, name):
    print("ready")

# SIGUSR1: a host registers; SIGUSR2: it goes.
def set_host(on):
    global host
    host = on
    bus[0].emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                       "StatusNotifierHostRegistered" if on else "StatusNotifierHostUnregistered", None)
    print("host", on)
    return True

GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, set_host, True)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, set_host, False)
Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", 0, acquired, named, None)
GLib.MainLoop().run()
EOF
  WATCHER_PID=$!
  for _ in $(seq 50); do
    grep -q ready "$E2E_TMP/watcher.log" && return 0
    sleep 0.1
  done
  cat "$E2E_TMP/watcher.log" >&2
  fail "the StatusNotifierWatcher did not start"
}

sni_host_registers() { kill -USR1 "$WATCHER_PID"; }
sni_host_leaves() { kill -USR2 "$WATCHER_PID"; }

stop_sni_watcher() {
  [ -n "$WATCHER_PID" ] || return 0
  kill "$WATCHER_PID" 2>/dev/null || true
  wait "$WATCHER_PID" 2>/dev/null || true
  WATCHER_PID=
}

# The bus name under which the bar registered its StatusNotifierItem.
wait_sni_item() {
  for _ in $(seq 50); do
    SNI_ITEM=$(awk '/^item /{print $2; exit}' "$E2E_TMP/watcher.log")
    [ -n "$SNI_ITEM" ] && return 0
    sleep 0.1
  done
  fail "the bar registered no StatusNotifierItem"
}

sni() { # INTERFACE.METHOD [ARG]...  on the bar's item
  local object=/StatusNotifierItem
  case "$1" in com.canonical.dbusmenu.*) object=$(sni_menu_path) ;; esac
  gdbus call --session --dest "$SNI_ITEM" --object-path "$object" --method "$@"
}

sni_menu_path() {
  gdbus call --session --dest "$SNI_ITEM" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu | sed -E "s/.*'([^']+)'.*/\1/"
}
