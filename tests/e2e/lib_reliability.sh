# Helpers for the end-to-end tests of a store that cannot be used and of
# hostile stored values. Sourced by a test script after lib.sh. Mounts made
# here are undone, and a bar still running is ended, when the script exits.

REL_MOUNTS=()
REL_IMMUTABLE=()
REL_STATUS=
REL_HOW=
# The one Python that has the accessibility bindings, when there is one.
REL_PY=

rel_cleanup() {
  # Everything here is tried, whatever fails.
  set +e
  if [ -n "${BAR_PID:-}" ] && kill -KILL "$BAR_PID" 2>/dev/null; then wait "$BAR_PID" 2>/dev/null; fi
  local f i
  for f in "${REL_IMMUTABLE[@]}"; do chattr -i "$f" 2>/dev/null; done
  for ((i = ${#REL_MOUNTS[@]} - 1; i >= 0; i--)); do
    umount "${REL_MOUNTS[i]}" 2>/dev/null || umount -l "${REL_MOUNTS[i]}" 2>/dev/null
  done
  return 0
}
trap rel_cleanup EXIT

REL_FAILED=()
REL_SKIPPED=()

# Runs one case, FUNCTION with its ARGS, in a subshell of its own, so that a
# failing case is reported and the others still run; its bar and mounts go
# with it. NAME names the case in the summary.
#   rel_row NAME FUNCTION ARGS...
rel_row() {
  local name=$1 rc
  shift
  set +e
  (
    set -e
    trap rel_cleanup EXIT
    "$@"
  )
  rc=$?
  set -e
  case $rc in
    0) ;;
    "$E2E_SKIP") REL_SKIPPED+=("$name") ;;
    *) REL_FAILED+=("$name") ;;
  esac
}

