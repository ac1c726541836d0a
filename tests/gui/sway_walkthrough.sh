#!/bin/sh
# The real desktop client on Qt's Wayland plug-in under sway on its headless back end (no X
# server at all), against ombrix-server on 127.0.0.1 and the scripted NetworkManager of the
# dialer tests, with a desktop notification service of python-dbusmock and no notification area:
#   sway_walkthrough.sh PROGRAM_FOLDER OMBRIX_SERVER OMBRIX_CLI NM_MOCK POINTER OUT_FOLDER
# POINTER is ombrix-wayland-pointer (clicks through a virtual pointer); keys go in with wtype;
# window places come from sway's layout tree, pixels from grim's screenshots.
# 1. the login window is a native Wayland window that sway centres; its corners are cut to the
#    mask (the desktop's background shows outside the outline) (sway-login.png);
# 2. a log-in without a user name: the box "请输入用户名" over the login window (sway-box.png);
# 3. the main window's corners cut; the box "请选择游戏后加速！" over it, above it, with the
#    keyboard (sway-main-window.png);
# 4. the game list over the main window, cut to its mask over it; a click on the main window's
#    "开始加速" while the list is open leaves the list above its owner with the keyboard and
#    dials nothing; "lol" typed finds 英雄联盟 (sway-game-list.png); the server list over the
#    main window, cut to its mask, closed with its close button;
# 5. connected without a notification area: the notification "已连接 LINE" with the action
#    "打开" goes to org.freedesktop.Notifications, the title names the line
#    (sway-connected.png);
# 6. the news pane (sway-news.png): the page the service's news address serves when the client
#    shows pages in its own process on Wayland (modules/ombrix-news-view.so of the program
#    folder);
#    otherwise the link "最新消息", and the page's check is reported as skipped;
# 7. "停止加速" hangs up; the close button ends the program with 0.
# Run by root, sway runs as the user ombrix-wayland (made here when missing: sway refuses root)
# and the client without CAP_NET_ADMIN. Everything started here is stopped at the end, the
# compositor with its process group.
# Exit code 77 (skipped) when a tool is missing (sway, swaymsg, grim, wtype, ImageMagick,
# dbus-daemon, gdbus, python3-dbusmock, setpriv, useradd for root).
set -eu
program=$1
server=$2
cli=$3
mock=$4
pointer=$5
out=$6

# require_tools and poll; the service, the buses, the mock, the program folder.
# shellcheck source=tests/support/script_session.sh
. "$(dirname "$0")/../support/script_session.sh"
# shellcheck source=tests/gui/desktop_session.sh
. "$(dirname "$0")/desktop_session.sh"
require_tools sway swaymsg grim wtype convert compare dbus-daemon gdbus setpriv
require_dbusmock
python=/usr/bin/python3
probe="$python $(dirname "$0")/mask_corners.py"
windows_of_tree="$python $(dirname "$0")/sway_windows.py"
[ -x "$pointer" ] || { echo "skipped: no $pointer"; exit 77; }
run_client=""
sway_user=""
if [ "$(id -u)" = 0 ]; then
    setpriv --bounding-set=-net_admin true >/dev/null 2>&1 ||
        { echo "skipped: setpriv cannot drop CAP_NET_ADMIN"; exit 77; }
    run_client="setpriv --bounding-set=-net_admin"
    sway_user=ombrix-wayland
    if ! getent passwd "$sway_user" >/dev/null; then
        require_tools useradd
        useradd --system --user-group --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin "$sway_user" ||
            getent passwd "$sway_user" >/dev/null ||
            { echo "skipped: cannot make the user $sway_user"; exit 77; }
    fi
fi

# The screen of the headless output, and the desktop's colour outside every window.
screen_width=1280
screen_height=800
background=3b4252
app_id=example.ombrix.Client

rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
pids=""
sway=""
client=""
# Ends a process ($1: its ID, or "-ID" for its process group): TERM, and KILL when it is still
# there after 5 s.
stop() {
    kill -- "$1" 2>/dev/null || return 0
    tries=0
    while kill -0 -- "$1" 2>/dev/null && [ $tries -lt 50 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    kill -KILL -- "$1" 2>/dev/null || true
}
cleanup() {
    exec 7>&- 2>/dev/null || true
    [ -z "$client" ] || stop "$client"
    # sway's process group (timeout, sway, swaybg).
    [ -z "$sway" ] || stop "-$sway"
    for pid in $pids; do stop "$pid"; done
    for pid in $pids $sway; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM

fail() {
    echo "FAILED: $*"
    [ -n "$sway" ] && grab "$out/failure.png" && echo "-- the screen: $out/failure.png"
    echo "-- windows:"; client_windows 2>/dev/null || true
    echo "-- client output (all of it: $out/client.log):"
    cp "$work/client.log" "$out/client.log" 2>/dev/null || true
    tail -30 "$work/client.log" 2>/dev/null || true
    echo "-- sway:"; tail -10 "$work/sway.log" 2>/dev/null || true
    exit 1
}

# ---- the compositor ----------------------------------------------------------------------------

# sway on its headless back end as $sway_user, one output of the screen's size, no bar (so no
# notification area), no XWayland: a client that did not speak Wayland would not come up.
start_sway() {
    chmod 711 "$work"
    mkdir -p "$work/sway-run" "$work/sway-home"
    chmod 700 "$work/sway-run"
    cat >"$work/sway.conf" <<CONF
output HEADLESS-1 resolution ${screen_width}x${screen_height} position 0 0 bg #$background solid_color
xwayland disable
CONF
    as_user=""
    if [ -n "$sway_user" ]; then
        chown "$sway_user:" "$work/sway-run" "$work/sway-home"
        chmod 644 "$work/sway.conf"
        as_user="setpriv --reuid=$sway_user --regid=$sway_user --init-groups --reset-env"
    fi
    # setsid: a process group of its own, which the clean-up ends as a whole; timeout ends it
    # also when this script is killed before its clean-up (after ctest's TIMEOUT of the test).
    # shellcheck disable=SC2086
    setsid timeout -k 5 300 $as_user env HOME="$work/sway-home" XDG_RUNTIME_DIR="$work/sway-run" \
        PATH=/usr/bin:/bin WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway --config "$work/sway.conf" >"$work/sway.log" 2>&1 &
    sway=$!
    poll 100 sway_sockets || fail "sway did not start"
    WAYLAND_DISPLAY=$wayland_socket SWAYSOCK=$sway_socket
    # The programs of this script get a runtime folder of their own; the compositor's socket
    # is named by its path.
    mkdir -p "$work/run"
    chmod 700 "$work/run"
    XDG_RUNTIME_DIR="$work/run"
    export WAYLAND_DISPLAY SWAYSOCK XDG_RUNTIME_DIR
    poll 100 timeout 10 swaymsg -t get_outputs >/dev/null 2>&1 || fail "sway does not answer"
}
sway_sockets() {
    wayland_socket=$(find "$work/sway-run" -maxdepth 1 -type s -name 'wayland-*' | head -1)
    sway_socket=$(find "$work/sway-run" -maxdepth 1 -type s -name 'sway-ipc.*' | head -1)
    [ -n "$wayland_socket" ] && [ -n "$sway_socket" ]
}

# The virtual pointer: one program for the whole run, fed through a pipe; each command is
# answered with "ok N" once sway has taken it.
start_pointer() {
    mkfifo "$work/pointer.in"
    "$pointer" "$screen_width" "$screen_height" <"$work/pointer.in" >"$work/pointer.out" \
        2>&1 &
    pids="$pids $!"
    exec 7>"$work/pointer.in"
    pointer_commands=0
    poll 100 grep -qx ready "$work/pointer.out" ||
        { cat "$work/pointer.out"; fail "the virtual pointer did not start"; }
}
pointer_do() {
    echo "$*" >&7
    pointer_commands=$((pointer_commands + 1))
    poll 100 grep -qx "ok $pointer_commands" "$work/pointer.out" ||
        fail "the virtual pointer did not do: $*"
}
click() { pointer_do click "$1" "$2"; }
# Out of every window's way (the cursor is part of the screenshots).
pointer_aside() { pointer_do move $((screen_width - 1)) $((screen_height - 1)); }
# Keys go where the keyboard is. wtype makes a keyboard of its own for each run, whose first
# key a client may miss while it takes the new keymap: it waits first. The compositor's tools
# get 10 s each.
type_here() { timeout 10 wtype -s 300 "$1"; }
key() { timeout 10 wtype -s 300 -k "$1"; }

# The client's windows on screen, "ID X Y WIDTH HEIGHT FOCUSED SHELL BORDER TITLE" from the
# bottom of sway's stack to its top.
client_windows() { timeout 10 swaymsg -t get_tree | $windows_of_tree "$app_id"; }
# Sets win, wx, wy, ww, wh, shell, border, title to the topmost window on screen of size $1
# ("WIDTHxHEIGHT", or "any") that is none of the windows in $2.
find_window() {
    found=$(client_windows | while read -r id x y w h f s b t; do
        case " $2 " in *" $id "*) continue ;; esac
        [ "$1" = any ] || [ "$1" = "${w}x${h}" ] || continue
        echo "$id $x $y $w $h $f $s $b $t"
    done | tail -1)
    [ -n "$found" ] || return 1
    # shellcheck disable=SC2086
    set -- $found
    win=$1 wx=$2 wy=$3 ww=$4 wh=$5 shell=$7 border=$8
    shift 8
    title="$*"
}
wait_window() { poll 300 find_window "$1" "${2:-}" || fail "no window for: $3"; }
gone() { ! client_windows | grep -q "^$1 "; }
# The window $1 (an ID, or a size "WIDTHxHEIGHT") is the topmost of the client's windows and
# has the keyboard.
on_top_with_keys() {
    # shellcheck disable=SC2046
    set -- "$1" $(client_windows | tail -1)
    { [ "$1" = "$2" ] || [ "$1" = "$5x$6" ]; } && [ "$7" = 1 ]
}

# A window $2 ("X Y WIDTH HEIGHT") whose centre lies inside its owner's area $3; $1 names it.
expect_centre_inside() {
    # shellcheck disable=SC2086
    set -- "$1" $2 $3
    cx=$(($2 + $4 / 2)) cy=$(($3 + $5 / 2))
    if [ "$cx" -le "$6" ] || [ "$cx" -ge $(($6 + $8)) ] || [ "$cy" -le "$7" ] ||
        [ "$cy" -ge $(($7 + $9)) ]; then
        fail "$1 at $2,$3 ($4x$5) is not over its owner at $6,$7 ($8x$9)"
    fi
}

# ---- screenshots -------------------------------------------------------------------------------

grab() { timeout 10 grim "$1" 2>/dev/null; }
screen_still() {
    grab "$work/still-1.png" || return 1
    sleep 0.1
    grab "$work/still-2.png" || return 1
    [ "$(compare -metric AE "$work/still-1.png" "$work/still-2.png" null: 2>&1)" = 0 ]
}
# The whole screen once it is still (at most 10 s), in $work/screen.png.
grab_still() {
    pointer_aside
    poll 100 screen_still || true
    grab "$work/screen.png" || fail "grim took no screenshot"
}
# $1: the picture's name in $out, "X Y WIDTH HEIGHT" of $work/screen.png.
save_area() { convert "$work/screen.png" -crop "$4x$5+$2+$3" +repage "$out/$1"; }
# Whether the area "X Y WIDTH HEIGHT" of the screen shows text: antialiased text has many
# colours, a blank field a handful.
shows_text() {
    grab "$work/text.png" || return 1
    colours=$(convert "$work/text.png" -crop "$3x$4+$1+$2" +repage -format '%k' info:- 2>/dev/null ||
        echo 0)
    [ "$colours" -gt 12 ]
}
# The lines of dark text in the area "X Y WIDTH HEIGHT" of $work/screen.png: runs of pixel rows
# with a dark pixel.
text_lines() {
    convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 55% \
        -negate -scale "1x$4!" -depth 8 txt:- 2>/dev/null |
        awk -F'[(),]' 'NR > 1 { dark = ($3 + 0 > 0); if (dark && !was) lines++; was = dark }
                       END { print lines + 0 }'
}
# The skin's corners of the window at $2,$3 on $work/screen.png cut to the mask picture $1 of
# the program folder; outside the outline shows $4 (a colour RRGGBB or a screenshot).
expect_corners_cut() {
    $probe "$work/app/image/$1" "$work/screen.png" "$2" "$3" "$4" >"$work/corners.txt" 2>&1 ||
        { cat "$work/corners.txt"; fail "the corners of $1's window at $2,$3 are not cut"; }
}

# ---- the desktop, the service, the buses -------------------------------------------------------

start_buses
start_mock "$python" "$mock"
start_service "$server"
prepare_program_folder "$program" "$cli"
# The desktop's notification service: python-dbusmock's, recording each call.
"$python" -m dbusmock --session -t notification_daemon -l "$work/notify.log" \
    >"$work/notify.out" 2>&1 &
pids="$pids $!"
poll 100 gdbus introspect --session -d org.freedesktop.Notifications \
    -o /org/freedesktop/Notifications >/dev/null 2>&1 || fail "no notification service"
start_sway
start_pointer

# The client runs without the leak check (AddressSanitizer's other checks stay): on Wayland the
# news page's browser engine runs in the client's process, and with its threads the leak
# checker's own thread stop fails now and then ("Tracer caught signal 11"); what it does report
# is the engine's, udev's, the EGL driver's and Qt 6.4's Wayland plug-in's (the proxies of its
# globals and of each activation request). The windows' leak checks are the offscreen tests'.
start_client() {
    # shellcheck disable=SC2086
    (cd "$work/app" && exec env -u QT_QPA_PLATFORM -u DISPLAY XDG_CURRENT_DESKTOP=sway \
        XDG_SESSION_TYPE=wayland ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
        $run_client ./ombrix) >"$work/client.log" 2>&1 &
    client=$!
    pids="$pids $client"
}

# ---- 1. the login window -----------------------------------------------------------------------

echo "== the login window: native Wayland, centred, cut to its mask"
start_client
wait_window 353x241 "" "the login window"
login=$win lx=$wx ly=$wy
[ "$shell" = xdg_shell ] || fail "the login window is a $shell window, not a Wayland one"
dx=$((lx + 353 / 2 - screen_width / 2)) dy=$((ly + 241 / 2 - screen_height / 2))
if [ "${dx#-}" -gt 2 ] || [ "${dy#-}" -gt 2 ]; then
    fail "the login window at $lx,$ly is not centred"
fi
echo "the login window at $lx,$ly, sway's border: $border"
# The status line "网络检测完成，请登录" once the start's network check is done.
poll 300 shows_text $((lx + 5)) $((ly + 225)) 150 12 || fail "no status line in the login window"
grab_still
expect_corners_cut login_mask.bmp "$lx" "$ly" "$background"
save_area sway-login.png $((lx - 20)) $((ly - 20)) $((353 + 40)) $((241 + 40))

# ---- 2. a box over the login window ------------------------------------------------------------

echo "== a box over the login window"
click $((lx + 307)) $((ly + 146))
wait_window any "$login" "the box over the login window"
box=$win
expect_centre_inside "the box" "$wx $wy $ww $wh" "$lx $ly 353 241"
poll 100 on_top_with_keys "$box" || fail "the box is not above the login window with the keyboard"
# The box draws its own caption "珀汐": sway adds no title bar of its own.
[ "$border" = csd ] || [ "$border" = none ] || fail "sway frames the box (border $border)"
echo "the box '$title' at $wx,$wy (${ww}x$wh), sway's border: $border"
grab_still
save_area sway-box.png $((lx - 20)) $((ly - 20)) $((353 + 40)) $((241 + 40))
key Return
poll 300 gone "$box" || fail "the box stayed after Return"

click $((lx + 157)) $((ly + 126))
type_here demo
click $((lx + 157)) $((ly + 166))
type_here demo123
click $((lx + 307)) $((ly + 146))
poll 300 gone "$login" || fail "the login window stayed"

# ---- 3. the main window and the box over it ----------------------------------------------------

echo "== the main window and the box over it"
wait_window 783x619 "" "the main window"
main=$win mx=$wx my=$wy
[ "$shell" = xdg_shell ] || fail "the main window is a $shell window"
wait_window any "$main" "the box over the main window"
box=$win
expect_centre_inside "the box" "$wx $wy $ww $wh" "$mx $my 783 619"
poll 100 on_top_with_keys "$box" || fail "the box is not above the main window with the keyboard"
[ "$title" = "珀汐" ] || fail "the box's title is '$title'"
key Return
poll 300 gone "$box" || fail "the box stayed after Return"
poll 300 shows_text $((mx + 340)) $((my + 180)) 160 14 || fail "no line in the line box"
grab_still
expect_corners_cut main_mask.bmp "$mx" "$my" "$background"
save_area sway-main-window.png $((mx - 20)) $((my - 20)) $((783 + 40)) $((619 + 40))
cp "$work/screen.png" "$work/main-alone.png"

# ---- 4. the game list: over its owner, above it while the owner is clicked ---------------------

echo "== the game list over the main window"
click $((mx + 564)) $((my + 156))
wait_window 416x189 "$main" "the game list"
games=$win gx=$wx gy=$wy
expect_centre_inside "the game list" "$gx $gy 416 189" "$mx $my 783 619"
echo "the game list at $gx,$gy over the main window at $mx,$my"
poll 100 on_top_with_keys "$games" || fail "the game list is not above its owner with the keyboard"
grab_still
expect_corners_cut game_mask.bmp "$gx" "$gy" "$work/main-alone.png"

echo "== a click on the owner while the game list is open"
click $((mx + 677)) $((my + 172))
# sway raises the clicked owner; the client maps the list anew (a new window), above it.
poll 300 on_top_with_keys 416x189 || fail "the game list is not above its owner after the click"
find_window 416x189 "" || fail "the game list went from the screen"
games=$win
[ "$wx $wy" = "$gx $gy" ] || fail "the game list moved from $gx,$gy to $wx,$wy"
grab_still
expect_corners_cut game_mask.bmp "$gx" "$gy" "$work/main-alone.png"
! grep -q '"event": "activate"' "$work/mock.log" || fail "the click on the blocked owner dialled"
type_here lol
poll 300 shows_text $((gx + 30)) $((gy + 65)) 300 12 || fail "'lol' typed found nothing"
grab_still
save_area sway-game-list.png $((mx - 20)) $((my - 20)) $((783 + 40)) $((619 + 40))
click $((gx + 76)) $((gy + 71))
poll 300 gone "$games" || fail "the game list stayed after the pick"

echo "== the server list over the main window"
click $((mx + 564)) $((my + 187))
wait_window 465x271 "$main" "the server list"
lines_window=$win
expect_centre_inside "the server list" "$wx $wy 465 271" "$mx $my 783 619"
poll 100 on_top_with_keys "$lines_window" || fail "the server list is not above its owner with the keyboard"
echo "the server list at $wx,$wy over the main window at $mx,$my"
grab_still
expect_corners_cut ip_mask.bmp "$wx" "$wy" "$work/main-alone.png"
click $((wx + 446)) $((wy + 14))
poll 300 gone "$lines_window" || fail "the server list stayed after its close button"

# ---- 5. connected without a notification area --------------------------------------------------

echo "== connected: the notification and the title"
click $((mx + 677)) $((my + 172))
poll 300 grep -q '"event": "activate"' "$work/mock.log" || fail "no dial"
poll 300 grep -q 'Notify .*已连接 ' "$work/notify.log" || fail "no notification 已连接"
grep 'Notify .*已连接 ' "$work/notify.log" | grep -q '打开' ||
    fail "the notification has no action 打开: $(grep Notify "$work/notify.log")"
connected_title() { find_window 783x619 "" && case $title in "珀汐网络加速器 — 已连接 "?*) ;; *) false ;; esac; }
poll 300 connected_title || fail "the main window's title is '$title'"
echo "notification: $(grep -o 'Notify .*' "$work/notify.log" | cut -c1-120)"
# The screenshot once the line chart has its first round trip (at most 15 s): "当前 N ms" in
# blue (red "当前 —" until then).
first_round_trip() {
    grab "$work/chart.png" || return 1
    blue=$(convert "$work/chart.png" -crop "45x16+$((mx + 358))+$((my + 317))" +repage \
        -fx 'b > 0.6 && r < 0.35 ? 1 : 0' -format '%[fx:mean > 0.05]' info:- 2>/dev/null)
    [ "$blue" = 1 ]
}
poll 150 first_round_trip || true
grab_still
save_area sway-connected.png $((mx - 20)) $((my - 20)) $((783 + 40)) $((619 + 40))

