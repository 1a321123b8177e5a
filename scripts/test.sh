#!/usr/bin/env bash
# The one command that builds the project and runs every test on a Debian 12
# machine: installs what is missing, builds, starts a private Firebird server
# and CUPS for the tests that need them, runs the suite and stops them again.
# The machine's own Firebird (its configuration, its server and its users) is
# left as it was, and the command fails if it was not.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PESAVANTI_BUILD_DIR:-$root/build}

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

# Contents, modes and owners of the machine's Firebird configuration and of
# its server's security database (users and passwords).
firebird_fingerprint() {
    as_root sh -c '
        for f in $(find /etc/firebird /var/lib/firebird/3.0/system/security3.fdb \
                       \( -type f -o -type l \) 2>/dev/null | sort); do
            stat -c "%n %a %U %G" "$f"
            sha256sum "$f"
        done'
}

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

firebird_before=$(firebird_fingerprint)

# Services for the tests: a Firebird server of the tests' own on 127.0.0.1
# (fresh for every run) and CUPS with a PDF printer; both stop again when the
# suite ends.
export PESAVANTI_FBSERVER_DIR=/tmp/pesavanti-fbtest-$(id -u)
export PESAVANTI_FBSERVER_PORT=${PESAVANTI_FBSERVER_PORT:-3051}
# The embedded engine of the tests keeps its lock files in a folder of its own
# too, away from the one the machine's server shares with its local users.
FIREBIRD_LOCK=$(mktemp -d /tmp/pesavanti-fblock-XXXXXX)
export FIREBIRD_LOCK
cleanup() {
    as_root "$root/scripts/cups.sh" stop || true
    "$root/scripts/fbserver.sh" remove || true
    rm -rf "$FIREBIRD_LOCK"
}
trap cleanup EXIT
"$root/scripts/fbserver.sh" remove
"$root/scripts/fbserver.sh" start
PESAVANTI_TEST_FBSERVER=$("$root/scripts/fbserver.sh" address)
export PESAVANTI_TEST_FBSERVER
# Tests of a server that goes away and comes back run "$PESAVANTI_TEST_FBSERVER_CTL stop|start".
export PESAVANTI_TEST_FBSERVER_CTL=$root/scripts/fbserver.sh
PESAVANTI_TEST_CUPS_PDF_DIR=$(as_root "$root/scripts/cups.sh" start | tail -n 1)
export PESAVANTI_TEST_CUPS_PDF_DIR

status=0
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900 || status=$?

# The fuzz targets, built by clang with the sanitizers, each run over its
# seed corpus only (seconds); scripts/fuzz.sh runs them for longer.
"$root/scripts/fuzz.sh" seeds || status=1

cleanup
trap - EXIT
if [[ $(firebird_fingerprint) != "$firebird_before" ]]; then
    echo "test: the machine's Firebird configuration or security database changed during the tests" >&2
    diff <(echo "$firebird_before") <(firebird_fingerprint) >&2 || true
    exit 1
fi
exit "$status"
