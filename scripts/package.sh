#!/bin/sh
# Builds the Debian package of the client from the default (optimised) preset:
#   ./scripts/package.sh            -> build/default/deb/ombrix_<version>_<arch>.deb
# Then, as root: apt-get install ./build/default/deb/ombrix_*.deb
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
ombrix_install_packages $OMBRIX_BUILD_PACKAGES $OMBRIX_PACKAGE_PACKAGES

cmake --preset default -DOMBRIX_TESTS=OFF -DOMBRIX_SERVER=OFF
cmake --build --preset default
cpack --config build/default/CPackConfig.cmake -G DEB -B build/default/deb
ls build/default/deb/ombrix_*.deb
