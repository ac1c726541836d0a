#!/bin/bash
# The line monitor's cost per turn (one echo request a second over its kept socket), with the
# far end in three places, beside fping at the same pace to the same far end:
#   loopback   127.0.0.1: the kernel answers the request inside the sender's own system call
#              and delivers the reply there too, so all of it is charged to the sender;
#   veth       a network namespace of this script's own over a veth pair: the far end's stack
#              makes the reply, still in the sender's system call (veth hands the packet on
#              to the other side's backlog on the same processor);
#   veth-napi  the same pair with GRO (TSO off) and threaded NAPI on both ends: each side's receive work
#              (the far end's answer, the reply's delivery) runs in a kernel thread of its own,
#              as a real far host and a network card's interrupt take them off the client.
# Each program runs alone, from --settle seconds after its start for --seconds; its CPU time
# (the scheduler's run time of all its threads) and wake-ups (context switches) are read from
# /proc. Root is needed (the namespace, raw sockets); traffic goes only to loopback and to the
# namespace made here.
#
#   watch_bench.sh --build DIR [--seconds S] [--settle S] [--only loopback|veth|veth-napi]
#                  [--perf DIR]
#
# --perf DIR records the monitor's run with kernel call graphs (perf record -g) into DIR.
set -eu

build=''
seconds=30
settle=3
only=''
perfdir=''
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --perf) perfdir=$2; shift 2 ;;
    *) echo "watch_bench: unknown option $1" >&2; exit 2 ;;
    esac
done
[ -n "$build" ] || { echo "watch_bench: --build DIR is needed" >&2; exit 2; }
bench="$(cd "$build" && pwd)/bench/ombrix_watch_bench"
[ -x "$bench" ] || { echo "watch_bench: $bench is missing (build it first)" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "watch_bench: needs root" >&2; exit 1; }
command -v fping >/dev/null || { echo "watch_bench: needs fping" >&2; exit 1; }

ns="ombrix-watch-$$"
host_if="owb$$h"
far_if="owb$$f"
host_ip=10.231.$(($$ % 200)).1
far_ip=10.231.$(($$ % 200)).2
work=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-watch.XXXXXX")
pid=''
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    ip link del "$host_if" 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

ip netns add "$ns"
ip link add "$host_if" type veth peer name "$far_if"
ip link set "$far_if" netns "$ns"
ip addr add "$host_ip/30" dev "$host_if"
ip link set "$host_if" up
ip -n "$ns" addr add "$far_ip/30" dev "$far_if"
ip -n "$ns" link set "$far_if" up
ip -n "$ns" link set lo up

# GRO on (and TSO off, without which veth hands no packet to NAPI) or the defaults back, and
# the NAPI of both ends in a kernel thread or not.
napi() {  # on|off for both ends
    local v=0 tso=on
    [ "$1" = on ] && v=1 && tso=off
    ethtool -K "$host_if" gro "$1" tso "$tso" >/dev/null 2>&1 || true
    ip netns exec "$ns" ethtool -K "$far_if" gro "$1" tso "$tso" >/dev/null 2>&1 || true
    echo $v >/sys/class/net/"$host_if"/threaded 2>/dev/null || true
    ip netns exec "$ns" sh -c "echo $v >/sys/class/net/$far_if/threaded" 2>/dev/null || true
}

# "WAKEUPS RUN_NS" of process $1, all its threads.
counters() {
    local w=0 r=0 task
    for task in /proc/"$1"/task/*; do
        w=$((w + $(awk '/^(non)?voluntary_ctxt_switches:/ { s += $2 } END { print s + 0 }' \
            "$task/status" 2>/dev/null || echo 0)))
        r=$((r + $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null || echo 0)))
    done
    echo "$w $r"
}

# Runs "$@" in the background, measures it, prints one line of figures.
measure() {
    local label=$1
    shift
    "$@" >"$work/out" 2>&1 &
    pid=$!
    sleep "$settle"
    read -r w0 r0 < <(counters "$pid")
    if [ -n "$perfdir" ] && [ "$label" != fping ]; then
        mkdir -p "$perfdir"
        perf record -q -g -p "$pid" -o "$perfdir/$where.data" -- sleep "$seconds" \
            >/dev/null 2>&1 || sleep "$seconds"
    else
        sleep "$seconds"
    fi
    read -r w1 r1 < <(counters "$pid")
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    pid=''
    local extra=''
    [ "$label" = fping ] || extra=" ($(tr '\n' ' ' <"$work/out"))"
    awk -v l="$label" -v w="$where" -v s="$seconds" -v dw=$((w1 - w0)) -v dr=$((r1 - r0)) \
        -v x="$extra" 'BEGIN {
            printf "%-10s %-22s %5d wake-ups (%.2f/s)  %6.2f ms CPU a minute  %6.1f us a second%s\n",
                w, l, dw, dw / s, dr / 1e6 * 60 / s, dr / 1e3 / s, x }'
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "watch_bench: $seconds s each after $settle s, load average $load, $(nproc) processors"
for where in loopback veth veth-napi; do
    [ -z "$only" ] || [ "$only" = "$where" ] || continue
    case $where in
    loopback) target=127.0.0.1; napi off ;;
    veth) target=$far_ip; napi off ;;
    veth-napi) target=$far_ip; napi on ;;
    esac
    measure "ombrix_watch_bench" "$bench" "$target"
    measure "fping" fping -l -q -p 1000 -b 204 "$target"
done
echo "watch_bench: load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
