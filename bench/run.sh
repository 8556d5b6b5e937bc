#!/usr/bin/env bash
# Runs every benchmark and prints the README's performance table: per comparison the median
# time of ours and of the raw side, and the min / median / max of the ratio ours/raw over the
# repetitions (raw and ours interleaved). Then the peak memory of a 1,000,000-row listing to PDF.
#   bench/run.sh [build dir]        (default: build; the programs must be built)
# Each program takes its own size variables (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for b in bench_dao bench_apertura bench_arranque bench_consultas bench_informe bench_contabiliza \
         bench_emision bench_busqueda_clientes bench_albaranes_pdf bench_lineas_albaran bench_facturas \
         bench_conversiones bench_bloque bench_recepcion_pedidos bench_pedidos_automaticos \
         bench_extracto_almacen bench_cobros bench_remesas bench_contabilizacion; do
    echo "running $b ..." >&2
    "$BUILD_DIR/bench/$b" --benchmark_color=false >"$out/$b.txt" 2>"$out/$b.err" || {
        echo "$b failed:" >&2; tail -5 "$out/$b.err" >&2; }
done
echo "running bench_informe with 1,000,000 rows for its peak memory ..." >&2
INFORME_BENCH_ROWS=1000000 /usr/bin/time -f '%M' -o "$out/pico.txt" \
    "$BUILD_DIR/bench/bench_informe" --benchmark_color=false --benchmark_filter='BM_InformePdf/' \
    >"$out/millon.txt" 2>"$out/millon.err" || true

echo "| Run | Ours (median) | Raw (median) | Ratio min / median / max |"
echo "|---|---|---|---|"
sed "s/\x1b\[[0-9;]*m//g" "$out"/bench_*.txt | awk -F'|' '$1 == "ratio" {
    printf "| %s | %s | %s | %.2f / %.2f / %.2f× |\n", $2, $3, $4, $5, $6, $7 }'
# Counters come in alphabetical order after the iterations: MB, crecidoMB, paginas for ours.
pdf=$(awk '/^BM_InformePdf.*median/ { print $(NF-2) }' "$out/bench_informe.txt")
qt=$(awk '/^BM_QtPdfSolo.*median/ { print $(NF-1) }' "$out/bench_informe.txt")
ms=$(awk '/^BM_InformePdf/ { print $2 " " $3; exit }' "$out/millon.txt")
pico=$(awk '/^BM_InformePdf/ { print $(NF-1); exit }' "$out/millon.txt")
echo
echo "PDF of the 50,000-row listing: ${pdf:-?} MB ours, ${qt:-?} MB Qt's writer alone."
echo "1,000,000-row listing to PDF: ${ms:-?}; the listing took the resident size ${pico:-?} MB above" \
     "where it started (the whole program, building its 1,000,000 rows first, peaked at" \
     "$(( $(cat "$out/pico.txt" 2>/dev/null || echo 0) / 1024 )) MB)."
