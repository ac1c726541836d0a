# shellcheck shell=sh
# shellcheck disable=SC2154  # $work and $out are the sourcing script's
# Sourced by the test scripts that start programs of their own: the tools they need, the bounded
# waits, and a scratch folder whose processes are stopped and which is removed when the script
# ends. After begin_scratch the script keeps its processes in $pids and its files in $work.

# Ends the script as skipped (exit code 77) when one of the tools named is not installed.
require_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
}

# Runs its arguments until they succeed, every 0.1 s for at most $1 tenths of a second.
poll() {
    limit=$1
    shift
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ $tries -lt "$limit" ] || return 1
        sleep 0.1
    done
}

# Sets work to a new scratch folder ($1 names it) and empties pids; at the script's end, an
# interrupt included, every process in $pids is stopped and the folder removed.
begin_scratch() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-$1.XXXXXX")
    pids=""
    trap end_scratch EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}
end_scratch() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    # Together at most 5 s to end; what is still running then is killed.
    tries=0
    for pid in $pids; do
        while running "$pid" && [ $tries -lt 50 ]; do
            tries=$((tries + 1))
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
# Whether process $1 runs (an ended one that nobody waited for yet does not).
running() {
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    case $state in Z*) return 1 ;; esac
}

# Ends the script as failed: the message, then the screen (into $out/failure.png, when there
# is a display and an $out), the last lines of $work/client.log and whatever the script's
# failure_details prints, when it defines one.
fail() {
    echo "FAILED: $*"
    [ -n "${DISPLAY:-}" ] && [ -n "${out:-}" ] && [ -d "$out" ] &&
        import -window root "$out/failure.png" 2>/dev/null && echo "-- the screen: $out/failure.png"
    if [ -f "$work/client.log" ]; then
        echo "-- client output:"
        tail -30 "$work/client.log"
    fi
    if command -v failure_details >/dev/null 2>&1; then failure_details; fi
    exit 1
}
