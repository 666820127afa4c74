#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests, the demo and the package need.
# Idempotent and non-interactive; needs root (or sudo).
#
#   --lint  also clang-format and clang-tidy (14), for scripts/format-check.sh and scripts/tidy.sh
#   --fuzz  also clang 14 and its runtime libraries (libFuzzer, the sanitizers), which Debian's
#           clang only recommends, for scripts/fuzz.sh
set -euo pipefail

packages=(
    build-essential cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    libgtest-dev googletest
    xvfb xauth fonts-dejavu-core
    # Help asks xdg-mime whether a PDF viewer is there; the Debian package is built with
    # dpkg-dev (dpkg-shlibdeps) and file, and checked with lintian.
    xdg-utils dpkg-dev file lintian
)
for arg in "$@"; do
    case "$arg" in
        --lint) packages+=(clang-format-14 clang-tidy-14) ;;
        --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
        *) echo "setup: unknown option $arg (known: --lint, --fuzz)" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
