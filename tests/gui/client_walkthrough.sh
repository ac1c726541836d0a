#!/bin/sh
# The real desktop client under a private Xvfb, against ombrix-server on 127.0.0.1, driven with
# real pointer and keyboard input (xdotool):
#   client_walkthrough.sh PROGRAM_FOLDER OMBRIX_SERVER OMBRIX_CLI OUT_FOLDER
# 1. the login window appears; a screenshot is saved (login-window.png);
# 2. a demo account logs in with the remember box ticked through its label: the login window
#    goes and the next window shows the account (account-window.png); closing it ends the
#    program with 0, and the saved account holds the user name;
# 3. a second start closes the login window with its close button: the program ends with 0
#    and no other window appears.
# Exit code 77 (skipped) when Xvfb or xdotool is missing.
set -eu
program=$1
server=$2
cli=$3
out=$4

for tool in Xvfb xdotool import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

fail() { echo "FAILED: $*"; exit 1; }

# Waits (at most 20 s) until a visible window with that title exists; prints its id.
find_window() {
    tries=0
    while [ $tries -lt 200 ]; do
        id=$(DISPLAY=$display xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        tries=$((tries + 1))
        sleep 0.1
    done
    return 1
}

# Waits (at most 20 s) for a child process to end; sets `code` to its exit code.
wait_exit() {
    tries=0
    while kill -0 "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -lt 200 ] || return 1
        sleep 0.1
    done
    code=0
    wait "$1" || code=$?
}

display_file="$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
tries=0
while ! grep -q '[0-9]' "$display_file" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
    sleep 0.1
done
display=":$(tr -dc '0-9' <"$display_file")"

"$server" init --db "$work/service.db" --demo >/dev/null
"$server" serve --db "$work/service.db" --listen 127.0.0.1 --port 0 >"$work/server.log" 2>&1 &
pids="$pids $!"
url=""
tries=0
while [ -z "$url" ]; do
    url=$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$work/server.log")
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "the service did not start"
    sleep 0.1
done

cp -r "$program" "$work/app"
"$cli" --app-folder "$work/app" settings set Build ServiceBase "${url}newip/" >/dev/null
# The main window's news pane loads its page from the same service.
"$cli" --app-folder "$work/app" settings set Build NewsPage "${url}rssnew.html" >/dev/null
export XDG_CONFIG_HOME="$work/config"
title="珀汐网络加速器"

start_client() {
    (cd "$work/app" && DISPLAY=$display QT_QPA_PLATFORM=xcb exec ./ombrix) >"$work/client.log" 2>&1 &
    client=$!
    pids="$pids $client"
}

echo "== log in"
start_client
login=$(find_window "$title") || fail "no login window"
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$login")"
lx=$X
ly=$Y
# Let the network check finish, so the picture shows its final status line.
sleep 2
DISPLAY=$display import -window root -crop "353x241+$lx+$ly" "$out/login-window.png"
DISPLAY=$display xdotool mousemove $((lx + 150)) $((ly + 125)) click 1 type --delay 20 demo
DISPLAY=$display xdotool mousemove $((lx + 150)) $((ly + 166)) click 1 type --delay 20 demo123
# The remember box's label, where the shipped skin draws it.
DISPLAY=$display xdotool mousemove $((lx + 110)) $((ly + 203)) click 1
DISPLAY=$display xdotool mousemove $((lx + 305)) $((ly + 145)) click 1
tries=0
while DISPLAY=$display xdotool search --onlyvisible --name "$title" 2>/dev/null | grep -qx "$login"; do
    tries=$((tries + 1))
    [ $tries -lt 200 ] || fail "the login window stayed"
    sleep 0.1
done
account=$(find_window "$title") || fail "no window after the login"
sleep 0.5
DISPLAY=$display import -window "$account" "$out/account-window.png"
# Its close button sits in the bottom right corner.
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$account")"
DISPLAY=$display xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 23)) click 1
wait_exit "$client" || fail "the program did not end"
[ "$code" = 0 ] || { cat "$work/client.log"; fail "exit code $code"; }
user=$(tr -d '\000' <"$XDG_CONFIG_HOME/ombrix/registry/account/value1" 2>/dev/null || true)
[ "$user" = demo ] || fail "the remembered user name is '$user'"

echo "== close the login window"
start_client
login=$(find_window "$title") || fail "no login window"
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$login")"
# The close button of the shipped skin (322,6 26x20).
DISPLAY=$display xdotool mousemove $((X + 334)) $((Y + 15)) click 1
wait_exit "$client" || fail "the program did not end"
[ "$code" = 0 ] || fail "exit code $code"
if DISPLAY=$display xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; then
    fail "a window is left"
fi
echo "passed"
