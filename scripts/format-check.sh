#!/usr/bin/env bash
# Checks that every C++ source and header (product code, tests, benchmark, fuzzers) is laid out
# as .clang-format says, with clang-format 14; changes nothing. Lists each file that is not and
# fails. `clang-format-14 -i FILE` lays a file out.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
format="$(command -v clang-format-14 || true)"
if [ -z "$format" ]; then
    echo "format-check: clang-format-14 is missing; scripts/setup.sh --lint installs it" >&2
    exit 2
fi

# The tracked and new files in a git checkout; elsewhere (an exported tree) all but the build
# folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . \( -path './build*' -o -path ./out -o -path ./.git \) -prune -o \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi

log="$(mktemp "${TMPDIR:-/tmp}/kelo-format.XXXXXX")"
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${files[@]}" | xargs -0 "$format" --dry-run -Werror >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "format-check: not laid out as .clang-format says:"
    grep -oE '^[^:]+:[0-9]+:[0-9]+: error:' "$log" | cut -d: -f1 | sort -u | sed 's/^/  /'
    exit 1
fi
echo "format-check: ${#files[@]} files laid out as .clang-format says"
