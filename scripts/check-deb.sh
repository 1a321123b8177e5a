#!/usr/bin/env bash
# Checks the Debian package as the clerks of a shop use it, in a clean Debian
# 12 made by debootstrap in a folder (a whole system download: kept out of CI).
#
# The package is installed there with apt (which brings its dependencies), a
# demo ERP is made, and the installed program is run offscreen, driven by the
# end-to-end clerk driver (login as ADMIN1, company, key 1001, weight from the
# simulated scale, discount -6, print, leave), as three users of the system:
#   - cajera1, in the group pesavanti: the label is printed (a PDF, through
#     the printer name pdf:FOLDER) with the expected texts and EAN-13; no
#     message on the way;
#   - cajera2, in the group too: the same, with the user and settings that
#     cajera1 left (the remembered user is shared and nothing is refused);
#     both edit templates and add new ones, which visita cannot;
#   - visita, outside the group: the station is reached and the label printed,
#     with a clear message for each setting it cannot save, and the settings
#     store and the INI file are left byte for byte as they were.
# Then "apt remove" must keep the settings store, the INI file and the
# templates, and "apt purge" must remove them. Needs root.
#   scripts/check-deb.sh [PACKAGE.deb] [FOLDER]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PESAVANTI_BUILD_DIR:-$root/build}
package=${1:-$(ls "$build"/pesavanti_*.deb | head -n 1)}
target=${2:-/var/tmp/pesavanti-clean-debian}

[[ $(id -u) -eq 0 ]] || { echo "check-deb: needs root" >&2; exit 2; }
for tool in debootstrap pdftotext pdftocairo zbarimg; do
    command -v "$tool" >/dev/null || apt-get install -y -q debootstrap poppler-utils zbar-tools
done
# From this build: the demo ERP maker, the scale simulator and the clerk driver.
cmake --build "$build" --target pesavanti-demo-erp pesavanti-scale-sim pesavanti_e2e_driver >/dev/null

if [[ ! -x "$target/usr/bin/apt-get" ]]; then
    rm -rf "$target"
    debootstrap --variant=minbase bookworm "$target" http://deb.debian.org/debian
fi

mounted=()
mount_into() { mount --bind "$1" "$target$1" && mounted=("$target$1" "${mounted[@]}"); }
cleanup() {
    pkill_scale || true
    for m in "${mounted[@]}"; do umount "$m" || true; done
}
trap cleanup EXIT
mount_into /proc
mount_into /dev
mount_into /dev/pts

in_root() { chroot "$target" "$@"; }
fail() {
    echo "check-deb: FAILED: $*" >&2
    exit 1
}

# A clean start: no earlier install, no earlier users.
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q pesavanti >/dev/null 2>&1 || true
for user in cajera1 cajera2 visita; do in_root userdel -r "$user" >/dev/null 2>&1 || true; done
rm -rf "$target/srv/pesavanti-check"

# No service of the system inside starts (it would share this machine's network).
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod 755 "$target/usr/sbin/policy-rc.d"
cp "$package" "$target/tmp/pesavanti.deb"
in_root apt-get update -q >/dev/null
# Without the recommended CUPS: labels go to a folder as PDF files.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    /tmp/pesavanti.deb libqt6test6 >/dev/null
echo "check-deb: the package is installed"

