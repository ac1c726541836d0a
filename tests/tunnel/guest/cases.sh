# The tunnel lab's cases (sourced by main.sh after lab_lib.sh). Each is a function case_NAME
# that makes its checks through check/check_within/check_equal/fail; CASES is their order.
# A case that needs a clean start calls reset_lab; the ones that follow a connection of the
# case before them say so and connect themselves when it is not there.

CASES="full_root monitor_far_end split_root status_routes disconnect_clean split_user \
wrong_password quick_reconnect server_stopped server_killed redial_after_primary_change demo_tunnel mppe_debian_plugin \
mppe_unencrypted mppe_stand_in"

MPPE_WARNING=此系统的\ L2TP\ 组件无法协商\ MPPE\ 加密

connected_json() { [ "$(json "$CASE_LOG.json" .outcome)" = connected ]; }

# A full tunnel as root carries everything, the game server's answers included.
case_full_root() {
    reset_lab
    check "connect exits 0" connect_root "$APP" surfer surfer123
    check_equal "outcome" "$(json "$CASE_LOG.json" .outcome)" connected
    check_equal "mode" "$(json "$CASE_LOG.json" .mode)" full
    check "a ppp link is up" has_ppp
    check "the game server is routed through the tunnel" via_ppp "$GAME_SERVER"
    check "any other address too (full tunnel)" via_ppp "$OTHER_ADDRESS"
    check "the game server answers through the tunnel" game_ping
}

ensure_full_connection() {
    if ! has_ppp || ! via_ppp "$OTHER_ADDRESS"; then
        reset_lab
        connect_root "$APP" surfer surfer123 || fail "connect for the case failed"
    fi
}

# The connected line's monitor (the main window's chart) probes the tunnel's far end: the
# server's end of the ppp link, reached through the tunnel.
case_monitor_far_end() {
    ensure_full_connection
    line_watch "$LINE_ADDRESS" 5 >"$CASE_LOG.watch" 2>>"$CASE_LOG"
    cat "$CASE_LOG.watch" >>"$CASE_LOG"
    target=$(json "$CASE_LOG.watch" .target)
    check_equal "the monitor's target is the tunnel's far end" "$target" "$TUNNEL_PEER"
    check "the target is reached through the tunnel" via_ppp "$target"
    answered=$(json "$CASE_LOG.watch" .answered)
    check "at least 3 of 5 echo requests answered" test "${answered:-0}" -ge 3
}

# A split tunnel as root: the game's range through the tunnel, nothing else.
case_split_root() {
    reset_lab
    check "connect exits 0" connect_root "$APP" gamer gamer123 --game "$GAME_NAME"
    check_equal "outcome" "$(json "$CASE_LOG.json" .outcome)" connected
    check_equal "mode" "$(json "$CASE_LOG.json" .mode)" split
    check "a ppp link is up" has_ppp
    check "the game server is routed through the tunnel" via_ppp "$GAME_SERVER"
    check "another address is not" not_via_ppp "$OTHER_ADDRESS"
    check "the default route is not the tunnel's" sh -c '! ip route show default | grep -q ppp'
    check "the game server answers through the tunnel" game_ping
}

ensure_split_connection() {
    if ! has_ppp || via_ppp "$OTHER_ADDRESS"; then
        reset_lab
        connect_root "$APP" gamer gamer123 --game "$GAME_NAME" || fail "connect for the case failed"
    fi
}

# `status` after a split connect as root names the game's routes the client added.
case_status_routes() {
    ensure_split_connection
    (cd "$APP" && cli --app-folder "$APP" --json status) >"$CASE_LOG.status" 2>>"$CASE_LOG"
    cat "$CASE_LOG.status" >>"$CASE_LOG"
    check_equal "status: connected" "$(json "$CASE_LOG.status" .connected)" true
    check "status lists the game's route 198.18.3.0/24" jq -e \
        '.routes | map(select(.destination == "198.18.3.0" and .prefix == 24)) | length == 1' \
        "$CASE_LOG.status"
}

