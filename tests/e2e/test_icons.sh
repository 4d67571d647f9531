# What the five positions show for each kind of slot, seen in the pixels of the
# running bar: the first icon of PE32, PE32+ and NE programs and of ICO icon
# sources, the stock pictures, and an empty position (with no message) for
# every file that gives no icon. One bar, paged one slot at a time, so that
# each slot is seen at every position and each position that should end up
# empty had an icon or a stock picture just before.
source "$E2E_DIR/lib_paging.sh"
source "$E2E_DIR/lib_icons.sh"

[ -x "${KESTAVOR_MAKEICONS:-}" ] || fail "KESTAVOR_MAKEICONS does not name the makeicons program"
F=$E2E_TMP/icons
declare -A COLOUR=()
"$KESTAVOR_MAKEICONS" "$F" > "$E2E_TMP/colours" || fail "makeicons failed"
while read -r file colour; do COLOUR[$file]=$colour; done < "$E2E_TMP/colours"
[ -n "${COLOUR[icon.ico]:-}" ] && [ -n "${COLOUR[ne.exe]:-}" ] || fail "makeicons listed no icon.ico or ne.exe"

cp /bin/true "$F/elf.exe"
printf 'not a program\r\n' > "$F/t.exe"
: > "$F/e.exe"
mkdir "$F/d.exe"
cp "$F/ne.exe" "$F/NE.EXE"
cp "$F/ne.exe" "$F/ne.Exe"
printf '@echo off\r\n' > "$F/a.bat"
: > "$F/a.com"
printf 'text\n' > "$F/a.txt"

# Slot n: NAME PATH ICON_SOURCE LOOK. The looks alternate between something
# drawn and nothing, and a PE row whose program could not be made is not checked.
SLOTS=20
PAIRS=("ｽｲｯﾁ数=$(( SLOTS - 5 ))")
row() { # N NAME PATH ICON_SOURCE LOOK
  PAIRS+=("$1=$3")
  [ -z "$4" ] || PAIRS+=("Icon$1=$4")
  ROW_NAME[$1]=$2
  LOOK[$1]=$5
}
pe_look() { if [ -n "${COLOUR[$1]:-}" ]; then echo "icon:${COLOUR[$1]}"; else echo skip; fi; }
ICO="icon:${COLOUR[icon.ico]}" NE="icon:${COLOUR[ne.exe]}"

row 1 "PE32 program" "$F/pe32.exe" "" "$(pe_look pe32.exe)"
row 2 "DOS program" "$F/x.exe" "" empty
row 3 "PE32+ program" "$F/pe64.exe" "" "$(pe_look pe64.exe)"
row 4 "ELF file" "$F/elf.exe" "" empty
row 5 "NE program" "$F/ne.exe" "" "$NE"
row 6 "text file" "$F/t.exe" "" empty
row 7 "NE program ending EXE" "$F/NE.EXE" "" "$NE"
row 8 "empty file" "$F/e.exe" "" empty
row 9 "NE program, ICO icon source" "$F/ne.exe" "$F/icon.ico" "$ICO"
row 10 "missing file" "$F/m.exe" "" empty
row 11 "bat file" "$F/a.bat" "" image3
row 12 "folder" "$F/d.exe" "" empty
row 13 "com file with an icon source" "$F/a.com" "$F/icon.ico" image3
row 14 "truncated PE" "$F/trunc.exe" "" empty
row 15 "txt file" "$F/a.txt" "" image2
row 16 "NE program, icon source without an icon" "$F/ne.exe" "$F/t.exe" empty
row 17 "NE program ending Exe" "$F/ne.Exe" "" image2
row 18 "PE32 program, ICO icon source" "$F/pe32.exe" "$F/icon.ico" "$ICO"
row 19 "ICO file" "$F/icon.ico" "" image2
# Slot 20 has no entry.
store_set "${PAIRS[@]}"

for f in pe32.exe pe64.exe; do
  [ -n "${COLOUR[$f]:-}" ] || fail "$f was not made: the GNU tools for Windows are missing (scripts/install-deps test installs them)"
done

start_bar
expect_looks 0 "start-up"
pass "slots 1 to 5 at start-up"

# The right arrow of HScroll1 (600, 710, 1710 x 165 twips): its last few pixels.
for offset in $(seq 1 $(( SLOTS - 5 ))); do
  click_frame $(( 600 + 1710 - 75 )) $(( 710 + 82 ))
  expect_looks "$offset" "offset $offset by the right arrow"
done
pass "every slot at every position, paging by the right arrow"

# The jump buttons Picture12, Picture14 and Picture15 (165 x 165 twips at 2345,
# 2525 and 2705, 720): with 20 slots the offsets 0, 9 and 15.
click_frame $(( 2345 + 82 )) $(( 720 + 82 ))
expect_looks 0 "the jump to 1"
click_frame $(( 2525 + 82 )) $(( 720 + 82 ))
expect_looks 9 "the jump to 10"
click_frame $(( 2705 + 82 )) $(( 720 + 82 ))
expect_looks 15 "the jump to 20"
pass "the jump buttons show slots 1, 10 and 16 at position 1"

stop_bar
