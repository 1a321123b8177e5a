#!/usr/bin/env bash
# Checks that the Debian package installs on a clean Debian 12 and that the
# installed program starts: a fresh Debian 12 system is made with debootstrap
# in a folder, the package is installed there with apt (which brings its
# dependencies) and the program is started on the offscreen platform; it must
# still be running (at its login window) after a few seconds. Needs root.
#   scripts/check-deb.sh [PACKAGE.deb] [FOLDER]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
package=${1:-$(ls "$root"/build/pesavanti_*.deb | head -n 1)}
target=${2:-/var/tmp/pesavanti-clean-debian}

command -v debootstrap >/dev/null || apt-get install -y -q debootstrap
if [[ ! -x "$target/usr/bin/apt-get" ]]; then
    rm -rf "$target"
    debootstrap --variant=minbase bookworm "$target"
fi
cp "$package" "$target/tmp/pesavanti.deb"
mount --bind /proc "$target/proc"
trap 'umount "$target/proc"' EXIT
chroot "$target" apt-get update -q
chroot "$target" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/pesavanti.deb
set +e
chroot "$target" env QT_QPA_PLATFORM=offscreen timeout 10 /opt/pesavanti/pesavanti
status=$?
set -e
if [[ $status -eq 124 ]]; then
    echo "check-deb: the installed program started and waits at its login window"
else
    echo "check-deb: the installed program ended with status $status" >&2
    exit 1
fi
