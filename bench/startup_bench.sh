#!/usr/bin/env bash
# Start-up time and memory of the desktop client against two floors, under a private Xvfb: an
# empty Qt dialog, and the same dialog with one Chinese label (`ombrix_empty_dialog --label`),
# which loads the fonts a window of Chinese text needs. For each program and run: the time from the program's start until its window
# titled "珀汐网络加速器" is mapped (the X server's notice, taken by ombrix_window_clock), the CPU
# time used until then, and VmRSS and VmHWM a moment later (after the first paint). It ends with
# the client's figures over each floor's (medians of wall time, CPU time and VmRSS) and the
# load average before and after. The client talks to a local ombrix-server with demo data, from a copy of the program folder, with a private XDG_CONFIG_HOME; after the
# warm-up run it finds the catalogue cache (seti.dat) and the stored version marker, as on every
# start but the first.
#
#   startup_bench.sh --build DIR [--runs N] [--settle-ms MS] [--timeout S]
#                    [--fonts all|fresh|both] [--font-packages "PKG ..."]
#                    [--client EXE] [--empty EXE] [--server EXE] [--cli EXE] [--clock EXE]
#
# --fonts fresh runs all three programs under a fontconfig set-up of their own that lists only
# the font files of --font-packages (default: fonts-wqy-microhei and fonts-dejavu-core, the fonts
# a machine has after the build packages of scripts/packages.sh), with the system's rules and a
# cache of its own built beforehand; --fonts both measures with the machine's fonts (all, the
# default) and then with those, and prints the ratios of each.
#
# DIR is the CMake build folder (build/default): program/ombrix, bench/ombrix_empty_dialog,
# bench/ombrix_window_clock, server/ombrix-server and src/cli/ombrix-cli are taken from it unless
# named. The client's folder is the program folder that is copied. Needs Xvfb.

set -euo pipefail

# shellcheck source=bench/window_bench_session.sh
. "$(dirname "$0")/window_bench_session.sh"

title='珀汐网络加速器'
runs=10
settle_ms=500
timeout_s=20
build=''
client=''
empty=''
server=''
cli=''
clock=''
fonts=all
font_packages='fonts-wqy-microhei fonts-dejavu-core'

usage()
{
    sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit "${1:-2}"
}

while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="${2:?}"; shift 2 ;;
    --runs) runs="${2:?}"; shift 2 ;;
    --settle-ms) settle_ms="${2:?}"; shift 2 ;;
    --timeout) timeout_s="${2:?}"; shift 2 ;;
    --client) client="${2:?}"; shift 2 ;;
    --empty) empty="${2:?}"; shift 2 ;;
    --server) server="${2:?}"; shift 2 ;;
    --cli) cli="${2:?}"; shift 2 ;;
    --clock) clock="${2:?}"; shift 2 ;;
    --fonts) fonts="${2:?}"; shift 2 ;;
    --font-packages) font_packages="${2:?}"; shift 2 ;;
    -h | --help) usage 0 ;;
    *) echo "startup_bench: unknown argument $1" >&2; usage ;;
    esac
done
[ -n "$build" ] || usage
require_positive_runs "$runs"
case "$fonts" in all | fresh | both) ;; *) echo "startup_bench: --fonts is all, fresh or both" >&2; exit 2 ;; esac
require_bench_tools Xvfb

build="$(cd "$build" && pwd)"
client="${client:-$build/program/ombrix}"
empty="${empty:-$build/bench/ombrix_empty_dialog}"
server="${server:-$build/server/ombrix-server}"
cli="${cli:-$build/src/cli/ombrix-cli}"
clock="${clock:-$build/bench/ombrix_window_clock}"
for f in "$client" "$empty" "$server" "$cli" "$clock"; do
    [ -x "$f" ] || { echo "startup_bench: $f is missing (build it first)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/ombrix-startup.XXXXXX")"
xvfb_pid=''
bus_pid=''
server_pid=''
program_pid=''
clock_pid=''

