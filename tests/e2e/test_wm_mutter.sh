# Under mutter (GNOME's window manager, on X11), with no notification area as
# GNOME has none of its own, the bar stays reachable, and it starts without
# taking the focus. Sourced by run.sh after lib.sh.
source "$E2E_DIR/lib_wm.sh"
command -v mutter >/dev/null || skip "mutter is not installed"
trap 'stop_wm' EXIT
hold_display
start_session_bus
start_named_wm Mutter mutter --x11 --replace
check_listed_without_tray mutter
check_start_keeps_focus mutter
