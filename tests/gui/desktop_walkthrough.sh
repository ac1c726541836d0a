#!/bin/sh
# The real desktop client on a private Xvfb with a real window manager (xfwm4) and a panel
# whose notification area holds the icon (tint2), against ombrix-server on 127.0.0.1 and the
# scripted NetworkManager of the dialer tests; a user who types without clicking into fields:
#   desktop_walkthrough.sh PROGRAM_FOLDER OMBRIX_SERVER OMBRIX_CLI NM_MOCK OUT_FOLDER
# 1. the login window comes up active with the keyboard in the user name field: "demo" typed
#    without a click lands there; every window's title, as the window system shows it
#    (_NET_WM_NAME), is the program's own, without a suffix;
# 2. the box "请选择游戏后加速！" (box-chinese-buttons.png: Qt's buttons in Chinese), answered
#    with Return;
# 3. the game list comes up active with the keyboard in its search field: "lol" typed without a
#    click finds 英雄联盟;
# 4. the line box opens with each line's round trip beside its name (main-window-line-box.png);
#    the server list comes up active;
# 5. a dial that comes up puts the icon into tint2's notification area; the scripted
#    NetworkManager drops the line and the client dials the same line again by itself; a click
#    on the icon shows the window (main-window-reconnected.png), whose button disconnects;
# 6. with every line moved to an address whose login the mock refuses, the failed dial's box
#    names the cause under the dialer's text (connect-failed-cause.png).
# On the way it saves the login window, the box over the main window, the main window and the
# game list over it as the window manager shows them (xfwm4-login.png, xfwm4-box.png,
# xfwm4-main-window.png, xfwm4-game-list.png).
# Exit code 77 (skipped) when a tool is missing (Xvfb, xfwm4, tint2, xdotool, xprop, xwininfo,
# ImageMagick, dbus-daemon, gdbus, python3-dbusmock) or root cannot drop CAP_NET_ADMIN.
set -eu
# The scratch folder, the waits, fail; the display, the service, the buses, the mock and the
# screen reads (shot, ...).
# shellcheck source=tests/support/script_session.sh
. "$(dirname "$0")/../support/script_session.sh"
# shellcheck source=tests/gui/desktop_session.sh
. "$(dirname "$0")/desktop_session.sh"
walkthrough_name=desktop
walkthrough_tools="Xvfb xfwm4 tint2 xdotool xprop xwininfo import dbus-daemon gdbus"
begin_walkthrough "$@"

# ---- the display, the desktop, the service, the buses ----------------------------------------

start_display
start_buses
start_mock "$python" "$mock"
start_service "$server"
prepare_program_folder "$program" "$cli"

start_desktop

# ---- windows as the window system sees them --------------------------------------------------


wait_new_window() { poll 300 new_window "$1" || fail "no window for: $2"; }
gone() { ! xdotool search --onlyvisible --class '^ombrix$' 2>/dev/null | grep -qx "$1"; }
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Sets wx, wy, ww, wh to the window's place and size on the screen.
place_of() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
}
# The window manager may map a window at the origin and place it a moment later.
placed() {
    place_of "$1"
    [ "$wx" != 0 ] || [ "$wy" != 0 ] || return 1
    sleep 0.2
    x0=$wx y0=$wy
    place_of "$1"
    [ "$wx" = "$x0" ] && [ "$wy" = "$y0" ]
}
wait_placed() { poll 100 placed "$1" || fail "the window $1 does not keep its place"; }

