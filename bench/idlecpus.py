# The CPUs this process may use, the most idle over half a second first, on
# one line: what the benchmarks pin their programs to.
import os
import time

allowed = set(os.sched_getaffinity(0))


def sample():
    out = {}
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu" and int(f[0][3:]) in allowed:
            v = list(map(int, f[1:]))
            out[int(f[0][3:])] = (sum(v), v[3] + v[4])
    return out


a = sample()
time.sleep(0.5)
b = sample()
idle = {c: (b[c][1] - a[c][1]) / max(1, b[c][0] - a[c][0]) for c in b if c in a}
print(" ".join(str(c) for c in sorted(idle, key=idle.get, reverse=True)))
