#!/bin/sh
# The tunnel lab's run inside the guest, started by lab.service from the share: sets up the
# network, the L2TP server and the reference service, runs the cases and writes their results
# (results/cases: NAME<TAB>pass|fail<TAB>the first failed check) and logs into the share. The
# guest powers off when this ends.
set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
cd /
. /lab/guest/lab_lib.sh
. /lab/guest/cases.sh
set -a
. "$LAB/run.env"
set +a
CASE_STARTED=$(date +%s)

mkdir -p "$RUN"
: >"$RESULTS/cases"
started=$(date +%s)
say "guest up after $(cut -d' ' -f1 /proc/uptime) s"

record() {
    printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$RESULTS/cases"
    say "case $1: $2${3:+ ($3)}"
}

collect_logs() {
    journalctl -q -b -u NetworkManager >"$RESULTS/networkmanager.log" 2>&1
    journalctl -q -b -o short-monotonic >"$RESULTS/journal.log" 2>&1
    cp "$RUN/lns/xl2tpd.log" "$RUN/lns/pppd.log" "$RESULTS/" 2>/dev/null
    cp "$RUN/service/serve.err" "$RESULTS/service.log" 2>/dev/null
}

if ! setup_service >"$RESULTS/setup.log" 2>&1 || ! setup_network >>"$RESULTS/setup.log" 2>&1; then
    record setup fail "the guest's network or service could not be set up (setup.log)"
    collect_logs
    touch "$RESULTS/done"
    exit 0
fi
setup_server_files
find_stand_in
say "set up in $(($(date +%s) - started)) s; stand-in for the fixed plugin: ${STAND_IN:-none}"

if [ -n "${OMBRIX_TUNNEL_RUN:-}" ]; then
    # Another run than the cases (lab.sh --guest-run): it writes its own results.
    . "$LAB/guest/$OMBRIX_TUNNEL_RUN"
else
    for name in ${OMBRIX_TUNNEL_CASES:-$CASES}; do
        CASE_FAILED=0 CASE_DETAIL=
        CASE_LOG=$RESULTS/$name.log
        : >"$CASE_LOG"
        CASE_STARTED=$(date +%s)
        "case_$name"
        echo "($(($(date +%s) - CASE_STARTED)) s)" >>"$CASE_LOG"
        if [ "$CASE_FAILED" -eq 0 ]; then record "$name" pass ""; else record "$name" fail "$CASE_DETAIL"; fi
    done
fi
reset_lab >/dev/null 2>&1
say "cases done in $(($(date +%s) - started)) s"
collect_logs
touch "$RESULTS/done"
