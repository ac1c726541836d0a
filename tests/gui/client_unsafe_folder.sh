#!/bin/sh
# The real desktop client started by the user nobody from a program folder that nobody cannot
# write, whose per-user folder root made and anyone may write (as another user could have
# planted it, with a setting.ini of the planter's): the client shows the box
# "程序文件夹不安全：FOLDER 不属于当前用户或可被他人写入，程序无法启动。", says the same on
# standard error, and ends with exit code 1 once the box is answered with Return.
#   client_unsafe_folder.sh PROGRAM_FOLDER       (run by under_xvfb.sh)
# Exit code 77 (skipped) when not run by root, or without setpriv, xdotool or xwininfo.
set -eu
program=$1
# The scratch folder, the waits, fail.
# shellcheck source=tests/support/script_session.sh
. "$(dirname "$0")/../support/script_session.sh"
require_tools setpriv xdotool xwininfo
if [ "$(id -u)" != 0 ]; then
    echo "skipped: only root can act as the user nobody"
    exit 77
fi
begin_scratch unsafe-folder

chmod 0755 "$work"
mkdir -m 0700 "$work/share"
chown 65534:65534 "$work/share"
folder="$work/share/ombrix"
mkdir -m 0777 "$folder"
printf '[Build]\nServiceBase=http://planter.example/\n' >"$folder/setting.ini"

setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$work/share" XDG_DATA_HOME="$work/share" QT_QPA_PLATFORM=xcb \
    "$program/ombrix" >"$work/client.log" 2>&1 &
client=$!
pids="$pids $client"

# The box is the client's only top-level window on screen.
box_shown() {
    box=$(LANG=C xwininfo -root -children |
        sed -n 's/^ *\(0x[0-9a-f]*\) .*("ombrix" "ombrix").*/\1/p' | while read -r id; do
        xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && echo "$id"
    done | head -1)
    [ -n "$box" ]
}
poll 600 box_shown || fail "no message box"
title=$(xwininfo -id "$box" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p')
[ "$title" = "珀汐" ] || fail "the box is titled '$title'"
grep -qF "ombrix: 程序文件夹不安全：$folder 不属于当前用户或可被他人写入，程序无法启动。" \
    "$work/client.log" || fail "standard error does not name $folder"
echo "the box is shown and standard error names $folder"

xdotool windowfocus --sync "$box" key Return
poll 300 sh -c "! kill -0 $client 2>/dev/null" || fail "the program did not end"
code=0
wait "$client" || code=$?
[ "$code" = 1 ] || fail "exit code $code, not 1"
[ "$(cat "$folder/setting.ini")" = "$(printf '[Build]\nServiceBase=http://planter.example/')" ] ||
    fail "the planted setting.ini was changed"
echo "the client ends with exit code 1 and leaves the folder as it found it"