# disconnect leaves no profile, no route and no ppp link.
case_disconnect_clean() {
    ensure_split_connection
    check "a split connection is up to hang up" via_ppp "$GAME_SERVER"
    (cd "$APP" && cli --app-folder "$APP" --json disconnect) >>"$CASE_LOG" 2>&1
    check_equal "disconnect's answer" "$(cd "$APP" && cli --app-folder "$APP" --json status | jq -r .state)" none
    check_within 20 "no ppp link" no_ppp
    check_within 5 "no profile named $PROFILE_NAME" no_profile
    check "no route on a ppp link" sh -c '! ip route | grep -q " dev ppp"'
    check "the game server is no longer routed through a tunnel" not_via_ppp "$GAME_SERVER"
    check_within 20 "the plugin's pppd has ended" no_client_pppd
}

# A split tunnel as a plain user (polkit stands in for the desktop session), started from its
# home as a menu or a script would, with the program folder named by --app-folder.
case_split_user() {
    reset_lab
    rc=0
    printf 'gamer123\n' | as_player /home/player "$LAB/bin/ombrix-cli" --app-folder "$PLAYER_APP" \
        --json connect --user gamer --password-stdin --line "$LINE_NAME" --yes \
        --game "$GAME_NAME" >"$CASE_LOG.json" 2>"$CASE_LOG.err" || rc=$?
    { echo "connect as player (exit $rc):"; cat "$CASE_LOG.json" "$CASE_LOG.err"; } >>"$CASE_LOG"
    check_equal "connect's exit code" "$rc" 0
    check_equal "outcome" "$(json "$CASE_LOG.json" .outcome)" connected
    check "no data file error" sh -c "! grep -q '加载错误' '$CASE_LOG.err'"
    check "the game server is routed through the tunnel" via_ppp "$GAME_SERVER"
    check "another address is not" not_via_ppp "$OTHER_ADDRESS"
    check "the game server answers the plain user through the tunnel" \
        as_player /home/player ping -c 3 -i 0.4 -W 2 -q "$GAME_SERVER"
    as_player /home/player "$LAB/bin/ombrix-cli" --app-folder "$PLAYER_APP" disconnect \
        >>"$CASE_LOG" 2>&1
    check_within 20 "the plain user's disconnect leaves nothing" nothing_left
}

# The service accepts the account, the L2TP server refuses its password: the dial fails with
# the client's refusal and leaves nothing behind.
case_wrong_password() {
    reset_lab
    since=$(date +%s)
    rc=0
    connect_root "$APP" wrongvpn wrongvpn123 || rc=$?
    check "connect fails" test "$rc" -ne 0
    check_equal "outcome" "$(json "$CASE_LOG.json" .outcome)" failed
    check "the dialer's refusal" sh -c "jq -r .error '$CASE_LOG.json' | grep -q '^连接错误请选择其他线路连接'"
    check_within 20 "nothing left" nothing_left
    journalctl -q -b --since "@$since" -u NetworkManager | grep -E 'E=691|auth|MS-CHAP|state' \
        >>"$CASE_LOG" 2>&1
    check "the server refused the password (pppd E=691)" sh -c \
        "journalctl -q -b --since @$since -u NetworkManager | grep -q -E 'E=691|MS-CHAP authentication failed'"
}

# disconnect followed at once by connect: the new tunnel stays up once the old pppd has ended.
case_quick_reconnect() {
    reset_lab
    check "first connect" connect_root "$APP" surfer surfer123
    (cd "$APP" && cli --app-folder "$APP" --json disconnect) >>"$CASE_LOG" 2>&1
    echo "$(stamp) disconnected" >>"$CASE_LOG"
    check "second connect at once" connect_root "$APP" surfer surfer123
    check "connected" connected_json
    # The old connection's pppd ends within about 3 s of the hang-up; the new tunnel must
    # outlive it.
    sleep 8
    check "the tunnel is still up 8 s later" has_ppp
    check "and carries the game server's answers" game_ping
}

