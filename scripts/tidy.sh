#!/usr/bin/env bash
# Runs clang-tidy 14 (the checks of .clang-tidy) over the product code, files in parallel, with
# the compile commands of a build: that of $KELO_PRESET (default "default", build/) or of
# $KELO_BUILD_DIR, configured first when it has none. Only configuring is needed, no build.
# Any warning fails; the last line says how many there were.
#
#   KELO_TIDY_JOBS  files checked at once (default: the number of cores)
#   extra arguments name the files to check instead of all product sources
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
preset="${KELO_PRESET:-default}"
build="$here/build"
[ "$preset" = default ] || build="$here/build-$preset"
build="${KELO_BUILD_DIR:-$build}"
jobs="${KELO_TIDY_JOBS:-$(nproc)}"
tidy="$(command -v clang-tidy-14 || true)"
if [ -z "$tidy" ]; then
    echo "tidy: clang-tidy-14 is missing; scripts/setup.sh --lint installs it" >&2
    exit 2
fi

if [ ! -f "$build/compile_commands.json" ]; then
    (cd "$here" && cmake --preset "$preset" -B "$build" >/dev/null)
fi

# The product sources this build compiles (the Windows part of the serial port is not among
# them on Linux); tests, benchmark and fuzzers are not held to these checks.
if [ "$#" -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(
        sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
            grep -E "^$here/(app|cli|controls|files|link|protocol|reports|sim|texts)/.*\.cpp$" | sort -u)
fi
if [ "${#files[@]}" -eq 0 ]; then
    echo "tidy: no product sources in $build/compile_commands.json" >&2
    exit 2
fi

log="$(mktemp "${TMPDIR:-/tmp}/kelo-tidy.XXXXXX")"
trap 'rm -f "$log"' EXIT
echo "tidy: ${#files[@]} files, $jobs at once"
status=0
printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$jobs" "$tidy" -p "$build" --quiet >"$log" 2>&1 || status=$?

# A header's warning comes once from every file that includes it: each is shown once.
warnings="$(grep -E '^[^ ].*: (warning|error): ' "$log" | sort -u || true)"
if [ -n "$warnings" ]; then
    # The full report (code excerpts and notes) for the reader, then the unique list.
    grep -v -E '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' "$log" || true
    echo "tidy: the warnings, each once:"
    echo "$warnings"
fi
count=0
[ -z "$warnings" ] || count="$(echo "$warnings" | wc -l)"
echo "tidy: $count warnings"
[ "$count" -eq 0 ] && [ "$status" -eq 0 ]
