#!/usr/bin/env bash
# Runs one test with a home, a temporary folder and a cache of its own, in one
# folder made for the run and removed after it, so that no test leaves anything
# in the temporary folder or in the user's home. XDG_CACHE_HOME too: Mesa's
# shader cache, for one, finds the home in the password file, not in HOME.
#   own-folders.sh COMMAND [ARG]...   (CTest runs every test through it)
set -uo pipefail
own=$(mktemp -d "${TMPDIR:-/tmp}/kestavor40-test.XXXXXX") || exit 1
# Never across a file system boundary, such as a mount a failed test left.
trap 'chmod -R u+rwx "$own" 2>/dev/null; rm -rf --one-file-system "$own"' EXIT
mkdir "$own/home" "$own/tmp" "$own/cache"
# As the folders they stand for: a test run as root hands some of its work to
# another user (sway will not run as root).
chmod 755 "$own"
chmod 1777 "$own/tmp"
HOME=$own/home TMPDIR=$own/tmp XDG_CACHE_HOME=$own/cache "$@"
