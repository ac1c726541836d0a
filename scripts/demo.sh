#!/bin/sh
# Installs what the build needs, builds the programs, starts the reference service on
# 127.0.0.1 with a demo database and runs the desktop client ombrix against it, from a program
# folder of its own. Without a display it checks the demo accounts with ombrix-cli instead.
#   demo.sh [--offer-update] [--tunnel]
#     --offer-update: the service offers its signed demo updater
#     --tunnel: on a machine whose kernel has PPP and L2TP, a local L2TP server in a network
#               namespace with a demo game server behind it, and a demo line that dials it
set -eu
cd "$(dirname "$0")/.."
offer_update= tunnel=
for option in "$@"; do
    case $option in
    --offer-update) offer_update=1 ;;
    --tunnel) tunnel=1 ;;
    *) echo "usage: demo.sh [--offer-update] [--tunnel]" >&2; exit 2 ;;
    esac
done
. scripts/packages.sh
. scripts/demo_tunnel.sh
# shellcheck disable=SC2086
ombrix_install_packages $OMBRIX_BUILD_PACKAGES
tunnel_missing=
if [ -n "$tunnel" ]; then
    # The server's programs and the plugin, where the kernel can carry a tunnel at all.
    if [ -z "$(demo_tunnel_missing | grep '内核')" ]; then
        # shellcheck disable=SC2086
        ombrix_install_packages $OMBRIX_DEMO_TUNNEL_PACKAGES
    fi
    tunnel_missing=$(demo_tunnel_missing)
fi

cmake --preset default
targets="ombrix-cli ombrix-server ombrix-demo-updater ombrix_program_files"
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && targets="$targets ombrix"
# shellcheck disable=SC2086
cmake --build --preset default --target $targets

build=build/default
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo"
# The demo keeps its remembered account away from the user's own settings.
export XDG_CONFIG_HOME="$PWD/$demo/config"
"$build/server/ombrix-server" init --db "$demo/service.db" --demo

log="$demo/server.log"
"$build/server/ombrix-server" serve --db "$demo/service.db" --listen 127.0.0.1 --port 0 >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; [ -n "${DEMO_TUNNEL_PID:-}" ] && demo_tunnel_stop' EXIT INT TERM
url=""
for _ in $(seq 1 100); do
    url=$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$log")
    [ -n "$url" ] && break
    sleep 0.1
done
[ -n "$url" ] || { echo "the demo service did not start:" >&2; cat "$log" >&2; exit 1; }

# The client's program folder (the program with its skin and data files): its settings point it
# at the local service.
cp -r "$build/program" "$demo/app"
"$build/src/cli/ombrix-cli" --app-folder "$demo/app" settings set Build ServiceBase "${url}newip/" >/dev/null
# The main window's address lookup and news pane ask the local service as well.
"$build/src/cli/ombrix-cli" --app-folder "$demo/app" settings set Build AddressLookupPage "${url}ip2city.asp" >/dev/null
"$build/src/cli/ombrix-cli" --app-folder "$demo/app" settings set Build NewsPage "${url}rssnew.html" >/dev/null
# The client trusts the updater that the service signs: its public key goes into the folder.
"$build/server/ombrix-server" release signer --db "$demo/service.db" --out "$demo/app/updater-signer.pem"
"$build/src/cli/ombrix-cli" --app-folder "$demo/app" settings set Build UpdateSigner updater-signer.pem >/dev/null
cli() { "$build/src/cli/ombrix-cli" --app-folder "$demo/app" --json "$@"; }
if [ -n "$offer_update" ]; then
    # A newer release than the client's own version: the login offers the update, and the
    # stored demo updater's release statement is signed again to name that release.
    "$build/server/ombrix-server" release set --db "$demo/service.db" --version 5.5.0.2 >/dev/null
fi

if [ -n "$tunnel" ] && [ -n "$tunnel_missing" ]; then
    echo "== no local tunnel: this machine cannot dial L2TP:"
    echo "$tunnel_missing" | sed 's/^/   /'
    echo "== the rest of the demo runs without it"
    tunnel=
elif [ -n "$tunnel" ]; then
    # The demo accounts may dial the local server; the line names it.
    printf 'demo * demo123 *\nvip * vip123 *\n' >"$demo/chap-secrets"
    demo_tunnel_start "$PWD/$demo/tunnel" "$demo/chap-secrets"
    "$build/server/ombrix-server" line add --db "$demo/service.db" --name "$DEMO_TUNNEL_LINE" \
        --address "$DEMO_TUNNEL_ADDRESS" --groups 1,2 --tiers 3,19 >/dev/null
    echo "== local L2TP server at $DEMO_TUNNEL_ADDRESS (line $DEMO_TUNNEL_LINE, MS-CHAPv2 and"
    echo "   128-bit MPPE), game server $DEMO_TUNNEL_GAME_SERVER behind it (英雄联盟); the dial needs"
    echo "   network-manager-l2tp 1.20.12 or later (Debian 12's 1.20.8 cannot negotiate MPPE)"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$demo/app/ombrix" ]; then
    if [ -n "$tunnel" ]; then
        echo "== log in as demo, choose 英雄联盟 and the line $DEMO_TUNNEL_LINE, press 开始加速:"
        echo "   the chart shows the real tunnel's round trips"
    fi
    echo "== 珀汐 reference service at $url; demo accounts: demo/demo123 (game tier),"
    echo "   vip/vip123, expired/expired123, nosvc/nosvc123, locked/locked123"
    echo "== starting the desktop client from $demo/app"
    # The client works in its program folder: seti.dat and user.dat are written there. The
    # demo updater, when the client starts it, leaves a line in updater-ran.txt.
    export OMBRIX_DEMO_UPDATER_MARK="$PWD/$demo/updater-ran.txt"
    (cd "$demo/app" && ./ombrix) || true
    sleep 1
    if [ -f "$OMBRIX_DEMO_UPDATER_MARK" ]; then
        echo "== the client started the signed demo updater: $(cat "$OMBRIX_DEMO_UPDATER_MARK")"
    fi
    exit 0
fi
echo "== no graphical display (DISPLAY is not set): the command-line walk-through instead"

echo "== 珀汐 reference service at $url"
for account in demo:demo123 vip:vip123 expired:expired123 nosvc:nosvc123 demo:wrong locked:locked123; do
    user=${account%%:*}
    echo "== account check: $user"
    printf '%s\n' "${account#*:}" | cli account check --user "$user" --password-stdin || true
done
echo "== remember the demo account, then recall it"
printf 'demo123\n' | cli account remember --user demo --password-stdin
cli account recall

if [ -n "$tunnel" ]; then
    echo "== a real tunnel: the demo account dials $DEMO_TUNNEL_LINE for 英雄联盟"
    (cd "$demo/app" && printf 'demo123\n' | cli connect --user demo --password-stdin \
        --line "$DEMO_TUNNEL_LINE" --game 英雄联盟 --yes) || true
    echo "== the game server answers through the tunnel"
    ping -c 3 -W 2 "$DEMO_TUNNEL_GAME_SERVER" || true
    (cd "$demo/app" && cli status) || true
    (cd "$demo/app" && cli disconnect) || true
fi

if [ -t 0 ]; then
    echo "== the service keeps running at $url (server list: ${url}newip/srv_list2.asp,"
    echo "   updater: ${url}newip/update.exe and update.exe.sig); press Enter to stop"
    read -r _
fi
