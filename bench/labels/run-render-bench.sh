#!/usr/bin/env bash
# Renders one weigh label (60 x 40 mm, five texts, an EAN-13 that reads
# 2001000355013) to PDF with pesavanti-label-render and with glabels-3-batch
# (Debian glabels) from the same label drawn in glabels, whole process, side
# by side in one hyperfine run; then peak memory (max RSS from
# /usr/bin/time -v, median over several runs), and checks that both PDFs
# decode to the same barcode. Prints medians, the ratio and memory, and keeps
# hyperfine's JSON and Markdown and a summary in the output folder.
#
#   bench/labels/run-render-bench.sh [--runs N] [--memory-runs N] [--out DIR]
#
# Installs what it needs with apt-get (through sudo when not root) and builds
# the renderer in the Release folder build-bench. Both commands run without a
# display (DISPLAY and WAYLAND_DISPLAY unset): neither needs one.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${PESAVANTI_BENCH_BUILD:-$ROOT/build-bench}
GLABELS_LABEL=${PESAVANTI_BENCH_GLABELS:-$ROOT/../shared/bench/weigh-label-60x40.glabels}
TEMPLATE=$HERE/weigh-label-60x40.fr3
EXPECTED_CODE=2001000355013
RUNS=30
MEMORY_RUNS=11
WARMUP=3
OUT=$BUILD/bench-results/labels

while [[ $# -gt 0 ]]; do
    case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --memory-runs) MEMORY_RUNS=$2; shift 2 ;;
    --out) OUT=$2; shift 2 ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[[ "$RUNS" -ge 20 ]] || { echo "--runs must be at least 20" >&2; exit 2; }
[[ "$MEMORY_RUNS" -ge 1 ]] || { echo "--memory-runs must be at least 1" >&2; exit 2; }
[[ -f "$GLABELS_LABEL" ]] || { echo "no glabels label at $GLABELS_LABEL" >&2; exit 1; }

# ---- what the run needs ----
as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }
"$ROOT/scripts/install-deps.sh"
missing=()
for package in glabels hyperfine time jq poppler-utils zbar-tools libbenchmark-dev; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "run-render-bench: installing ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPESAVANTI_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" --target pesavanti-label-render -j2 >/dev/null
RENDER=$BUILD/tools/label-render/pesavanti-label-render

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The same headless environment for both: no display, a private runtime folder.
mkdir -m 700 "$WORK/xdg"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$WORK/xdg
cp "$GLABELS_LABEL" "$WORK/weigh-label-60x40.glabels"

GLABELS_PDF=$OUT/glabels.pdf
OURS_PDF=$OUT/pesavanti.pdf
GLABELS_CMD="glabels-3-batch -o $GLABELS_PDF $WORK/weigh-label-60x40.glabels"
# The label's values go in as variables, as a batch print would pass them.
OURS_CMD="$RENDER $TEMPLATE NOMBRE_ART='Queso Oaxaca' CLAVE_ART=1001 PRECIO_ART=35.50"
OURS_CMD+=" PESO_ART=1.234 TOTAL_ART=43.81 CODIGO_BARRAS=200100035501 --pdf $OURS_PDF"

# ---- time: both commands in one hyperfine run ----
rm -f "$GLABELS_PDF" "$OURS_PDF"
hyperfine --shell=none --warmup "$WARMUP" --runs "$RUNS" --style basic \
    --export-json "$OUT/hyperfine.json" --export-markdown "$OUT/hyperfine.md" \
    --command-name glabels-3-batch "$GLABELS_CMD" \
    --command-name pesavanti-label-render "$OURS_CMD"

# ---- equal work: both PDFs carry the same barcode ----
decode() {
    local pdf=$1 png
    png=$WORK/$(basename "$1" .pdf)
    [[ -s "$pdf" ]] || { echo "missing $pdf" >&2; return 1; }
    pdftoppm -r 300 -png -singlefile "$pdf" "$png"
    zbarimg -q --raw "$png.png" 2>/dev/null | tr -d '\n'
}
check_failed=0
for pdf in "$GLABELS_PDF" "$OURS_PDF"; do
    code=$(decode "$pdf" || true)
    if [[ "$code" == "$EXPECTED_CODE" ]]; then
        echo "barcode $(basename "$pdf"): $code"
    else
        echo "barcode $(basename "$pdf"): «$code», expected $EXPECTED_CODE" >&2
        check_failed=1
    fi
done

# ---- peak memory: median of max RSS (KiB) over MEMORY_RUNS runs ----
peak_rss() {
    local values=()
    for _ in $(seq "$MEMORY_RUNS"); do
        # (eval keeps the quoted label name one argument.)
        eval "/usr/bin/time -v -o '$WORK/time.txt' $1" >/dev/null 2>&1
        values+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")")
    done
    printf '%s\n' "${values[@]}" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'
}
GLABELS_RSS=$(peak_rss "$GLABELS_CMD")
OURS_RSS=$(peak_rss "$OURS_CMD")

# ---- summary ----
stat_of() { jq -r --arg name "$1" --arg key "$2" \
    '.results[] | select(.command == $name) | .[$key]' "$OUT/hyperfine.json"; }
ms() { awk -v s="$1" 'BEGIN {printf "%.1f", s * 1000}'; }
GLABELS_MEDIAN=$(stat_of glabels-3-batch median)
OURS_MEDIAN=$(stat_of pesavanti-label-render median)
RATIO=$(awk -v a="$GLABELS_MEDIAN" -v b="$OURS_MEDIAN" 'BEGIN {printf "%.1f", a / b}')
MEMORY_RATIO=$(awk -v a="$OURS_RSS" -v b="$GLABELS_RSS" 'BEGIN {printf "%.2f", a / b}')
GOAL=no
awk -v r="$RATIO" -v o="$OURS_RSS" -v g="$GLABELS_RSS" 'BEGIN {exit !(r >= 20 && o <= g)}' \
    && GOAL=yes

{
    echo "| command | median | mean ± σ | min … max | peak RSS (median of $MEMORY_RUNS) |"
    echo "|---|---:|---:|---:|---:|"
    for name in glabels-3-batch pesavanti-label-render; do
        rss=$GLABELS_RSS
        [[ $name == pesavanti-label-render ]] && rss=$OURS_RSS
        printf "| \`%s\` | %s ms | %s ± %s ms | %s … %s ms | %s MiB |\n" "$name" \
            "$(ms "$(stat_of "$name" median)")" "$(ms "$(stat_of "$name" mean)")" \
            "$(ms "$(stat_of "$name" stddev)")" "$(ms "$(stat_of "$name" min)")" \
            "$(ms "$(stat_of "$name" max)")" "$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')"
    done
    echo
    echo "Time ratio (glabels-3-batch median / pesavanti-label-render median): ${RATIO}x;"
    echo "memory (pesavanti / glabels peak RSS): ${MEMORY_RATIO}."
    echo "Goal (at least 20x faster, no more memory): $GOAL."
    echo
    echo "$RUNS timed runs each after $WARMUP warm-up runs, one hyperfine run, no display;"
    echo "glabels $(dpkg-query -W -f='${Version}' glabels), hyperfine" \
        "$(dpkg-query -W -f='${Version}' hyperfine), $(nproc) cores," \
        "$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)."
} | tee "$OUT/summary.md"
echo "results in $OUT"
exit "$check_failed"
