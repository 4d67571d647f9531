# The full disk of test_badstore.sh (one that fills while the bar runs, one
# full before the start, and one full before the start under a store in WAL
# mode), a test of its own: they need a small file system mounted, and are
# skipped together where none can be.
BADSTORE_CASES="disk_fills disk_full disk_full_wal"
source "$E2E_DIR/test_badstore.sh"
