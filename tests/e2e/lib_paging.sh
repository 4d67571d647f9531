# Helpers for the paging end-to-end test; sourced after lib.sh.

# The colour of slot n's icon as "r,g,b": distinct for every slot up to 40,
# and none of them the grey of an empty position.
slot_colour() { echo "$(( 6 * $1 )),40,$(( 250 - 6 * $1 ))"; }

# Slots left empty by fill_slots_with_colours; their positions show grey.
EMPTY_SLOTS=" 6 33 "

# Fills slots 1 to count: slot n holds an EXE whose icon source is a solid
# .ico of slot n's colour, so a position's pixels tell which slot it shows.
# The slots of EMPTY_SLOTS keep only their icon source, so that a position
# shows grey there only when the slot key itself was read.
fill_slots_with_colours() {
  local count=$1 n pairs=()
  mkdir -p "$E2E_TMP/slots"
  for n in $(seq "$count"); do
    convert -size 32x32 "xc:rgb($(slot_colour "$n"))" "$E2E_TMP/slots/slot$n.ico"
    pairs+=("Icon$n=$E2E_TMP/slots/slot$n.ico")
    [[ $EMPTY_SLOTS == *" $n "* ]] || pairs+=("$n=$E2E_TMP/slots/slot$n.exe")
  done
  store_set "${pairs[@]}"
}

# What a position shows for slot n: its colour, or grey when it is empty.
slot_look() { if [[ $EMPTY_SLOTS == *" $1 "* ]]; then echo "192,192,192"; else slot_colour "$1"; fi; }

# Screen point of a place inside Frame1 given in twips: the frame sits at
# -15, -90 twips in the bar's client area, and 15 twips make one pixel.
frame_point() {
  local x y w h
  read -r x y w h < <(win_geometry "$BAR_WIN")
  echo "$(( x + ($1 - 15) / 15 )) $(( y + ($2 - 90) / 15 ))"
}

# The middle of display position k's button picture, on the screen.
position_point() { frame_point $(( 270 + 570 * ($1 - 1) + 257 )) $(( 135 + 257 )); }

# Clicks the left button at a point inside Frame1 given in twips.
click_frame() {
  local px py
  read -r px py < <(frame_point "$1" "$2")
  xdotool mousemove "$px" "$py" click 1
  sleep 0.3
}

# Prints the colour of one pixel of a saved screen as "r,g,b", so that one
# grab serves all five positions. The numbers are read from the tuple that
# starts ImageMagick's line, as a colour with a name ("silver") has no srgb().
pixel_of() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- |
    sed -nE 's/^[0-9]+,[0-9]+: *\( *([0-9.]+), *([0-9.]+), *([0-9.]+).*/\1,\2,\3/p' | head -1
}

# Fails unless display positions 1 to 5 show slots first to first + 4.
expect_page() {
  local first=$1 k px py got want shot=$E2E_TMP/page.png
  screenshot "$shot"
  for k in 1 2 3 4 5; do
    read -r px py < <(position_point "$k")
    got=$(pixel_of "$shot" "$px" "$py")
    want=$(slot_look $(( first + k - 1 )))
    [ "$got" = "$want" ] || fail "position $k shows $got, not slot $(( first + k - 1 )) ($want)"
  done
}
