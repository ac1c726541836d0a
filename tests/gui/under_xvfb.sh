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
# The scratch folder, the waits, fail; the private display.
# shellcheck source=tests/support/script_session.sh
. "$(dirname "$0")/../support/script_session.sh"
# shellcheck source=tests/gui/desktop_session.sh
. "$(dirname "$0")/desktop_session.sh"
# shellcheck disable=SC2086  # one word a tool
require_tools $tools
begin_scratch xvfb
start_display
code=0
QT_QPA_PLATFORM=xcb "$@" || code=$?
exit $code