# `connect --stay` while the server goes away and comes back.
# start_stay USER PASSWORD [ARGS...]
start_stay() {
    user=$1 password=$2
    shift 2
    cd "$APP"
    printf '%s\n' "$password" | env LD_LIBRARY_PATH="$LAB/lib" "$LAB/bin/ombrix-cli" \
        --app-folder "$APP" --json connect --user "$user" --password-stdin --line "$LINE_NAME" \
        --yes --stay "$@" >"$CASE_LOG.stay" 2>"$CASE_LOG.stay-err" &
    STAY_PID=$!
    cd /
}
stay_event() { jq -c "select(.event == \"$1\")" "$CASE_LOG.stay" 2>/dev/null | grep -q .; }
reconnected_same_line() {
    jq -r 'select(.event == "reconnected") | .line' "$CASE_LOG.stay" 2>/dev/null | grep -qx "$LINE_NAME"
}
finish_stay() {
    rc=0
    kill -TERM "$STAY_PID" 2>/dev/null
    if wait_until 30 sh -c "! kill -0 $STAY_PID"; then
        wait "$STAY_PID" || rc=$?
        check_equal "connect --stay ends with 0 on SIGTERM" "$rc" 0
    else
        fail "connect --stay did not end within 30 s of SIGTERM"
        kill -KILL "$STAY_PID" 2>/dev/null
    fi
    STAY_PID=
    { echo "connect --stay printed:"; cat "$CASE_LOG.stay" "$CASE_LOG.stay-err"; } >>"$CASE_LOG"
    check_within 30 "nothing left after the hang-up" nothing_left
}
# server_drop stop|kill
server_drop() {
    reset_lab
    start_stay surfer surfer123
    check_within 90 "connect --stay connected" sh -c "grep -q '\"outcome\":\"connected\"' '$CASE_LOG.stay'"
    check "the game server answers through the tunnel" game_ping
    dropped_at=$(date +%s)
    if [ "$1" = kill ]; then kill_server; else stop_server; fi
    if wait_until 30 stay_event dropped; then
        echo "ok: the drop was seen $(($(date +%s) - dropped_at)) s after the server went" >>"$CASE_LOG"
        sleep 2
        start_server
        check_within 90 "the same line came back when the server did" reconnected_same_line
        sleep 5
        check "the tunnel is up after the reconnect" has_ppp
        check "and carries the game server's answers" game_ping
    else
        fail "no drop seen within 30 s of the server going ($1)"
        start_server
    fi
    finish_stay
}
case_server_stopped() { server_drop stop; }
case_server_killed() { server_drop kill; }

# Another connection becomes the primary one while `connect --stay` runs a split tunnel (its
# base connection is the primary one until then): the client hangs up
# and dials again at once. The old pppd goes on for a few seconds after the hang-up; the
# redialled tunnel must outlive it (no second drop).
case_redial_after_primary_change() {
    reset_lab
    start_stay gamer gamer123 --game "$GAME_NAME"
    check_within 90 "connect --stay connected" sh -c "grep -q '\"outcome\":\"connected\"' '$CASE_LOG.stay'"
    nmcli connection add type ethernet ifname nm1 con-name lab-other connection.autoconnect no \
        ipv4.method manual ipv4.addresses 10.92.0.2/24 ipv4.gateway 10.92.0.1 \
        ipv4.route-metric 10 ipv6.method disabled >/dev/null
    nmcli --wait 30 connection up lab-other >>"$CASE_LOG" 2>&1
    echo "$(stamp) another primary connection is up" >>"$CASE_LOG"
    check_within 30 "the client saw the change" stay_event dropped
    check_within 90 "the same line came back" reconnected_same_line
    sleep 12
    drops=$(jq -c 'select(.event == "dropped")' "$CASE_LOG.stay" | wc -l)
    check_equal "drops seen (the redialled tunnel was not ended by the old one)" "$drops" 1
    check "the tunnel is up 12 s after the redial" has_ppp
    check "and carries the game server's answers" game_ping
    finish_stay
    nmcli connection delete id lab-other >/dev/null 2>&1
}

