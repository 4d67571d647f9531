# Paging through the slots with the scroll bar's arrow and a jump button,
# seen in the pixels of the five positions.
source "$E2E_DIR/lib_paging.sh"

fill_slots_with_colours 35
start_bar
expect_page 1
pass "slots 1 to 5 at start-up"

# The right arrow of HScroll1 (600, 710, 1710 x 165 twips): its last few pixels.
click_frame $(( 600 + 1710 - 75 )) $(( 710 + 82 ))
expect_page 2
pass "the right arrow shows slot 2 at position 1"

# The jump button to slot 30, Picture16 at 2880, 720 (165 x 165 twips).
click_frame $(( 2880 + 82 )) $(( 720 + 82 ))
expect_page 30
pass "the jump to 30 with 35 slots shows slots 30 to 34"

stop_bar
