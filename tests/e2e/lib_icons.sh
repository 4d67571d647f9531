# Helpers for the slot icon end-to-end test; sourced after lib.sh and lib_paging.sh.

# What a slot should show, one word a slot: "empty", "image2", "image3",
# "icon:R,G,B" (a solid icon of that colour with its transparent top-left
# block) or "skip" (not checked).
declare -A LOOK=()
declare -A ROW_NAME=()

LOOKS_DIR=$E2E_TMP/looks
RESOURCES=$E2E_DIR/../../resources
GREY='rgb(192,192,192)'

# The 32 x 32 picture a look gives inside a button picture's border, as a PNG
# made once: the stock pictures straight from the program's own artwork on
# the positions' grey, the icons as iconfixture::solid draws them.
look_picture() {
  local look=$1 file
  file=$LOOKS_DIR/$(tr ':,' '__' <<<"$look").png
  if [ ! -e "$file" ]; then
    mkdir -p "$LOOKS_DIR"
    case $look in
      empty) convert -size 32x32 "xc:$GREY" "$file" ;;
      image2 | image3) convert "$RESOURCES/$look.xpm" -background "$GREY" -flatten "$file" ;;
      icon:*) convert -size 32x32 "xc:rgb(${look#icon:})" -fill "$GREY" -draw 'rectangle 0,0 7,7' "$file" ;;
      *) fail "no picture for the look '$look'" ;;
    esac
  fi
  echo "$file"
}

# Screen point of display position k's icon area: inside the 1-pixel border
# of its button picture, where the icon is drawn at (0, 0).
icon_origin() { frame_point $(( 270 + 570 * ($1 - 1) + 15 )) $(( 135 + 15 )); }

# Fails unless the bar is the program's only window: no message box is open.
expect_no_message_box() {
  local windows
  windows=$(bar_windows | wc -l)
  [ "$windows" -eq 1 ] || fail "$1: the bar has $windows windows, a message box is open"
}

# Fails unless display positions 1 to 5 show slots offset + 1 to offset + 5,
# every pixel of each 32 x 32 icon area as its look gives it.
expect_looks() {
  local offset=$1 why=$2 shot=$E2E_TMP/shot.png part=$E2E_TMP/part.png
  local k n look x y differ middle
  kill -0 "$BAR_PID" 2>/dev/null || fail "$why: the bar ended"
  screenshot "$shot"
  for k in 1 2 3 4 5; do
    n=$(( offset + k ))
    look=${LOOK[$n]:-empty}
    [ "$look" = skip ] && continue
    read -r x y < <(icon_origin "$k")
    convert "$shot" -crop "32x32+$x+$y" +repage "$part"
    differ=$(compare -metric AE "$part" "$(look_picture "$look")" null: 2>&1 || true)
    if [ "$differ" != 0 ]; then
      middle=$(pixel_of "$part" 16 16)
      fail "$why: position $k, slot $n (${ROW_NAME[$n]:-no entry}): $differ pixels differ from $look; the middle is $middle"
    fi
  done
  expect_no_message_box "$why"
}

# How many pixels of position k's 32 x 32 icon area differ from a PNG.
icon_differs() { # K PICTURE
  local x y shot=$E2E_TMP/shot.png part=$E2E_TMP/part.png
  screenshot "$shot"
  read -r x y < <(icon_origin "$1")
  convert "$shot" -crop "32x32+$x+$y" +repage "$part"
  compare -metric AE "$part" "$2" null: 2>&1 || true
}
