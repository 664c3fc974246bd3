#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench/) and runs them headless:
# the core's operations, the editor window at work, and start-up against a
# bare Qt window. Installs Google Benchmark if it is missing, as ./test
# installs its packages. Never run by the tests.
#
#   scripts/bench.sh                  everything, medians of 5 repetitions
#   REPETITIONS=9 scripts/bench.sh
#   HUGE_PO=1 scripts/bench.sh        also qrx import of a PO file of 2^31 + 5
#                                     lines through a pipe: 2 GB of input,
#                                     minutes, and about 4.3 GB of memory
set -euo pipefail

EXTRA_PACKAGES="${EXTRA_PACKAGES:-} libbenchmark-dev hunspell hunspell-en-us hunspell-de-de hunspell-ru time gettext translate-toolkit python3-levenshtein"
BUILD_TYPE=Release
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

dir="$ROOT/build-bench"
# Without the tests, whose packages (the session library among them) are
# ./test's.
configure_and_build "$dir" -DHALVORN_BUILD_BENCH=ON -DHALVORN_BUILD_TESTS=OFF
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
REPETITIONS="${REPETITIONS:-5}"
medians=(--benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true)

echo "== Core: read, write, complete and sort (medians of $REPETITIONS)"
"$dir/bench/bench_core" "${medians[@]}" --benchmark_filter='-PlaceholderCheck'

echo "== Editor, offscreen: Open to the grid shown, a keystroke, F3 and F4 to the last row (medians of $REPETITIONS)"
"$dir/bench/bench_editor" "${medians[@]}" --benchmark_filter='Open|Clear|Keystroke|FindToTheEnd'

echo "== Editor: the check of a whole document for problems after Open, and the window meanwhile (3 runs each)"
"$dir/bench/bench_problems"

echo "== Editor: the recovery journal rewritten whole while typing, and 1,000,000 changed entries restored (medians of $REPETITIONS)"
"$dir/bench/bench_editor" "${medians[@]}" --benchmark_filter='Restore|JournalCompaction'

echo "== Editor: the first key after Open, which begins the journal, each in a process of its own (5 runs)"
for run in 1 2 3 4 5; do
    "$dir/bench/bench_editor" --benchmark_filter='FirstKeystroke/(On|Off)/1000000'
done

# Memory is measured in a fresh process each time, so that the resident
# figure is not blurred by what earlier benchmarks left behind.
echo "== Editor: memory of a document and its grid above the empty editor"
for size in 100000 1000000; do
    "$dir/bench/bench_editor" --benchmark_filter="BM_MemoryPerEntry/$size/"
done

# What a process does only once counts in the first arrival at a long row,
# so each run is a process of its own.
echo "== Editor: the first arrival at a row of 4 MB, each run a process of its own (5 runs)"
for kind in Translation4MB Translation4MBTrimmed English4MB; do
    for run in 1 2 3 4 5; do
        "$dir/bench/bench_editor" --benchmark_filter="BigRowFirstArrival/$kind/"
    done
done

echo "== Degenerate inputs: the placeholder check, a repaint of a row of megabytes (medians of $REPETITIONS)"
"$dir/bench/bench_core" "${medians[@]}" --benchmark_filter='PlaceholderCheck'
"$dir/bench/bench_editor" "${medians[@]}" --benchmark_filter='RepaintHugeRow'

echo "== qrx on degenerate inputs, whole processes: time and peak resident memory (3 or 5 runs each)"
"$dir/bench/bench_qrx"
if [ "${HUGE_PO:-}" = 1 ]; then
    echo "== qrx import of a PO file of 2^31 + 5 lines ending in garbage, through a pipe (1 run)"
    HUGE_PO=1 "$dir/bench/bench_qrx" --benchmark_filter='Past2To31Lines'
fi

echo "== TMX read a unit at a time, each read a process of its own: time and peak resident memory; the writer"
"$dir/bench/bench_tmx"

echo "== Spelling: one box's check, Next Misspelling in the window, qrx check --spelling against hunspell -l (CPU)"
"$dir/bench/bench_spelling" --benchmark_filter='BoxCheck|NextMisspelling'
"$dir/bench/bench_spelling" --benchmark_filter='QrxSpelling'

echo "== Start-up to the window shown, whole process, editor against a bare window"
"$dir/bench/bench_startup"

echo "== Translation memory: 1,000,000 units added, its size, and suggestions for typical and degenerate texts"
"$dir/bench/bench_memory"

echo "== Suggestions in the window with a memory of 1,000,000 units: moving rows, a keystroke, start-up and Open with and without it"
"$dir/bench/bench_suggestions"

echo "== Translation memory against msgmerge --compendium and pot2po --tm: the 344 texts and 1,000,000 pairs"
"$ROOT/bench/memory_peers.sh" "$dir"
