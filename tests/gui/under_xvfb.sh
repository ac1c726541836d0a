#!/bin/sh
# Runs a test program on a private Xvfb, on Qt's X platform:
#   under_xvfb.sh [--tool NAME]... PROGRAM [ARGUMENT]...
# Its exit code is the program's; 77 (skipped) when Xvfb or a named tool is missing.
set -eu
tools="Xvfb"
while [ "${1:-}" = "--tool" ]; do
    tools="$tools $2"
    shift 2
done
for tool in $tools; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
work=$(mktemp -d)
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
tries=0
while ! grep -q '[0-9]' "$work/display" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -ge 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        cat "$work/xvfb.log"
        echo "FAILED: Xvfb did not start"
        exit 1
    fi
    sleep 0.1
done
code=0
DISPLAY=":$(tr -dc '0-9' <"$work/display")" QT_QPA_PLATFORM=xcb "$@" || code=$?
exit $code
