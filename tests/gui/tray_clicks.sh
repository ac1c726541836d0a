#!/bin/sh
# The client's tray icon under a private Xvfb with trayer as the notification area, driven with
# real pointer and keyboard input (xdotool):
#   tray_clicks.sh TRAY_SHOWCASE OUT_FOLDER
# 1. an icon created with a balloon shows it next to the icon (tray-balloon.png);
# 2. left clicks: the first posts "show", which changes nothing while the window is shown; from
#    then on each one hides or shows the window, and a double click does both;
# 3. a right click opens the menu "显示窗口", "缩小窗口", "断开连接" with the default item bold
#    (tray-menu.png); an item chosen with the keys and one clicked post their commands;
# 4. deleting the tray object (on the disconnect command) takes the icon out of the
#    notification area.
# Exit code 77 (skipped) when Xvfb, trayer, xdotool, xwininfo or import is missing.
set -eu
showcase=$1
out=$2

# The scratch folder, the waits, fail; the private display.
# shellcheck source=tests/support/script_session.sh
. "$(dirname "$0")/../support/script_session.sh"
# shellcheck source=tests/gui/desktop_session.sh
. "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb trayer xdotool xwininfo import
mkdir -p "$out"
begin_scratch tray-clicks
failure_details() {
    echo "-- showcase output:"; cat "$work/showcase.out" 2>/dev/null || true
    echo "-- showcase errors:"; tail -20 "$work/showcase.err" 2>/dev/null || true
}

start_display 800x600

trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
    --height 32 >"$work/trayer.log" 2>&1 &
pids="$pids $!"

# Starts the showcase with the given options; its lines go to showcase.out.
start_showcase() {
    seen=0
    : >"$work/showcase.out"
    QT_QPA_PLATFORM=xcb "$showcase" --seconds 120 "$@" >"$work/showcase.out" \
        2>"$work/showcase.err" &
    showcase_pid=$!
    pids="$pids $showcase_pid"
}

stop_showcase() {
    kill "$showcase_pid" 2>/dev/null || true
    wait "$showcase_pid" 2>/dev/null || true
}

# Waits (at most 30 s) for the showcase's next line and sets `line` to it.
next_line() {
    tries=0
    while [ "$(wc -l <"$work/showcase.out")" -le "$seen" ]; do
        if ! kill -0 "$showcase_pid" 2>/dev/null; then
            wait "$showcase_pid" && code=0 || code=$?
            [ "$code" = 77 ] && { echo "skipped: no notification area"; exit 77; }
            fail "the showcase ended with $code"
        fi
        tries=$((tries + 1))
        [ $tries -lt 300 ] || fail "no line after: $(sed -n "${seen}p" "$work/showcase.out")"
        sleep 0.1
    done
    seen=$((seen + 1))
    line=$(sed -n "${seen}p" "$work/showcase.out")
}

expect_line() {
    next_line
    [ "$line" = "$1" ] || fail "expected '$1', got '$line'"
}

# Before a screenshot: waits (at most 10 s) for the screen to be still. It only makes a
# better picture, so a screen that keeps changing is taken as it is.
wait_still() { poll 100 screen_still || true; }

# The showcase's windows other than the target: "WIDTH HEIGHT X Y" each, absolute.
showcase_windows() {
    xwininfo -root -tree |
        sed -n 's/.*"ombrix-tray-showcase": ("ombrix-tray-showcase".* \([0-9]*\)x\([0-9]*\)[-+][-0-9]*[-+][-0-9]* *+\([-0-9]*\)+\([-0-9]*\)$/\1 \2 \3 \4/p'
}

# The icon's window inside trayer, which keeps it in its 32-pixel panel: sets icon_x, icon_y
# to a point on its lower half (away from the balloon); false when it is not there.
find_icon() {
    geometry=$(showcase_windows | while read -r w h x y; do
        [ "$h" -le 32 ] && echo "$((x + w / 2)) $((y + h * 3 / 4))"
    done | head -1)
    [ -n "$geometry" ] || return 1
    icon_x=${geometry% *}
    icon_y=${geometry#* }
}

# The balloon: a window of the showcase taller than the panel.
find_balloon() {
    showcase_windows | while read -r w h x y; do [ "$h" -gt 32 ] && echo yes; done | grep -q yes
}

wait_icon() { poll 300 find_icon || fail "the icon is not in the notification area"; }
icon_gone() { ! find_icon; }

target_visible() {
    xdotool search --onlyvisible --name '^ombrix-tray-target$' >/dev/null 2>&1
}
target_hidden() { ! target_visible; }

echo "== the balloon"
start_showcase --balloon
expect_line "ready"
wait_icon
poll 300 find_balloon || fail "no balloon"
wait_still
import -window root "$out/tray-balloon.png"
stop_showcase

echo "== left clicks"
start_showcase
expect_line "ready"
wait_icon
poll 300 target_visible || fail "the window is not shown at the start"
xdotool mousemove "$icon_x" "$icon_y" click 1
expect_line "command 32779 visible"
for state in "32780 hidden" "32779 visible" "32780 hidden" "32779 visible"; do
    xdotool click 1
    expect_line "command $state"
done
poll 300 target_visible || fail "the window is hidden after 'show'"
xdotool click --repeat 2 --delay 80 1
expect_line "command 32780 hidden"
expect_line "command 32779 visible"

echo "== the menu"
xdotool click 3
next_line
case "$line" in
    "menu 显示窗口@"*" 缩小窗口*@"*" - 断开连接@"*) ;;
    *) fail "menu: $line" ;;
esac
wait_still
import -window root "$out/tray-menu.png"
# Down, Down: the second item.
xdotool key Down Down Return
expect_line "command 32780 hidden"
poll 300 target_hidden || fail "the window is shown after 'shrink'"

# A second right press on the same point within the double-click time (400 ms) is a double
# click to Qt, not a press that opens the menu: a user's next click comes later.
sleep 0.5
xdotool mousemove "$icon_x" "$icon_y" click 3
next_line
case "$line" in
    "menu 显示窗口*@"*" 缩小窗口@"*" - 断开连接@"*) ;;
    *) fail "menu: $line" ;;
esac
point=${line##*断开连接@}
xdotool mousemove "${point%,*}" "${point#*,}" click 1
expect_line "command 32776 hidden"
expect_line "removed"
poll 300 icon_gone || fail "the icon stayed after the tray was deleted"
stop_showcase
echo "passed"
