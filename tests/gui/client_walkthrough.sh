#!/bin/sh
# The real desktop client under a private Xvfb, against ombrix-server on 127.0.0.1 and the
# scripted NetworkManager of the dialer tests (nm_mock.py) on a private system bus, with trayer
# as the notification area; driven with real pointer and keyboard input (xdotool):
#   client_walkthrough.sh PROGRAM_FOLDER OMBRIX_SERVER OMBRIX_CLI NM_MOCK OUT_FOLDER
# 1. the login window (login-window.png);
# 2. demo/demo123 (game tier) logs in with the remember box ticked through its label; without
#    user.dat the box "请选择游戏后加速！" follows the main window, over it, and Return
#    dismisses it; the main window offers the lines (main-window-game.png, its line list
#    open: main-window-lines.png);
# 3. "选择游戏" opens the game list; "lol" finds 英雄联盟, a click on it fills the game box;
# 4. "开始加速" dials the first line through the mock, which brings it up: the window hides,
#    the icon with its balloon is in the notification area (tray-connected.png); left clicks
#    show and hide the window; a right click opens the menu (tray-menu-connected.png), whose
#    "断开连接" hangs up (the mock logs the deactivation);
# 5. a left click shows the window again (main-window-disconnected.png: "连接断开"); the close
#    button ends the program with 0; user.dat holds the game and the line, and the saved
#    account the user name;
# 6. a second start brings the game and the line back from user.dat without the box
#    (main-window-restart.png);
# 7. vip/vip123 (another tier): no game controls, the line controls moved
#    (main-window-other.png);
# 8. every line of the service moved to an address whose dial the mock fails, user.dat gone:
#    the dial fails, its box shows (connect-failed.png) and the window stays
#    (main-window-failed.png: "连接失败.").
# Without trayer (or when its panel does not come up) step 4 disconnects with the window's own
# button and says that the notification area was left out. Started by root, the client runs
# without CAP_NET_ADMIN, so that the game's routes go to the mock with the profile and never
# into the host's routing table.
# Exit code 77 (skipped) when Xvfb, xdotool, xwininfo, ImageMagick, dbus-daemon or
# python3-dbusmock is missing, or when root cannot drop CAP_NET_ADMIN (setpriv).
set -eu
# The scratch folder, the waits, fail; the display, the service, the buses, the mock and the
# screen reads (shot, ...).
# shellcheck source=tests/support/script_session.sh
. "$(dirname "$0")/../support/script_session.sh"
# shellcheck source=tests/gui/desktop_session.sh
. "$(dirname "$0")/desktop_session.sh"
walkthrough_name=walkthrough
walkthrough_tools="Xvfb xdotool xwininfo import convert compare dbus-daemon"
begin_walkthrough "$@"
client=""
failure_details() {
    echo "-- NetworkManager calls:"; cut -c1-300 "$work/mock.log" 2>/dev/null || true
}

# ---- the display, the service, the buses, the notification area -----------------------------

start_display
start_service "$server"
start_buses
start_mock "$python" "$mock"

tray=no
if command -v trayer >/dev/null 2>&1; then
    trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
        --height 32 >"$work/trayer.log" 2>&1 &
    pids="$pids $!"
    if poll 100 xdotool search --onlyvisible --name '^panel$' >/dev/null 2>&1; then
        tray=yes
    else
        echo "note: trayer's panel did not come up: the notification area is left out"
    fi
else
    echo "note: trayer is not installed: the notification area is left out"
fi

prepare_program_folder "$program" "$cli"

# ---- the client's windows ------------------------------------------------------------------



# The client's windows in xwininfo's list ($1: -children for the top-level ones, -tree for all),
# mapped or not: "ID WIDTH HEIGHT X Y" each, X and Y on the screen.
client_windows() {
    size='\([0-9]*\)x\([0-9]*\)[-+][-0-9]*[-+][-0-9]*'
    place='+\([-0-9]*\)+\([-0-9]*\)'
    LANG=C xwininfo -root "$1" |
        sed -n "s/^ *\(0x[0-9a-f]*\) .*(\"ombrix\" \"ombrix\") *$size *$place\$/\1 \2 \3 \4 \5/p"
}

