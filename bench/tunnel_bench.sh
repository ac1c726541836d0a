#!/bin/sh
# The real tunnel's times, in the tunnel lab's guest (tests/tunnel: Debian 12 under qemu's
# software emulation, no network card, NetworkManager with its L2TP plugin, an xl2tpd/pppd
# server requiring 128-bit MPPE in a namespace, a game server behind it):
#   - `ombrix-cli connect` (full tunnel, as root) until it says "connected" and the ppp link is
#     up, against `nmcli connection up` of the profile it wrote, in the same guest;
#   - the server killed hard → the drop seen by `ombrix-cli connect --stay`;
#   - the drop → the server's game reached through the tunnel again (the server restarted at
#     once), and → the client's "reconnected" line.
# Prints the median, the minimum and the maximum of each over the rounds.
#
#   tunnel_bench.sh [--build DIR] [--rounds N] [--work DIR]
#
# DIR: a build tree with ombrix-cli, ombrix-server and ombrix-tunnel-line-watch (default
# build/default, a RelWithDebInfo build, for figures that mean something). Needs root, qemu and
# the lab's guest image (built on first use, as the lab does). The guest is ended after
# OMBRIX_TUNNEL_LIMIT seconds (default 1200).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$root/build/default
rounds=5
work=
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=${2:?} ;;
    --rounds) rounds=${2:?} ;;
    --work) work=${2:?} ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "tunnel_bench.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
case $rounds in '' | *[!0-9]*) echo "--rounds: a number 1 … 50" >&2; exit 2 ;; esac
[ "$rounds" -ge 1 ] && [ "$rounds" -le 50 ] || { echo "--rounds: 1 … 50" >&2; exit 2; }
[ -n "$work" ] || work=$build/tunnel-bench
for program in src/cli/ombrix-cli server/ombrix-server tests/tunnel/ombrix-tunnel-line-watch; do
    [ -x "$build/$program" ] || { echo "missing $build/$program (build it first)" >&2; exit 2; }
done

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
OMBRIX_TUNNEL_ROUNDS=$rounds OMBRIX_TUNNEL_LIMIT=${OMBRIX_TUNNEL_LIMIT:-1200} \
    "$root/tests/tunnel/lab.sh" --cli "$build/src/cli/ombrix-cli" \
    --server "$build/server/ombrix-server" \
    --line-watch "$build/tests/tunnel/ombrix-tunnel-line-watch" --work "$work" \
    --guest-run bench.sh || status=$?
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$status" -eq 0 ] || exit "$status"

results=$work/share/results
if [ ! -s "$results/bench" ]; then
    echo "no figures: the guest's set-up failed ($results/setup.log, $results/cases)" >&2
    cat "$results/cases" >&2 2>/dev/null
    exit 1
fi
echo "server requires MPPE: $(awk '$1 == "server_mppe" {print $2}' "$results/bench")," \
    "fixed plugin's stand-in: $(awk '$1 == "stand_in" {print $2}' "$results/bench")"
printf '%-16s %6s %9s %9s %9s\n' "" rounds median min max
for name in connect_client connect_nmcli drop_seen reconnected traffic; do
    awk -v name="$name" '$1 == name && $3 != "failed" {print $3}' "$results/bench" | sort -n |
        awk -v name="$name" '
            { v[NR] = $1 }
            END {
                if (NR == 0) { printf "%-16s %6d %9s %9s %9s\n", name, 0, "-", "-", "-"; exit }
                m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                printf "%-16s %6d %8.2fs %8.2fs %8.2fs\n", name, NR, m, v[1], v[NR]
            }'
done
# NetworkManager's own part of each connect, from its journal: the client's profile added (or
# nmcli's profile started) → the ppp link set as the default route. The rest of a connect is
# the program's own (for the client: the login and the line's probe before it adds the profile).
if command -v python3 >/dev/null 2>&1 && [ -f "$results/networkmanager.log" ]; then
    python3 - "$results/networkmanager.log" "$rounds" <<'PY'
import re, statistics, sys
profiles = {"client": "珀汐互联网加速器", "nmcli": "lab-bench-nmcli"}
begun, parts = {}, {"client": [], "nmcli": []}
with open(sys.argv[1], encoding="utf-8", errors="replace") as log:
    for line in log:
        stamp = re.search(r"<info>\s+\[([0-9.]+)\]", line)
        if not stamp:
            continue
        t = float(stamp.group(1))
        for who, name in profiles.items():
            if (who == "client" and 'op="connection-add"' in line and f'name="{name}"' in line) or (
                    who == "nmcli" and "starting l2tp" in line and f'"{name}"' in line):
                begun[who] = t
            elif f"policy: set '{name}' (ppp" in line and who in begun:
                parts[who].append(t - begun.pop(who))
for who, values in parts.items():
    values = values[: int(sys.argv[2])]  # the connect rounds; the client's later ones are redials
    if values:
        label = {"client": "ombrix-cli connect", "nmcli": "nmcli connection up"}[who]
        print(f"NetworkManager's part of {label}: median {statistics.median(values):.2f}s,"
              f" min {min(values):.2f}s, max {max(values):.2f}s ({len(values)} rounds)")
PY
fi
failures=$(awk '$3 == "failed"' "$results/bench")
if [ -n "$failures" ]; then
    echo "failed rounds:"
    echo "$failures"
    echo "(the guest's log: $results/bench.log)"
    exit 1
fi
