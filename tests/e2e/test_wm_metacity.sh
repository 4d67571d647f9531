# Under metacity, with no notification area, the bar stays reachable, and it
# starts without taking the focus. Sourced by run.sh after lib.sh.
source "$E2E_DIR/lib_wm.sh"
command -v metacity >/dev/null || skip "metacity is not installed"
trap 'stop_wm' EXIT
hold_display
start_session_bus
start_named_wm Metacity metacity --replace
check_listed_without_tray metacity
check_start_keeps_focus metacity