# The client's top-level windows on screen, "ID WIDTH HEIGHT X Y" each.
shown_windows() {
    client_windows -children | while read -r id w h x y; do
        xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && echo "$id $w $h $x $y"
    done
}

shown() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
hidden() { ! shown "$1"; }

# Sets win, ww, wh to the first window on screen that matches: "WIDTHxHEIGHT", or "other" for
# any window but $main and $login.
find_shown() {
    found=$(shown_windows | while read -r id w h _; do
        case "$1" in
            other) [ "$id" = "${main:-}" ] || [ "$id" = "${login:-}" ] || echo "$id $w $h" ;;
            "${w}x${h}") echo "$id $w $h" ;;
        esac
    done | head -1)
    [ -n "$found" ] || return 1
    # shellcheck disable=SC2086
    set -- $found
    win=$1
    ww=$2
    wh=$3
}

# The window named `what` ("WIDTHxHEIGHT" or "other"), within 30 s.
wait_shown() {
    poll 300 find_shown "$1" || fail "no window ($1) for: $2"
}

click() { xdotool mousemove "$1" "$2" click "${3:-1}"; }

# Answers a message box with Return (without a window manager the keys go to the focus window).
press_return() { xdotool windowfocus --sync "$1" key Return; }

# Types into the field at that point, replacing what it holds.
type_into() {
    click "$1" "$2"
    xdotool key ctrl+a
    xdotool type --delay 20 "$3"
}

# Places in the main window (client pixels) with the shipped skin.
close_at="760 18"
connect_at="678 170"
games_at="572 156"
lines_arrow_at="514 187"
game_box="335 147 170 18"
line_box="335 178 170 18"
other_line_box="405 123 170 16"
games_button="548 150 50 12"
status_line="8 495 300 16"

# Logs in with user and password; the login window is on screen ($login at lx, ly).
log_in() {
    type_into $((lx + 150)) $((ly + 125)) "$1"
    type_into $((lx + 150)) $((ly + 166)) "$2"
    click $((lx + 305)) $((ly + 145))
    poll 300 hidden "$login" || fail "the login window stayed"
}

# Starts the client and waits for its login window.
start_and_find_login() {
    start_client
    wait_shown 353x241 "the login window"
    login=$win
    main=""
    wait_placed "$login"
    lx=$px
    ly=$py
}

# Waits for the main window; a box before it fails the walkthrough. With $1 "box", the box
# that follows the main window is expected over it and dismissed with Return.
find_main() {
    poll 300 find_shown 783x619 || {
        find_shown other && fail "a window ($win) instead of the main window"
        fail "no main window"
    }
    main=$win
    wait_placed "$main"
    mx=$px
    my=$py
    if [ "${1:-}" = box ]; then
        wait_shown other "the box over the main window"
        box=$win
        wait_placed "$box"
        cx=$((px + ww / 2)) cy=$((py + wh / 2))
        if [ "$cx" -le "$mx" ] || [ "$cx" -ge $((mx + 783)) ] || [ "$cy" -le "$my" ] ||
            [ "$cy" -ge $((my + 619)) ]; then
            fail "the box at $px,$py is not over the main window"
        fi
        shot choose-game-box.png "$px" "$py" "$ww" "$wh"
        press_return "$box"
        poll 300 hidden "$box" || fail "the box stayed"
    fi
}

# A window can be mapped at the origin and centred a moment later: sets px, py to the window's
# place once it is away from the origin and stays there.
placed() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$X" != 0 ] || [ "$Y" != 0 ] || return 1
    sleep 0.2
    px=$X
    py=$Y
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$X" = "$px" ] && [ "$Y" = "$py" ]
}
wait_placed() { poll 100 placed "$1" || fail "the window $1 does not keep its place"; }

at() { echo $((mx + $1)) $((my + $2)); }

