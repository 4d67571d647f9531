# The full disk of test_badstore.sh (one that fills while the bar runs, one
# full before the start), a test of its own: both need a small file system
# mounted, and are skipped together where none can be.
BADSTORE_CASES="disk_fills disk_full"
source "$E2E_DIR/test_badstore.sh"
