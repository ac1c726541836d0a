#!/bin/sh
# The Debian package of the build, made with CPack and checked as a user would get it:
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION OMBRIX_SERVER
# 1. cpack -G DEB builds it; its control fields carry the build's version, the dependencies
#    that dpkg-shlibdeps found and network-manager-l2tp as a recommendation;
# 2. its file list is exactly the program folder under /usr/lib/ombrix/ and the desktop's
#    parts, owned by root with Debian's modes, with no test file and no path of the build;
# 3. lintian (errors and warnings), desktop-file-validate and appstreamcli validate pass;
# 4. extracted into a temporary root, ombrix-cli --version answers; the program folder copied
#    elsewhere works in place; and an unprivileged user
#    (nobody, through setpriv) gets a per-user program folder at the first start from the
#    read-only installed one and checks an account against a local ombrix-server from there.
# Exit code 77 (skipped) when a tool is missing.
set -eu
build=$1
source=$2
version=$3
server=$4

# The scratch folder, the waits, fail.
# shellcheck source=tests/support/script_session.sh
. "$(dirname "$0")/../support/script_session.sh"
require_tools cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli setpriv \
    readelf
begin_scratch package

# 1. The package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work/out"/ombrix_*.deb)
[ "$(basename "$deb")" = "ombrix_${version}_amd64.deb" ] ||
    [ "$(basename "$deb")" = "ombrix_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "package file $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version $(dpkg-deb -f "$deb" Version)"
# Fails unless the control field $1 matches the pattern $2; $3 says what it lacks then.
expect_field() {
    value=$(dpkg-deb -f "$deb" "$1")
    # shellcheck disable=SC2254  # $2 is a pattern
    case $value in
        $2) ;;
        *) fail "$1 $3: $value" ;;
    esac
}
expect_field Depends '*libc6*' "without the C library"
expect_field Depends '*libqt6*' "without Qt's libraries"
expect_field Depends '*qt6-translations-l10n*' "without Qt's translations"
# The keyring library, libcurl and c-ares are loaded by name, not linked: the package must still
# bring them.
expect_field Depends '*libsecret-1-0*' "without libsecret"
expect_field Depends '*libcurl4*' "without libcurl"
expect_field Depends '*libc-ares2*' "without c-ares"
expect_field Recommends '*network-manager-l2tp (>= 1.20.12) | network-manager-l2tp*' "lacks l2tp"
echo "built $(basename "$deb"): Depends $(dpkg-deb -f "$deb" Depends | cut -c1-60)..."

# 2. The file list: "mode owner path" of every entry, links with their targets.
dpkg-deb -c "$deb" | awk '{ path = $6; for (i = 7; i <= NF; i++) path = path " " $i;
    print $1, $2, path }' | sed 's| \./| /|' | sort -k3 >"$work/list"
cat >"$work/expected" <<LIST
drwxr-xr-x root/root /usr/
drwxr-xr-x root/root /usr/bin/
lrwxrwxrwx root/root /usr/bin/ombrix -> ../lib/ombrix/ombrix
lrwxrwxrwx root/root /usr/bin/ombrix-cli -> ../lib/ombrix/ombrix-cli
drwxr-xr-x root/root /usr/lib/
drwxr-xr-x root/root /usr/lib/ombrix/
-rw-r--r-- root/root /usr/lib/ombrix/glist.dat
drwxr-xr-x root/root /usr/lib/ombrix/image/
-rwxr-xr-x root/root /usr/lib/ombrix/ombrix
-rwxr-xr-x root/root /usr/lib/ombrix/ombrix-cli
-rwxr-xr-x root/root /usr/lib/ombrix/ombrix-news
drwxr-xr-x root/root /usr/lib/ombrix/modules/
-rw-r--r-- root/root /usr/lib/ombrix/modules/ombrix-news-view.so
-rw-r--r-- root/root /usr/lib/ombrix/ombrix.png
-rw-r--r-- root/root /usr/lib/ombrix/rlist.dat
-rw-r--r-- root/root /usr/lib/ombrix/setting.ini
drwxr-xr-x root/root /usr/share/
drwxr-xr-x root/root /usr/share/applications/
-rw-r--r-- root/root /usr/share/applications/example.ombrix.Client.desktop
drwxr-xr-x root/root /usr/share/doc/
drwxr-xr-x root/root /usr/share/doc/ombrix/
-rw-r--r-- root/root /usr/share/doc/ombrix/changelog.gz
-rw-r--r-- root/root /usr/share/doc/ombrix/copyright
drwxr-xr-x root/root /usr/share/icons/
drwxr-xr-x root/root /usr/share/icons/hicolor/
LIST
for size in 128 16 24 256 32 48 64; do
    printf 'drwxr-xr-x root/root /usr/share/icons/hicolor/%sx%s/\n' "$size" "$size"
    printf 'drwxr-xr-x root/root /usr/share/icons/hicolor/%sx%s/apps/\n' "$size" "$size"
    printf -- '-rw-r--r-- root/root /usr/share/icons/hicolor/%sx%s/apps/ombrix.png\n' \
        "$size" "$size"
