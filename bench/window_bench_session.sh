# shellcheck shell=bash
# shellcheck disable=SC2154  # $work is the folder of the script that sources this file
# What the window benchmarks share: a private Xvfb, a session bus of its own and the local
# service with demo data, each started in the folder $work and stopped with stop_pid. Sourced
# by startup_bench.sh and main_window_bench.sh; messages name the script that sources it.

# Ends the script with exit code 1 when one of the tools named is not installed.
require_bench_tools()
{
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "${0##*/}: $tool is not installed" >&2; exit 1; }
    done
}

# Ends the script with exit code 2 unless `$1` (the value of --runs) is a positive whole number.
require_positive_runs()
{
    case "$1" in '' | *[!0-9]* | 0) echo "${0##*/}: --runs needs a positive number" >&2; exit 2 ;; esac
}

# Asks the process to end, and kills it when it is still there after about 3 s.
stop_pid()
{
    local pid="$1"
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Waits (about 5 s at most) until process `$2` has written file `$1`; false when it has not, or
# has ended first.
wait_written()
{
    for _ in $(seq 500); do
        [ -s "$1" ] && return 0
        kill -0 "$2" 2>/dev/null || break
        sleep 0.01
    done
    [ -s "$1" ]
}

# Sets xvfb_pid and exports DISPLAY. Xvfb picks a free display number itself and writes it once
# it accepts connections. Without -noreset it would reset whenever the last program of a run
# closes, and the next one could not connect while it does.
start_display()
{
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if ! wait_written "$work/display" "$xvfb_pid"; then
        cat "$work/xvfb.log" >&2
        echo "${0##*/}: Xvfb did not start" >&2
        exit 1
    fi
    DISPLAY=":$(head -n1 "$work/display")"
    export DISPLAY
}

# Sets bus_pid and exports XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS: a session bus of our
# own, as a desktop session has one; without it Qt's first D-Bus use starts dbus-launch on the
# display, a process start more in the programs' start-up.
start_session_bus()
{
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    if ! command -v dbus-daemon >/dev/null; then
        echo "${0##*/}: no dbus-daemon; Qt may start dbus-launch itself" >&2
        return 0
    fi
    dbus-daemon --session --nofork --nopidfile --print-address=9 9>"$work/bus" >/dev/null 2>&1 &
    bus_pid=$!
    wait_written "$work/bus" "$bus_pid" || { echo "${0##*/}: dbus-daemon did not start" >&2; exit 1; }
    DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"
    export DBUS_SESSION_BUS_ADDRESS
}

# Sets server_pid and url (the service's root, ending in /): ombrix-server `$1` with the demo
# accounts and lines, on loopback.
start_demo_server()
{
    local server="$1"
    "$server" init --db "$work/service.db" --demo >"$work/server-init.log" 2>&1
    "$server" serve --db "$work/service.db" --listen 127.0.0.1 --port 0 >"$work/server.log" 2>&1 &
    server_pid=$!
    url=''
    for _ in $(seq 500); do
        url="$(sed -n 's|.*listening on \(http://[^ ]*/\).*|\1|p' "$work/server.log" | head -n1)"
        [ -n "$url" ] && break
        kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
        sleep 0.01
    done
    [ -n "$url" ] || { echo "${0##*/}: ombrix-server did not start" >&2; exit 1; }
}
