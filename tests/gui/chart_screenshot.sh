#!/bin/sh
# The main window's line chart under a private Xvfb with a window manager (xfwm4) and a panel
# whose notification area takes the tray icon (tint2); ombrix-chart-showcase connects through
# the scripted NetworkManager and saves the screenshots:
#   chart_screenshot.sh SHOWCASE PROGRAM_FOLDER OUT_FOLDER
# Exit code 77 (skipped) when a tool is missing (Xvfb, xfwm4, tint2, xdotool, xprop, ImageMagick,
# dbus-daemon, python3-dbusmock).
set -eu
showcase=$1
program=$2
out=$3

# shellcheck source=tests/support/script_session.sh
. "$(dirname "$0")/../support/script_session.sh"
# shellcheck source=tests/gui/desktop_session.sh
. "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xfwm4 tint2 xdotool xprop import dbus-daemon
require_dbusmock
mkdir -p "$out"
begin_scratch chart

start_display
start_desktop

status=0
QT_QPA_PLATFORM=xcb timeout 300 "$showcase" --program "$program" --out "$out" || status=$?
exit $status
