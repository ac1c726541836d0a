#!/usr/bin/env bash
# The main window's start and the memory of the client with its news pane, under a private Xvfb
# against a local ombrix-server with demo data. Each run starts the client from a copy of the
# program folder, logs in as demo/demo123 with real input (xdotool types, ombrix_window_clock
# clicks) and measures:
#   - the time from the login click until the main window is mapped (the X server's notice,
#     taken by ombrix_window_clock);
#   - with the pane: the time until the pane's window (ombrix-news) is viewable;
#   - the memory of the client's whole process tree (ombrix, ombrix-news and the engine's
#     QtWebEngineProcess children): the sum of VmRSS, and of Pss where smaps_rollup is readable,
#     the settle time after the pane has shown and the engine has started the page's renderer
#     (the service's news page is loaded by then);
#   - the same after the window's own minimise button (the main window destroys the pane then,
#     as when it hides in the notification area), once ombrix-news has ended.
# The runs without a pane use a copy of the program folder without ombrix-news: the client
# cannot start it and shows the link to the news page instead. Each round also starts the two
# floors of the start-up benchmark, the empty dialog and the one with a Chinese label: the
# figures end with the client's over each floor's start (medians of wall time, of CPU time from
# the click and of VmRSS) and the load average before and after.
# The client links the connected line's chart (CLineChart, QPainter only; the script checks
# that it is linked), so every figure includes its code; the widget itself is made at the
# first connection, after what is measured here.
#
#   main_window_bench.sh --build DIR [--runs N] [--settle-ms MS] [--timeout S]
#                        [--program-dir DIR] [--server EXE] [--cli EXE] [--empty EXE]
#                        [--clock EXE] [--screenshot FILE]
#
# DIR is the CMake build folder (build/default): program/ (ombrix, ombrix-news and the program
# files), server/ombrix-server, src/cli/ombrix-cli, bench/ombrix_empty_dialog and
# bench/ombrix_window_clock are taken from it unless named.
# --screenshot saves the main window with the pane of the first run. Needs Xvfb, xdotool and
# xwininfo (import for --screenshot).

set -euo pipefail

# shellcheck source=bench/window_bench_session.sh
. "$(dirname "$0")/window_bench_session.sh"

title='珀汐网络加速器'
runs=5
settle_ms=3000
timeout_s=60
build=''
program_dir=''
server=''
cli=''
empty=''
clock=''
screenshot=''

usage()
{
    sed -n '2,32p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit "${1:-2}"
}

while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="${2:?}"; shift 2 ;;
    --runs) runs="${2:?}"; shift 2 ;;
    --settle-ms) settle_ms="${2:?}"; shift 2 ;;
    --timeout) timeout_s="${2:?}"; shift 2 ;;
    --program-dir) program_dir="${2:?}"; shift 2 ;;
    --server) server="${2:?}"; shift 2 ;;
    --cli) cli="${2:?}"; shift 2 ;;
    --empty) empty="${2:?}"; shift 2 ;;
    --clock) clock="${2:?}"; shift 2 ;;
    --screenshot) screenshot="${2:?}"; shift 2 ;;
    -h | --help) usage 0 ;;
    *) echo "main_window_bench: unknown argument $1" >&2; usage ;;
    esac
done
[ -n "$build" ] || usage
require_positive_runs "$runs"
tools="Xvfb xdotool xwininfo"
[ -z "$screenshot" ] || tools="$tools import"
# shellcheck disable=SC2086  # one word a tool
require_bench_tools $tools

build="$(cd "$build" && pwd)"
program_dir="${program_dir:-$build/program}"
server="${server:-$build/server/ombrix-server}"
cli="${cli:-$build/src/cli/ombrix-cli}"
empty="${empty:-$build/bench/ombrix_empty_dialog}"
clock="${clock:-$build/bench/ombrix_window_clock}"
for f in "$program_dir/ombrix" "$program_dir/ombrix-news" "$server" "$cli" "$empty" "$clock"; do
    [ -x "$f" ] || { echo "main_window_bench: $f is missing (build it first)" >&2; exit 1; }
