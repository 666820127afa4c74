#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer (the
# "sanitize" preset) into build-sanitize/ (or $KELO_ASAN_BUILD_DIR) and runs it. Ends with
# CTest's summary line.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
export KELO_BUILD_DIR="${KELO_ASAN_BUILD_DIR:-$here/build-sanitize}"
KELO_PRESET=sanitize "$here/scripts/build.sh"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}"
cd "$KELO_BUILD_DIR"
ctest --output-on-failure --timeout 600 -j "$(nproc)"
