#!/bin/sh
# Every program answers --help (usage on standard output, exit 0) and --version ("NAME VERSION",
# the version of the build), and refuses an option given twice as a usage error (exit 2):
#   program_options_test.sh VERSION PROGRAM...
# Without a display: --help and --version come before anything that needs one.
set -eu
version=$1
shift
failed=0
for program in "$@"; do
    name=$(basename "$program")
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version) ||
        { echo "FAILED: $name --version exits with $?"; failed=1; continue; }
    if [ "$out" != "$name $version" ]; then
        echo "FAILED: $name --version printed '$out', not '$name $version'"
        failed=1
    fi
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help) ||
        { echo "FAILED: $name --help exits with $?"; failed=1; continue; }
    case $out in
        *usage*|*Usage*) ;;
        *) echo "FAILED: $name --help printed no usage: $out"; failed=1 ;;
    esac
    code=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version --version \
        >/dev/null 2>&1 || code=$?
    if [ "$code" -ne 2 ]; then
        echo "FAILED: $name --version --version exits with $code, not 2"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "$# programs answer --help and --version $version"
exit "$failed"
