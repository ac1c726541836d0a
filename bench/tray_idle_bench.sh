#!/bin/sh
# What the connected client costs while it waits in the notification area, beside an idle empty
# Qt program. On a private Xvfb with a window manager and a panel that takes the tray icon
# (xfwm4, tint2), against ombrix-server with demo data and the scripted NetworkManager on a
# private system bus (the desktop walkthrough's set-up), the client logs in as demo/demo123 with
# real input, picks a game, connects and goes to the tray; the empty dialog of the start-up
# benchmark runs beside it all the while. From --settle seconds after the window went to the
# tray, over --seconds seconds, for each program:
#   - wake-ups: its threads' context switches (each time a thread stops running is one wake-up
#     ended), counted by `perf stat -e context-switches` over all its threads, those that end
#     meanwhile included; without perf the sum of voluntary and nonvoluntary switches of
#     /proc/PID/task/*/status over the threads alive at both ends (per thread with --threads);
#   - CPU time: perf's task-clock, and the process's utime + stime (/proc/PID/stat, clock
#     ticks, threads that ended included);
#   - VmRSS at the end.
#
#   tray_idle_bench.sh --build DIR [--seconds S] [--settle S] [--client EXE] [--threads]
#                      [--strace FILE] [--smaps FILE] [--tray tint2|trayer]
#
# DIR is the CMake build folder (build/default): program/, server/ombrix-server,
# src/cli/ombrix-cli and bench/ombrix_empty_dialog are taken from it; --client replaces the
# program folder's ombrix (a build of another commit, say). --strace FILE then traces the
# client's system calls for 20 s more (`strace -f -tt`) into FILE, to see who wakes. --smaps FILE
# copies the client's /proc/PID/smaps at the end of the measurement, to see what its VmRSS is.
# --tray trayer holds the icon in trayer (a bare notification area: no clock, no task list)
# instead of tint2's panel, whose redraws reach the icon too. As root the client runs without
# CAP_NET_ADMIN (setpriv), as a user's would: its routes go to NetworkManager. Needs Xvfb, xfwm4,
# tint2, xdotool, xwininfo, ImageMagick, dbus-daemon and python3-dbusmock; perf (linux-perf) for
# the exact figures; fping, when installed, for the floor of one echo request a second.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=''
seconds=60
settle=10
client_exe=''
threads=0
strace_file=''
smaps_file=''
tray=tint2
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --client) client_exe=$2; shift 2 ;;
    --threads) threads=1; shift ;;
    --strace) strace_file=$2; shift 2 ;;
    --smaps) smaps_file=$2; shift 2 ;;
    --tray) tray=$2; shift 2 ;;
    *) sed -n '2,33p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
[ -n "$build" ] || { echo "tray_idle_bench: --build DIR is needed" >&2; exit 2; }
build=$(cd "$build" && pwd)
program="$build/program"
server="$build/server/ombrix-server"
cli="$build/src/cli/ombrix-cli"
empty="$build/bench/ombrix_empty_dialog"
mock="$here/../tests/dialer/nm_mock.py"
for f in "$program/ombrix" "$server" "$cli" "$empty" ${client_exe:+"$client_exe"}; do
    [ -x "$f" ] || { echo "tray_idle_bench: $f is missing (build it first)" >&2; exit 1; }
done

# The scratch folder and the waits; the display, the buses, the mock, the service and the
# screen reads of the walkthroughs.
# shellcheck source=tests/support/script_session.sh
. "$here/../tests/support/script_session.sh"
# shellcheck source=tests/gui/desktop_session.sh
. "$here/../tests/gui/desktop_session.sh"
require_tools Xvfb xfwm4 "$tray" xdotool xwininfo import dbus-daemon
require_dbusmock
require_net_admin_drop
run_client=$without_net_admin
begin_scratch tray-idle
out="$work/out"
fail() {
    echo "tray_idle_bench: $*" >&2
    tail -20 "$work/client.log" >&2 2>/dev/null || true
    exit 1
}

# ---- what is measured ------------------------------------------------------------------------

