# The notification-area icon in tint2's XEmbed tray: it appears, brings back the
# hidden bar, opens menu_POP and ends the program from there.
source "$E2E_DIR/lib_tray.sh"
trap stop_helpers EXIT
hold_display

# The hide button (Picture17), in the bar's client coordinates.
hide_bar() { xdotool mousemove --sync --window "$BAR_WIN" 29 46 click 1; }

# 3000 and 1500 twips: the bar stands at 200, 100.
store_set X=3000 Y=1500
start_session_bus
start_tint2
start_bar

wait_tray_icon
read -r ix iy iw ih <<<"$(win_geometry "$TRAY_WIN")"
[ "$iw" -gt 0 ] && [ "$ih" -gt 0 ] || fail "the icon has no size"
colours=$(xwd -root -silent | convert xwd:- -crop "${iw}x${ih}+${ix}+${iy}" -unique-colors txt:- | tail -n +2 | wc -l)
[ "$colours" -ge 4 ] || fail "the icon shows $colours colours: nothing drawn"
pass "the icon appears in the tray"

# The pointer over the icon turns its tip into "Kestavor V4.0" before the tip
# shows; the start time it had ("HH:MM:SS") makes a tip about two thirds as wide.
xdotool mousemove --sync $((ix + 4)) $((iy + 4))
sleep 0.1
xdotool mousemove --sync $((ix + iw / 2)) $((iy + ih / 2))
tip=
for _ in $(seq 30); do
  for w in $(xdotool search --onlyvisible --pid "$BAR_PID" 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && tip=$w
  done
  [ -n "$tip" ] && break
  sleep 0.1
done
[ -n "$tip" ] || fail "no tip over the icon"
read -r _ _ tw _ <<<"$(win_geometry "$tip")"
[ "$tw" -gt 75 ] || fail "the tip is $tw pixels wide: it still shows the start time"
pass "the pointer over the icon sets the tip"

hide_bar
wait_map_state "$BAR_WIN" IsUnMapped
click_middle "$TRAY_WIN" 1
wait_map_state "$BAR_WIN" IsViewable
[ "$(win_geometry "$BAR_WIN" | cut -d' ' -f1,2)" = "200 100" ] || fail "the bar came back at $(win_geometry "$BAR_WIN")"
pass "a left click on the icon brings back the hidden bar at its old place"

click_middle "$TRAY_WIN" 3
wait_popup_menu
sleep 0.3
[ "$(popup_menus | wc -l)" -eq 1 ] || fail "more than one menu opened"
pass "a right click on the icon opens menu_POP"

# The exit must save the place itself: take away what the hide button saved.
sqlite3 "$STORE" "DELETE FROM settings WHERE key IN ('X', 'Y');"
xdotool key x
wait_bar_exit
[ "$(store_get X)" = 3000 ] && [ "$(store_get Y)" = 1500 ] ||
  fail "終了(&X) saved X='$(store_get X)' Y='$(store_get Y)'"
pass "終了(&X) in menu_POP ends the program with X and Y saved"

# No tray at start-up: the hide button must not strand the bar. Once a panel
# with a tray starts, the icon comes and hiding works again.
kill "$TINT2_PID"
wait "$TINT2_PID" 2>/dev/null || true
TINT2_PID=
start_bar
hide_bar
sleep 0.5
[ "$(map_state "$BAR_WIN")" = IsViewable ] || fail "without a tray the hide button took the bar away"
[ -z "$(tray_icon_window)" ] || fail "an icon without a tray"
pass "without a tray the hide button leaves the bar reachable"

start_tint2
wait_tray_icon
hide_bar
wait_map_state "$BAR_WIN" IsUnMapped
click_middle "$TRAY_WIN" 1
wait_map_state "$BAR_WIN" IsViewable
pass "a tray that appears later gets the icon, and hiding works again"
stop_bar

# A StatusNotifierItem host on D-Bus: Qt takes that path, the host draws the
# menu from what the bar exports, and presses come as D-Bus calls.
start_sni_watcher
store_set X=3000 Y=1500
start_bar
wait_sni_item
[ -z "$(tray_icon_window)" ] || fail "an XEmbed icon although a D-Bus host is there"
layout=$(sni com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []')
for caption in 元に戻す ﾊﾞｰｼﾞｮﾝ情報 ヘルプ 終了; do
  grep -q "'label': <'$caption(_" <<<"$layout" || fail "the exported menu lacks $caption: $layout"
done
pass "on the D-Bus path the bar hands menu_POP to the host"

hide_bar
wait_map_state "$BAR_WIN" IsUnMapped
sni org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
wait_map_state "$BAR_WIN" IsViewable
[ "$(win_geometry "$BAR_WIN" | cut -d' ' -f1,2)" = "200 100" ] || fail "the bar came back at $(win_geometry "$BAR_WIN")"
# A host that draws no menu asks the item for one.
sni org.kde.StatusNotifierItem.ContextMenu 0 0 >/dev/null
wait_popup_menu
xdotool key Escape
pass "on the D-Bus path a left press brings back the bar, and a host without menus gets menu_POP"

sqlite3 "$STORE" "DELETE FROM settings WHERE key IN ('X', 'Y');"
exit_id=$(grep -oE "\(([0-9]+), \{[^}]*'label': <'終了" <<<"$layout" | grep -oE '^\([0-9]+' | tr -d '(')
sni com.canonical.dbusmenu.Event -- "$exit_id" clicked '<0>' 0 >/dev/null
wait_bar_exit
[ "$(store_get X)" = 3000 ] && [ "$(store_get Y)" = 1500 ] ||
  fail "終了(&X) from the host's menu saved X='$(store_get X)' Y='$(store_get Y)'"
pass "終了(&X) from the host's menu ends the program with X and Y saved"
