# The tunnel lab's helpers inside the guest (sourced by main.sh): the network, the L2TP server,
# the reference service, the client's commands and the checks the cases make.
#
# Topology (no network card; everything is inside the guest):
#   root namespace: NetworkManager, nm0 10.90.0.2/24, default route via 10.90.0.1; the client
#   namespace lns:  lns0 10.90.0.1/24, xl2tpd + pppd (MS-CHAPv2; local 172.16.100.1, pool
#                   172.16.100.10-60), lns1 198.18.3.1/24, forwarding
#   namespace game: game0 198.18.3.10/24, a route back to the tunnel's pool only, so that an
#                   answered ping proves the tunnel carried it

LAB=${LAB:-/lab}
RESULTS=$LAB/results
RUN=/run/lab
LINE_NAME=实验线路
LINE_ADDRESS=10.90.0.1
GAME_NAME=实验游戏
GAME_SERVER=198.18.3.10
OTHER_ADDRESS=198.18.4.10
TUNNEL_PEER=172.16.100.1
PROFILE_NAME=珀汐互联网加速器
APP=$RUN/app
PLAYER_APP=/home/player/ombrix

say() { echo "lab: $*"; }

# wait_until SECONDS COMMAND...: true as soon as COMMAND succeeds, false after SECONDS.
wait_until() {
    limit=$(($(date +%s) + $1))
    shift
    while ! "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -ge "$limit" ] && return 1
        sleep 0.5
    done
    return 0
}

# --- the programs --------------------------------------------------------------------------