# The title the window system shows for the window: exactly $2.
expect_title() {
    title=$(xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
    [ "$title" = "$2" ] || fail "title of $3: '$title', not '$2'"
}

# A screenshot of one window with the frame the window manager gives it.
shot_window() {
    poll 100 screen_still || true
    import -frame -window "$1" "$out/$2"
}
click() { xdotool mousemove "$1" "$2" click 1; }
# Keys and text go where the keyboard is: no window is named, nothing is clicked first.
type_here() { xdotool type --delay 30 "$1"; }


# ---- 1. the login window: the keyboard in the user name field --------------------------------

login_typing_only_the_user() {
    start_client
    wait_new_window "" "the login window"
    login=$win
    wait_placed "$login"
    lx=$wx ly=$wy
    poll 100 active "$login" || fail "the login window is not the active window"
    expect_title "$login" "珀汐网络加速器" "the login window"
    [ -z "${3:-}" ] || shot_window "$login" "$3"
    # The user name goes in without a click; had it gone elsewhere, the login would stop at
    # "请输入用户名" and the window would stay.
    type_here "$1"
    click $((lx + 150)) $((ly + 166))
    type_here "$2"
    click $((lx + 305)) $((ly + 145))
    poll 300 gone "$login" || fail "the login window stayed: the user name typed went elsewhere"
}

find_main() {
    wait_new_window "" "the main window"
    main=$win
    wait_placed "$main"
    mx=$wx my=$wy mw=$ww mh=$wh
    expect_title "$main" "珀汐网络加速器" "the main window"
}

lines_ready() {
    poll 300 shows_text $((mx + 335)) $((my + 178)) 170 18 || fail "no line in the line box"
}

# The box that a game-tier account without user.dat sees once the main window is on screen,
# over it; Return answers it.
answer_choose_game_box() {
    wait_new_window "$main" "the box over the main window"
    box=$win
    wait_placed "$box"
    expect_title "$box" "珀汐" "the box"
    cx=$((wx + ww / 2)) cy=$((wy + wh / 2))
    if [ "$cx" -le "$mx" ] || [ "$cx" -ge $((mx + mw)) ] || [ "$cy" -le "$my" ] ||
        [ "$cy" -ge $((my + mh)) ]; then
        fail "the box at $wx,$wy is not over the main window"
    fi
    poll 100 active "$box" || fail "the box is not the active window"
    [ -z "${1:-}" ] || shot_window "$box" "$1"
    [ -z "${2:-}" ] || shot "$2" $((mx - 20)) $((my - 20)) $((mw + 40)) $((mh + 40))
    xdotool key Return
    poll 300 gone "$box" || fail "the box stayed"
}

echo "== the login window"
login_typing_only_the_user demo demo123 xfwm4-login.png

# ---- 2. a box with Qt's buttons in Chinese ---------------------------------------------------

echo "== the box over the main window"
find_main
answer_choose_game_box box-chinese-buttons.png xfwm4-box.png
lines_ready
shot_window "$main" xfwm4-main-window.png

# ---- 3. the game list: typing finds the game -------------------------------------------------

echo "== the game list"
click $((mx + 572)) $((my + 156))
wait_new_window "$main" "the game list"
games=$win
wait_placed "$games"
gx=$wx gy=$wy
poll 100 active "$games" || fail "the game list is not the active window"
type_here lol
poll 300 shows_text $((gx + 30)) $((gy + 65)) 300 12 || fail "'lol' typed without a click found nothing"
shot game-list-typed.png "$gx" "$gy" "$ww" "$wh"
shot xfwm4-game-list.png $((mx - 20)) $((my - 20)) $((mw + 40)) $((mh + 40))
click $((gx + 76)) $((gy + 71))
poll 300 gone "$games" || fail "the game list stayed after the pick"

# ---- 4. the line box and the server list ----------------------------------------------------

echo "== the line box: each line with its round trip"
click $((mx + 515)) $((my + 187))
# The open list is a window of its own below the box.
poll 300 new_window "$main" || fail "the line box did not open"
poll 300 shows_text $((mx + 440)) $((my + 200)) 80 18 || fail "no round trip beside the lines"
place_of "$main"
shot main-window-line-box.png "$wx" "$wy" "$ww" "$wh"
xdotool key Escape
poll 300 sh -c "! xdotool search --onlyvisible --class '^ombrix\$' | grep -vx $main | grep -q ." ||
    fail "the line box stayed open"

echo "== the server list"
click $((mx + 566)) $((my + 187))
wait_new_window "$main" "the server list"
lines=$win
wait_placed "$lines"
poll 100 active "$lines" || fail "the server list is not the active window"
shot server-list-active.png "$wx" "$wy" "$ww" "$wh"
click $((wx + 446)) $((wy + 14))
poll 300 gone "$lines" || fail "the server list stayed"

# ---- 5. connected: the icon in tint2's notification area ------------------------------------

echo "== connect: the icon in the notification area"
click $((mx + 678)) $((my + 170))
poll 300 grep -q '"event": "activate"' "$work/mock.log" || fail "no dial"
poll 300 gone "$main" || fail "the window stayed after connecting"
# The icon: a window of the client inside tint2's panel (30 pixels high, at the bottom).
find_icon() {
    icon=$(LANG=C xwininfo -root -tree |
        sed -n 's/^ *\(0x[0-9a-f]*\) .*("ombrix" "ombrix") *\([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]* *+\([-0-9]*\)+\([-0-9]*\)$/\2 \3 \4 \5/p' |
        while read -r w h x y; do
            [ "$h" -le 30 ] && [ "$y" -ge 700 ] && echo "$((x + w / 2)) $((y + h / 2))"
        done | head -1)
    [ -n "$icon" ]
}
poll 300 find_icon || fail "no icon in tint2's notification area"
shot tray-tint2.png 0 568 1024 200

echo "== a drop: the same line is dialled again"
activations() { grep -c '"event": "activate"' "$work/mock.log"; }
dials=$(activations)
gdbus call --system -d org.freedesktop.NetworkManager -o /org/freedesktop/NetworkManager \
    -m org.freedesktop.DBus.Mock.DropVpn / 3 >/dev/null || fail "the mock did not drop the line"
redialled() { [ "$(activations)" -gt "$dials" ]; }
poll 300 redialled || fail "no new dial after the drop"
[ "$(grep '"event": "activate"' "$work/mock.log" | sed -n 's/.*"gateway": "\([^"]*\)".*/\1/p' |
    sort -u | wc -l)" = 1 ] || fail "the new dial went to another line"

# shellcheck disable=SC2086
click $icon
poll 300 new_window "" || fail "a click on the icon did not show the window"
main=$win
wait_placed "$main"
mx=$wx my=$wy
# The status line says the line is back; the chart covers the engine card.
shot_window "$main" main-window-reconnected.png
click $((mx + 678)) $((my + 170))
poll 300 grep -q '"event": "deactivate"' "$work/mock.log" || fail "no hang-up"
click $((mx + 760)) $((my + 18))
expect_exit_0

# ---- 6. a failed dial names its cause --------------------------------------------------------

echo "== a dial the server refuses"
# The mock refuses the login of every dial to 127.0.0.12 (VPN reason 10).
move_every_line "$server" 127.0.0.12
rm -f "$work/app/user.dat"
login_typing_only_the_user demo demo123
find_main
answer_choose_game_box
lines_ready
click $((mx + 678)) $((my + 170))
poll 300 grep -q '"gateway": "127.0.0.12", "event": "activate"' "$work/mock.log" ||
    fail "no dial to 127.0.0.12"
wait_new_window "$main" "the failure box"
box=$win
wait_placed "$box"
expect_title "$box" "珀汐" "the failure box"
shot_window "$box" connect-failed-cause.png
xdotool key Return
poll 300 gone "$box" || fail "the failure box stayed"
click $((mx + 760)) $((my + 18))
expect_exit_0
echo "passed"