# Ends the script: fails naming every case that failed; else, when a case was
# skipped, the whole script is reported as skipped (a script that can skip a
# case holds only cases that skip together).
rel_finish() {
  if [ ${#REL_FAILED[@]} -gt 0 ]; then
    printf 'FAILED CASE: %s\n' "${REL_FAILED[@]}" >&2
    exit 1
  fi
  if [ ${#REL_SKIPPED[@]} -gt 0 ]; then
    printf 'SKIPPED CASE: %s\n' "${REL_SKIPPED[@]}"
    exit "$E2E_SKIP"
  fi
}

# Message texts are read from outside through the accessibility bus, which
# needs a D-Bus session of its own started before the bar. Re-runs the sourcing
# script inside one when the tools are there; the texts are then checked,
# otherwise only the boxes are counted (and the script says so).
#   rel_session "$0"
rel_session() {
  local py
  for py in /usr/bin/python3 python3; do
    if command -v "$py" >/dev/null && "$py" -c 'import pyatspi' 2>/dev/null; then
      REL_PY=$py
      break
    fi
  done
  if [ -z "${REL_IN_SESSION:-}" ] && [ -n "$REL_PY" ] && command -v dbus-run-session >/dev/null; then
    export REL_IN_SESSION=1
    # dbus-daemon complains on stderr that it may not raise its file limit; harmless.
    exec dbus-run-session -- bash -c 'source "$E2E_DIR/lib.sh"; source "$0"' "$1" 2> >(grep --line-buffered -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)
  fi
  if [ -n "${REL_IN_SESSION:-}" ] && [ -n "$REL_PY" ]; then
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    # Starts the accessibility bus now, so that the bar finds it.
    timeout 20 "$REL_PY" -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' >/dev/null 2>&1 || REL_PY=
  else
    REL_PY=
  fi
  [ -n "$REL_PY" ] || echo "NOTE: no accessibility bus here (python3-pyatspi, at-spi2-core, dbus-daemon): message texts are not checked, only counted"
}

# Prints the text of the message box the bar shows now, one line per label;
# nothing when texts cannot be read here.
rel_box_text() {
  [ -n "$REL_PY" ] || return 0
  timeout 20 "$REL_PY" - "$BAR_PID" <<'PY' 2>/dev/null || true
import pyatspi, sys
pid = int(sys.argv[1])
def labels(node, out):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        if child.getRoleName() == "label" and child.name:
            out.append(child.name)
        labels(child, out)
desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    try:
        if app is None or app.get_process_id() != pid:
            continue
    except Exception:
        continue
    for j in range(app.childCount):
        window = app.getChildAtIndex(j)
        if window is not None and window.getRoleName() in ("alert", "dialog"):
            out = []
            labels(window, out)
            print("\n".join(out))
PY
}

# Checks that the message box now open says TEXT (a fixed part of it); a no-op
# where texts cannot be read.
rel_box_says() {
  local what=$1 text=$2 got
  [ -n "$REL_PY" ] || return 0
  got=$(rel_box_text)
  grep -qF -- "$text" <<<"$got" || fail "$what: the message does not say '$text'; it says: ${got:-(nothing read)}"
}

# Mounts a tmpfs of KB kilobytes on DIR; non-zero when this machine does not
# let us mount.
rel_mount_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=${2}k,mode=0755" kestavor-e2e "$1" 2>/dev/null || return 1
  REL_MOUNTS+=("$1")
}

# Mounts a fresh ext2 file system of KB kilobytes, in an image file, on DIR.
rel_mount_loop() {
  local image=$E2E_TMP/fs-$RANDOM.img
  mkdir -p "$1"
  command -v mkfs.ext2 >/dev/null || PATH=$PATH:/sbin:/usr/sbin
  truncate -s "${2}k" "$image" && mkfs.ext2 -q -F -m 0 -b 1024 "$image" >/dev/null 2>&1 &&
    mount -o loop "$image" "$1" 2>/dev/null || return 1
  REL_MOUNTS+=("$1")
  rm -rf "$1/lost+found"
}

# A small file system of KB kilobytes on DIR: a tmpfs, else a loop-mounted
# ext2 image; REL_HOW says which. Non-zero when neither can be mounted here.
# (Not to be called in $(...): the mount must be recorded in this shell.)
# REL_NO_TMPFS=1 tries the image alone.
rel_mount_small() {
  REL_HOW=tmpfs
  [ -z "${REL_NO_TMPFS:-}" ] && rel_mount_tmpfs "$1" "$2" && return 0
  REL_HOW="loop-mounted ext2"
  rel_mount_loop "$1" "$(($2 + 64))"
}

# Undoes the mounts made so far.
rel_unmount_all() {
  local i
  for ((i = ${#REL_MOUNTS[@]} - 1; i >= 0; i--)); do
    umount "${REL_MOUNTS[i]}" || fail "could not unmount ${REL_MOUNTS[i]}"
  done
  REL_MOUNTS=()
}

# Fills the file system that holds DIR until not one more byte fits.
rel_fill() {
  dd if=/dev/zero of="$1/filler" bs=4096 2>/dev/null || true
  local i
  for i in 1 2 3 4 5 6 7 8; do (head -c 512 /dev/zero >>"$1/filler.$i") 2>/dev/null || true; done
  sync
}

# Makes FILE read-only for the bar: chmod 444, which is enough for a user
# other than root; for root (file modes do not stop it, and CI runs as root)
# also a read-only bind mount of the file on itself, else the immutable
# attribute. REL_HOW says which; non-zero when nothing works here. (Not to be
# called in $(...), as rel_mount_small.)
rel_make_readonly() {
  local file=$1
  chmod 444 "$file"
  if ! (: >>"$file") 2>/dev/null; then
    REL_HOW="file mode 444"
    return 0
  fi
  if mount --bind "$file" "$file" 2>/dev/null; then
    REL_MOUNTS+=("$file")
    if mount -o remount,bind,ro "$file" 2>/dev/null && ! (: >>"$file") 2>/dev/null; then
      REL_HOW="read-only bind mount"
      return 0
    fi
    umount "$file" 2>/dev/null
    unset 'REL_MOUNTS[-1]'
  fi
  if chattr +i "$file" 2>/dev/null; then
    REL_IMMUTABLE+=("$file")
    if ! (: >>"$file") 2>/dev/null; then
      REL_HOW="immutable attribute"
      return 0
    fi
  fi
  return 1
}

rel_release_readonly() {
  local f
  for f in "${REL_IMMUTABLE[@]}"; do chattr -i "$f" 2>/dev/null || true; done
  REL_IMMUTABLE=()
}

# Starts the bar without waiting for anything; sets BAR_PID.
rel_launch() {
  BAR_WIN=
  REL_STATUS=
  "$KESTAVOR_BIN" "$@" >"$E2E_TMP/bar.log" 2>&1 &
  BAR_PID=$!
}

rel_alive() { kill -0 "$BAR_PID" 2>/dev/null; }

# Prints the id of a message box of the bar (a visible window with the
# program's caption and not the bar's size) that is open or opens within SECS
# seconds (0: one look); prints nothing when none does.
rel_next_box() {
  local w
  for _ in $(seq "$(($1 * 10 + 1))"); do
    for w in $(bar_windows); do
      [ "$w" = "${BAR_WIN:-}" ] && continue
      [ "$(win_geometry "$w" | cut -d' ' -f3-)" = "206 55" ] && continue
      echo "$w"
      return 0
    done
    rel_alive || return 0
    sleep 0.1
  done
}

# Closes the message box BOX with Return and waits for it to go.
rel_close_box() {
  press_return "$1"
  for _ in $(seq 50); do
    bar_windows | grep -qx "$1" || return 0
    sleep 0.1
  done
  fail "a message box did not close on Return"
}

# Closes message boxes with Return as they come until none has come for SECS
# seconds; prints how many there were. Gives up after 20.
rel_close_boxes() {
  local n=0 box
  while [ "$n" -lt 20 ]; do
    box=$(rel_next_box "$1")
    [ -n "$box" ] || break
    n=$((n + 1))
    rel_close_box "$box"
  done
  echo "$n"
}

# Fails when a message box comes within SECS seconds; WHAT names the step.
rel_no_box() {
  local box
  box=$(rel_next_box "$1")
  [ -z "$box" ] && return 0
  local text; text=$(rel_box_text)
  fail "$2: an unexpected message box${text:+: $text}"
}

# Waits for the window of the bar (the one with the bar's size); sets BAR_WIN.
rel_wait_bar() {
  BAR_WIN=
  local w
  for _ in $(seq 150); do
    for w in $(bar_windows); do
      [ "$(win_geometry "$w" | cut -d' ' -f3-)" = "206 55" ] && { BAR_WIN=$w; sleep 0.3; return 0; }
    done
    rel_alive || break
    sleep 0.1
  done
  cat "$E2E_TMP/bar.log" >&2
  local box; box=$(rel_next_box 0)
  [ -n "$box" ] && fail "$1: the bar did not appear; a message box is open${REL_PY:+: $(rel_box_text)}"
  fail "$1: the bar did not appear"
}

# Waits for the bar to end; sets REL_STATUS to its exit status. Fails after
# a few seconds.
rel_wait_exit() {
  for _ in $(seq 100); do
    if ! rel_alive; then
      REL_STATUS=0
      wait "$BAR_PID" 2>/dev/null || REL_STATUS=$?
      return 0
    fi
    sleep 0.1
  done
  fail "$1: the bar did not end"
}

# Fails unless the bar ended by itself with status 0 (not killed by a signal).
rel_clean_exit() {
  [ "$REL_STATUS" = 0 ] || { cat "$E2E_TMP/bar.log" >&2; fail "$1: the bar ended with status $REL_STATUS"; }
}

# Moves the pointer to a point of the bar's client area, in pixels, and
# clicks there with BUTTON (1 when not given).
rel_click() {
  local x y w h at
  read -r x y w h < <(win_geometry "$BAR_WIN")
  x=$((x + $1)) y=$((y + $2))
  # --sync waits for the pointer to move, which it never does when it is
  # there already.
  at=$(xdotool getmouselocation 2>/dev/null | sed -nE 's/^x:([0-9-]+) y:([0-9-]+).*/\1,\2/p')
  if [ "$at" = "$x,$y" ]; then
    xdotool click "${3:-1}"
  else
    xdotool mousemove --sync "$x" "$y" click "${3:-1}"
  fi
  sleep 0.2
}

# Moves the bar to X,Y on the screen (there is no window manager to refuse)
# and waits until it is there; non-zero when it does not get there.
rel_move() {
  xdotool windowmove "$BAR_WIN" "$1" "$2"
  for _ in $(seq 50); do
    [ "$(win_geometry "$BAR_WIN" | cut -d' ' -f1-2)" = "$1 $2" ] && { sleep 0.1; return 0; }
    sleep 0.1
  done
  return 1
}

# Places in the bar's client area at 96 DPI, in pixels.
REL_SLOT1=(34 20)        # the button picture of display position 1
REL_SLOT2=(72 20)        # that of position 2
REL_RIGHT_ARROW=(148 46) # the right arrow of the scroll bar
REL_JUMP1=(161 47)       # the jump button to slot 1
REL_JUMP10=(172 47)      # the jump button to slot 10
REL_JUMP30=(196 47)      # the jump button to slot 30
REL_EXIT=(9 46)          # the exit button
REL_LOGO=(9 20)          # the logo strip

# Visible popup windows of the bar's process (menus): the override-redirect ones.
rel_popups() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$BAR_PID" --name '' 2>/dev/null || true); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && echo "$w"
  done
  return 0
}

# Copies a database with its write-ahead log (when there is one) to DEST and
# prints what PRAGMA integrity_check says of the copy; the original is not
# opened, so nothing is written next to it.
rel_integrity() {
  cp "$1" "$2"
  [ -f "$1-wal" ] && cp "$1-wal" "$2-wal"
  sqlite3 "$2" 'PRAGMA integrity_check;' 2>&1
}

# A short hash of what the screen shows in a rectangle of the bar's client
# area (X Y W H in pixels), to tell whether it changed.
rel_region() {
  local x y w h
  read -r x y w h < <(win_geometry "$BAR_WIN")
  xwd -root -silent | convert xwd:- -crop "${3}x${4}+$((x + $1))+$((y + $2))" +repage rgb:- | md5sum | cut -c1-12
}
# The scroll bar, whose thumb shows the page offset.
REL_SCROLLBAR=(39 41 114 11)

# Checks that the bar answers the mouse: the jump to slot 30 moves the scroll
# bar's thumb and the jump to slot 1 brings it back, with no message.
rel_check_usable() {
  local before after back
  before=$(rel_region "${REL_SCROLLBAR[@]}")
  rel_click "${REL_JUMP30[@]}"
  rel_no_box 0 "$1: the jump to slot 30"
  after=$(rel_region "${REL_SCROLLBAR[@]}")
  rel_click "${REL_JUMP1[@]}"
  rel_no_box 0 "$1: the jump to slot 1"
  back=$(rel_region "${REL_SCROLLBAR[@]}")
  [ "$before" != "$after" ] || fail "$1: the jump to slot 30 did not move the scroll bar"
  [ "$before" = "$back" ] || fail "$1: the jump to slot 1 did not bring the scroll bar back"
  rel_alive || fail "$1: the bar ended"
}
