#!/bin/sh
# Installs what the build needs, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer (with the fuzz targets) and runs every test; then builds again
# under ThreadSanitizer and runs the tests of the threaded parts (label "threads"); last, the
# tunnel lab (label "tunnel"): the ASan build's programs dial a real L2TP server in a qemu guest.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
ombrix_install_packages $OMBRIX_BUILD_PACKAGES $OMBRIX_TEST_PACKAGES

cmake --preset asan
cmake --build --preset asan
ctest --preset asan -LE tunnel

cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan -L threads

ctest --preset asan -L tunnel