# The demo's local L2TP server (scripts/demo_tunnel.sh, demo.sh --tunnel) on a kernel that has
# PPP and L2TP: the demo account dials its line and reaches the demo game server behind it. The
# server requires MPPE, so this needs the plugin's fix (the stand-in of support/).
case_demo_tunnel() {
    reset_lab
    . "$LAB/scripts/demo_tunnel.sh"
    check_equal "nothing keeps the guest from dialling" "$(demo_tunnel_missing)" ""
    printf 'demo * demo123 *\n' >"$RUN/demo-secrets"
    check "the demo's L2TP server starts" demo_tunnel_start "$RUN/demo" "$RUN/demo-secrets"
    server line add --db "$RUN/service/lab.db" --name "$DEMO_TUNNEL_LINE" \
        --address "$DEMO_TUNNEL_ADDRESS" --groups 1 --tiers 3,19 >>"$CASE_LOG" 2>&1
    CONNECT_LINE=$DEMO_TUNNEL_LINE
    check "the demo account connects to the demo line" connect_root "$APP" demo demo123 \
        --game "$GAME_NAME"
    CONNECT_LINE=
    check "the demo game server is routed through the tunnel" via_ppp "$DEMO_TUNNEL_GAME_SERVER"
    check "and answers" ping -c 3 -i 0.4 -W 2 -q "$DEMO_TUNNEL_GAME_SERVER"
    [ "$CASE_FAILED" -ne 0 ] && {
        ip route show "$DEMO_TUNNEL_ADDRESS"
        ip route get "$DEMO_TUNNEL_GAME_SERVER"
        ip -n "$DEMO_TUNNEL_LNS" route
        cat "$RUN/demo/pppd.log"
    } >>"$CASE_LOG" 2>&1
    (cd "$APP" && cli --app-folder "$APP" disconnect) >>"$CASE_LOG" 2>&1
    check_within 20 "nothing left after the disconnect" nothing_left
    demo_tunnel_stop
    check "the demo's namespaces are gone" sh -c '! ip netns list | grep -q ombrix-demo'
    server line remove --db "$RUN/service/lab.db" --name "$DEMO_TUNNEL_LINE" >>"$CASE_LOG" 2>&1
}

# MPPE with the plugin as Debian 12 ships it (it writes noccp whatever the profile says): the
# client tells the user that this system cannot encrypt the tunnel, against a server that
# requires MPPE (no link) and one that does not (an unencrypted link).
mppe_without_stand_in() {
    reset_lab
    write_server_options "$1"
    use_stand_in no
    since=$(date +%s)
    rc=0
    connect_root "$APP" surfer surfer123 || rc=$?
    journalctl -q -b --since "@$since" -u NetworkManager | grep -E 'MPPE|noccp|CCP' >>"$CASE_LOG" 2>&1
    check "the client says MPPE cannot be negotiated" grep -q "$MPPE_WARNING" "$CASE_LOG.json" \
        "$CASE_LOG.err"
}
case_mppe_debian_plugin() {
    mppe_without_stand_in required
    check "no tunnel against a server that requires MPPE" no_ppp
}
case_mppe_unencrypted() {
    mppe_without_stand_in optional
    check "an unencrypted link is not reported as connected without the warning" sh -c \
        "! jq -e '.outcome == \"connected\"' '$CASE_LOG.json' || grep -q '$MPPE_WARNING' '$CASE_LOG.err' '$CASE_LOG.json'"
}

# With the plugin's fix (its stand-in in support/): 128-bit MPPE against a server requiring it.
# (The client may still warn before the dial: it knows the plugin's version, not the stand-in.)
case_mppe_stand_in() {
    if [ -z "$STAND_IN" ]; then
        fail "no stand-in for the fixed plugin in tests/tunnel/support (pppd*)"
        return
    fi
    reset_lab
    write_server_options required
    use_stand_in yes
    : >"$RUN/lns/pppd.log"
    check "connect exits 0" connect_root "$APP" surfer surfer123
    check "connected" connected_json
    check "the server's pppd enabled 128-bit MPPE" grep -q 'MPPE 128-bit' "$RUN/lns/pppd.log"
    check "the game server answers through the tunnel" game_ping
}
