#!/bin/sh
# Builds the tunnel lab's Debian 12 guest (debootstrap from the mirror the host's apt uses) and
# prints the folder that holds it: rootfs.ext4, vmlinuz and initrd.img. The image is kept in
# CACHE/<key>, the key being a digest of this script (its package list and set-up included), so
# later runs reuse it and any change here builds a new one.
#
#   build_image.sh CACHE_DIR
#
# Exit 77 when it cannot be built here (not root, no debootstrap or mkfs.ext4).
set -eu

cache=${1:?usage: build_image.sh CACHE_DIR}
here=$(cd "$(dirname "$0")" && pwd)

# NetworkManager and its L2TP plugin, the L2TP server (xl2tpd + pppd), polkit for the plain
# user's dial, ping for the checks, and libcurl4, which ombrix-cli loads by name at run time.
# polkitd's virtual dependencies (logind, sysusers) are named, since debootstrap does not choose
# among alternatives; jq reads the programs' JSON in the guest's checks.
packages="linux-image-amd64 systemd systemd-sysv libpam-systemd adduser dbus network-manager \
network-manager-l2tp xl2tpd ppp iproute2 iputils-ping polkitd kmod procps libcurl4 \
ca-certificates jq"

if [ "$(id -u)" -ne 0 ]; then
    echo "build_image: needs root (debootstrap, mkfs.ext4 -d)" >&2
    exit 77
fi
for tool in debootstrap mkfs.ext4 sha256sum; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "build_image: $tool is missing (scripts/packages.sh, OMBRIX_TUNNEL_PACKAGES)" >&2
        exit 77
    fi
done

key=$(sha256sum "$here/build_image.sh" | cut -c1-16)
image="$cache/$key"
if [ -f "$image/ready" ]; then
    echo "$image"
    exit 0
fi
mkdir -p "$cache"
# One build at a time; a second run waits for the first and then takes its image.
exec 9>"$cache/.lock"
flock -w 1500 9
if [ -f "$image/ready" ]; then
    echo "$image"
    exit 0
fi

# The host's Debian mirror (deb822 sources or sources.list), and its proxy where apt has one.
mirror=${OMBRIX_TUNNEL_MIRROR:-}
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list.d/debian.sources ]; then
    mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' \
        /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '/^deb / && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) {print $i; exit}}' \
        /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}
proxy=
eval "$(apt-config shell proxy Acquire::http::Proxy 2>/dev/null || true)"
if [ -n "$proxy" ]; then
    export http_proxy="$proxy"
fi

work="$cache/$key.build"
rm -rf "$work"
mkdir -p "$work"
root="$work/root"
echo "build_image: debootstrap bookworm from $mirror into $root" >&2
timeout 1200 debootstrap --variant=minbase --include="$(echo $packages | tr ' ' ,)" \
    bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -n 30 "$work/debootstrap.log" >&2
    tail -n 30 "$root/debootstrap/debootstrap.log" >&2 || true
    echo "build_image: the failed build is kept in $work" >&2
    exit 1
}

# Inside the guest: no network card, a root on /dev/vda, the share "lab" with the run's
# scripts, and one unit that runs them and powers the guest off whatever happens.
echo lab >"$root/etc/hostname"
echo "127.0.1.1 lab" >>"$root/etc/hosts"
echo "/dev/vda / ext4 rw,errors=remount-ro 0 1" >"$root/etc/fstab"
mkdir -p "$root/lab"
cat >"$root/etc/systemd/system/lab.service" <<'EOF'
[Unit]
Description=Tunnel lab run
After=dbus.service
Wants=dbus.service
SuccessAction=poweroff-force
FailureAction=poweroff-force

[Service]
Type=oneshot
ExecStartPre=/bin/mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 lab /lab
ExecStart=/bin/sh /lab/guest/main.sh
StandardOutput=journal+console
StandardError=journal+console
TimeoutStartSec=1500

[Install]
WantedBy=multi-user.target
EOF
ln -sf /etc/systemd/system/lab.service "$root/etc/systemd/system/multi-user.target.wants/lab.service"
# Nothing of the guest starts on its own but NetworkManager: the plugin's strongSwan and the
# system's xl2tpd are started by the lab when it needs them, timers and the console login never.
for unit in strongswan-starter.service ipsec.service strongswan.service xl2tpd.service \
    apt-daily.timer apt-daily-upgrade.timer dpkg-db-backup.timer e2scrub_all.timer \
    fstrim.timer systemd-timesyncd.service serial-getty@ttyS0.service getty@tty1.service \
    wpa_supplicant.service ModemManager.service NetworkManager-wait-online.service; do
    ln -sf /dev/null "$root/etc/systemd/system/$unit"
done
mkdir -p "$root/etc/NetworkManager/conf.d"
cat >"$root/etc/NetworkManager/conf.d/lab.conf" <<'EOF'
[main]
no-auto-default=*
dns=none
rc-manager=unmanaged

[connectivity]
enabled=false
EOF
# A plain user whose dial polkit allows as an active desktop session would.
chroot "$root" useradd -m -s /bin/sh player
mkdir -p "$root/etc/polkit-1/rules.d"
cat >"$root/etc/polkit-1/rules.d/50-lab-player.rules" <<'EOF'
polkit.addRule(function(action, subject) {
    if (subject.user == "player" && action.id.indexOf("org.freedesktop.NetworkManager.") == 0)
        return polkit.Result.YES;
});
EOF
# Unprivileged echo requests for every group (Debian's systemd does the same).
echo "net.ipv4.ping_group_range = 0 2147483647" >"$root/etc/sysctl.d/50-lab-ping.conf"
chroot "$root" passwd -d root >/dev/null
rm -rf "$root/var/cache/apt/archives/"*.deb "$root/var/lib/apt/lists/"* "$root/usr/share/doc" \
    "$root/usr/share/man" "$root/usr/share/locale"

mkdir -p "$work/out"
kernel=$(ls "$root"/boot/vmlinuz-* | sort -V | tail -n 1)
cp "$kernel" "$work/out/vmlinuz"
cp "$root/boot/initrd.img-${kernel##*/vmlinuz-}" "$work/out/initrd.img"
timeout 600 mkfs.ext4 -q -F -L lab -d "$root" "$work/out/rootfs.ext4" 2G >&2
chroot "$root" dpkg-query -W -f '${Package} ${Version}\n' \
    network-manager network-manager-l2tp xl2tpd ppp linux-image-amd64 >"$work/out/versions"
rm -rf "$image"
mv "$work/out" "$image"
rm -rf "$work"
touch "$image/ready"
# Images of earlier versions of this script are not used again.
for old in "$cache"/*/; do
    if [ "${old%/}" != "$image" ] && [ -f "$old/ready" ]; then rm -rf "${old%/}"; fi
done
echo "$image"