done
[ -z "$screenshot" ] || screenshot="$(cd "$(dirname "$screenshot")" && pwd)/$(basename "$screenshot")"
# The chart's class name is in its meta-object data, stripped or not.
grep -aq 'CLineChart' "$program_dir/ombrix" ||
    { echo "main_window_bench: $program_dir/ombrix has no line chart (an older build?)" >&2; exit 1; }
echo "line chart: linked into $program_dir/ombrix"

work="$(mktemp -d "${TMPDIR:-/tmp}/ombrix-main-window.XXXXXX")"
xvfb_pid=''
bus_pid=''
server_pid=''
client_pid=''
clock_pid=''

# The process and all its descendants, one id a line.
process_tree()
{
    ps -e -o pid=,ppid= | awk -v root="$1" '
        { parent[$1] = $2; order[NR] = $1 }
        END {
            inside[root] = 1; print root
            do {
                grown = 0
                for (i = 1; i <= NR; i++) {
                    p = order[i]
                    if (!(p in inside) && (parent[p] in inside)) { inside[p] = 1; print p; grown = 1 }
                }
            } while (grown)
        }'
}

stop_client()
{
    [ -n "$client_pid" ] || return 0
    local tree
    tree="$(process_tree "$client_pid")"
    stop_pid "$client_pid"
    # Whatever of the tree is left (it should end with the client's standard input).
    for pid in $tree; do kill -KILL "$pid" 2>/dev/null || true; done
    client_pid=''
}