# utime + stime of process $1 in clock ticks, threads that ended included: the fields after the
# command name (which may hold spaces) in parentheses.
stat_ticks() {
    sed 's/^.*) //' /proc/"$1"/stat | awk '{ print $12 + $13 }'
}
# "ID NAME WAKEUPS RUN_NS" per thread of process $1, one a line.
thread_counters() {
    for task in /proc/"$1"/task/*; do
        w=$(awk '/^(non)?voluntary_ctxt_switches:/ { s += $2 } END { print s + 0 }' \
            "$task/status" 2>/dev/null || echo 0)
        r=$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null || echo 0)
        echo "${task##*/} $(tr ' ' '_' <"$task/comm") $w $r"
    done
}
# "WAKEUPS RUN_NS" summed over the threads of the snapshots $1 and $2 that are in both.
alive_both() {
    awk 'NR == FNR { w[$1] = $3; r[$1] = $4; next }
         ($1 in w) { tw += $3 - w[$1]; tr += $4 - r[$1] }
         END { printf "%d %d\n", tw, tr }' "$1" "$2"
}
vmrss_mb() {
    awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/status
}

# ---- the desktop, the service, the client ----------------------------------------------------

start_display
start_buses
start_mock "$python" "$mock"
start_service "$server"
prepare_program_folder "$program" "$cli"
[ -z "$client_exe" ] || cp "$client_exe" "$work/app/ombrix"
mkdir -p "$out"
if [ "$tray" = tint2 ]; then
    start_desktop
else
    xfwm4 --compositor=off --sm-client-disable >"$work/xfwm4.log" 2>&1 &
    pids="$pids $!"
    poll 100 wm_running || fail "xfwm4 did not start"
    trayer --edge bottom --align right --widthtype request --heighttype pixel --height 24 \
        >"$work/trayer.log" 2>&1 &
    pids="$pids $!"
    poll 100 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null || true
    sleep 1  # trayer takes the tray's selection about a second after its start
fi

"$empty" >"$work/empty.log" 2>&1 &
empty_pid=$!
pids="$pids $empty_pid"

# shellcheck disable=SC2086
(cd "$work/app" && QT_QPA_PLATFORM=xcb exec $run_client ./ombrix) >"$work/client.log" 2>&1 &
client=$!
pids="$pids $client"

gone() { ! xdotool search --onlyvisible --class '^ombrix$' 2>/dev/null | grep -qx "$1"; }
placed() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$X" != 0 ] || [ "$Y" != 0 ] || return 1
    x0=$X y0=$Y
    sleep 0.2
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$X" = "$x0" ] && [ "$Y" = "$y0" ]
}
click() { xdotool mousemove "$1" "$2" click 1; }

poll 300 new_window "" || fail "no login window"
login=$win
poll 100 placed "$login" || fail "the login window does not keep its place"
lx=$X ly=$Y
xdotool type --delay 30 demo
click $((lx + 150)) $((ly + 166))
xdotool type --delay 30 demo123
click $((lx + 305)) $((ly + 145))
poll 300 gone "$login" || fail "the login window stayed"
poll 300 new_window "" || fail "no main window"
main=$win
poll 100 placed "$main" || fail "the main window does not keep its place"
mx=$X my=$Y
# demo has no user.dat yet: the box asking for a game comes over the shown main window.
poll 300 new_window "$main" || fail "no box over the main window"
poll 100 placed "$win" || fail "the box does not keep its place"
xdotool key Return
poll 300 gone "$win" || fail "the box stayed"
poll 300 shows_text $((mx + 335)) $((my + 178)) 170 18 || fail "no line in the line box"
click $((mx + 572)) $((my + 156))
poll 300 new_window "$main" || fail "no game list"
games=$win
poll 100 placed "$games" || fail "the game list does not keep its place"
gx=$X gy=$Y
xdotool type --delay 30 lol
poll 300 shows_text $((gx + 30)) $((gy + 65)) 300 12 || fail "the game list found nothing"
click $((gx + 76)) $((gy + 71))
poll 300 gone "$games" || fail "the game list stayed"
click $((mx + 678)) $((my + 170))
poll 300 grep -q '"event": "activate"' "$work/mock.log" || fail "no dial"
poll 300 gone "$main" || fail "the window stayed after connecting"
echo "connected, the window in the tray ($tray); measuring from ${settle} s later for ${seconds} s"
# The floor of a line watched at one request a second: fping sending the same 212-byte echo
# request to the tunnel's far end (the mock's peer, on loopback, where the kernel's answer runs
# in the sender's system call) once a second, measured the same way.
ping_pid=''
if command -v fping >/dev/null 2>&1; then
    fping -l -q -p 1000 -b 204 127.20.1.1 >"$work/fping.log" 2>&1 &
    ping_pid=$!
    pids="$pids $ping_pid"
fi

# ---- the measurement -------------------------------------------------------------------------