done >>"$work/expected"
cat >>"$work/expected" <<LIST
drwxr-xr-x root/root /usr/share/man/
drwxr-xr-x root/root /usr/share/man/man1/
-rw-r--r-- root/root /usr/share/man/man1/ombrix-cli.1.gz
-rw-r--r-- root/root /usr/share/man/man1/ombrix.1.gz
drwxr-xr-x root/root /usr/share/metainfo/
-rw-r--r-- root/root /usr/share/metainfo/example.ombrix.Client.metainfo.xml
LIST
for picture in "$source"/data/image/*.bmp; do
    printf -- '-rw-r--r-- root/root /usr/lib/ombrix/image/%s\n' "$(basename "$picture")"
done >>"$work/expected"
sort -k3 -o "$work/expected" "$work/expected"
diff -u "$work/expected" "$work/list" || fail "the package's file list differs (- expected, + packed)"
grep -i 'test' "$work/list" && fail "test files in the package"
echo "file list: $(wc -l <"$work/list") entries as expected"

root="$work/root"
dpkg-deb -x "$deb" "$root"
chmod 0755 "$work" "$root"
# No absolute path of the source or build tree: no run path at all, and none in any file's
# text (the sanitizer builds keep source paths in their reports' data, so their programs are
# checked for the run path only).
sanitized=$(sed -n 's/^OMBRIX_SANITIZE:BOOL=//p; s/^OMBRIX_TSAN:BOOL=//p' "$build/CMakeCache.txt" |
    grep -c ON || true)
for program in ombrix ombrix-cli ombrix-news modules/ombrix-news-view.so; do
    readelf -d "$root/usr/lib/ombrix/$program" | grep -E 'RPATH|RUNPATH' &&
        fail "$program has a run path"
done
for tree in "$(cd "$source" && pwd -P)" "$(cd "$build" && pwd -P)"; do
    for file in $(find "$root" -type f); do
        case $file in
            */usr/lib/ombrix/ombrix|*/usr/lib/ombrix/ombrix-cli|*/usr/lib/ombrix/ombrix-news|*/usr/lib/ombrix/modules/ombrix-news-view.so)
                [ "$sanitized" -gt 0 ] && continue ;;
        esac
        if grep -q -a -F "$tree" "$file"; then fail "$file names $tree"; fi
        if zcat -f "$file" 2>/dev/null | grep -q -a -F "$tree"; then fail "$file names $tree"; fi
    done
done
echo "no run path and no path of the build in the package"

# 3. The validators.
lintian --fail-on error,warning "$deb" \
    >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
cat "$work/lintian.log"
desktop-file-validate "$root/usr/share/applications/example.ombrix.Client.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/example.ombrix.Client.metainfo.xml" ||
    fail "appstreamcli validate"
echo "lintian, desktop-file-validate and appstreamcli validate pass"

# 4. The extracted programs.
installed="$root/usr/lib/ombrix"
out=$("$root/usr/bin/ombrix-cli" --version)
[ "$out" = "ombrix-cli $version" ] || fail "ombrix-cli --version printed '$out'"
out=$("$root/usr/bin/ombrix-cli" --app-folder "$installed" settings get Information version |
    sed -n 's/^value: //p')
[ "$out" = "$version" ] || fail "setting.ini's version is '$out'"

# A local service with one account.
db="$work/service.db"
"$server" init --db "$db" >/dev/null
echo "pkg-pw-7" | "$server" account add --db "$db" --user pkguser --group 1 >/dev/null
"$server" serve --db "$db" --port 0 >"$work/server.out" 2>"$work/server.err" &
pids="$pids $!"
server_base() {
    base=$(sed -n 's/^listening on //p' "$work/server.out")
    [ -n "$base" ]
}
poll 300 server_base || { cat "$work/server.err"; fail "ombrix-server did not start"; }

# The portable form: the program folder copied anywhere the user can write works in place.
portable="$work/portable"
cp -a "$installed" "$portable"
mkdir -p "$work/root-home"
HOME="$work/root-home" XDG_DATA_HOME= "$portable/ombrix-cli" settings set Build ServiceBase \
    "${base}newip/" >/dev/null || fail "the portable folder cannot write its settings"
out=$(HOME="$work/root-home" XDG_DATA_HOME= "$portable/ombrix-cli" settings get Build ServiceBase |
    sed -n 's/^value: //p')
[ "$out" = "${base}newip/" ] || fail "the portable folder's ServiceBase is '$out'"
[ -e "$work/root-home/.local/share/ombrix" ] && fail "the portable form made a per-user folder"
echo "the copied program folder works in place"

# nobody: the installed folder is read-only for that user, the home folder its own.
home="$work/home"
mkdir -p "$home"
chown 65534:65534 "$home"
as_user() {
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        env HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= "$@"
}
before=$(md5sum <"$installed/setting.ini")
as_user "$root/usr/bin/ombrix-cli" settings set Build ServiceBase "${base}newip/" ||
    fail "nobody cannot write its settings"
user="$home/.local/share/ombrix"
[ -f "$user/setting.ini" ] || fail "no per-user setting.ini"
[ "$(readlink "$user/image")" = "$installed/image" ] || fail "image/ is not the installed one"
[ "$(md5sum <"$installed/setting.ini")" = "$before" ] || fail "the installed setting.ini changed"
out=$(echo "pkg-pw-7" | as_user "$root/usr/bin/ombrix-cli" --json account check --user pkguser \
    --password-stdin) || fail "account check from the package: $out"
echo "$out" | grep -q '"ok": *true' || fail "account check from the package: $out"
echo "account check from the extracted package as nobody: $out"
out=$(as_user "$root/usr/bin/ombrix-cli" settings get Information version | sed -n 's/^value: //p')
[ "$out" = "$version" ] || fail "the per-user version is '$out'"
echo "the per-user program folder of nobody works"
