# The read-only store of test_badstore.sh, a test of its own: it is skipped
# where no read-only file can be made, which must not hide the other cases.
BADSTORE_CASES=readonly
source "$E2E_DIR/test_badstore.sh"