install -D -m 755 "$build/tools/demo-erp/pesavanti-demo-erp" "$target/usr/local/bin/pesavanti-demo-erp"
install -D -m 755 "$build/tools/scale-sim/pesavanti-scale-sim" "$target/usr/local/bin/pesavanti-scale-sim"
driver=$(ls "$build"/tests/e2e/plugins/generic/*.so | head -n 1)
install -D -m 644 "$driver" "$target/usr/local/lib/pesavanti-check/generic/$(basename "$driver")"

in_root useradd -m -G pesavanti cajera1
in_root useradd -m -G pesavanti cajera2
in_root useradd -m visita

# The shop: a demo ERP opened embedded (files open to every clerk), its
# connection, the scale's link, and a folder that the printer "pdf:FOLDER"
# writes each label into.
srv=/srv/pesavanti-check
mkdir -p "$target$srv/etiquetas"
chmod 1777 "$target$srv" "$target$srv/etiquetas"
in_root env FIREBIRD_LOCK=/tmp/fblock-root pesavanti-demo-erp --data-dir "$srv/datos" >/dev/null
chmod -R a+rwX "$target$srv/datos"
registry() { in_root /opt/pesavanti/pesavanti-registry "$@"; }
connection='\SOFTWARE\Norvelta\Conexiones\Tienda'
registry set "$connection" 'Tipo de acceso' dword 1
registry set "$connection" 'Protocolo' dword 0
registry set "$connection" 'Directorio de datos' sz "$srv/datos/"
registry set "$connection" 'Nombre del servidor' sz ''
registry set '\Software\Orbisdale\Pesavanti\Puerto' puerto sz "$srv/bascula"
registry set '\Software\Orbisdale\Pesavanti\Etiqueta' etiqueta sz 'Etiqueta 60x40.fr3'
registry set '\Software\Orbisdale' Impresora sz "pdf:$srv/etiquetas"

scale_pid=
pkill_scale() { [[ -n $scale_pid ]] && kill "$scale_pid" 2>/dev/null && wait "$scale_pid" 2>/dev/null; scale_pid=; }

# EAN-13 of twelve digits with its check digit.
ean13() {
    local digits=$1 sum=0 i
    for ((i = 0; i < 12; i++)); do
        ((sum += ${digits:i:1} * (i % 2 ? 3 : 1)))
    done
    echo "$digits$(((10 - sum % 10) % 10))"
}

# Runs the station as $1 with the clerk driver; the driver's report lands in
# $report. Extra environment in the remaining arguments.
report=
run_station() {
    local user=$1
    shift
    local uid gid groups
    uid=$(in_root id -u "$user")
    gid=$(in_root id -g "$user")
    groups=$(in_root id -G "$user" | tr ' ' ',')
    report=$srv/report-$user.txt
    rm -f "$target$report" "$target$srv/bascula"
    # The scale on a pseudo-terminal the clerk may open.
    chroot --userspec="$uid:$gid" --groups="$groups" "$target" \
        pesavanti-scale-sim --weight 1.234 --link "$srv/bascula" >/dev/null 2>&1 </dev/null &
    scale_pid=$!
    for _ in $(seq 1 50); do [[ -e $target$srv/bascula ]] && break; sleep 0.1; done
    rm -f "$target$srv"/etiquetas/*
    local status=0
    chroot --userspec="$uid:$gid" --groups="$groups" "$target" env -i HOME="/home/$user" \
        USER="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
        QT_PLUGIN_PATH=/usr/local/lib/pesavanti-check QT_QPA_GENERIC_PLUGINS=pesavanti-e2e \
        PESAVANTI_E2E_REPORT="$report" PESAVANTI_E2E_USER=admin1 \
        FIREBIRD_LOCK="/tmp/fblock-$user" "$@" timeout 120 /opt/pesavanti/pesavanti \
        >"$target$srv/station-$user.log" 2>&1 || status=$?
    pkill_scale
    [[ $status -eq 0 ]] || fail "$user: the station ended with status $status: $(cat "$target$report" "$target$srv/station-$user.log" 2>/dev/null)"
}

# The report's value for a name (the last one given).
seen() { grep "^$1=" "$target$report" | tail -n 1 | cut -d= -f2-; }

check_label() {
    local user=$1
    [[ $(seen status) == "login hidden" ]] || fail "$user: the station was not reached: $(cat "$target$report")"
    [[ $(seen PreDescInc) == 110.00 && $(seen peso) == 1.234 && $(seen total) == 135.74 ]] \
        || fail "$user: wrong price, weight or total: $(cat "$target$report")"
    local pdf
    pdf=$(ls "$target$srv"/etiquetas/*.pdf 2>/dev/null | head -n 1)
    [[ -n $pdf ]] || fail "$user: no label was printed"
    local text
    text=$(pdftotext "$pdf" -)
    for expected in 1001 "Queso manchego curado" 110.00 1.234 135.74; do
        grep -qF "$expected" <<<"$text" || fail "$user: the label lacks \"$expected\": $text"
    done
    local png=$target$srv/label-$user
    pdftocairo -png -r 300 -singlefile "$pdf" "$png"
    local code
    code=$(zbarimg -q --raw "$png.png" | head -n 1)
    [[ $code == "$(ean13 201001011000)" ]] || fail "$user: the barcode reads \"$code\""
    echo "check-deb: $user printed the label (texts and EAN-13 $code checked)"
}

settings=/var/lib/pesavanti

# Two clerks of the group, one after the other.
run_station cajera1
grep -q '^message=' "$target$report" && fail "cajera1: unexpected message: $(grep '^message=' "$target$report")"
check_label cajera1
grep -q '^USUARIO=admin1' "$target$settings/ConfigKT.ini" || fail "the INI does not remember the user"
[[ $(registry get '\Software\Orbisdale\Pesavanti\Usuario' usuario) == ADMIN1 ]] \
    || fail "the settings store does not hold the logged-in user"

run_station cajera2
grep -q '^message=' "$target$report" && fail "cajera2: unexpected message: $(grep '^message=' "$target$report")"
check_label cajera2
# Names of the installed system's own groups.
[[ $(in_root stat -c '%a %G' "$settings/registry.hive" "$settings/ConfigKT.ini" | sort -u) \
    == "664 pesavanti" ]] || fail "store or INI not 0664 pesavanti: $(in_root stat -c '%n %a %G' "$settings/registry.hive" "$settings/ConfigKT.ini")"

# Templates: the clerks of the group edit them and add new ones; no one else.
as_user() {
    local user=$1
    shift
    chroot --userspec="$(in_root id -u "$user"):$(in_root id -g "$user")" \
        --groups="$(in_root id -G "$user" | tr ' ' ',')" "$target" "$@"
}
template='/opt/pesavanti/Reportes/Etiqueta 60x40.fr3'
as_user cajera1 sh -c 'cat "$1" >/tmp/t.fr3 && cat /tmp/t.fr3 >"$1" && cp "$1" /opt/pesavanti/Reportes/Copia.fr3' sh "$template" \
    || fail "cajera1 cannot edit or add a template"
as_user cajera2 sh -c 'cat /tmp/t.fr3 >"$1" && rm /opt/pesavanti/Reportes/Copia.fr3' sh "$template" \
    || fail "cajera2 cannot edit a template or remove one cajera1 added"
as_user visita sh -c 'cat /tmp/t.fr3 >"$1"' sh "$template" 2>/dev/null && fail "visita could change a template"
echo "check-deb: the clerks of the group edit and add templates; visita cannot"

# Someone outside the group: runs and prints, is told what is not saved,
# changes nothing.
before=$(cd "$target$settings" && sha256sum registry.hive ConfigKT.ini)
run_station visita PESAVANTI_E2E_ACCEPT_MESSAGES=1
check_label visita
messages=$(grep '^message=' "$target$report" | cut -d= -f2-)
grep -qF "No se pudo guardar «usuario» en la configuración de la estación ($settings/registry.hive): su usuario no tiene permiso para cambiarla." <<<"$messages" \
    || fail "visita: no clear message for the user name: $messages"
grep -qF "No se pudo guardar la configuración en el archivo $settings/ConfigKT.ini: su usuario no tiene permiso para escribirlo." <<<"$messages" \
    || fail "visita: no clear message for the INI file: $messages"
[[ $(cd "$target$settings" && sha256sum registry.hive ConfigKT.ini) == "$before" ]] \
    || fail "visita changed the settings"
echo "check-deb: visita printed, was told what could not be saved, and changed nothing:"
sed 's/^/    /' <<<"$messages"

# remove keeps the settings, the saved connections and the templates; purge
# takes them away.
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q pesavanti >/dev/null
for kept in "$settings/registry.hive" "$settings/ConfigKT.ini" "/opt/pesavanti/Reportes/Etiqueta 60x40.fr3"; do
    [[ -s $target$kept ]] || fail "remove took $kept"
done
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q pesavanti >/dev/null
for gone in "$settings" /opt/pesavanti/Reportes; do
    [[ ! -e $target$gone ]] || fail "purge left $gone"
done
echo "check-deb: remove kept the settings, connections and templates; purge removed them"
echo "check-deb: passed"
