# The tunnel benchmark's run inside the guest (sourced by main.sh after the set-up, in place of
# the cases: lab.sh --guest-run bench.sh). Three measurements, OMBRIX_TUNNEL_ROUNDS rounds each
# (default 5), against the server in the lab's standard mode (it requires 128-bit MPPE when the
# fixed plugin's stand-in is there):
#   connect_client  `ombrix-cli connect` (full tunnel, as root) until it has said "connected"
#                   and a ppp link is up;
#   connect_nmcli   `nmcli connection up` of a profile with the same plugin data, secrets and
#                   IP settings as the one connect wrote (that one is in memory only and goes
#                   with its connection) until it returns and a ppp link is up;
#   drop_seen       the server killed hard → the "dropped" line of `ombrix-cli connect --stay`;
#   reconnected     that line → the "reconnected" line, the server restarted at once;
#   traffic         that line → the first ping of the game server answered through the tunnel.
# Times are taken in the guest with date +%s.%N (no clock adjustment runs in the guest: no
# network card, no time service). Each figure is a line "NAME ROUND SECONDS" in results/bench;
# a round that failed is a line "NAME ROUND failed WHAT" instead. Every wait is bounded.

ROUNDS=${OMBRIX_TUNNEL_ROUNDS:-5}
BENCH=$RESULTS/bench
CASE_LOG=$RESULTS/bench.log
CASE_STARTED=$(date +%s)
CASE_FAILED=0 CASE_DETAIL=
: >"$BENCH"
: >"$CASE_LOG"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
figure() {
    printf '%s %s %s\n' "$1" "$2" "$3" >>"$BENCH"
    echo "$(stamp) $1 round $2: $3" >>"$CASE_LOG"
}
failed_round() {
    printf '%s %s failed %s\n' "$1" "$2" "$3" >>"$BENCH"
    echo "$(stamp) $1 round $2 FAILED: $3" >>"$CASE_LOG"
}

# poll_until SECONDS COMMAND...: as wait_until, polling every 50 ms.
poll_until() {
    limit=$(($(date +%s) + $1))
    shift
    while ! "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -ge "$limit" ] && return 1
        sleep 0.05
    done
    return 0
}
# One ping, sent only once the game server is routed through a ppp link (before that it could
# only wait for an answer that cannot come).
tunnel_ping() { via_ppp "$GAME_SERVER" && ping -c 1 -W 1 -q "$GAME_SERVER"; }

# --- connect: the client against nmcli ----------------------------------------------------

# The client's profile is in memory only and goes with its connection: nmcli dials one of its
# own made from it (the same plugin data and secrets, the same IPv4/IPv6 settings), written
# while the client's connection is up.
NMCLI_PROFILE=lab-bench-nmcli
copy_client_profile() {
    nmcli --show-secrets connection show id "$PROFILE_NAME" >"$RESULTS/bench-client-profile.txt" 2>&1
    set -- type vpn con-name "$NMCLI_PROFILE" connection.autoconnect no \
        vpn-type "$(nmcli -g vpn.service-type connection show id "$PROFILE_NAME")" \
        vpn.data "$(nmcli -g vpn.data connection show id "$PROFILE_NAME")" \
        vpn.secrets "$(nmcli --show-secrets -g vpn.secrets connection show id "$PROFILE_NAME")"
    for field in ipv4.method ipv4.never-default ipv4.ignore-auto-routes ipv4.ignore-auto-dns \
        ipv4.route-metric ipv6.method; do
        value=$(nmcli -g "$field" connection show id "$PROFILE_NAME")
        [ -n "$value" ] && set -- "$@" "$field" "$value"
    done
    nmcli connection add "$@" >>"$CASE_LOG" 2>&1
}