sleep "$settle"
loadavg_before=$(cut -d' ' -f1-3 /proc/loadavg)
thread_counters "$client" >"$work/client-before"
thread_counters "$empty_pid" >"$work/empty-before"
[ -z "$ping_pid" ] || thread_counters "$ping_pid" >"$work/ping-before"
c0t=$(stat_ticks "$client") e0t=$(stat_ticks "$empty_pid")
[ -z "$ping_pid" ] || p0t=$(stat_ticks "$ping_pid")
perf_pids=""
if command -v perf >/dev/null 2>&1; then
    for p in "$client" "$empty_pid" $ping_pid; do
        perf stat -x, -e context-switches,task-clock -p "$p" -o "$work/perf-$p" \
            -- sleep "$seconds" 2>/dev/null &
        perf_pids="$perf_pids $!"
    done
fi
sleep "$seconds"
for p in $perf_pids; do wait "$p" || true; done
thread_counters "$client" >"$work/client-after"
thread_counters "$empty_pid" >"$work/empty-after"
[ -z "$ping_pid" ] || thread_counters "$ping_pid" >"$work/ping-after"
c1t=$(stat_ticks "$client") e1t=$(stat_ticks "$empty_pid")
[ -z "$ping_pid" ] || p1t=$(stat_ticks "$ping_pid")
set -- $(alive_both "$work/client-before" "$work/client-after") \
    $(alive_both "$work/empty-before" "$work/empty-after")
cw=$1 cr=$2 ew=$3 er=$4
kill -0 "$client" 2>/dev/null || fail "the client ended"
[ -z "$smaps_file" ] || cp /proc/"$client"/smaps "$smaps_file"
gone "$main" || fail "the main window came back during the measurement"
loadavg_after=$(cut -d' ' -f1-3 /proc/loadavg)
hz=$(getconf CLK_TCK)

# perf's count of event $2 for process $1, empty without it ("<not counted>" is 0: the process
# never ran).
perf_count() {
    [ -s "$work/perf-$1" ] || return 0
    awk -F, -v e="$2" 'index($3, e) == 1 { v = $1; if (v ~ /not counted/) v = 0; print v }' \
        "$work/perf-$1"
}
report() {
    awk -v name="$1" -v w="$2" -v ns="$3" -v t="$4" -v s="$seconds" -v hz="$hz" -v rss="$5" \
        -v pw="$6" -v pms="$7" 'BEGIN {
        if (pw != "") {
            printf "%-20s wake-ups %5d (%.2f/s)  CPU %7.2f ms (%.2f ms/min)  stat %3d ms  VmRSS %s MB\n",
                name, pw, pw / s, pms, pms * 60 / s, t * 1000 / hz, rss
            printf "%-20s   threads alive at both ends: %d wake-ups, %.2f ms\n", "", w, ns / 1e6
        } else
            printf "%-20s wake-ups %5d (%.2f/s)  CPU %7.2f ms (%.2f ms/min)  stat %3d ms  VmRSS %s MB (threads alive at both ends)\n",
                name, w, w / s, ns / 1e6, ns / 1e6 * 60 / s, t * 1000 / hz, rss }'
}
report "ombrix (tray)" "$cw" "$cr" $((c1t - c0t)) "$(vmrss_mb "$client")" \
    "$(perf_count "$client" context-switches)" "$(perf_count "$client" task-clock)"
report "ombrix_empty_dialog" "$ew" "$er" $((e1t - e0t)) "$(vmrss_mb "$empty_pid")" \
    "$(perf_count "$empty_pid" context-switches)" "$(perf_count "$empty_pid" task-clock)"
if [ -n "$ping_pid" ]; then
    set -- $(alive_both "$work/ping-before" "$work/ping-after")
    report "fping, 1 a second" "$1" "$2" $((p1t - p0t)) "$(vmrss_mb "$ping_pid")" \
        "$(perf_count "$ping_pid" context-switches)" "$(perf_count "$ping_pid" task-clock)"
fi
if [ "$threads" = 1 ]; then
    echo "per thread alive at both ends (id name wake-ups CPU ms):"
    awk 'NR == FNR { w[$1] = $3; r[$1] = $4; next }
         ($1 in w) { printf "  %-8s %-18s %6d %8.2f\n", $1, $2, $3 - w[$1], ($4 - r[$1]) / 1e6 }' \
        "$work/client-before" "$work/client-after"
fi
echo "load average before: $loadavg_before, after: $loadavg_after"
if [ -n "$strace_file" ]; then
    timeout -s INT 20 strace -f -tt -p "$client" -o "$strace_file" 2>/dev/null || true
    echo "system calls of 20 s: $(grep -vc 'resumed>\|+++' "$strace_file") in $strace_file"
fi
