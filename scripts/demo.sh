#!/usr/bin/env bash
# Runs the label station on a demo ERP: installs what is missing, builds,
# creates the demo ERP (embedded Firebird databases, no server) and a settings
# store in the demo folder, starts a simulated scale on a pseudo-terminal,
# makes a PDF printer available (CUPS with cups-pdf; when CUPS cannot run,
# labels are written as PDF files into the demo folder) and starts the station
# at its login window with SYSDBA and the connection "Demo" filled in.
#   scripts/demo.sh            (an ordinary user with sudo, or root)
# PESAVANTI_DEMO_DIR and PESAVANTI_BUILD_DIR choose other folders.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PESAVANTI_BUILD_DIR:-$root/build}
demo=${PESAVANTI_DEMO_DIR:-$root/demo}

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target pesavanti pesavanti-demo-erp pesavanti-scale-sim \
    pesavanti-registry

mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
# The embedded engine keeps its lock files here, so an ordinary user needs no
# access to the system's Firebird folders.
export FIREBIRD_LOCK="$demo/firebird-lock"
mkdir -p "$FIREBIRD_LOCK"
export PESAVANTI_REGISTRY="$demo/registry.hive"

if [[ ! -f "$demo/datos/System/Config.fdb" ]]; then
    "$build/tools/demo-erp/pesavanti-demo-erp" --data-dir "$demo/datos"
fi

# The scale: answers each request with 1.234 kg.
"$build/tools/scale-sim/pesavanti-scale-sim" --weight 1.234 --link "$demo/bascula" \
    >"$demo/bascula.log" 2>&1 </dev/null &
scale_pid=$!

# CUPS is a service of the machine: it stays running after the demo.
printer=PDF
if ! labels_dir=$(as_root "$root/scripts/cups.sh" start 2>"$demo/cups.log" | tail -n 1) \
    || [[ -z "$labels_dir" ]]; then
    printer="pdf:$demo/etiquetas"
    labels_dir="$demo/etiquetas"
    echo "demo: CUPS is not available (see $demo/cups.log); labels go to $labels_dir as PDF files."
fi
trap 'kill "$scale_pid" 2>/dev/null || true' EXIT

registry="$build/tools/registry/pesavanti-registry"
connection='\SOFTWARE\Norvelta\Conexiones\Demo'
"$registry" set "$connection" 'Tipo de acceso' dword 1
"$registry" set "$connection" 'Protocolo' dword 0
"$registry" set "$connection" 'Directorio de datos' sz "$demo/datos/"
"$registry" set "$connection" 'Nombre del servidor' sz ''
"$registry" set '\Software\Orbisdale\Pesavanti\Puerto' puerto sz "$demo/bascula"
"$registry" set '\Software\Orbisdale\Pesavanti\Etiqueta' etiqueta sz 'Etiqueta 60x40.fr3'
"$registry" set '\Software\Orbisdale' Impresora sz "$printer"

# The login window remembers SYSDBA and the first connection ("Demo").
program_dir="$build/src/app"
printf '[CONEXION]\r\nUSUARIO=SYSDBA\r\nCONEXION=0\r\n' >"$program_dir/ConfigKT.ini"

cat <<MSG
demo: the station starts at its login window.
      Password: any (the demo databases are opened embedded), company DELICIAS,
      key 1001 (or F4 to search), Tab: price, weight and total appear;
      "Imprimir etiqueta" prints on "$printer"; the label PDFs land in
      $labels_dir
MSG
"$program_dir/pesavanti"
