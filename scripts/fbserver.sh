#!/usr/bin/env bash
# Starts or stops the Firebird 3 server that the tests use: listening on
# 127.0.0.1 only, SYSDBA with the password "masterkey", and the ERP users
# ADMIN1 (password "admin1") and CAJERO1 ("cajero1") in its security database.
# Needs root and the Debian package firebird3.0-server.
#   scripts/fbserver.sh start|stop|status
set -euo pipefail

CONF=/etc/firebird/3.0/firebird.conf
SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
INIT=/etc/init.d/firebird3.0
SYSDBA_PASSWORD=masterkey

running() { pidof fbguard >/dev/null 2>&1 || pidof firebird >/dev/null 2>&1; }

port_open() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

configure() {
    # Loopback only; the line is replaced or added.
    if grep -qE '^\s*RemoteBindAddress' "$CONF"; then
        sed -i -E 's/^\s*RemoteBindAddress.*/RemoteBindAddress = 127.0.0.1/' "$CONF"
    else
        echo 'RemoteBindAddress = 127.0.0.1' >>"$CONF"
    fi
    # Users, through the embedded engine while the server is down.
    isql-fb -q -user SYSDBA "$SECURITY_DB" <<SQL
CREATE OR ALTER USER SYSDBA PASSWORD '$SYSDBA_PASSWORD' USING PLUGIN Srp;
CREATE OR ALTER USER ADMIN1 PASSWORD 'admin1' USING PLUGIN Srp;
CREATE OR ALTER USER CAJERO1 PASSWORD 'cajero1' USING PLUGIN Srp;
COMMIT;
SQL
    chown firebird:firebird "$SECURITY_DB"
    printf 'ISC_USER=sysdba\nISC_PASSWORD="%s"\n' "$SYSDBA_PASSWORD" >/etc/firebird/3.0/SYSDBA.password
    # The lock folder is shared by the server and embedded users of the engine.
    mkdir -p /tmp/firebird
    chown firebird:firebird /tmp/firebird
    chmod 2777 /tmp/firebird
}

case "${1:-}" in
start)
    if running; then "$INIT" stop >/dev/null || true; fi
    configure
    "$INIT" start >/dev/null
    for _ in $(seq 1 50); do
        port_open && break
        sleep 0.2
    done
    port_open || { echo "fbserver: the Firebird server did not start" >&2; exit 1; }
    echo "fbserver: Firebird listening on 127.0.0.1:3050"
    ;;
stop)
    if running; then "$INIT" stop >/dev/null || true; fi
    ;;
status)
    port_open && echo running || { echo stopped; exit 1; }
    ;;
*)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
