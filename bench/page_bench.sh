#!/usr/bin/env bash
# Requests per second of ombrix-server's pages that read the database, the line list
# (srv_list2.asp) and its marker (IsUpdateIp.html), beside the page that does not
# (/rssnew.html), from the same serve process and the same load tool (wrk) in one run, on
# SQLite and on PostgreSQL (a throw-away cluster in a temporary folder on its own unix socket,
# as the "postgres" user when run as root). Loopback only; each figure lasts --seconds, the
# three pages take turns --rounds times and each figure is the median of its rounds.
#
#   page_bench.sh --server PATH [--before PATH] [--seconds S] [--rounds R] [--connections N]
#                 [--threads T]
#
# PATH: an ombrix-server (a release build, for figures that mean something); --before: a
# second one measured the same way right after (an older build). Needs wrk and PostgreSQL's
# server programs (Debian packages wrk, postgresql).

set -euo pipefail

servers=()
names=()
seconds=5
rounds=3
connections=32
threads=2

usage()
{
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit "${1:-2}"
}

while [ $# -gt 0 ]; do
    case "$1" in
    --server) servers=("${2:?}" "${servers[@]}"); names=(after "${names[@]}"); shift 2 ;;
    --before) servers+=("${2:?}"); names+=(before); shift 2 ;;
    --seconds) seconds="${2:?}"; shift 2 ;;
    --rounds) rounds="${2:?}"; shift 2 ;;
    --connections) connections="${2:?}"; shift 2 ;;
    --threads) threads="${2:?}"; shift 2 ;;
    -h|--help) usage 0 ;;
    *) usage ;;
    esac
done
[ "${#servers[@]}" -gt 0 ] || usage
for s in "${servers[@]}"; do [ -x "$s" ] || { echo "$s: not a program" >&2; exit 1; }; done
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
work=$(mktemp -d /tmp/ombrix-page-bench-XXXXXX)
pids=()
. "$(dirname "$0")/pg_cluster.sh"

# Starts "serve" of server $1 over database $2 on a free port and sets serve_port (in this
# shell, which keeps the process's id).
start_serve()
{
    local out="$work/serve-${#pids[@]}.out"
    "$1" serve --db "$2" --port 0 >"$out" 2>&1 &
    pids+=("$!")
    for _ in $(seq 1 100); do
        if grep -q '^listening on' "$out"; then
            serve_port=$(sed -n 's|^listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$out")
            return 0
        fi
        sleep 0.1
    done
    echo "serve did not start: $(cat "$out")" >&2
    return 1
}

stop_last_serve()
{
    local pid=${pids[-1]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset 'pids[-1]'
}

# Requests per second of one page.
rate()
{
    wrk -t"$threads" -c"$connections" -d"${seconds}s" "http://127.0.0.1:$1$2" |
        awk '/^Requests\/sec:/ { print $2 }'
}

pg_cluster_start

median()
{
    tr ' ' '\n' | grep . | sort -n |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "$(nproc) cores, wrk -t$threads -c$connections, $seconds s a figure, median of $rounds," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-10s %12s %14s %14s %8s %8s\n' build engine rssnew.html srv_list2.asp \
    IsUpdateIp.html list/st marker/st
for i in "${!servers[@]}"; do
    server=${servers[$i]}
    "$server" init --db "$work/$i.db" --demo >/dev/null 2>&1
    uri=$(pg_database "ombrix$i")
    "$server" init --db "$uri" --demo >/dev/null 2>&1
    for engine in SQLite PostgreSQL; do
        db="$work/$i.db"
        [ "$engine" = PostgreSQL ] && db=$uri
        start_serve "$server" "$db"
        wrk -t1 -c4 -d1s "http://127.0.0.1:$serve_port/newip/srv_list2.asp" >/dev/null  # warm-up
        statics='' lists='' markers=''
        for ((r = 0; r < rounds; r++)); do
            statics+="$(rate "$serve_port" /rssnew.html) "
            lists+="$(rate "$serve_port" /newip/srv_list2.asp) "
            markers+="$(rate "$serve_port" /newip/IsUpdateIp.html) "
        done
        static=$(median <<<"$statics")
        list=$(median <<<"$lists")
        marker=$(median <<<"$markers")
        stop_last_serve
        awk -v b="${names[$i]}" -v e="$engine" -v s="$static" -v l="$list" -v m="$marker" \
            'BEGIN { printf "%-8s %-10s %12.0f %14.0f %14.0f %8.2f %8.2f\n", b, e, s, l, m, l / s, m / s }'
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
