#!/usr/bin/env bash
# Sets up the machine, builds and runs the whole test suite. Ends with CTest's summary line.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
cd "${KELO_BUILD_DIR:-$here/build}"
ctest --output-on-failure --timeout 600 -j "$(nproc)"
