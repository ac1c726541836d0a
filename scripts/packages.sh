# Debian 12 packages that building and testing need. Sourced by the set-up scripts.
OMBRIX_BUILD_PACKAGES="build-essential cmake ninja-build pkg-config git ca-certificates \
    libcurl4-openssl-dev libssl-dev openssl libsqlite3-dev libcpp-httplib-dev nlohmann-json3-dev \
    libgtest-dev"
# ICU sorts the names people read (game names) in their Chinese (pinyin) order.
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES libicu-dev"
# llvm brings llvm-symbolizer, which turns sanitizer reports into file and line numbers.
OMBRIX_TEST_PACKAGES="clang libclang-rt-14-dev llvm"
# The windows: Qt 6 Widgets, a CJK font for window text (WenQuanYi Micro Hei), fontconfig (read
# ahead at start), and a virtual X display with pointer input for the screenshot test. Redrawing
# the skin with tools/skin_generator also wants Noto Sans CJK (OMBRIX_SKIN_PACKAGES).
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES qt6-base-dev qt6-base-dev-tools libgl-dev \
    fonts-wqy-microhei libfontconfig-dev"
OMBRIX_SKIN_PACKAGES="fonts-noto-cjk"
# Qt's own texts (the standard buttons of the message boxes) in Chinese: qtbase_zh_CN.qm.
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES qt6-translations-l10n"
# Qt's Wayland plug-in: without it the client falls back to XWayland on a Wayland session.
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES qt6-wayland"
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES xvfb xauth xdotool imagemagick"
# xwininfo lists a program's windows with their places and map state: the walkthrough and the
# tray test find menus, balloons and the tray icon with it.
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES x11-utils"
# The desktop client opens its web links in the default browser through xdg-open.
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES xdg-utils"
# The news pane of the main window is an embedded browser view (QtWebEngine).
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES qt6-webengine-dev"
# The tray icon's test runs trayer as the notification area; the desktop shortcut's test checks
# the entry with desktop-file-validate.
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES trayer desktop-file-utils"
# The desktop walkthrough runs a real window manager (xfwm4) and a panel whose notification area
# holds the icon (tint2).
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES xfwm4 tint2"
# The Wayland walkthrough runs sway on its headless back end, takes screenshots with grim, types
# with wtype and clicks through a virtual pointer of its own (built against libwayland-client).
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES sway grim wtype libwayland-dev"
# The test scripts' end (tests/support/script_session.sh) tells running processes from ended ones.
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES procps"
# Network tests (namespaces, routes, dropping CAP_NET_RAW) and the probe benchmark.
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES iproute2 util-linux"
OMBRIX_BENCH_PACKAGES="libbenchmark-dev fping"
# The window benchmarks' clock takes the X server's map notices and clicks through XTest.
OMBRIX_BENCH_PACKAGES="$OMBRIX_BENCH_PACKAGES libxcb1-dev libxcb-xtest0-dev"
# The idle benchmark counts the client's context switches with perf (trayer: the bare
# notification area it may use instead of tint2's panel).
OMBRIX_BENCH_PACKAGES="$OMBRIX_BENCH_PACKAGES linux-perf trayer"
# The page benchmark loads the service's pages with wrk (bench/page_bench.sh).
OMBRIX_BENCH_PACKAGES="$OMBRIX_BENCH_PACKAGES wrk"
# The monitor's benchmark turns GRO and threaded NAPI on for its veth pair (bench/watch_bench.sh).
OMBRIX_BENCH_PACKAGES="$OMBRIX_BENCH_PACKAGES ethtool"
# The dialer: sd-bus to talk to NetworkManager; its tests run a real NetworkManager with the
# L2TP plugin and python-dbusmock's NetworkManager template on private buses.
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES libsystemd-dev"
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES dbus network-manager network-manager-l2tp python3-dbusmock"
# The probe's name look-ups: c-ares resolves all names of a measurement at once, each with a
# time limit, from the system's resolv.conf and hosts file.
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES libc-ares-dev"
# The game's routes go to the kernel's routing table through rtnetlink (libmnl), in batches.
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES libmnl-dev"
# The reference service's HTTP layer: libmicrohttpd (event-driven workers, connection limits).
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES libmicrohttpd-dev"
# The remembered password in the desktop's Secret Service through libsecret; its tests run a
# real gnome-keyring-daemon on a private session bus, wait for it with gdbus and read its items
# back with secret-tool.
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES libsecret-1-dev"
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES gnome-keyring libsecret-tools libglib2.0-bin"
# The Debian package: dpkg-shlibdeps (dpkg-dev) finds its dependencies; its test checks it
# with lintian, desktop-file-validate and appstreamcli, and starts the extracted programs as
# another user (setpriv).
OMBRIX_PACKAGE_PACKAGES="dpkg-dev file"
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES $OMBRIX_PACKAGE_PACKAGES"
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES lintian appstream"
# ombrix-server's second storage engine: the PostgreSQL client library; its tests start
# throw-away clusters with the server programs (initdb, pg_ctl).
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES libpq-dev"
# ombrix-server's password hashes: Argon2id.
OMBRIX_BUILD_PACKAGES="$OMBRIX_BUILD_PACKAGES libargon2-dev"
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES postgresql"
# The tunnel lab (ctest -L tunnel): a Debian 12 guest built with debootstrap into an ext4 image
# (mkfs.ext4 -d) and booted under qemu's software emulation behind a qcow2 overlay.
OMBRIX_TUNNEL_PACKAGES="qemu-system-x86 qemu-utils debootstrap e2fsprogs"
OMBRIX_TEST_PACKAGES="$OMBRIX_TEST_PACKAGES $OMBRIX_TUNNEL_PACKAGES"
# demo.sh --tunnel: the local L2TP server (xl2tpd, pppd) and the client's side of the dial.
OMBRIX_DEMO_TUNNEL_PACKAGES="xl2tpd ppp network-manager network-manager-l2tp iproute2"

ombrix_install_packages() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "run as root (the script installs Debian packages with apt-get)" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends "$@"
}
