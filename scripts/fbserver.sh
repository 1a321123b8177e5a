#!/usr/bin/env bash
# A private Firebird 3 server for the tests: its own root folder (firebird.conf,
# databases.conf, plugins.conf and a fresh security database), its own lock
# folder and port, listening on 127.0.0.1 only, run as the calling user as a
# plain process of its own. The machine's Firebird (/etc/firebird, the system
# server, its security database and users) is never read for writing, started
# or stopped. Users: SYSDBA "masterkey", ADMIN1 "admin1", CAJERO1 "cajero1".
#
#   scripts/fbserver.sh start    creates the instance when missing, starts it
#   scripts/fbserver.sh stop     stops the process; the instance stays
#   scripts/fbserver.sh status   "running" (exit 0) or "stopped" (exit 1)
#   scripts/fbserver.sh remove   stops it and deletes the instance's folder
#   scripts/fbserver.sh address  prints what clients put before ":path"
#
# PESAVANTI_FBSERVER_DIR: the instance's folder (default /tmp/pesavanti-fbtest-UID)
# PESAVANTI_FBSERVER_PORT: its port (default 3051)
# Needs the Debian packages firebird3.0-server-core (the server binary comes
# with firebird3.0-server, whose own service is left alone) and firebird3.0-utils.
set -euo pipefail

state=${PESAVANTI_FBSERVER_DIR:-/tmp/pesavanti-fbtest-$(id -u)}
port=${PESAVANTI_FBSERVER_PORT:-3051}
server_bin=${PESAVANTI_FBSERVER_BIN:-/usr/sbin/firebird}
fb_lib=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/firebird/3.0

root_dir=$state/root
lock_dir=$state/lock
pid_file=$state/server.pid
log_file=$state/server.log
security_db=$root_dir/security3.fdb
SYSDBA_PASSWORD=masterkey

# The folder is under /tmp with a known name: never work in one that another
# user made (or a link to elsewhere).
if [[ -L $state || (-e $state && ! -O $state) ]]; then
    echo "fbserver: $state belongs to someone else" >&2
    exit 1
fi

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

server_pid() {
    [[ -f $pid_file ]] || return 1
    local pid
    pid=$(cat "$pid_file")
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 1
    # The pid must still be our server, not a recycled number.
    [[ $(readlink -f "/proc/$pid/exe" 2>/dev/null) == "$(readlink -f "$server_bin")" ]] || return 1
    echo "$pid"
}

# The root folder the engine reads its configuration from (FIREBIRD): our own
# configuration files and security database; the engine's plugins, messages
# and character sets are the installed ones, reached through links.
create_instance() {
    rm -rf "$state"
    mkdir -p "$root_dir" "$lock_dir"
    chmod 700 "$state"
    local item
    for item in plugins UDF lib firebird.msg fbtrace.conf; do
        [[ -e $fb_lib/$item ]] && ln -s "$fb_lib/$item" "$root_dir/$item"
    done
    # The character sets' module is found through the root folder and must be
    # a file there: through a link the engine loads it but installs no
    # character set.
    mkdir -p "$root_dir/intl"
    cp "$fb_lib/intl/libfbintl.so" "$root_dir/intl/"
    [[ -e /etc/firebird/3.0/fbintl.conf ]] && ln -s /etc/firebird/3.0/fbintl.conf "$root_dir/fbintl.conf"
    cat >"$root_dir/firebird.conf" <<CONF
# Private server for the Pesavanti tests.
ServerMode = Super
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $security_db
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
UdfAccess = None
CONF
    cat >"$root_dir/databases.conf" <<CONF
security.db = $security_db
{
	RemoteAccess = false
}
CONF
    cat >"$root_dir/plugins.conf" <<'CONF'
Plugin = UDR {
	Module = $(dir_plugins)/udr_engine
	Config = UDR_config
}

Config = UDR_config {
	path = $(dir_plugins)/udr
}
CONF
    # A fresh security database, through the embedded engine with this
    # instance's configuration; the Srp plugin creates its tables itself.
    local output rc=0
    output=$(FIREBIRD=$root_dir FIREBIRD_LOCK=$lock_dir isql-fb -q -user SYSDBA 2>&1 <<SQL
SET SQL DIALECT 3;
CREATE DATABASE '$security_db';
CREATE USER SYSDBA PASSWORD '$SYSDBA_PASSWORD' USING PLUGIN Srp;
CREATE USER ADMIN1 PASSWORD 'admin1' USING PLUGIN Srp;
CREATE USER CAJERO1 PASSWORD 'cajero1' USING PLUGIN Srp;
COMMIT;
SQL
    ) || rc=$?
    if ((rc != 0)) || [[ -n $output ]]; then
        echo "fbserver: could not create the security database:" >&2
        echo "$output" >&2
        rm -rf "$state"
        return 1
    fi
}

start() {
    if server_pid >/dev/null; then
        return 0
    fi
    if port_open; then
        echo "fbserver: port $port is taken by another program" >&2
        return 1
    fi
    [[ -f $security_db ]] || create_instance
    mkdir -p "$state/log"
    # Its own session, so that the caller's job control and signals do not
    # reach it; stdin closed, output to the instance's log.
    local pid
    if [[ $(id -u) -eq 0 && -d /var/log/firebird ]] \
        && unshare --mount --propagation private true 2>/dev/null; then
        # The engine's log file has a fixed place, the system server's log
        # folder; as root it would write there, so it gets a mount namespace
        # in which that folder is the instance's own.
        FIREBIRD=$root_dir FIREBIRD_LOCK=$lock_dir setsid unshare --mount --propagation private \
            sh -c 'mount --bind "$1" /var/log/firebird && exec "$2"' sh "$state/log" "$server_bin" \
            </dev/null >>"$log_file" 2>&1 &
        pid=$!
    else
        FIREBIRD=$root_dir FIREBIRD_LOCK=$lock_dir setsid "$server_bin" </dev/null >>"$log_file" 2>&1 &
        pid=$!
    fi
    echo "$pid" >"$pid_file"
    for _ in $(seq 1 100); do
        port_open && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! port_open; then
        echo "fbserver: the Firebird server did not start (log: $log_file)" >&2
        stop
        return 1
    fi
    echo "fbserver: private Firebird server listening on 127.0.0.1:$port (folder $state)"
}

stop() {
    local pid
    pid=$(server_pid) || { rm -f "$pid_file"; return 0; }
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        sleep 0.2
    fi
    rm -f "$pid_file"
    # The port is free again before stop returns, so that a test may rely on it.
    for _ in $(seq 1 50); do
        port_open || break
        sleep 0.1
    done
}

case "${1:-}" in
start) start ;;
stop) stop ;;
status)
    if server_pid >/dev/null && port_open; then echo running; else
        echo stopped
        exit 1
    fi
    ;;
remove)
    stop
    rm -rf "$state"
    ;;
address) echo "127.0.0.1/$port" ;;
*)
    echo "usage: $0 start|stop|status|remove|address" >&2
    exit 2
    ;;
esac
