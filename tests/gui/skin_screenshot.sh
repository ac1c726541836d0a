#!/bin/sh
# Opens skinned windows of the shipped skin under a private Xvfb, drives them with real pointer
# input and saves a screenshot of each:
#   skin_screenshot.sh SHOWCASE DATA_FOLDER OUT_FOLDER [SKIN ...]     (default SKIN: login)
# SHOWCASE is ombrix-skin-showcase (skinned windows with sample content) or ombrix-list-showcase
# (the server list and the game list themselves); each saves OUT_FOLDER/skin-SKIN.png.
# Exit code 77 (skipped) when Xvfb or xdotool is missing.
set -eu
showcase=$1
data=$2
out=$3
shift 3
[ $# -gt 0 ] || set -- login

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
mkdir -p "$out"

# Xvfb picks a free display itself and writes its number to fd 3.
display_file="$out/display"
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT INT TERM
tries=0
while ! grep -q '[0-9]' "$display_file" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start"; cat "$out/xvfb.log"; exit 1
    fi
    sleep 0.1
done
display=":$(tr -dc '0-9' <"$display_file")"

status=0
for skin in "$@"; do
    echo "== $skin"
    if ! DISPLAY=$display QT_QPA_PLATFORM=xcb timeout 120 "$showcase" --skin "$skin" \
            --data "$data/" --out "$out/skin-$skin.png"; then
        status=1
    fi
done
exit $status
