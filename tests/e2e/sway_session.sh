# sway, headless, without XWayland and on the pixman renderer (a headless
# machine has no GPU), for the Wayland tests and the start-up benchmark.
# Sourced; sway's sockets go into XDG_RUNTIME_DIR.
#   start_headless_sway FOLDER [CONFIG_LINE]...
#     writes FOLDER/sway.conf (the output SWAY_W x SWAY_H on the background
#     SWAY_BG, no XWayland, no borders, then the lines given), starts sway with
#     its log in FOLDER/sway.log, sets SWAY_PID and exports WAYLAND_DISPLAY and
#     SWAYSOCK; when sway does not come up, prints its log and returns 1.
#   stop_headless_sway
SWAY_PID=
SWAY_W=1024
SWAY_H=768
SWAY_BG=203040

start_headless_sway() {
  local folder=$1
  shift
  {
    printf 'xwayland disable\noutput HEADLESS-1 resolution %sx%s bg #%s solid_color\ndefault_border none\n' \
      "$SWAY_W" "$SWAY_H" "$SWAY_BG"
    [ $# -eq 0 ] || printf '%s\n' "$@"
  } > "$folder/sway.conf"
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$folder/sway.conf" > "$folder/sway.log" 2>&1 &
  SWAY_PID=$!
  local socket= ipc=
  for _ in $(seq 100); do
    socket=$(cd "$XDG_RUNTIME_DIR" && ls wayland-[0-9]* 2> /dev/null | grep -v lock | head -1) || true
    ipc=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2> /dev/null | head -1) || true
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    kill -0 "$SWAY_PID" 2> /dev/null || break
    sleep 0.1
  done
  export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
  if [ -z "$socket" ] || [ -z "$ipc" ] || ! swaymsg -t get_version > /dev/null; then
    echo "sway did not start:" >&2
    tail -n 20 "$folder/sway.log" >&2
    return 1
  fi
}

stop_headless_sway() {
  if [ -n "$SWAY_PID" ]; then
    kill "$SWAY_PID" 2> /dev/null || true
    wait "$SWAY_PID" 2> /dev/null || true
  fi
  SWAY_PID=
  return 0
}
