# shellcheck shell=sh
# shellcheck disable=SC2034,SC2154  # sets and reads the variables of the script that sources it
# Sourced by the walkthroughs of the real program: the private display, the demo service, the
# private system and session buses, the window manager and panel, the scripted NetworkManager,
# and the screen reads they share. The caller sources tests/support/script_session.sh first
# (require_tools, poll, fail), makes its scratch folder with begin_scratch and sets $out (the
# screenshots).

# Ends the script as skipped (exit code 77) when the system's Python has no python3-dbusmock;
# sets python to the Python that has it.
require_dbusmock() {
    python=""
    for candidate in /usr/bin/python3 python3; do
        if "$candidate" -c 'import dbusmock' >/dev/null 2>&1; then
            python=$candidate
            return 0
        fi
    done
    echo "skipped: python3-dbusmock is not installed"
    exit 77
}

# Sets without_net_admin to the command that starts a program without CAP_NET_ADMIN when the
# script runs as root (empty otherwise), so that the client hands the game's routes to
# NetworkManager (here: the mock) and never touches the host's routing table; skipped when root
# cannot drop it.
require_net_admin_drop() {
    without_net_admin=""
    [ "$(id -u)" = 0 ] || return 0
    setpriv --bounding-set=-net_admin true >/dev/null 2>&1 ||
        { echo "skipped: setpriv cannot drop CAP_NET_ADMIN"; exit 77; }
    without_net_admin="setpriv --bounding-set=-net_admin"
}

# The start of a walkthrough of the real program, called with the script's arguments
# PROGRAM_FOLDER OMBRIX_SERVER OMBRIX_CLI NM_MOCK OUT_FOLDER: sets program, server, cli, mock and
# out (emptied), skips without the tools named in $walkthrough_tools, python3-dbusmock or a way
# to drop CAP_NET_ADMIN, sets run_client to the command that starts the client, and makes the
# scratch folder ($1 of begin_scratch: $walkthrough_name).
begin_walkthrough() {
    program=$1
    server=$2
    cli=$3
    mock=$4
    out=$5
    # shellcheck disable=SC2086  # one word a tool
    require_tools $walkthrough_tools
    require_dbusmock
    require_net_admin_drop
    run_client="exec $without_net_admin"
    rm -rf "$out"
    mkdir -p "$out"
    begin_scratch "$walkthrough_name"
}

# A private Xvfb, of 1024 x 768 unless $1 says "WIDTHxHEIGHT"; exports DISPLAY.
start_display() {
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    pids="$pids $!"
    poll 100 grep -q '[0-9]' "$work/display" 2>/dev/null ||
        { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
    DISPLAY=":$(tr -dc '0-9' <"$work/display")"
    export DISPLAY
}

# The demo service ($1: ombrix-server) on 127.0.0.1; sets url.
start_service() {
    "$1" init --db "$work/service.db" --demo >/dev/null
    "$1" serve --db "$work/service.db" --listen 127.0.0.1 --port 0 >"$work/server.log" 2>&1 &
    pids="$pids $!"
    poll 100 service_url || fail "the service did not start"
}
# Moves every line of the demo service ($1: ombrix-server) to the address $2.
move_every_line() {
    "$1" line list --db "$work/service.db" | sed -n 's/^ *"name": "\(.*\)",*$/\1/p' |
        while IFS= read -r name; do
            "$1" line set --db "$work/service.db" --name "$name" --address "$2" >/dev/null
        done
}
service_url() {
    url=$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$work/server.log")
    [ -n "$url" ]
}

# A system bus of our own for the scripted NetworkManager, as the dialer tests make one, and a
# session bus that starts no services (a desktop keyring installed on the machine stays out,
# and Qt does not start a bus of its own through dbus-launch); exports their addresses.
# A real window manager (xfwm4) and a panel whose notification area takes the tray icon
# (tint2), on the display of start_display.
start_desktop() {
    xfwm4 --compositor=off --sm-client-disable >"$work/xfwm4.log" 2>&1 &
    pids="$pids $!"
    poll 100 wm_running || fail "xfwm4 did not start"
    tint2 >"$work/tint2.log" 2>&1 &
    pids="$pids $!"
    poll 100 tray_owned || fail "tint2 did not start"
}
# Starts the client of the program folder in $work/app with $run_client; sets client, its output
# going to $work/client.log.
start_client() {
    # shellcheck disable=SC2086  # $run_client is a command and its words
    (cd "$work/app" && QT_QPA_PLATFORM=xcb $run_client ./ombrix) >"$work/client.log" 2>&1 &
    client=$!
    pids="$pids $client"
}

# Waits (at most 30 s) for the client to end and expects exit code 0.
expect_exit_0() {
    poll 300 sh -c "! kill -0 $client 2>/dev/null" || fail "the program did not end"
    code=0
    wait "$client" || code=$?
    [ "$code" = 0 ] || fail "exit code $code"
}

# The client's windows on screen of at least 100 x 60 pixels (no tooltips, no tray icon).
visible_client_windows() {
    xdotool search --onlyvisible --class '^ombrix$' 2>/dev/null | while read -r id; do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        [ "$WIDTH" -ge 100 ] && [ "$HEIGHT" -ge 60 ] && echo "$id"
    done
}
# Sets win to a client window on screen that is none of the windows named in $1.
new_window() {
    win=$(visible_client_windows | while read -r id; do
        case " $1 " in *" $id "*) ;; *) echo "$id" ;; esac
    done | head -1)
    [ -n "$win" ]
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
tray_owned() { xdotool search --name '^tint2$' >/dev/null 2>&1; }

