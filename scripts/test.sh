#!/usr/bin/env bash
# The one command that builds the project and runs every test on a Debian 12
# machine: installs what is missing, builds, starts the Firebird server and
# CUPS for the tests that need them, runs the suite and stops them again.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PESAVANTI_BUILD_DIR:-$root/build}

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

# Services for the tests: the Firebird server on 127.0.0.1 and CUPS with a
# PDF printer; both stop again when the suite ends.
trap 'as_root "$root/scripts/cups.sh" stop; as_root "$root/scripts/fbserver.sh" stop' EXIT
as_root "$root/scripts/fbserver.sh" start
export PESAVANTI_TEST_FBSERVER=127.0.0.1
# Tests that stop and start the server mid-session.
export PESAVANTI_TEST_FBSERVER_CTL="$root/scripts/fbserver.sh"
PESAVANTI_TEST_CUPS_PDF_DIR=$(as_root "$root/scripts/cups.sh" start | tail -n 1)
export PESAVANTI_TEST_CUPS_PDF_DIR

ctest --test-dir "$build" --output-on-failure -j2 --timeout 900
