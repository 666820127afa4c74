#!/usr/bin/env bash
# Builds the Debian package (kelo-configuration_*.deb) into build-package/ and checks it with
# lintian: fails on a lintian error, prints the warnings.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build="$here/build-package"
# Only what the package holds: no test suite, no benchmark.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DKELO_BUILD_TESTS=OFF -DKELO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/kelo-configuration_*.deb)"
echo "$deb"
if command -v lintian >/dev/null; then
    lintian --fail-on error --display-info --tag-display-limit 0 "$deb"
fi