start_buses() {
    cat >"$work/system-bus.conf" <<BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
    sed -e 's/<type>system</<type>session</' -e 's/system_bus_socket/session_bus_socket/' \
        "$work/system-bus.conf" >"$work/session-bus.conf"
    dbus-daemon --config-file="$work/system-bus.conf" --nofork --print-address=1 \
        >"$work/system-bus" 2>"$work/system-bus.log" &
    pids="$pids $!"
    dbus-daemon --config-file="$work/session-bus.conf" --nofork --print-address=1 \
        >"$work/session-bus" 2>"$work/session-bus.log" &
    pids="$pids $!"
    poll 100 test -s "$work/system-bus" || fail "the system bus did not start"
    poll 100 test -s "$work/session-bus" || fail "the session bus did not start"
    DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$work/system-bus")
    DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/session-bus")
    export DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
}

# The scripted NetworkManager ($1: python, $2: nm_mock.py) on the system bus; its calls go to
# $work/mock.log. It stands in for NetworkManager's L2TP plugin too: the client finds a plugin
# that negotiates MPPE in $work/plugin (OMBRIX_VPN_PLUGIN_DIRS), whatever the machine has.
start_mock() {
    mkdir -p "$work/plugin"
    printf 'nm-l2tp-service (version 1.20.12) starting...\n' >"$work/plugin/nm-l2tp-service"
    printf '[VPN Connection]\nname=l2tp\nservice=org.freedesktop.NetworkManager.l2tp\nprogram=%s\n' \
        "$work/plugin/nm-l2tp-service" >"$work/plugin/nm-l2tp-service.name"
    OMBRIX_VPN_PLUGIN_DIRS="$work/plugin"
    export OMBRIX_VPN_PLUGIN_DIRS
    : >"$work/mock.log"
    "$1" "$2" "$work/mock.log" >"$work/mock.out" 2>"$work/mock.err" &
    pids="$pids $!"
    poll 200 grep -qx ready "$work/mock.out" ||
        { cat "$work/mock.err"; fail "the mock did not start"; }
}

# A copy of the program folder ($1) in $work/app, pointed at the local service ($2: ombrix-cli);
# $HOME and the configuration folder are the walkthrough's own.
prepare_program_folder() {
    cp -r "$1" "$work/app"
    for setting in "ServiceBase ${url}newip/" "AddressLookupPage ${url}ip2city.asp" \
        "NewsPage ${url}rssnew.html"; do
        # shellcheck disable=SC2086
        "$2" --app-folder "$work/app" settings set Build $setting >/dev/null
    done
    mkdir -p "$work/home" "$work/config"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
}

# Whether the screen's area "X Y WIDTH HEIGHT" shows text: a blank field has a handful of
# colours, antialiased text many.
shows_text() {
    colours=$(import -window root -crop "$3x$4+$1+$2" +repage -format '%k' info:- 2>/dev/null ||
        echo 0)
    [ "$colours" -gt 12 ]
}

# Whether the screen shows the same picture twice in a row: the last paints have reached it.
screen_still() {
    import -window root -depth 8 "rgb:$work/still-1" 2>/dev/null || return 1
    sleep 0.1
    import -window root -depth 8 "rgb:$work/still-2" 2>/dev/null || return 1
    cmp -s "$work/still-1" "$work/still-2"
}

# A screenshot of the area "X Y WIDTH HEIGHT" of the screen, once the screen is still (at most
# 10 s: a screen that keeps changing, a blinking caret say, is taken as it is).
shot() {
    poll 100 screen_still || true
    import -window root -crop "$4x$5+$2+$3" +repage "$out/$1"
}
