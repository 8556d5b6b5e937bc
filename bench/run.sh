#!/usr/bin/env bash
# Runs every benchmark program (one per bench/bench_*.cpp, none left out) and prints the README's
# performance table: per comparison the median time of ours and of the raw side, and the
# min / median / max of the ratio ours/raw over the repetitions (raw and ours interleaved, each
# repetition paired with the raw one of the same index), of wall time and of CPU time. Rows
# marked "absolute" have no raw side doing the same work: the reference only shows the floor.
# Then the peak memory of a 1,000,000-row listing to PDF, and the machine's load average.
#   bench/run.sh [build dir] [program ...]   (default: build, every program; they must be built)
#   BENCH_OUT=<dir>     keeps each program's output there (default: a temporary folder)
#   BENCH_TABLE_ONLY=1  prints the table from the outputs already in BENCH_OUT, running nothing
# Each program takes its own size variables (see bench/README.md). The data recovery runs here on
# RECUPERACION_HISTO=100000 movements and RECUPERACION_CABECERAS=20000 headers unless given (its
# own defaults, 1,000,000 and 100,000, take a quarter of an hour).
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
shift || true
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export RECUPERACION_HISTO=${RECUPERACION_HISTO:-100000}
export RECUPERACION_CABECERAS=${RECUPERACION_CABECERAS:-20000}
if [ -n "${BENCH_OUT:-}" ]; then
    out=$BENCH_OUT
    mkdir -p "$out"
else
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi
if [ $# -gt 0 ]; then
    programs=("$@")
else
    programs=()
    for src in bench/bench_*.cpp; do
        programs+=("$(basename "$src" .cpp)")
    done
fi
failed=()
if [ -z "${BENCH_TABLE_ONLY:-}" ]; then
    echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)" >"$out/carga.txt"
    for b in "${programs[@]}"; do
        echo "running $b ..." >&2
        if ! "$BUILD_DIR/bench/$b" --benchmark_color=false >"$out/$b.txt" 2>"$out/$b.err"; then
            echo "$b failed:" >&2
            tail -5 "$out/$b.err" >&2
            failed+=("$b")
        fi
    done
    if [[ " ${programs[*]} " == *" bench_informe "* ]]; then
        echo "running bench_informe with 1,000,000 rows for its peak memory ..." >&2
        INFORME_BENCH_ROWS=1000000 /usr/bin/time -f '%M' -o "$out/pico.txt" \
            "$BUILD_DIR/bench/bench_informe" --benchmark_color=false --benchmark_filter='BM_InformePdf/' \
            >"$out/millon.txt" 2>"$out/millon.err" || true
    fi
    echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/carga.txt"
fi

echo "| Run | Ours (median) | Raw (median) | Wall ratio min / median / max | CPU ratio min / median / max |"
echo "|---|---|---|---|---|"
for f in "$out"/bench_*.txt; do
    [ -e "$f" ] || continue
    # A run timed from outside may print its database part's CPU ratios on a "cpu" line of the
    # same label: they fill its CPU column.
    sed "s/\x1b\[[0-9;]*m//g" "$f" | awk -F'|' -v prog="$(basename "$f" .txt)" '
        function cpu() {
            if ($9 == "-" && ($2 in propia))
                return propia[$2] " (database part: files and PDFs taken out)"
            if ($9 == "-") return "— (a process timed from outside)"
            return sprintf("%.2f / %.2f / %.2f×", $8, $9, $10) }
        { lineas[NR] = $0 }
        $1 == "cpu" { propia[$2] = sprintf("%.2f / %.2f / %.2f×", $5, $6, $7) }
        END {
            for (i = 1; i <= NR; ++i) {
                $0 = lineas[i]
                if ($1 == "ratio")
                    printf "| %s (`%s`) | %s | %s | %.2f / %.2f / %.2f× | %s |\n",
                           $2, prog, $3, $4, $5, $6, $7, cpu()
                if ($1 == "ficheros")
                    printf "| %s (`%s`, ours alone) | %s | — | — | — |\n", $2, prog, $3
                if ($1 == "absolute")
                    printf "| %s (`%s`, absolute) | %s | %s (reference, not the same work) | (%.2f / %.2f / %.2f×) | (%s) |\n",
                           $2, prog, $3, $4, $5, $6, $7, cpu()
            }
        }\'
done
echo
for b in "${failed[@]}"; do
    echo "$b failed: see its output (run it alone)."
done
if [ -e "$out/bench_informe.txt" ]; then
    # Counters come in alphabetical order after the iterations: MB, crecidoMB, paginas for ours.
    pdf=$(awk '/^BM_InformePdf.*median/ { print $(NF-2) }' "$out/bench_informe.txt")
    qt=$(awk '/^BM_QtPdfSolo.*median/ { print $(NF-1) }' "$out/bench_informe.txt")
    echo "PDF of the 50,000-row listing: ${pdf:-?} MB ours, ${qt:-?} MB Qt's writer alone drawing the same way."
fi
if [ -e "$out/millon.txt" ]; then
    ms=$(awk '/^BM_InformePdf/ { print $2 " " $3; exit }' "$out/millon.txt")
    pico=$(awk '/^BM_InformePdf/ { print $(NF-1); exit }' "$out/millon.txt")
    echo "1,000,000-row listing to PDF: ${ms:-?}; the listing took the resident size ${pico:-?} MB above" \
         "where it started (the whole program, building its 1,000,000 rows first, peaked at" \
         "$(( $(cat "$out/pico.txt" 2>/dev/null || echo 0) / 1024 )) MB)."
fi
[ -e "$out/carga.txt" ] && cat "$out/carga.txt"
[ ${#failed[@]} -eq 0 ]
