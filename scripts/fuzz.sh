#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 (the "fuzz" preset) into build-fuzz/ (or
# $KELO_FUZZ_BUILD_DIR) and runs each for a bounded time, starting from a copy of the seed
# corpus in fuzz/corpus/.
#
#   KELO_FUZZ_SECONDS  fuzzing time per target (default 60)
#   KELO_FUZZ_TARGETS  the targets to run, separated by blanks (default: all three)
#
# A crash, a sanitizer report, a broken invariant, a hang or a memory blow-up fails the target;
# its input is kept under <build>/fuzz-artifacts/<target>/ and its path printed. Replay one with
# `<build>/fuzz/<target> <file>`. Exits non-zero when any target failed; the last line is the
# summary, e.g. "fuzz: 3 passed, 0 failed".
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KELO_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${KELO_FUZZ_SECONDS:-60}"
targets=(${KELO_FUZZ_TARGETS:-fuzz_text_table fuzz_exchange_engine fuzz_event_records})

case "$seconds" in
    '' | *[!0-9]*) echo "fuzz: KELO_FUZZ_SECONDS must be a whole number of seconds" >&2; exit 2 ;;
esac

# The build's own packages, clang 14 and its runtime libraries (libFuzzer, the sanitizers).
"$here/scripts/setup.sh" --fuzz

(cd "$here" && cmake --preset fuzz -B "$build" >/dev/null)
cmake --build "$build" --target kelo_fuzzers --parallel "$(nproc)"

# Everything a run writes goes to a scratch folder: the corpus grows there, never in the tree.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/kelo-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
for target in "${targets[@]}"; do
    binary="$build/fuzz/$target"
    seeds="$here/fuzz/corpus/$target"
    work="$scratch/$target"
    artifacts="$build/fuzz-artifacts/$target"
    if [ ! -x "$binary" ]; then
        echo "fuzz: $target: no such target" >&2
        failed=$((failed + 1))
        continue
    fi
    mkdir -p "$work/corpus" "$work/tmp" "$artifacts"
    if [ -d "$seeds" ]; then cp -R "$seeds/." "$work/corpus/"; fi

    echo "fuzz: $target for ${seconds}s"
    touch "$work/started"
    status=0
    # -timeout: one input may take at most 30 s (a script runs up to 4000 exchange ticks).
    TMPDIR="$work/tmp" "$binary" "$work/corpus" \
        -max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=2560 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 >"$work/log" 2>&1 || status=$?

    reproducers=()
    while IFS= read -r -d '' f; do reproducers+=("$f"); done \
        < <(find "$artifacts" -maxdepth 1 -type f -newer "$work/started" -print0)
    if [ "$status" -eq 0 ] && [ "${#reproducers[@]}" -eq 0 ]; then
        grep -E '^(#[0-9]+[[:space:]]+DONE|stat::)' "$work/log" || true
        passed=$((passed + 1))
    else
        # The report from its first line on (an invariant, a sanitizer or libFuzzer itself).
        first="$(grep -n -m1 -E 'invariant failed|runtime error|==[0-9]+==ERROR|ERROR: libFuzzer' \
            "$work/log" | cut -d: -f1 || true)"
        if [ -n "$first" ]; then tail -n "+$first" "$work/log"; else tail -n 80 "$work/log"; fi
        echo "fuzz: $target FAILED (exit status $status)"
        for f in "${reproducers[@]}"; do echo "fuzz: reproducer: $f"; done
        failed=$((failed + 1))
    fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
