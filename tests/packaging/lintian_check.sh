#!/usr/bin/env bash
# lintian_check.sh BUILD_DIR: builds the Debian package from the build folder with CPack into a
# temporary folder and runs lintian on it. Fails on any lintian error, and on a description
# line longer than 80 columns; prints every tag. Exit status 77 (skipped) without lintian.
set -euo pipefail
build="$1"
if ! command -v lintian >/dev/null; then
    echo "lintian is not installed (scripts/setup.sh installs it): skipped"
    exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/kelo-lintian.XXXXXX")"
trap 'rm -rf "$work"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
deb="$(ls "$work"/*.deb)"
echo "package: $(basename "$deb")"

status=0
# The description as dpkg shows it: the synopsis, then each line indented by one blank.
while IFS= read -r line; do
    if [ "${#line}" -gt 80 ]; then
        echo "description line longer than 80 columns: $line"
        status=1
    fi
done < <(dpkg-deb -f "$deb" Description)

# --fail-on error: lintian's own exit status tells whether any error was found.
if ! lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1; then
    status=1
fi
cat "$work/lintian.txt"
errors="$(grep -c '^E:' "$work/lintian.txt" || true)"
warnings="$(grep -c '^W:' "$work/lintian.txt" || true)"
echo "lintian: $errors error(s), $warnings warning(s)"
[ "$errors" -eq 0 ] || status=1
exit "$status"