cli() { LD_LIBRARY_PATH=$LAB/lib "$LAB/bin/ombrix-cli" "$@"; }
server() { LD_LIBRARY_PATH=$LAB/lib "$LAB/bin/ombrix-server" "$@"; }
line_watch() { LD_LIBRARY_PATH=$LAB/lib "$LAB/bin/ombrix-tunnel-line-watch" "$@"; }
# As the plain user, from the folder given first.
as_player() {
    dir=$1
    shift
    (cd "$dir" && setpriv --reuid=player --regid=player --init-groups \
        env HOME=/home/player USER=player LOGNAME=player LD_LIBRARY_PATH="$LAB/lib" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@")
}

# connect_root DIR USER PASSWORD [ARGS...]: root's `ombrix-cli connect` from DIR; its JSON in
# $CASE_LOG.json, everything in the case's log; the exit code is the command's.
connect_root() {
    dir=$1 user=$2 password=$3
    shift 3
    rc=0
    (cd "$dir" && printf '%s\n' "$password" | LD_LIBRARY_PATH=$LAB/lib "$LAB/bin/ombrix-cli" \
        --app-folder "$APP" --json connect --user "$user" --password-stdin \
        --line "${CONNECT_LINE:-$LINE_NAME}" --yes "$@") >"$CASE_LOG.json" 2>"$CASE_LOG.err" || rc=$?
    { echo "$(stamp) connect $user (exit $rc):"; cat "$CASE_LOG.json" "$CASE_LOG.err"; } >>"$CASE_LOG"
    return $rc
}

json() { jq -r "$2" "$1" 2>/dev/null; }

# --- what the guest holds ------------------------------------------------------------------

ppp_links() { ip -o link show type ppp 2>/dev/null; }
has_ppp() { [ -n "$(ppp_links)" ]; }
no_ppp() { [ -z "$(ppp_links)" ]; }
profile_present() { nmcli -g NAME connection show | grep -qx "$PROFILE_NAME"; }
no_profile() { ! profile_present; }
via_ppp() { ip route get "$1" 2>/dev/null | grep -q ' dev ppp'; }
not_via_ppp() { ip route get "$1" 2>/dev/null | grep -v -q ' dev ppp'; }
# The plugin's pppd (the client's), as opposed to the server's in its namespace.
client_pppd() { pgrep -f 'pppd.*nm-l2tp' >/dev/null; }
no_client_pppd() { ! client_pppd; }
game_ping() { ping -c 3 -i 0.4 -W 2 -q "$GAME_SERVER" >/dev/null 2>&1; }
nothing_left() { no_ppp && no_profile && ! ip route | grep -q ' dev ppp'; }

# --- checks: each failed one is recorded; the case fails when any did -----------------------

# The seconds since the case began, in front of each line the checks write.
stamp() { echo "[+$(($(date +%s) - CASE_STARTED))s]"; }
fail() {
    CASE_FAILED=1
    [ -z "$CASE_DETAIL" ] && CASE_DETAIL=$*
    echo "$(stamp) CHECK FAILED: $*" >>"$CASE_LOG"
}
check() {
    text=$1
    shift
    if "$@" >/dev/null 2>&1; then echo "$(stamp) ok: $text" >>"$CASE_LOG"; else fail "$text"; fi
}
# check_within SECONDS TEXT COMMAND...
check_within() {
    seconds=$1 text=$2
    shift 2
    if wait_until "$seconds" "$@"; then echo "$(stamp) ok: $text" >>"$CASE_LOG"; else fail "$text"; fi
}
check_equal() {
    if [ "$2" = "$3" ]; then echo "$(stamp) ok: $1 ($2)" >>"$CASE_LOG"; else fail "$1: '$2', expected '$3'"; fi
}

# --- the network and the server ------------------------------------------------------------

setup_network() {
    sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
    ip netns add lns && ip netns add game || return 1
    ip link add nm0 type veth peer name lns0 netns lns || return 1
    ip -n lns link add lns1 type veth peer name game0 netns game || return 1
    ip -n lns link set lo up
    ip -n lns addr add "$LINE_ADDRESS/24" dev lns0
    ip -n lns link set lns0 up
    ip -n lns addr add 198.18.3.1/24 dev lns1
    ip -n lns link set lns1 up
    ip netns exec lns sysctl -q -w net.ipv4.ip_forward=1
    ip -n game link set lo up
    ip -n game addr add "$GAME_SERVER/24" dev game0
    ip -n game link set game0 up
    ip -n game route add 172.16.100.0/24 via 198.18.3.1
    ip link set nm0 up
    # A second way out, for the case where another connection becomes the primary one.
    ip link add nm1 type veth peer name lns2 netns lns || return 1
    ip -n lns addr add 10.92.0.1/24 dev lns2
    ip -n lns link set lns2 up
    ip link set nm1 up
    say "namespaces ready at $(cut -d' ' -f1 /proc/uptime) s"
    # NetworkManager: the base connection with the default route the plugin dials from.
    wait_until 60 nmcli -t general status || return 1
    nmcli device set nm0 managed yes || return 1
    nmcli device set nm1 managed yes || return 1
    nmcli connection add type ethernet ifname nm0 con-name lab-base connection.autoconnect no \
        ipv4.method manual ipv4.addresses 10.90.0.2/24 ipv4.gateway "$LINE_ADDRESS" \
        ipv6.method disabled >/dev/null || return 1
    say "NetworkManager answers at $(cut -d' ' -f1 /proc/uptime) s"
    nmcli --wait 60 connection up lab-base >/dev/null || return 1
    say "base connection up at $(cut -d' ' -f1 /proc/uptime) s"
    wait_until 30 ping -c 1 -W 1 "$LINE_ADDRESS"
}

# The server's pppd options: MS-CHAPv2 only, 128-bit MPPE when $1 is "required".
write_server_options() {
    {
        echo "name lab-lns"
        echo "auth"
        echo "require-mschap-v2"
        [ "$1" = required ] && echo "require-mppe-128"
        echo "nodefaultroute"
        echo "mtu 1400"
        echo "mru 1400"
        echo "debug"
        echo "logfile $RUN/lns/pppd.log"
    } >"$RUN/lns/ppp/options.lns"
    SERVER_MPPE=$1
}

setup_server_files() {
    mkdir -p "$RUN/lns/ppp"
    : >"$RUN/lns/ppp/options"
    # The wrong-password account's secret here is not its service password.
    cat >"$RUN/lns/ppp/chap-secrets" <<'EOF'
surfer * surfer123 *
gamer * gamer123 *
wrongvpn * another-secret *
EOF
    chmod 600 "$RUN/lns/ppp/chap-secrets"
    cat >"$RUN/lns/xl2tpd.conf" <<EOF
[global]
listen-addr = $LINE_ADDRESS
port = 1701

[lns default]
ip range = 172.16.100.10-172.16.100.60
local ip = $TUNNEL_PEER
require authentication = yes
name = lab-lns
pppoptfile = /etc/ppp/options.lns
length bit = yes
EOF
    write_server_options optional
}

# The server in a mount namespace of its own: its /etc/ppp is the lab's, its pppd the real one.
start_server() {
    : >>"$RUN/lns/xl2tpd.log"
    ip netns exec lns unshare -m --propagation private sh -c "
        umount /usr/sbin/pppd 2>/dev/null
        mount --bind $RUN/lns/ppp /etc/ppp || exit 1
        mkdir -p /var/run/xl2tpd
        exec xl2tpd -D -c $RUN/lns/xl2tpd.conf -p $RUN/lns/xl2tpd.pid -C $RUN/lns/control" \
        >>"$RUN/lns/xl2tpd.log" 2>&1 &
    SERVER_PID=$!
    wait_until 10 ip netns exec lns sh -c 'cat /proc/net/udp | grep -q ":06A5 "'
}
# Every process of the server's namespace: xl2tpd and the pppd of each call.
server_pids() { ip netns pids lns 2>/dev/null; }
stop_server() {
    [ -n "${SERVER_PID:-}" ] && kill -TERM "$SERVER_PID" 2>/dev/null
    wait_until 10 sh -c '[ -z "$(ip netns pids lns)" ]' || kill_server
    SERVER_PID=
}
kill_server() {
    for pid in $(server_pids); do kill -KILL "$pid" 2>/dev/null; done
    wait_until 10 sh -c '[ -z "$(ip netns pids lns)" ]'
    SERVER_PID=
}
server_running() { [ -n "$(server_pids)" ]; }

# The fixed plugin's stand-in (support/, when there is one): an executable named pppd* that runs
# in place of /usr/sbin/pppd, the real one being /usr/sbin/pppd.real.
STAND_IN=
find_stand_in() {
    for file in "$LAB"/support/pppd*; do
        [ -f "$file" ] && [ -x "$file" ] && STAND_IN=$file && break
    done
    [ -n "$STAND_IN" ] || return 0
    [ -e /usr/sbin/pppd.real ] || cp -p /usr/sbin/pppd /usr/sbin/pppd.real
    # The client knows from the plugin's version whether it can encrypt: with the fix's stand-in
    # it is shown the plugin as the fixed version announces itself (OMBRIX_VPN_PLUGIN_DIRS).
    mkdir -p "$RUN/fixed-plugin"
    printf 'nm-l2tp-service (version 1.20.12)' >"$RUN/fixed-plugin/nm-l2tp-service"
    sed "s|^program=.*|program=$RUN/fixed-plugin/nm-l2tp-service|" \
        /usr/lib/NetworkManager/VPN/nm-l2tp-service.name >"$RUN/fixed-plugin/nm-l2tp-service.name"
    chmod -R a+rX "$RUN"
}
use_stand_in() {
    umount /usr/sbin/pppd 2>/dev/null
    unset OMBRIX_VPN_PLUGIN_DIRS
    if [ "$1" = yes ] && [ -n "$STAND_IN" ]; then
        mount --bind "$STAND_IN" /usr/sbin/pppd
        export OMBRIX_VPN_PLUGIN_DIRS="$RUN/fixed-plugin"
    fi
}
# The mode most cases run in: the server requires MPPE when the stand-in lets the plugin
# negotiate it; without one, the plugin as Debian ships it can only dial a server that does not.
standard_mode() {
    if [ -n "$STAND_IN" ]; then
        write_server_options required
        use_stand_in yes
    else
        write_server_options optional
        use_stand_in no
    fi
}

# --- the reference service and the program folders ----------------------------------------

# Run on the host before the boot (the password hashing is slow under emulation): the service's
# database and the lab game's data files, into the share's seed/.
seed_share() {
    seed=$LAB/seed
    mkdir -p "$seed"
    db=$seed/lab.db
    server init --db "$db" >/dev/null || return 1
    for account in "surfer surfer123 3 VIP专线" "gamer gamer123 19 游戏加速包" \
        "wrongvpn wrongvpn123 3 VIP专线" "demo demo123 19 游戏加速包"; do
        set -- $account
        printf '%s\n' "$2" | server account add --db "$db" --user "$1" --tier "$3" --group 1 \
            --service "$4" --validity 2099-12-31 --balance 10.00 >/dev/null || return 1
    done
    server line add --db "$db" --name "$LINE_NAME" --address "$LINE_ADDRESS" --groups 1 \
        --tiers 3,19 >/dev/null || return 1
    # The lab's game: its one range holds the game server, not the other address.
    printf 'LAB,%s,MOBA,77,' "$GAME_NAME" >"$seed/glist.plain"
    printf '77:198.18.3.0,255.255.255.0#' >"$seed/rlist.plain"
    cli data encode glist "$seed/glist.plain" "$seed/glist.dat" >/dev/null || return 1
    cli data encode rlist "$seed/rlist.plain" "$seed/rlist.dat" >/dev/null || return 1
}

setup_service() {
    mkdir -p "$RUN/service" "$APP"
    db=$RUN/service/lab.db
    cp "$LAB/seed/lab.db" "$db" || return 1
    server serve --db "$db" --listen 127.0.0.1 --port 0 --address-burst 0 \
        --backoff-after 1000000 >"$RUN/service/serve.out" 2>"$RUN/service/serve.err" &
    SERVICE_PID=$!
    wait_until 30 grep -q '^listening on ' "$RUN/service/serve.out" || return 1
    say "service listening at $(cut -d' ' -f1 /proc/uptime) s"
    base=$(sed -n 's/^listening on //p' "$RUN/service/serve.out" | head -n 1)newip/
    printf '[Information]\r\nversion=5.5.0.1\r\n[Build]\r\nServiceBase=%s\r\n' "$base" \
        >"$APP/setting.ini"
    cp "$LAB/seed/glist.dat" "$LAB/seed/rlist.dat" "$APP/" || return 1
    # The plain user's program folder is its own.
    mkdir -p "$PLAYER_APP"
    cp "$APP/setting.ini" "$APP/glist.dat" "$APP/rlist.dat" "$PLAYER_APP/"
    chown -R player:player "$PLAYER_APP"
    chmod 700 "$PLAYER_APP"
}

# Between cases: the client hung up and its leftovers gone, the server up in the standard mode.
reset_lab() {
    if [ -n "${STAY_PID:-}" ]; then
        kill -TERM "$STAY_PID" 2>/dev/null
        wait_until 30 sh -c "! kill -0 $STAY_PID" || kill -KILL "$STAY_PID" 2>/dev/null
        STAY_PID=
    fi
    if profile_present || has_ppp; then
        (cd "$APP" && cli --app-folder "$APP" disconnect) >/dev/null 2>&1
    fi
    wait_until 30 nothing_left
    profile_present && nmcli connection delete id "$PROFILE_NAME" >/dev/null 2>&1
    wait_until 30 no_client_pppd
    standard_mode
    server_running || start_server
}
