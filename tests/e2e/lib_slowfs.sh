# Helpers for the end-to-end tests on tests/support/slowfs, a FUSE mount that
# answers slowly or never; sourced after lib.sh. The script is skipped where
# it cannot mount one.

[ "$(id -u)" = 0 ] || skip "mounting the slow file system needs root"
[ -c /dev/fuse ] || skip "no /dev/fuse here"
command -v fusermount3 >/dev/null || skip "no fusermount3 (package fuse3)"
[ -n "${KESTAVOR_SLOWFS:-}" ] && [ -x "$KESTAVOR_SLOWFS" ] || skip "slowfs was not built (libfuse3-dev missing)"

FS_PIDS=()

# slowfs SOURCE MOUNTPOINT DELAY_MS [rw]; its log of requests is
# $E2E_TMP/slowfs-DELAY_MS.log. Waits for the mount in /proc/mounts, which asks
# nothing of the file system itself.
mount_slowfs() {
  "$KESTAVOR_SLOWFS" "$@" >"$E2E_TMP/slowfs-$3.log" 2>&1 &
  FS_PIDS+=($!)
  for _ in $(seq 100); do
    grep -q " $2 fuse" /proc/mounts && return 0
    sleep 0.05
  done
  cat "$E2E_TMP/slowfs-$3.log" >&2
  fail "slowfs did not mount $2"
}
