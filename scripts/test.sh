#!/usr/bin/env bash
# Sets up the machine, builds and runs the whole test suite. Ends with CTest's summary line.
# Takes the settings of scripts/build.sh: $KELO_PRESET (CI uses "ci", warnings as errors) and
# $KELO_BUILD_DIR.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
preset="${KELO_PRESET:-default}"
build="$here/build"
[ "$preset" = default ] || build="$here/build-$preset"
export KELO_BUILD_DIR="${KELO_BUILD_DIR:-$build}"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
cd "$KELO_BUILD_DIR"
ctest --output-on-failure --timeout 600 -j "$(nproc)"
