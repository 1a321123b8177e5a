#!/usr/bin/env bash
# The one command that builds the project and runs every test on a Debian 12
# machine: installs what is missing, builds, starts the Firebird server for the
# tests that need one, runs the suite and stops the server again.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PESAVANTI_BUILD_DIR:-$root/build}

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

as_root "$root/scripts/fbserver.sh" start
trap 'as_root "$root/scripts/fbserver.sh" stop' EXIT
export PESAVANTI_TEST_FBSERVER=127.0.0.1

ctest --test-dir "$build" --output-on-failure -j2 --timeout 900
