#!/usr/bin/env bash
# Builds the Debian package of the station (build/pesavanti_*.deb), which
# installs under /opt/pesavanti.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PESAVANTI_BUILD_DIR:-$root/build}

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

"$root/scripts/install-deps.sh"
# dpkg-shlibdeps works out the package's library dependencies.
if ! dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q 'install ok installed'; then
    as_root apt-get install -y -q --no-install-recommends dpkg-dev
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target pesavanti pesavanti-registry pesavanti-label-render
(cd "$build" && cpack -G DEB)
ls "$build"/pesavanti_*.deb