cleanup()
{
    stop_pid "$program_pid"
    stop_pid "$clock_pid"
    stop_pid "$server_pid"
    stop_pid "$bus_pid"
    stop_pid "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

start_display
start_session_bus

# The local service with the demo accounts and lines.
start_demo_server "$server"

# A copy of the program folder pointing at it; both programs start from there.
folder="$work/program"
cp -r "$(dirname "$client")" "$folder"
"$cli" --app-folder "$folder" settings set Build ServiceBase "${url}newip/" >/dev/null

# One run: prints "WINDOW_US RSS_KB HWM_KB CPU_MS". The clock starts the program and takes the
# time from the X server's notice of the window's mapping, with the CPU time (the scheduler's run
# time of the program's live threads, in ns; threads that have already ended are not counted).
measure()
{
    local exe="$1" us='' pid='' cpu='' rss hwm
    shift
    export XDG_CONFIG_HOME="$work/config"
    rm -rf "$XDG_CONFIG_HOME"
    mkdir -p "$XDG_CONFIG_HOME"
    : >"$work/clock.out"
    (cd "$folder" && exec "$clock" start "$title" --timeout "$timeout_s" -- "$exe" "$@") \
        >"$work/clock.out" 2>>"$work/program.log" &
    clock_pid=$!
    while [ ! -s "$work/clock.out" ]; do
        if ! kill -0 "$clock_pid" 2>/dev/null; then
            wait "$clock_pid" 2>/dev/null || true
            clock_pid=''
            echo "startup_bench: no window from $exe (DISPLAY=$DISPLAY); its last output:" >&2
            tail -n 5 "$work/program.log" >&2
            return 1
        fi
        sleep 0.01
    done
    read -r us pid cpu <"$work/clock.out"
    program_pid="$pid"
    sleep "$(awk -v ms="$settle_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
    rss="$(awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status")"
    hwm="$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")"
    stop_pid "$program_pid"
    program_pid=''
    wait "$clock_pid" 2>/dev/null || true
    clock_pid=''
    echo "$us $rss $hwm $cpu"
}

# min median max of a column of numbers.
stats()
{
    sort -n | awk '{ v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%s %s %s\n", v[1], m, v[NR] }'
}

# A fontconfig set-up with only the font files of $font_packages (linked into a folder of its
# own), the system's rules, and a cache of its own built now so that no run pays for it.
fresh_fonts()
{
    local pkg file count=0
    mkdir -p "$work/fonts" "$work/fontcache"
    for pkg in $font_packages; do
        dpkg -L "$pkg" >/dev/null 2>&1 || { echo "startup_bench: $pkg is not installed" >&2; exit 1; }
        while read -r file; do
            case "$file" in *.ttf | *.ttc | *.otf | *.pfb) ;; *) continue ;; esac
            [ -f "$file" ] || continue
            ln -sf "$file" "$work/fonts/$(basename "$file")"
            count=$((count + 1))
        done < <(dpkg -L "$pkg")
    done
    cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <cachedir>$work/fontcache</cachedir>
</fontconfig>
CONF
    FONTCONFIG_FILE="$work/fonts.conf" fc-cache -f >/dev/null 2>&1 || true
    echo "fonts: $count files of $font_packages ($(FONTCONFIG_FILE="$work/fonts.conf" fc-list | wc -l) faces)"
}

# One pass over the three programs: warm-up runs, then $runs rounds, then the figures.
pass()
{
    local name floor min med max rss hwm cpu
    local load_before
    load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

    # Warm-up runs (file cache, font cache), then the three programs in turn so that all see the
    # same machine load.
    measure "$empty" >/dev/null
    measure "$empty" --label >/dev/null
    measure "$folder/$(basename "$client")" >/dev/null
    : >"$work/empty.txt"
    : >"$work/label.txt"
    : >"$work/client.txt"
    for _ in $(seq "$runs"); do
        measure "$empty" >>"$work/empty.txt"
        measure "$empty" --label >>"$work/label.txt"
        measure "$folder/$(basename "$client")" >>"$work/client.txt"
    done

    local -A min_ms median_ms median_rss median_cpu
    for name in empty label client; do
        read -r min med max < <(awk '{ print $1 / 1000 }' "$work/$name.txt" | stats)
        read -r _ rss _ < <(awk '{ print $2 / 1024 }' "$work/$name.txt" | stats)
        read -r _ hwm _ < <(awk '{ print $3 / 1024 }' "$work/$name.txt" | stats)
        read -r _ cpu _ < <(awk '{ print $4 }' "$work/$name.txt" | stats)
        min_ms[$name]="$min"
        median_ms[$name]="$med"
        median_rss[$name]="$rss"
        median_cpu[$name]="$cpu"
        printf '%-6s window after min %.0f  median %.0f  max %.0f ms (CPU %.1f ms);  VmRSS %.1f MB, VmHWM %.1f MB  (medians of %d runs)\n' \
            "$name" "$min" "$med" "$max" "$cpu" "$rss" "$hwm" "$runs"
    done
    for floor in empty label; do
        awk -v c="${median_ms[client]}" -v e="${median_ms[$floor]}" -v cm="${min_ms[client]}" \
            -v em="${min_ms[$floor]}" -v rc="${median_rss[client]}" -v re="${median_rss[$floor]}" \
            -v cc="${median_cpu[client]}" -v ce="${median_cpu[$floor]}" -v f="$floor" \
            'BEGIN { printf "client/%s: time %.2f x (medians), %.2f x (minimums); CPU %.2f x; VmRSS %.2f x\n",
                            f, c / e, cm / em, cc / ce, rc / re }'
    done
    echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
}

if [ "$fonts" != fresh ]; then
    echo "fonts: the machine's ($(fc-list | wc -l) faces)"
    pass
fi
if [ "$fonts" != all ]; then
    fresh_fonts
    export FONTCONFIG_FILE="$work/fonts.conf"
    pass
    unset FONTCONFIG_FILE
fi
