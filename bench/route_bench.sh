#!/usr/bin/env bash
# A game's ranges added and removed by "ombrix-cli routes --apply / --remove" (one rtnetlink
# batch) beside "ip -batch" of the same lines, in a network namespace of the script's own (a
# veth pair in it holds the gateway's network). Each round adds and removes with both, in turn;
# the script prints the medians of wall and CPU time (user + system) and the ratios.
#
#   route_bench.sh --cli PATH [--ranges N] [--rounds R] [--before PATH]
#
# PATH: an ombrix-cli (a release build, for figures that mean something); --before: a second
# ombrix-cli measured the same way (an older build). Needs root and iproute2.

set -euo pipefail

cli=''
before=''
ranges=10000
rounds=5

usage()
{
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit "${1:-2}"
}

while [ $# -gt 0 ]; do
    case "$1" in
    --cli) cli="${2:?}"; shift 2 ;;
    --before) before="${2:?}"; shift 2 ;;
    --ranges) ranges="${2:?}"; shift 2 ;;
    --rounds) rounds="${2:?}"; shift 2 ;;
    -h|--help) usage 0 ;;
    *) usage ;;
    esac
done
[ -x "$cli" ] || usage
[ "$(id -u)" -eq 0 ] || { echo "needs root (a network namespace)" >&2; exit 1; }
[ "$ranges" -ge 1 ] && [ "$ranges" -le 65536 ] || { echo "--ranges: 1 … 65536" >&2; exit 2; }

ns="ombrix-route-bench-$$"
work=$(mktemp -d /tmp/ombrix-route-bench-XXXXXX)
gateway=192.168.200.2
cleanup()
{
    ip netns del "$ns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$ns"
ip -n "$ns" link add d0 type veth peer name d1
ip -n "$ns" link set d1 up
ip -n "$ns" addr add 192.168.200.1/24 dev d0
ip -n "$ns" link set d0 up

# The game's ranges: /24s of 100.64.0.0/10, in rlist.dat and as ip -batch lines.
{
    printf '12:'
    for ((i = 0; i < ranges; i++)); do
        [ "$i" -gt 0 ] && printf ';'
        printf '100.%d.%d.0,255.255.255.0' $((64 + i / 256)) $((i % 256))
    done
    printf '#'
} >"$work/rlist.txt"
for ((i = 0; i < ranges; i++)); do
    printf 'route add 100.%d.%d.0/24 via %s\n' $((64 + i / 256)) $((i % 256)) "$gateway"
done >"$work/add.batch"
sed 's/^route add/route del/' "$work/add.batch" >"$work/del.batch"
printf 'G,bench,FPS,12,' >"$work/glist.txt"
(cd "$work" && "$cli" data encode rlist rlist.txt rlist.dat >/dev/null &&
    "$cli" data encode glist glist.txt glist.dat >/dev/null)

count()
{
    ip -n "$ns" -4 route show via "$gateway" | wc -l
}

# The children's CPU time: fields cutime and cstime of /proc/PID/stat of the subshell that
# waits for them (read with the shell's own read, so no process is made), in clock ticks.
# Runs the command in the namespace; prints "wall_ms cpu_ms".
measure()
{
    local start end c0 c1 hz stat
    local -a f
    hz=$(getconf CLK_TCK)
    read -r stat </proc/$BASHPID/stat; stat=${stat##*) }; read -r -a f <<<"$stat"
    c0=$((f[13] + f[14]))
    start=$(date +%s%N)
    (cd "$work" && ip netns exec "$ns" "$@" >/dev/null 2>&1) || true
    end=$(date +%s%N)
    read -r stat </proc/$BASHPID/stat; stat=${stat##*) }; read -r -a f <<<"$stat"
    c1=$((f[13] + f[14]))
    awk -v w=$(((end - start) / 1000)) -v a="$c0" -v b="$c1" -v hz="$hz" \
        'BEGIN { printf "%.1f %.0f\n", w / 1000, (b - a) * 1000 / hz }'
}

median()
{
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A wall cpu
run_case()
{
    local name="$1" expect="$2"
    shift 2
    local result
    result=$(measure "$@")
    local got
    got=$(count)
    if [ "$got" -ne "$expect" ]; then
        echo "$name: $got routes via the gateway, expected $expect" >&2
        exit 1
    fi
    wall[$name]+="${result% *} "
    cpu[$name]+="${result#* } "
}

tools=(cli)
[ -n "$before" ] && tools+=(before)
for ((r = 0; r < rounds; r++)); do
    run_case "ip-batch add" "$ranges" ip -batch "$work/add.batch"
    run_case "ip-batch del" 0 ip -batch "$work/del.batch"
    for tool in "${tools[@]}"; do
        program=$cli
        [ "$tool" = before ] && program=$before
        # Older builds do not wait for their route tool: the time runs until every range is
        # in the table (polled every 10 ms, at most 30 s).
        if [ "$tool" = cli ]; then
            run_case "cli add" "$ranges" "$program" routes --game bench --gateway "$gateway" --apply
        else
            run_case "before add" "$ranges" bash -c '"$0" routes --game bench --gateway "$1" --apply
            for ((w = 0; w < 3000; w++)); do
                [ "$(ip -4 route show via "$1" | wc -l)" -ge "$2" ] && break
                sleep 0.01
            done' "$program" "$gateway" "$ranges"
        fi
        if [ "$tool" = before ]; then
            # Older builds cannot remove: ip -batch takes the ranges away, unmeasured.
            ip -n "$ns" -batch "$work/del.batch" >/dev/null
        else
            run_case "$tool del" 0 "$program" routes --game bench --gateway "$gateway" --remove
        fi
    done
done

echo "ranges: $ranges, rounds: $rounds, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-16s %12s %12s\n' case "wall ms" "cpu ms"
for name in "ip-batch add" "ip-batch del" "cli add" "cli del" "before add"; do
    [ -n "${wall[$name]:-}" ] || continue
    w=$(tr ' ' '\n' <<<"${wall[$name]}" | grep . | median)
    c=$(tr ' ' '\n' <<<"${cpu[$name]}" | grep . | median)
    printf '%-16s %12s %12s\n' "$name" "$w" "$c"
    key=${name// /_}
    key=${key//-/_}
    eval "w_$key=$w; c_$key=$c"
done
awk -v a="$w_cli_add" -v b="$w_ip_batch_add" -v c="$w_cli_del" -v d="$w_ip_batch_del" \
    'BEGIN { printf "cli/ip-batch: add %.2f x, remove %.2f x (wall, medians)\n", a / b, c / d }'
if [ -n "$before" ]; then
    awk -v a="$w_before_add" -v b="$w_ip_batch_add" \
        'BEGIN { printf "before/ip-batch: add %.2f x (wall until every range is in the table)\n", a / b }'
fi
