#!/bin/sh
# The tunnel lab's host side: builds (or reuses) the guest image, shares the built programs and
# the guest's scripts with it over 9p, boots it under qemu with no network card, and reads the
# cases' results that the guest wrote into the share. Fails on any failed case that
# expected_failures does not list, and on a listed case that passes (take it off the list).
#
#   lab.sh --cli PATH --server PATH --line-watch PATH --work DIR [--cache DIR] [--guest-run FILE]
#
# --guest-run FILE: the guest runs guest/FILE (sourced after the set-up, with the cases'
# helpers) instead of the cases, and the script ends with 0 once the guest has finished, leaving
# what FILE wrote in WORK/share/results to its caller (the benchmarks do this).
#
# Exit 0 all as expected, 1 otherwise, 77 when the lab cannot run here (not root, no qemu or
# debootstrap). OMBRIX_TUNNEL_CACHE overrides the image cache (default
# /var/cache/ombrix-tunnel-lab); OMBRIX_TUNNEL_CASES runs only the named cases (space-separated).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cli= server= watch= work= guest_run= cache=${OMBRIX_TUNNEL_CACHE:-/var/cache/ombrix-tunnel-lab}
while [ $# -gt 0 ]; do
    case $1 in
    --cli) cli=$2 ;;
    --server) server=$2 ;;
    --line-watch) watch=$2 ;;
    --work) work=$2 ;;
    --cache) cache=$2 ;;
    --guest-run) guest_run=$2 ;;
    *) echo "lab.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
for value in "$cli" "$server" "$watch" "$work"; do
    [ -n "$value" ] || { echo "lab.sh: --cli, --server, --line-watch and --work are needed" >&2; exit 2; }
done

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the tunnel lab needs root (debootstrap, the guest's share)" >&2
    exit 77
fi
for tool in qemu-system-x86_64 qemu-img timeout; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is missing (scripts/packages.sh, OMBRIX_TUNNEL_PACKAGES)" >&2
        exit 77
    fi
done

started=$(date +%s)
status=0
image=$("$here/build_image.sh" "$cache") || status=$?
if [ "$status" -ne 0 ]; then
    [ "$status" -eq 77 ] && exit 77
    echo "FAIL: the guest image could not be built" >&2
    exit 1
fi
built=$(date +%s)
echo "guest image: $image ($((built - started)) s)"
cat "$image/versions"

# The share: the programs with the libraries they link (those of the C library excepted: the
# guest is the same Debian release), the guest's scripts, the stand-ins of support/ when there
# are any, and the results folder that the guest fills.
rm -rf "$work"
share="$work/share"
mkdir -p "$share/bin" "$share/lib" "$share/results"
cp "$cli" "$share/bin/ombrix-cli"
cp "$server" "$share/bin/ombrix-server"
cp "$watch" "$share/bin/ombrix-tunnel-line-watch"
for program in "$share"/bin/*; do
    ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// {print $3}'
done | sort -u | while read -r library; do
    case ${library##*/} in
    libc.so.* | libm.so.* | libpthread.so.* | libdl.so.* | librt.so.* | ld-linux*) ;;
    *) cp -L "$library" "$share/lib/" ;;
    esac
done
cp -r "$here/guest" "$share/guest"
mkdir -p "$share/scripts"
cp "$here/../../scripts/demo_tunnel.sh" "$share/scripts/"
if [ -d "$here/support" ]; then
    cp -r "$here/support" "$share/support"
fi
if [ -n "$guest_run" ] && [ ! -f "$here/guest/$guest_run" ]; then
    echo "lab.sh: no guest script $here/guest/$guest_run" >&2
    exit 2
fi
OMBRIX_TUNNEL_RUN=$guest_run
for name in ASAN_OPTIONS UBSAN_OPTIONS OMBRIX_TUNNEL_CASES OMBRIX_TUNNEL_RUN OMBRIX_TUNNEL_ROUNDS; do
    eval "value=\${$name:-}"
    printf "%s='%s'\n" "$name" "$(printf '%s' "$value" | sed "s/'/'\\\\''/g")"
done >"$share/run.env"
# The service's database and the game's data files, made here: hashing the accounts' passwords
# under emulation would cost the guest many seconds.
(LAB=$share && . "$here/guest/lab_lib.sh" && seed_share) || {
    echo "FAIL: the service's database could not be made" >&2
    exit 1
}
chmod -R a+rX "$share"

qemu-img create -q -f qcow2 -F raw -b "$image/rootfs.ext4" "$work/root.qcow2"
# Software emulation: KVM may be there but must not be needed. The guest powers itself off
# after its run; the limit ends a guest that hangs.
limit=${OMBRIX_TUNNEL_LIMIT:-900}
echo "booting the guest (limit $limit s)"
qemu_status=0
timeout -k 10 "$limit" qemu-system-x86_64 \
    -accel tcg,thread=multi -cpu max -machine q35 -smp 2 -m 1024 -nic none \
    -display none -monitor none -serial "file:$work/serial.log" -no-reboot \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 panic=-1 loglevel=4" \
    -drive "file=$work/root.qcow2,if=virtio,format=qcow2,cache=unsafe" \
    -virtfs "local,path=$share,mount_tag=lab,security_model=passthrough,id=lab" || qemu_status=$?
finished=$(date +%s)
echo "guest run: $((finished - built)) s; whole lab: $((finished - started)) s"
rm -f "$work/root.qcow2"

results="$share/results"
if [ ! -f "$results/done" ]; then
    echo "FAIL: the guest did not finish its run (qemu exit $qemu_status); its console:" >&2
    tail -n 60 "$work/serial.log" >&2
    exit 1
fi
[ -n "$guest_run" ] && exit 0
exec "$here/check_results.sh" "$results/cases" "$here/expected_failures" "$results"
