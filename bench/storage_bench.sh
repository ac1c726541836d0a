#!/usr/bin/env bash
# Throughput of ombrix-server on its two storage engines: account checks
# (Checktheuseridentity.asp, demo account) and server lists (srv_list2.asp) per second, from
# one serve process on SQLite, and from two serve processes sharing one PostgreSQL database
# (the load spread over both), each with demonstration data. The PostgreSQL cluster is a
# throw-away one in a temporary folder, on its own unix socket (as the "postgres" user when run
# as root); everything is removed afterwards.
#
#   storage_bench.sh --build DIR [--seconds S] [--clients N] [--serve-option OPTION ...]
#
# DIR is a CMake build folder configured with -DOMBRIX_BENCH=ON (a release build, for figures
# that mean something): server/ombrix-server and bench/ombrix_http_load are taken from it.
# Needs PostgreSQL's server programs (Debian package postgresql).

set -euo pipefail

build=''
seconds=10
clients=32
serve_options=()

usage()
{
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit "${1:-2}"
}

while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="${2:?}"; shift 2 ;;
    --seconds) seconds="${2:?}"; shift 2 ;;
    --clients) clients="${2:?}"; shift 2 ;;
    --serve-option) serve_options+=("${2:?}"); shift 2 ;;
    -h|--help) usage 0 ;;
    *) usage ;;
    esac
done
[ -n "$build" ] || usage
server="$build/server/ombrix-server"
load="$build/bench/ombrix_http_load"
[ -x "$server" ] && [ -x "$load" ] || { echo "build $server and $load first" >&2; exit 1; }
work=$(mktemp -d /tmp/ombrix-storage-bench-XXXXXX)
pids=()
. "$(dirname "$0")/pg_cluster.sh"

# Starts "serve" on a free port and prints the port.
start_serve()
{
    local db="$1" out="$work/serve-${#pids[@]}.out"
    # All the load comes from one address: its bucket of checks would measure the throttle.
    "$server" serve --db "$db" --port 0 --address-burst 0 "${serve_options[@]}" >"$out" 2>&1 &
    pids+=("$!")
    for _ in $(seq 1 300); do
        if grep -q '^listening on' "$out"; then
            sed -n 's|^listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$out"
            return 0
        fi
        sleep 0.1
    done
    echo "serve did not start: $(cat "$out")" >&2
    return 1
}

measure()
{
    local label="$1"
    shift
    local ports=()
    for p in "$@"; do ports+=(--port "$p"); done
    printf '%s checks: ' "$label"
    "$load" "${ports[@]}" --path /newip/Checktheuseridentity.asp \
        --post 'userId=demo&userPasswd=demo123&ver=5.5.0.1' --clients "$clients" --seconds "$seconds"
    printf '%s srv_list2.asp: ' "$label"
    "$load" "${ports[@]}" --path /newip/srv_list2.asp --clients "$clients" --seconds "$seconds"
}

"$server" init --db "$work/service.db" --demo >/dev/null 2>&1
sqlite_port=$(start_serve "$work/service.db")

pg_cluster_start
uri=$(pg_database ombrix)
"$server" init --db "$uri" --demo >/dev/null 2>&1
pg_first=$(start_serve "$uri")
pg_second=$(start_serve "$uri")

echo "$(nproc) cores, $clients clients, $seconds s each"
measure "SQLite, one serve" "$sqlite_port"
measure "PostgreSQL, two serves" "$pg_first" "$pg_second"