# The status line's picture is kept as $work/status-NAME.png, to tell its texts apart.
keep_status() {
    # shellcheck disable=SC2086
    set -- "$1" $status_line
    import -window root -crop "$4x$5+$((mx + $2))+$((my + $3))" +repage "$work/status-$1.png"
}
# Whether the status line differs from each of the kept pictures named.
status_differs() {
    keep_status now
    for kept in "$@"; do
        result=0
        compare -metric AE "$work/status-$kept.png" "$work/status-now.png" null: \
            >/dev/null 2>&1 || result=$?
        [ "$result" = 1 ] || return 1
    done
}
# shellcheck disable=SC2046
click_main() { click $(at "$1" "$2"); }
main_shows_text() { shows_text $((mx + $1)) $((my + $2)) "$3" "$4"; }
close_main() {
    # shellcheck disable=SC2086
    click_main $close_at
    expect_exit_0
}

# ---- 1. the login window --------------------------------------------------------------------

echo "== the login window"
start_and_find_login
# The first start measures the catalogue and writes it to seti.dat; then the status line
# reads its last text.
poll 300 test -s "$work/app/seti.dat" || fail "no catalogue after the login window's check"
shot login-window.png "$lx" "$ly" 353 241

# ---- 2. the main window of the game tier ----------------------------------------------------

echo "== demo logs in: the main window"
type_into $((lx + 150)) $((ly + 125)) demo
type_into $((lx + 150)) $((ly + 166)) demo123
# The remember box's label, where the shipped skin draws it.
click $((lx + 110)) $((ly + 203))
click $((lx + 305)) $((ly + 145))
poll 300 hidden "$login" || fail "the login window stayed"
find_main box
# shellcheck disable=SC2086
poll 300 main_shows_text $line_box || fail "no line in the line box"
shot main-window-game.png "$mx" "$my" 783 619
keep_status logged-in
# shellcheck disable=SC2086
click_main $lines_arrow_at
wait_shown other "the line list"
lines=$win
shot main-window-lines.png "$mx" "$my" 783 619
xdotool key Escape
poll 300 hidden "$lines" || fail "the line list stayed open"

# ---- 3. a game --------------------------------------------------------------------------------

echo "== the game list"
# shellcheck disable=SC2086
click_main $games_at
wait_shown 416x189 "the game list"
games=$win
wait_placed "$games"
gx=$px
gy=$py
type_into $((gx + 175)) $((gy + 27)) lol
poll 300 shows_text $((gx + 30)) $((gy + 65)) 300 12 || fail "nothing found for 'lol'"
click $((gx + 76)) $((gy + 71))
poll 300 hidden "$games" || fail "the game list stayed after the pick"
# shellcheck disable=SC2086
poll 300 main_shows_text $game_box || fail "no game in the game box"

# ---- 4. connect, the notification area, disconnect -------------------------------------------

echo "== connect"
mock_logged() { grep -q "$1" "$work/mock.log"; }
# shellcheck disable=SC2086
click_main $connect_at
poll 300 mock_logged '"event": "activate"' || fail "no dial"
# The game's routes went with the profile (the client may not change the routing table here).
mock_logged '"route-data": \[{' || fail "the profile carries no game routes"

# The icon inside trayer's 32-pixel panel: sets icon_x, icon_y to a point on its lower half
# (away from the balloon).
find_icon() {
    geometry=$(client_windows -tree | while read -r _ w h x y; do
        [ "$h" -le 32 ] && echo "$((x + w / 2)) $((y + h * 3 / 4))"
    done | head -1)
    [ -n "$geometry" ] || return 1
    icon_x=${geometry% *}
    icon_y=${geometry#* }
}

if [ "$tray" = yes ]; then
    poll 300 hidden "$main" || fail "the window stayed after connecting"
    poll 300 find_icon || fail "no icon in the notification area"
    # The balloon: a window of the client besides the hidden main window and the login window.
    poll 300 find_shown other || fail "no balloon"
    shot tray-connected.png 704 568 320 200

    echo "== the icon: left clicks, the menu"
    click "$icon_x" "$icon_y"
    poll 300 shown "$main" || fail "the first left click did not show the window"
    find_main
    # The status line names the line.
    poll 300 status_differs logged-in || fail "the status line did not change when connected"
    shot main-window-connected.png "$mx" "$my" 783 619
    keep_status connected
    click "$icon_x" "$icon_y"
    poll 300 hidden "$main" || fail "the second left click did not hide the window"
    before=$(shown_windows | cut -d' ' -f1 | tr '\n' ' ')
    new_window() {
        find_shown other || return 1
        case " $before " in *" $win "*) return 1 ;; esac
    }
    click "$icon_x" "$icon_y" 3
    poll 300 new_window || fail "no menu after a right click"
    shot tray-menu-connected.png 704 568 320 200
    # The third item, after the separator: "断开连接".
    xdotool key Down Down Down Return
    poll 300 mock_logged '"event": "deactivate"' || fail "no hang-up after '断开连接'"
    hidden "$main" || fail "the disconnect showed the window"
    click "$icon_x" "$icon_y"
    poll 300 shown "$main" || fail "the left click did not show the window"
    find_main
