# Another program holds the store's lock for 8 s, longer than the bar's 5 s
# busy wait, while the bar pages by its scroll bar: one box, and once the lock
# is let go the next page step shows the right pictures and a press starts
# the slot's program.
source "$E2E_DIR/lib_paging.sh"
source "$E2E_DIR/lib_reliability.sh"

# Slots 1 to 15 hold programs, each with an icon source of its own colour.
mkdir -p "$E2E_TMP/slots"
pairs=(X=0 Y=0)
for n in $(seq 15); do
  convert -size 32x32 "xc:rgb($(slot_colour "$n"))" "$E2E_TMP/slots/slot$n.ico"
  make_program "$E2E_TMP/slots/prog$n" "$E2E_TMP/marker$n"
  pairs+=("$n=$E2E_TMP/slots/prog$n" "Icon$n=$E2E_TMP/slots/slot$n.ico")
done
store_set "${pairs[@]}"
EMPTY_SLOTS=" "
rel_launch
rel_wait_bar "the bar"
expect_page 1

# The trough right of the thumb, at offset 0: one page step to the right.
TROUGH_RIGHT=(120 46)
mkfifo "$E2E_TMP/lockfifo"
sqlite3 "$STORE" <"$E2E_TMP/lockfifo" >/dev/null &
LOCK_PID=$!
exec 7>"$E2E_TMP/lockfifo"
echo "BEGIN EXCLUSIVE;" >&7
locked_at=$(now_ms)
sleep 0.3
rel_click "${TROUGH_RIGHT[@]}"
box=$(rel_next_box 15)
[ -n "$box" ] || fail "a page step while the store is locked showed no box"
echo "the box came $(($(now_ms) - locked_at)) ms after the lock"
rel_close_box "$box"
while [ $(($(now_ms) - locked_at)) -lt 8000 ]; do sleep 0.1; done
echo "ROLLBACK;" >&7
exec 7>&-
wait "$LOCK_PID"
rel_no_box 1 "after the lock was let go"

# The page step went one page, no further: the next one shows slots 11 to 15.
rel_click "${TROUGH_RIGHT[@]}"
rel_no_box 1 "the page step after the lock"
for _ in $(seq 20); do
  (expect_page 11) 2>/dev/null && break
  sleep 0.1
done
expect_page 11
rel_click "${REL_SLOT1[@]}"
wait_marker "$E2E_TMP/marker11"
rel_no_box 1 "the press after the lock"
pass "one box while the lock was held; then slots 11 to 15 shown and slot 11 started"
kill -TERM "$BAR_PID"
rel_wait_exit "the end"
