#!/usr/bin/env bash
# Weigh labels from a CSV to one PDF, whole process: pesavanti-label-render
# (--data PESADAS=FILE.csv, template weigh-batch-60x40.fr3) side by side
# with glabels-3-batch merging the same CSV into the same label drawn in
# glabels (weigh-label-60x40.glabels with a semicolon merge source). Wall
# time and peak memory (max RSS, /usr/bin/time) at each row count; glabels
# only up to --glabels-max rows. Checks that both PDFs have one page per row
# and that the last label's barcode scans the same in both.
#
#   bench/labels/run-data-bench.sh [--rows "1000 10000 100000"] [--glabels-max N] [--out DIR]
#
# Uses the renderer of PESAVANTI_BENCH_BUILD (default build-bench, built
# Release here when missing). Needs glabels, time, poppler-utils, zbar-tools.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${PESAVANTI_BENCH_BUILD:-$ROOT/build-bench}
GLABELS_LABEL=${PESAVANTI_BENCH_GLABELS:-$ROOT/../shared/bench/weigh-label-60x40.glabels}
TEMPLATE=$HERE/weigh-batch-60x40.fr3
ROWS="1000 10000 100000"
GLABELS_MAX=10000
OUT=$BUILD/bench-results/data

while [[ $# -gt 0 ]]; do
    case "$1" in
    --rows) ROWS=$2; shift 2 ;;
    --glabels-max) GLABELS_MAX=$2; shift 2 ;;
    --out) OUT=$2; shift 2 ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[[ -f "$GLABELS_LABEL" ]] || { echo "no glabels label at $GLABELS_LABEL" >&2; exit 1; }
command -v glabels-3-batch >/dev/null || { echo "glabels-3-batch is missing (apt-get install glabels)" >&2; exit 1; }

RENDER=$BUILD/tools/label-render/pesavanti-label-render
if [[ ! -x "$RENDER" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$BUILD" --target pesavanti-label-render -j2 >/dev/null
fi
mkdir -p "$OUT"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen

# The glabels label with its texts and barcode taken from the CSV's columns.
sed -e 's/>Queso Oaxaca</>${NOMBRE_ART}</' -e 's/>Clave: 1001</>Clave: ${CLAVE_ART}</' \
    -e 's/>Precio\/kg: 35.50</>Precio\/kg: ${PRECIO_ART}</' \
    -e 's/>Peso: 1.234 kg</>Peso: ${PESO_ART} kg</' -e 's/>Total: 43.81</>Total: ${TOTAL_ART}</' \
    -e 's/data="200100035501"/field="CODIGO_BARRAS"/' \
    -e 's|  </Objects>|  </Objects>\n  <Merge type="Text/Semicolon/Line1Keys" src="pesadas.csv"/>|' \
    "$GLABELS_LABEL" >"$OUT/weigh-batch.glabels"

# N weighings: a name, a key, the price, a weight, the total and the 12
# digits of a weight-embedded EAN-13 (prefix 2, key, grams).
make_csv() {
    awk -v n="$1" 'BEGIN {
        print "NOMBRE_ART;CLAVE_ART;PRECIO_ART;PESO_ART;TOTAL_ART;CODIGO_BARRAS"
        for (i = 0; i < n; i++) {
            key = 1000 + i % 9000; grams = 100 + (i * 37) % 4900; price = 35.5
            printf "Queso Oaxaca %d;%d;%.2f;%.3f;%.2f;2%04d%07d\n", i, key, price, grams / 1000, price * grams / 1000, key, grams
        }
    }' >"$2"
}

measure() { # label, command...: prints "seconds max-rss-KiB"
    local label=$1; shift
    /usr/bin/time -f "%e %M" -o "$OUT/$label.time" "$@" >"$OUT/$label.log" 2>&1
    cat "$OUT/$label.time"
}

summary=$OUT/summary.md
{
    echo "| rows | Pesavanti (s) | Pesavanti peak RSS (MiB) | glabels-3-batch (s) | glabels peak RSS (MiB) | ratio |"
    echo "|---:|---:|---:|---:|---:|---:|"
} >"$summary"
for rows in $ROWS; do
    csv=$OUT/pesadas-$rows.csv
    make_csv "$rows" "$csv"
    read -r ours_s ours_kib < <(measure "pesavanti-$rows" "$RENDER" "$TEMPLATE" --data "PESADAS=$csv" --pdf "$OUT/pesavanti-$rows.pdf")
    pages=$(pdfinfo "$OUT/pesavanti-$rows.pdf" | awk '/^Pages:/ {print $2}')
    [[ "$pages" == "$rows" ]] || { echo "Pesavanti wrote $pages pages for $rows rows" >&2; exit 1; }
    g_s="-"; g_mib="-"; ratio="-"
    if [[ "$rows" -le "$GLABELS_MAX" ]]; then
        cp "$csv" "$OUT/pesadas.csv"
        read -r g_s g_kib < <(cd "$OUT" && measure "glabels-$rows" glabels-3-batch -i "pesadas.csv" -o "glabels-$rows.pdf" weigh-batch.glabels)
        gpages=$(pdfinfo "$OUT/glabels-$rows.pdf" | awk '/^Pages:/ {print $2}')
        [[ "$gpages" == "$rows" ]] || { echo "glabels wrote $gpages pages for $rows rows" >&2; exit 1; }
        # The last label's barcode scans alike in both.
        pdftoppm -r 300 -png -f "$rows" -l "$rows" "$OUT/pesavanti-$rows.pdf" "$OUT/last-p"
        pdftoppm -r 300 -png -f "$rows" -l "$rows" "$OUT/glabels-$rows.pdf" "$OUT/last-g"
        a=$(zbarimg -q --raw "$OUT"/last-p*.png); b=$(zbarimg -q --raw "$OUT"/last-g*.png 2>/dev/null)
        rm -f "$OUT"/last-p*.png "$OUT"/last-g*.png
        [[ -n "$a" && "$a" == "$b" ]] || { echo "last barcodes differ: '$a' and '$b'" >&2; exit 1; }
        g_mib=$(awk -v k="$g_kib" 'BEGIN {printf "%.1f", k / 1024}')
        ratio=$(awk -v a="$g_s" -v b="$ours_s" 'BEGIN {printf "%.1f", a / (b > 0 ? b : 0.01)}')
    fi
    ours_mib=$(awk -v k="$ours_kib" 'BEGIN {printf "%.1f", k / 1024}')
    echo "| $rows | $ours_s | $ours_mib | $g_s | $g_mib | $ratio |" | tee -a "$summary"
done
echo "summary: $summary"
