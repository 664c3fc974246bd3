#!/usr/bin/env bash
# The slow checks, run after ./test:
#  1. every test built with AddressSanitizer and UndefinedBehaviorSanitizer
#     (build-asan/), run headless through CTest;
#  2. the translation file reader, qrx's PO, CSV and XLIFF readers and the
#     recovery journal's reader, fuzzed side by side for a few minutes each
#     (build-fuzz/), on a copy of their corpus and kept crash inputs
#     (fuzz/corpus and fuzz/crashes; fuzz/corpus-interchange and
#     fuzz/crashes-interchange; fuzz/corpus-journal and fuzz/crashes-journal);
#     any crash, leak, timeout or oversized allocation fails the run and
#     leaves the input in build-fuzz/findings-*/.
# Installs its own missing Debian packages, as ./test does.
#
#   scripts/fuzz-and-sanitize.sh            both stages, 180 s of fuzzing per target
#   FUZZ_SECONDS=600 scripts/fuzz-and-sanitize.sh
#   STAGES=fuzz scripts/fuzz-and-sanitize.sh    only one stage (sanitize|fuzz)
#   FUZZ_TARGETS=interchange ...            only some targets (reader interchange journal)
#   SANITIZE_CMAKE_ARGS="-DHALVORN_BUILD_APP=OFF" ...   extra options for build-asan
set -euo pipefail

FUZZ_SECONDS="${FUZZ_SECONDS:-180}"
STAGES="${STAGES:-sanitize fuzz}"
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
EXTRA_PACKAGES="${EXTRA_PACKAGES:-} $SANITIZE_PACKAGES"
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

run_sanitized_tests() {
    local dir="$ROOT/build-asan" status=0
    echo "== Sanitizer build of every test in $dir"
    # shellcheck disable=SC2086
    # -O1 and line tables only (-g1): what the sanitizers need for their
    # checks and their reports' source lines, at about two thirds of the
    # build time of -O2 -g.
    configure_and_build "$dir" -DHALVORN_SANITIZE=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        ${SANITIZE_CMAKE_ARGS:-}
    # A sanitizer report ends the program with status 86, which no program
    # here uses: a test that expects qrx's status 1 or 2 can't take a report
    # for the answer it waits for.
    QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS="exitcode=86:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    UBSAN_OPTIONS="exitcode=86:print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
    LSAN_OPTIONS="exitcode=86${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
        ctest --test-dir "$dir" --output-on-failure --timeout 900 --parallel "$(nproc)" || status=$?
    report_skipped_cases "$dir"
    return "$status"
}

# fuzz_target NAME CORPUS CRASHES DICT MALLOC_LIMIT_MB: one target for
# FUZZ_SECONDS on a copy of its corpus and every crash input kept so far.
fuzz_target() {
    local dir="$ROOT/build-fuzz" name="$1" corpus="$2" crashes="$3" dict="$4" malloc_limit="$5"
    echo "== Fuzzing $name for ${FUZZ_SECONDS}s ($dir)"
    # The fuzzer adds what it finds to its first folder: give it a copy, so
    # that the corpus in fuzz/ only changes on purpose.
    local work="$dir/corpus-work-$name" findings="$dir/findings-$name"
    rm -rf "$work" "$findings"
    mkdir -p "$work" "$findings"
    cp "$corpus"/* "$work"/
    if [ -d "$crashes" ]; then
        find "$crashes" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$work"/ \;
    fi

    # The per-input timeout is there for an input that never ends: at 120 s
    # no input trips it by slowness alone, with three fuzzers on two cores
    # and other builds beside them.
    set +e
    "$dir/fuzz/$name" "$work" \
        -dict="$dict" -max_len=65536 -len_control=0 \
        -timeout=120 -rss_limit_mb=2048 -malloc_limit_mb="$malloc_limit" \
        -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$dir/fuzz-$name.log" 2>&1
    local status=$?
    set -e
    # The whole of what the fuzzer printed (its progress, the dictionary it
    # suggests) stays in the log; here, its summary.
    grep -E '^(Done [0-9]+ runs|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb))' \
        "$dir/fuzz-$name.log" || true
    if ((status != 0)) || [ -n "$(ls -A "$findings")" ]; then
        tail -n 60 "$dir/fuzz-$name.log" >&2
        echo "The fuzzer found a problem in $name (exit status $status; all it printed is in" \
             "$dir/fuzz-$name.log); inputs in $findings:" >&2
        ls -l "$findings" >&2
        echo "Keep each one in $crashes/ with the fix." >&2
        return 1
    fi
    echo "Fuzzing $name found nothing."
}

run_fuzzer() {
    local dir="$ROOT/build-fuzz"
    BUILD_TYPE=RelWithDebInfo configure "$dir" -DCMAKE_CXX_COMPILER=clang++ -DHALVORN_BUILD_FUZZ=ON \
        -DHALVORN_BUILD_APP=OFF -DHALVORN_BUILD_TESTS=OFF
    cmake --build "$dir" --parallel "$(nproc)" --target halvorn-fuzz-reader halvorn-fuzz-interchange halvorn-fuzz-journal

    # A document entry takes 16 bytes of memory for as little as 2 bytes of
    # file, and its list grows by doubling, so 64 KiB of honest input may need
    # about 1 MiB at once; 4 MB catches anything sized by a count or length
    # that the input does not hold. A PO or CSV entry is read into a record
    # of about 90 bytes from as little as 4 bytes of input: 16 MB there.
    # A journal record is copied into a change of about 100 bytes from as
    # little as 9 bytes of input: 16 MB there too.
    local targets="${FUZZ_TARGETS:-reader interchange journal}" target
    for target in $targets; do
        case "$target" in
            reader|interchange|journal) ;;
            *) echo "unknown fuzz target: $target (reader, interchange, journal)" >&2; return 2 ;;
        esac
    done
    # The targets run side by side, each on a core of its own where there
    # are two; what each prints is shown once it ends.
    local pids=() failed=0 i
    targets=($targets)
    for target in "${targets[@]}"; do
        fuzz_one "$target" >"$dir/fuzz-$target.out" 2>&1 &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || failed=1
        cat "$dir/fuzz-${targets[$i]}.out"
    done
    return "$failed"
}

fuzz_one() {
    case "$1" in
        reader) fuzz_target halvorn-fuzz-reader "$ROOT/fuzz/corpus" "$ROOT/fuzz/crashes" "$ROOT/fuzz/qrx.dict" 4 ;;
        interchange) fuzz_target halvorn-fuzz-interchange "$ROOT/fuzz/corpus-interchange" \
                         "$ROOT/fuzz/crashes-interchange" "$ROOT/fuzz/interchange.dict" 16 ;;
        journal) fuzz_target halvorn-fuzz-journal "$ROOT/fuzz/corpus-journal" \
                     "$ROOT/fuzz/crashes-journal" "$ROOT/fuzz/journal.dict" 16 ;;
    esac
}

for stage in $STAGES; do
    case "$stage" in
        sanitize|fuzz) ;;
        *) echo "unknown stage: $stage (sanitize, fuzz)" >&2; exit 2 ;;
    esac
done
# Each stage runs in a subshell of its own, where a failing step still ends
# it (set -e), so that its time is printed whether it passes or not.
for stage in $STAGES; do
    stage_start=$SECONDS
    set +e
    (
        set -e
        case "$stage" in
            sanitize) run_sanitized_tests ;;
            fuzz) run_fuzzer ;;
        esac
    )
    status=$?
    set -e
    echo "== The $stage stage took $((SECONDS - stage_start)) s"
    ((status == 0)) || exit "$status"
done
