#!/usr/bin/env bash
# The file-system calls of a page step: bench_pagechange in its tracing mode
# (see its opening comment) under strace, for the debian kind (five of the
# system's desktop entries under Papirus) and the native kind (five programs
# the theme lacks), ten steps each, counted between the program's two marks.
# Counted: every call that names a file (stat, access, open, readlink...), and
# the calls on a file's descriptor (read, getdents, fstat, close...); not the
# event loop's own (polls and wake-ups on its event descriptors). The steps
# come at once, then half a second apart, so that the theme's index is looked
# at again (every few seconds) within the second run. PATH is Debian's own, as
# a desktop session has it: GIO looks each entry's program up along it.
#   pagestep_strace.sh BENCH_BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
program=$build/bench/bench_pagechange
command -v strace > /dev/null || { echo "pagestep_strace.sh: strace is not installed"; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
count() { # TRACE STEPS: the calls between the marks, per step
  python3 - "$1" "$2" <<'PY'
import re, sys
lines = open(sys.argv[1], errors="replace").read().splitlines()
steps = int(sys.argv[2])
inside, calls, store, names = False, 0, 0, {}
path_calls = {"open", "openat", "openat2", "stat", "lstat", "newfstatat", "statx", "access", "faccessat",
              "faccessat2", "readlink", "readlinkat", "getcwd", "chdir", "statfs", "mkdir", "unlink", "rename"}
fd_calls = {"read", "pread64", "readv", "getdents64", "fstat", "lseek", "close", "fstatfs", "mmap", "fcntl",
            "fadvise64", "ioctl"}
for line in lines:
    if "/kestavor-bench-strace-begin" in line:
        inside = True
        continue
    if "/kestavor-bench-strace-end" in line:
        break
    if not inside:
        continue
    m = re.match(r"^(?:\[pid\s+\d+\]\s+|\d+\s+)?([a-z0-9_]+)\((.*)$", line)
    if not m:
        continue
    name, rest = m.group(1), m.group(2)
    if name in path_calls:
        pass
    elif name in fd_calls:
        fd = re.match(r"^-?\d+<([^>]*)>", rest)
        if name == "mmap":
            fd = re.search(r", (\d+)<([^>]*)>, ", rest)
            if not fd or not fd.group(2).startswith("/"):
                continue
        elif not fd or not fd.group(1).startswith("/"):
            continue
    else:
        continue
    calls += 1
    # The settings store's own reads: its file, its journal and its WAL.
    if "kestavor40/settings.sqlite3" in rest:
        store += 1
        continue
    names[name] = names.get(name, 0) + 1
print("%.1f calls a step, %.1f of them the store's; the others: %s" % (
      calls / steps, store / steps,
      ", ".join("%s %.1f" % (k, v / steps) for k, v in sorted(names.items(), key=lambda kv: -kv[1]))))
PY
}
echo "file-system calls of a page step, strace over ten steps:"
for kind in debian native; do
  for pause in 0 500; do
    if ! PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin KESTAVOR_BENCH_STRACE_KIND=$kind KESTAVOR_BENCH_STRACE_STEPS=10 KESTAVOR_BENCH_STRACE_PAUSE_MS=$pause \
        "$(command -v strace)" -f -qq -y -o "$tmp/trace" -e trace=%file,%desc,mmap "$program" > "$tmp/out" 2> "$tmp/err"; then
      echo "  $kind: not measured: $(tail -n 1 "$tmp/err")"
      continue
    fi
    printf "  %-7s steps %3d ms apart: %s\n" "$kind" "$pause" "$(count "$tmp/trace" 10)"
  done
done
