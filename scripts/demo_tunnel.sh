# The demo's real tunnel (demo.sh --tunnel), sourced by demo.sh and by the tunnel lab: an L2TP
# server (xl2tpd + pppd, MS-CHAPv2) in a network namespace of its own with a demo game server
# behind it in another, reached from the machine over a veth pair. The game server routes only
# the tunnel's address pool back, so what it answers came through the tunnel. Needs root, a
# kernel with PPP and L2TP, xl2tpd and pppd, and NetworkManager with its L2TP plugin.

DEMO_TUNNEL_LNS=ombrix-demo-lns
DEMO_TUNNEL_GAME=ombrix-demo-game
DEMO_TUNNEL_LINK=ombrixdemo0
DEMO_TUNNEL_ADDRESS=10.203.0.1
DEMO_TUNNEL_PEER=172.16.200.1
# In the range 198.18.3.0/24 of 英雄联盟 (data/rlist.txt).
DEMO_TUNNEL_GAME_SERVER=198.18.3.10
DEMO_TUNNEL_LINE=本机演示线路

# Why a real tunnel cannot be dialled here, one reason a line; nothing when it can.
demo_tunnel_missing() {
    modules=
    for module in l2tp_ppp ppp_generic; do
        if ! grep -q "^$module " /proc/modules 2>/dev/null && ! modinfo "$module" >/dev/null 2>&1; then
            modules="$modules${modules:+、}$module"
        fi
    done
    [ -n "$modules" ] &&
        echo "内核缺少 PPP/L2TP 模块（$modules），无法拨号 L2TP：请使用带这些模块的内核（Debian 的 linux-image-amd64 自带）。"
    for tool in xl2tpd pppd; do
        command -v "$tool" >/dev/null 2>&1 || PATH="$PATH:/usr/sbin:/sbin" command -v "$tool" >/dev/null 2>&1 ||
            echo "没有安装 $tool：apt-get install xl2tpd ppp。"
    done
    if ! command -v nmcli >/dev/null 2>&1 || ! nmcli -t general status >/dev/null 2>&1; then
        echo "NetworkManager 没有运行，请启动网络管理服务后再试。"
    fi
    [ -f /usr/lib/NetworkManager/VPN/nm-l2tp-service.name ] ||
        echo "没有安装 NetworkManager 的 L2TP 插件（network-manager-l2tp）。"
    [ "$(id -u)" -eq 0 ] || echo "本机演示隧道需要 root 权限（网络命名空间）。"
    return 0
}

# demo_tunnel_start DIR SECRETS: DIR holds the server's files and logs; SECRETS has the lines of
# pppd's chap-secrets (user * password *) of the accounts that may dial.
demo_tunnel_start() {
    dir=$1
    mkdir -p "$dir/ppp"
    : >"$dir/ppp/options"
    cp "$2" "$dir/ppp/chap-secrets"
    chmod 600 "$dir/ppp/chap-secrets"
    # MS-CHAPv2 and 128-bit MPPE, as the service's lines require. Debian 12's plugin (1.20.8)
    # cannot negotiate MPPE (it writes noccp); the client says so and names the fix.
    cat >"$dir/ppp/options.lns" <<EOF
name ombrix-demo
auth
require-mschap-v2
require-mppe-128
nodefaultroute
mtu 1400
mru 1400
logfile $dir/pppd.log
EOF
    cat >"$dir/xl2tpd.conf" <<EOF
[global]
listen-addr = $DEMO_TUNNEL_ADDRESS
port = 1701

[lns default]
ip range = 172.16.200.10-172.16.200.60
local ip = $DEMO_TUNNEL_PEER
require authentication = yes
name = ombrix-demo
pppoptfile = /etc/ppp/options.lns
length bit = yes
EOF
    ip netns add "$DEMO_TUNNEL_LNS" || return 1
    ip netns add "$DEMO_TUNNEL_GAME" || return 1
    ip link add "$DEMO_TUNNEL_LINK" type veth peer name lns0 netns "$DEMO_TUNNEL_LNS" || return 1
    ip -n "$DEMO_TUNNEL_LNS" link add lns1 type veth peer name game0 netns "$DEMO_TUNNEL_GAME" ||
        return 1
    ip addr add 10.203.0.2/24 dev "$DEMO_TUNNEL_LINK"
    ip link set "$DEMO_TUNNEL_LINK" up
    # NetworkManager pins the route to a VPN's server to the primary connection's device (a
    # host route through its gateway) once the tunnel is up; the server is over this link, so a
    # host route of our own, with the lowest metric, keeps the tunnel's packets on it.
    ip route add "$DEMO_TUNNEL_ADDRESS/32" dev "$DEMO_TUNNEL_LINK" metric 0
    ip -n "$DEMO_TUNNEL_LNS" link set lo up
    ip -n "$DEMO_TUNNEL_LNS" addr add "$DEMO_TUNNEL_ADDRESS/24" dev lns0
    ip -n "$DEMO_TUNNEL_LNS" link set lns0 up
    ip -n "$DEMO_TUNNEL_LNS" addr add 198.18.3.1/24 dev lns1
    ip -n "$DEMO_TUNNEL_LNS" link set lns1 up
    ip netns exec "$DEMO_TUNNEL_LNS" sysctl -q -w net.ipv4.ip_forward=1
    ip -n "$DEMO_TUNNEL_GAME" link set lo up
    ip -n "$DEMO_TUNNEL_GAME" addr add "$DEMO_TUNNEL_GAME_SERVER/24" dev game0
    ip -n "$DEMO_TUNNEL_GAME" link set game0 up
    ip -n "$DEMO_TUNNEL_GAME" route add 172.16.200.0/24 via 198.18.3.1
    # The server's own /etc/ppp (its secrets and options) in a mount namespace of its own.
    ip netns exec "$DEMO_TUNNEL_LNS" unshare -m --propagation private sh -c "
        mount --bind '$dir/ppp' /etc/ppp || exit 1
        mkdir -p /var/run/xl2tpd
        exec xl2tpd -D -c '$dir/xl2tpd.conf' -p '$dir/xl2tpd.pid' -C '$dir/l2tp-control'" \
        >"$dir/xl2tpd.log" 2>&1 &
    DEMO_TUNNEL_PID=$!
    # Up when it listens on the L2TP port (1701 = 0x06A5).
    for _ in $(seq 1 50); do
        ip netns exec "$DEMO_TUNNEL_LNS" grep -q ':06A5 ' /proc/net/udp && return 0
        sleep 0.2
    done
    echo "the demo's L2TP server did not start:" >&2
    cat "$dir/xl2tpd.log" >&2
    return 1
}

# Ends the server (and every pppd of its calls) and removes the namespaces and the link.
demo_tunnel_stop() {
    for pid in $(ip netns pids "$DEMO_TUNNEL_LNS" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null || true; done
    for _ in $(seq 1 50); do
        [ -z "$(ip netns pids "$DEMO_TUNNEL_LNS" 2>/dev/null)" ] && break
        sleep 0.2
    done
    for pid in $(ip netns pids "$DEMO_TUNNEL_LNS" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    ip netns del "$DEMO_TUNNEL_GAME" 2>/dev/null || true
    ip netns del "$DEMO_TUNNEL_LNS" 2>/dev/null || true
    ip link del "$DEMO_TUNNEL_LINK" 2>/dev/null || true
    DEMO_TUNNEL_PID=
    return 0
}
