# sway, headless and without XWayland, for the tests of the bar as a Wayland
# layer surface. Sourced after lib.sh; the rest is lib_wayland.sh's. Ended by
# stop_sway.
source "$E2E_DIR/sway_session.sh"
for tool in sway swaymsg grim; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done
OUTPUT_W=$SWAY_W OUTPUT_H=$SWAY_H DESKTOP_BG=$SWAY_BG
source "$E2E_DIR/lib_wayland.sh"

start_sway() {
  # The pointer is drawn into screenshots: hidden as soon as it rests.
  start_headless_sway "$E2E_TMP" "focus_follows_mouse no" "seat * hide_cursor 100" || fail "sway did not start"
}

stop_sway() {
  stop_pointer
  stop_headless_sway
}

# The output as the compositor shows it, in binary PPM.
grab_output() { grim -t ppm "$1"; }

# The windows sway manages (its task list), as "app_id pid" lines.
sway_windows() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("pid"):
        print(node.get("app_id") or node.get("name"), node["pid"])
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
