#!/bin/sh
# Installs what the build needs, builds the programs, starts the reference service on
# 127.0.0.1 with a demo database and checks demo accounts against it with ombrix-cli.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
ombrix_install_packages $OMBRIX_BUILD_PACKAGES

cmake --preset default
cmake --build --preset default --target ombrix-cli ombrix-server ombrix-demo-updater

build=build/default
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/app"
# The demo keeps its remembered account away from the user's own settings.
export XDG_CONFIG_HOME="$PWD/$demo/config"
"$build/server/ombrix-server" init --db "$demo/service.db" --demo

log="$demo/server.log"
"$build/server/ombrix-server" serve --db "$demo/service.db" --listen 127.0.0.1 --port 0 >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT INT TERM
url=""
for _ in $(seq 1 100); do
    url=$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$log")
    [ -n "$url" ] && break
    sleep 0.1
done
[ -n "$url" ] || { echo "the demo service did not start:" >&2; cat "$log" >&2; exit 1; }

# The client's program folder: its settings point it at the local service.
cp data/setting.ini "$demo/app/setting.ini"
"$build/src/cli/ombrix-cli" --app-folder "$demo/app" settings set Build ServiceBase "${url}newip/" >/dev/null
# The client trusts the updater that the service signs: its public key goes into the folder.
"$build/server/ombrix-server" release signer --db "$demo/service.db" --out "$demo/app/updater-signer.pem"
"$build/src/cli/ombrix-cli" --app-folder "$demo/app" settings set Build UpdateSigner updater-signer.pem >/dev/null
cli() { "$build/src/cli/ombrix-cli" --app-folder "$demo/app" --json "$@"; }

echo "== 珀汐 reference service at $url"
for account in demo:demo123 vip:vip123 expired:expired123 nosvc:nosvc123 demo:wrong locked:locked123; do
    user=${account%%:*}
    echo "== account check: $user"
    printf '%s\n' "${account#*:}" | cli account check --user "$user" --password-stdin || true
done
echo "== remember the demo account, then recall it"
printf 'demo123\n' | cli account remember --user demo --password-stdin
cli account recall

if [ -t 0 ]; then
    echo "== the service keeps running at $url (server list: ${url}newip/srv_list2.asp,"
    echo "   updater: ${url}newip/update.exe and update.exe.sig); press Enter to stop"
    read -r _
fi