cleanup()
{
    stop_client
    stop_pid "$clock_pid"
    stop_pid "$server_pid"
    stop_pid "$bus_pid"
    stop_pid "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

now_ns() { date +%s%N; }
sleep_ms() { sleep "$(awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }')"; }

start_display
start_session_bus

start_demo_server "$server"

# Two copies of the program folder against that service: with the pane's program, and without.
# Both hold a user.dat, so the main window starts without asking for a game first.
printf '英雄联盟;#;;' >"$work/user.plain"
for variant in pane link; do
    folder="$work/$variant"
    cp -r "$program_dir" "$folder"
    for setting in "ServiceBase ${url}newip/" "NewsPage ${url}rssnew.html" \
        "AddressLookupPage ${url}ip2city.asp"; do
        # shellcheck disable=SC2086
        "$cli" --app-folder "$folder" settings set Build $setting >/dev/null
    done
    "$cli" data encode user "$work/user.plain" "$folder/user.dat" >/dev/null
done
rm "$work/link/ombrix-news"

# A visible window of the process with the client's title other than `$2`; waits at most
# timeout_s. Prints its id.
find_window()
{
    local pid="$1" other="$2" deadline w
    deadline=$(($(now_ns) + timeout_s * 1000000000))
    while [ "$(now_ns)" -lt "$deadline" ]; do
        for w in $(xdotool search --onlyvisible --name "$title" 2>/dev/null || true); do
            [ "$w" != "$other" ] || continue
            if [ "$(xdotool getwindowpid "$w" 2>/dev/null || true)" = "$pid" ]; then
                echo "$w"
                return 0
            fi
        done
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.005
    done
    return 1
}

# The ombrix-news child of the client, once its window is viewable; waits at most timeout_s.
# Prints its process id.
find_pane()
{
    local deadline news
    deadline=$(($(now_ns) + timeout_s * 1000000000))
    while [ "$(now_ns)" -lt "$deadline" ]; do
        news="$(pgrep -P "$client_pid" -x ombrix-news | head -n1 || true)"
        if [ -n "$news" ] && [ -n "$(xdotool search --onlyvisible --pid "$news" 2>/dev/null || true)" ]; then
            echo "$news"
            return 0
        fi
        sleep 0.005
    done
    return 1
}

# Waits (at most timeout_s) until the engine runs a renderer below the client, which it starts
# for the page.
wait_renderer()
{
    local deadline pid
    deadline=$(($(now_ns) + timeout_s * 1000000000))
    while [ "$(now_ns)" -lt "$deadline" ]; do
        for pid in $(process_tree "$client_pid"); do
            tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- '--type=renderer' && return 0
        done
        sleep 0.02
    done
    return 1
}

# Waits (at most timeout_s) until the client has no ombrix-news child any more.
wait_pane_gone()
{
    local deadline
    deadline=$(($(now_ns) + timeout_s * 1000000000))
    while [ "$(now_ns)" -lt "$deadline" ]; do
        pgrep -P "$client_pid" -x ombrix-news >/dev/null || return 0
        sleep 0.02
    done
    return 1
}

# "PROCESSES RSS_KB PSS_KB" of the client's process tree now (PSS 0 where unreadable).
tree_memory()
{
    local count=0 rss=0 pss=0 pid r p
    for pid in $(process_tree "$client_pid"); do
        r="$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
        [ -n "$r" ] || continue
        p="$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || true)"
        count=$((count + 1))
        rss=$((rss + r))
        pss=$((pss + ${p:-0}))
    done
    echo "$count $rss $pss"
}

# One start of the empty dialog; appends "WINDOW_US CPU_MS RSS_KB" to $work/empty.txt (the
# clock's time and CPU time at the window's mapping). With --label: the dialog with one Chinese
# label, into $work/label.txt.
measure_empty()
{
    local us pid cpu rss into=empty
    [ "${1:-}" = --label ] && into=label
    : >"$work/clock.out"
    "$clock" start "$title" --timeout "$timeout_s" -- "$empty" "$@" >"$work/clock.out" 2>>"$work/empty.log" &
    clock_pid=$!
    while [ ! -s "$work/clock.out" ]; do
        kill -0 "$clock_pid" 2>/dev/null || { echo "main_window_bench: no empty dialog" >&2; return 1; }
        sleep 0.01
    done
    read -r us pid cpu <"$work/clock.out"
    client_pid="$pid"
    sleep_ms 500
    rss="$(awk '/^VmRSS:/ { print $2 }' "/proc/$client_pid/status")"
    stop_client
    wait "$clock_pid" 2>/dev/null || true
    clock_pid=''
    echo "$us $cpu $rss" >>"$work/$into.txt"
}

# One run of a variant; appends "LOGIN_TO_WINDOW_US PANE_US N RSS PSS N_MIN RSS_MIN PSS_MIN CPU_MS"
# to $work/VARIANT.txt (PANE_US 0 without a pane; CPU_MS: the client's from the click until the
# main window is mapped).
measure()
{
    local variant="$1" folder="$work/$1" login main x y start pane_us=0 news='' shown
    local click_us click_cpu
    export XDG_CONFIG_HOME="$work/config"
    rm -rf "$XDG_CONFIG_HOME"
    mkdir -p "$XDG_CONFIG_HOME"
    (cd "$folder" && exec ./ombrix) >>"$work/client.log" 2>&1 &
    client_pid=$!
    login="$(find_window "$client_pid" '')" || { echo "main_window_bench: no login window" >&2; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$login")"
    x=$X
    y=$Y
    xdotool mousemove $((x + 150)) $((y + 125)) click 1 type --delay 10 demo
    xdotool mousemove $((x + 150)) $((y + 166)) click 1 type --delay 10 demo123
    start="$(now_ns)"
    # The clock clicks "log in" and takes the time until the main window is mapped.
    read -r click_us click_cpu < <("$clock" click $((x + 305)) $((y + 145)) "$client_pid" "$title" \
        --timeout "$timeout_s") || { echo "main_window_bench: no main window" >&2; return 1; }
    main="$(find_window "$client_pid" "$login")" || { echo "main_window_bench: no main window" >&2; return 1; }
    if [ "$variant" = pane ]; then
        news="$(find_pane)" || { echo "main_window_bench: the pane did not show" >&2; return 1; }
        shown="$(now_ns)"
        pane_us=$(((shown - start) / 1000))
        wait_renderer || { echo "main_window_bench: the engine started no renderer" >&2; return 1; }
    fi
    sleep_ms "$settle_ms"
    if [ -n "$screenshot" ] && [ "$variant" = pane ] && [ ! -e "$screenshot" ]; then
        import -window "$main" "$screenshot"
    fi
    local loaded
    loaded="$(tree_memory)"
    # The window's own minimise button (716,8 28x22 in the shipped skin).
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove $((X + 730)) $((Y + 19)) click 1
    wait_pane_gone || { echo "main_window_bench: ombrix-news stayed after minimising" >&2; return 1; }
    sleep_ms 1000
    local minimised
    minimised="$(tree_memory)"
    stop_client
    echo "$click_us $pane_us $loaded $minimised $click_cpu" >>"$work/$variant.txt"
}

# min median max of a column of numbers.
stats()
{
    sort -n | awk '{ v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%s %s %s\n", v[1], m, v[NR] }'
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# A warm-up run of each (file cache, font cache), then the three in turn under the same load.
measure pane
measure link
measure_empty
measure_empty --label
: >"$work/pane.txt"
: >"$work/link.txt"
: >"$work/empty.txt"
: >"$work/label.txt"
for _ in $(seq "$runs"); do
    measure pane
    measure link
    measure_empty
    measure_empty --label
done

column() { awk -v c="$2" -v d="${3:-1}" '{ print $c / d }' "$work/$1.txt" | stats; }
for variant in pane link; do
    read -r wmin wmed wmax < <(column "$variant" 1 1000)
    read -r _ n _ < <(column "$variant" 3)
    read -r _ rss _ < <(column "$variant" 4 1024)
    read -r _ pss _ < <(column "$variant" 5 1024)
    read -r _ nmin _ < <(column "$variant" 6)
    read -r _ rssmin _ < <(column "$variant" 7 1024)
    read -r _ pssmin _ < <(column "$variant" 8 1024)
    label="with pane"
    [ "$variant" = pane ] || label="link only"
    printf '%-9s login click -> main window: min %.0f  median %.0f  max %.0f ms\n' \
        "$label" "$wmin" "$wmed" "$wmax"
    if [ "$variant" = pane ]; then
        read -r pmin pmed pmax < <(column pane 2 1000)
        printf '%-9s login click -> pane shown:  min %.0f  median %.0f  max %.0f ms\n' \
            "" "$pmin" "$pmed" "$pmax"
    fi
    printf '%-9s shown:     %s processes, RSS %.1f MB, PSS %.1f MB\n' "" "$n" "$rss" "$pss"
    printf '%-9s minimised: %s processes, RSS %.1f MB, PSS %.1f MB  (medians of %d runs)\n' \
        "" "$nmin" "$rssmin" "$pssmin" "$runs"
done

read -r _ lmed _ < <(column link 1 1000)
read -r _ pmed _ < <(column pane 1 1000)
read -r _ lcpu _ < <(column link 9)
read -r _ lrss _ < <(column link 4 1024)
for floor in empty label; do
    read -r emin emed emax < <(column "$floor" 1 1000)
    read -r _ ecpu _ < <(column "$floor" 2)
    read -r _ erss _ < <(column "$floor" 3 1024)
    name="empty dialog"
    [ "$floor" = empty ] || name="labelled dialog"
    printf '%s start -> window: min %.0f  median %.0f  max %.0f ms (CPU %.1f ms); VmRSS %.1f MB\n' \
        "$name" "$emin" "$emed" "$emax" "$ecpu" "$erss"
    awk -v l="$lmed" -v p="$pmed" -v e="$emed" -v lc="$lcpu" -v ec="$ecpu" -v lr="$lrss" -v er="$erss" \
        -v f="$floor" \
        'BEGIN { printf "main window/%s start: time %.2f x (link only), %.2f x (with pane); CPU %.2f x (link only); VmRSS %.2f x (link only)\n",
                        f, l / e, p / e, lc / ec, lr / er }'
done
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