bench_connect() {
    round=$1
    reset_lab
    began=$(now)
    if connect_root "$APP" surfer surfer123 && connected_json && poll_until 30 has_ppp; then
        figure connect_client "$round" "$(elapsed "$began" "$(now)")"
    else
        failed_round connect_client "$round" "no tunnel (bench.log)"
        return
    fi
    game_ping || echo "$(stamp) the game server did not answer the client's tunnel" >>"$CASE_LOG"
    if ! nmcli -g NAME connection show | grep -qx "$NMCLI_PROFILE" && ! copy_client_profile; then
        failed_round connect_nmcli "$round" "the client's profile could not be copied"
        return
    fi
    # Hung up, and nmcli's dial once the plugin's pppd has ended.
    reset_lab
    if ! poll_until 30 no_client_pppd; then
        failed_round connect_nmcli "$round" "the client's tunnel did not end"
        return
    fi
    began=$(now)
    if nmcli --wait 60 connection up id "$NMCLI_PROFILE" >>"$CASE_LOG" 2>&1 && poll_until 30 has_ppp; then
        figure connect_nmcli "$round" "$(elapsed "$began" "$(now)")"
    else
        failed_round connect_nmcli "$round" "no tunnel (bench.log)"
    fi
    game_ping || echo "$(stamp) the game server did not answer nmcli's tunnel" >>"$CASE_LOG"
    nmcli --wait 30 connection down id "$NMCLI_PROFILE" >>"$CASE_LOG" 2>&1
    poll_until 30 no_ppp
    poll_until 30 no_client_pppd
}

# --- a vanished server: `connect --stay` sees the drop and reconnects ----------------------

STAMPED=$RESULTS/bench-stay.out
# connect --stay with its lines stamped as they come (through a fifo, so that STAY_PID is the
# client's own process).
start_stamped_stay() {
    fifo=$RUN/stay.fifo
    rm -f "$fifo"
    mkfifo "$fifo"
    (while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done <"$fifo" >"$STAMPED") &
    STAMP_PID=$!
    cd "$APP" || return 1
    printf 'surfer123\n' | env LD_LIBRARY_PATH="$LAB/lib" "$LAB/bin/ombrix-cli" \
        --app-folder "$APP" --json connect --user surfer --password-stdin --line "$LINE_NAME" \
        --yes --stay >"$fifo" 2>"$RESULTS/bench-stay.err" &
    STAY_PID=$!
    cd /
}
stop_stamped_stay() {
    reset_lab
    wait_until 10 sh -c "! kill -0 $STAMP_PID" || kill -KILL "$STAMP_PID" 2>/dev/null
}
events() { grep -E "\"event\": *\"$1\"" "$STAMPED" 2>/dev/null; }
event_count_at_least() { [ "$(events "$1" | wc -l)" -ge "$2" ]; }
event_time() { events "$1" | sed -n "${2}p" | cut -d' ' -f1; }
stay_connected() { grep -q -E '"outcome": *"connected"' "$STAMPED"; }

bench_drops() {
    reset_lab
    start_stamped_stay
    if ! poll_until 120 stay_connected || ! poll_until 30 has_ppp; then
        failed_round drop_seen 0 "connect --stay did not connect"
        return
    fi
    round=1
    while [ "$round" -le "$ROUNDS" ]; do
        # The tunnel carries traffic before the server goes.
        if ! poll_until 30 tunnel_ping; then
            failed_round drop_seen "$round" "no traffic through the tunnel before the kill"
            return
        fi
        sleep 2
        killed=$(now)
        kill_server
        if ! poll_until 60 event_count_at_least dropped "$round"; then
            failed_round drop_seen "$round" "no drop seen within 60 s"
            start_server
            return
        fi
        start_server
        seen=$(event_time dropped "$round")
        figure drop_seen "$round" "$(elapsed "$killed" "$seen")"
        if poll_until 120 tunnel_ping; then
            figure traffic "$round" "$(elapsed "$seen" "$(now)")"
        else
            failed_round traffic "$round" "no answer through the tunnel within 120 s"
            return
        fi
        if poll_until 30 event_count_at_least reconnected "$round"; then
            figure reconnected "$round" "$(elapsed "$seen" "$(event_time reconnected "$round")")"
        else
            failed_round reconnected "$round" "no reconnected line"
        fi
        round=$((round + 1))
    done
}

say "benchmark: $ROUNDS rounds; stand-in for the fixed plugin: ${STAND_IN:-none}"
standard_mode
server_running || start_server
echo "stand_in $([ -n "$STAND_IN" ] && echo yes || echo no)" >>"$BENCH"
echo "server_mppe $SERVER_MPPE" >>"$BENCH"
round=1
while [ "$round" -le "$ROUNDS" ]; do
    bench_connect "$round"
    round=$((round + 1))
done
nmcli connection delete id "$NMCLI_PROFILE" >/dev/null 2>&1
bench_drops
stop_stamped_stay
{ echo "connect --stay printed:"; cat "$STAMPED" "$RESULTS/bench-stay.err"; } >>"$CASE_LOG" 2>&1
say "benchmark done"