else
    echo "== no notification area: the window's own disconnect button"
    shown "$main" || fail "the window went without a notification area"
    poll 300 status_differs logged-in || fail "the status line did not change when connected"
    shot main-window-connected.png "$mx" "$my" 783 619
    keep_status connected
    # The disconnect button takes the connect button's place.
    # shellcheck disable=SC2086
    click_main $connect_at
    poll 300 mock_logged '"event": "deactivate"' || fail "no hang-up"
fi

# ---- 5. disconnected, closing ---------------------------------------------------------------

poll 300 status_differs logged-in connected ||
    fail "the status line did not change when disconnected"
keep_status disconnected
shot main-window-disconnected.png "$mx" "$my" 783 619
echo "== close"
close_main
[ -s "$work/app/user.dat" ] || fail "no user.dat"
choices=$("$cli" data decode user "$work/app/user.dat")
case "$choices" in
    "英雄联盟;#"?*";"?*";") ;;
    *) fail "user.dat holds '$choices'" ;;
esac
user=$("$cli" --app-folder "$work/app" --json account recall |
    "$python" -c 'import json, sys; print(json.load(sys.stdin)["user"])' 2>/dev/null || true)
[ "$user" = demo ] || fail "the remembered user name is '$user'"

# ---- 6. the choices come back ---------------------------------------------------------------

echo "== a second start"
start_and_find_login
log_in demo demo123
find_main
# shellcheck disable=SC2086
poll 300 main_shows_text $game_box || fail "no game from user.dat"
# shellcheck disable=SC2086
poll 300 main_shows_text $line_box || fail "no line from user.dat"
shot main-window-restart.png "$mx" "$my" 783 619
close_main

# ---- 7. another tier ------------------------------------------------------------------------

echo "== vip logs in"
start_and_find_login
log_in vip vip123
find_main
# shellcheck disable=SC2086
poll 300 main_shows_text $other_line_box || fail "no line in the moved line box"
# shellcheck disable=SC2086
main_shows_text $games_button && fail "the game list button is shown for another tier"
shot main-window-other.png "$mx" "$my" 783 619
close_main

# ---- 8. a dial that fails -------------------------------------------------------------------

echo "== a dial that fails"
# The mock fails every dial to 127.0.0.14 (reason unknown).
move_every_line "$server" 127.0.0.14
rm -f "$work/app/user.dat"
start_and_find_login
log_in demo demo123
find_main box
# shellcheck disable=SC2086
poll 300 main_shows_text $line_box || fail "no line in the line box"
# shellcheck disable=SC2086
click_main $connect_at
poll 300 mock_logged '"gateway": "127.0.0.14", "event": "activate"' || fail "no dial to 127.0.0.14"
wait_shown other "the failure box"
box=$win
shot connect-failed.png "$mx" "$my" 783 619
keep_status connecting
press_return "$box"
poll 300 hidden "$box" || fail "the failure box stayed"
shown "$main" || fail "the window went after the failure"
poll 300 status_differs logged-in connecting disconnected ||
    fail "the status line did not change after the failure"
shot main-window-failed.png "$mx" "$my" 783 619
close_main
echo "passed"
