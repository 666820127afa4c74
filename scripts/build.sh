#!/usr/bin/env bash
# Configures and builds with a preset of CMakePresets.json: $KELO_PRESET, by default "default"
# (a Debug build into build/). $KELO_BUILD_DIR puts the build elsewhere, $KELO_BUILD_TYPE sets
# another build type; extra arguments go to cmake.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
preset="${KELO_PRESET:-default}"
# The presets' folders: build/ for "default", build-<preset>/ for the others.
build="$here/build"
[ "$preset" = default ] || build="$here/build-$preset"
build="${KELO_BUILD_DIR:-$build}"
args=(--preset "$preset" -B "$build")
if [ -n "${KELO_BUILD_TYPE:-}" ]; then args+=(-DCMAKE_BUILD_TYPE="$KELO_BUILD_TYPE"); fi
(cd "$here" && cmake "${args[@]}" "$@" >/dev/null)
cmake --build "$build" --parallel "$(nproc)"
