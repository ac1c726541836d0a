#!/bin/sh
# A stand-in, for tests only, for the fix that network-manager-l2tp 1.20.12 brought: earlier
# plugins (Debian 12's 1.20.8) write "noccp" into pppd's options whatever the profile says, so
# MPPE can never be negotiated. Installed in place of pppd, with the real one moved aside:
#
#   dpkg-divert --local --rename --divert /usr/sbin/pppd.real --add /usr/sbin/pppd
#   install -m 0755 pppd-mppe-fix.sh /usr/sbin/pppd
#
# it runs the real pppd (PPPD_REAL, default /usr/sbin/pppd.real) with the same arguments, after
# dropping "noccp" from them and from each options file given with "file" when any of them
# requires MPPE (require-mppe, require-mppe-40, require-mppe-128, or "mppe required…"). The
# options file is rewritten in place, so that what the plugin's folder holds is what pppd ran
# with. Options that do not require MPPE are left as they are.
set -eu

real=${PPPD_REAL:-/usr/sbin/pppd.real}

requires_mppe() {
    grep -Eq '^[[:space:]]*(require-mppe(-40|-128)?|mppe[[:space:]]+required[^[:space:]]*)[[:space:]]*$' "$1"
}

without_noccp() {
    kept=$(grep -Ev '^[[:space:]]*noccp[[:space:]]*$' "$1" || true)
    printf '%s\n' "$kept" > "$1"
}

need=false
prev=
for arg do
    case $arg in
        require-mppe | require-mppe-40 | require-mppe-128) need=true ;;
    esac
    if [ "$prev" = file ] && [ -r "$arg" ] && requires_mppe "$arg"; then need=true; fi
    prev=$arg
done

if $need; then
    prev=
    for arg do
        if [ "$prev" = file ] && [ -f "$arg" ] && [ -w "$arg" ]; then without_noccp "$arg"; fi
        prev=$arg
    done
    # The arguments again without "noccp": appended after the old ones, which then go.
    count=$#
    for arg do
        [ "$arg" = noccp ] || set -- "$@" "$arg"
    done
    shift "$count"
fi

exec "$real" "$@"