# ---- 6. the news pane --------------------------------------------------------------------------

echo "== the news pane"
# The pane's content below its heading "活动公告", in the main window: the page has a heading and
# a list (five lines of text and more), the link one line (and its underline).
news_x=$((mx + 10)) news_y=$((my + 262)) news_w=190 news_h=222  # left of its scroll bar
news_lines() {
    grab "$work/screen.png" || return 1
    lines=$(text_lines "$news_x" "$news_y" "$news_w" "$news_h")
    [ "$lines" -ge 5 ]
}
if [ -e "$work/app/modules/ombrix-news-view.so" ]; then
    # The client shows the page in its own process on Wayland (the browser view's module).
    poll 300 news_lines || fail "the news pane shows no page ($lines lines of text)"
    grab_still
    save_area sway-news.png $((mx - 20)) $((my - 20)) $((783 + 40)) $((619 + 40))
    echo "news page: shown ($lines lines of text)"
else
    news_lines || true
    [ "$lines" -ge 1 ] || fail "the news pane is empty"
    save_area sway-news.png $((mx - 20)) $((my - 20)) $((783 + 40)) $((619 + 40))
    echo "news page: SKIPPED: this client shows the link only on Wayland ($lines lines of text)"
fi

# ---- 7. hang up, close -------------------------------------------------------------------------

echo "== hang up and close"
click $((mx + 677)) $((my + 172))
poll 300 grep -q '"event": "deactivate"' "$work/mock.log" || fail "no hang-up"
click $((mx + 762)) $((my + 19))
poll 300 sh -c "! kill -0 $client 2>/dev/null" || fail "the program did not end"
code=0
wait "$client" || code=$?
client=""
[ "$code" = 0 ] || fail "exit code $code"
echo "passed"
