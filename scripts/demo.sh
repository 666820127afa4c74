#!/usr/bin/env bash
# Sets up, builds and runs KELO Configuration against the bundled machine simulator.
#
# The simulator plays a machine with a seeded event log that logs a new event every few
# seconds. A private profile (never your own) points port number 1 at it, so pressing Connect
# shows a live machine. Without a display the same runs headless: Connect is pressed
# automatically and a screenshot of the window is written; its path is printed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KELO_BUILD_DIR:-$here/build}"

"$here/scripts/setup.sh"
# Only what the demo runs: the two programs, the screenshot tool and the manuals, not the test
# suite or the benchmark. The build folder's options are left as they are, so scripts/test.sh
# builds the tests into the same folder later.
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KELO_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" \
    --target kelo-configuration kelo-machine-sim kelo-demo-shot kelo_manual

work="$(mktemp -d "${TMPDIR:-/tmp}/kelo-demo.XXXXXX")"
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# The simulated machine.
"$build/sim/kelo-machine-sim" --seed-events 60 --log-every 7 "$work/kelo-port" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/sim.out" ] && break
    sleep 0.05
done
if [ ! -s "$work/sim.out" ]; then
    echo "The machine simulator did not start:" >&2
    cat "$work/sim.err" >&2
    exit 1
fi

# A private profile: port number 1 is the simulator's pseudo-terminal.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Ostravel"
cat >"$XDG_CONFIG_HOME/Ostravel/KeloConfiguration.ini" <<INI
[Kelo%20Config]
Comm%20Port=1
Port%201=$work/kelo-port
INI

# The program looks for texts.txt and the manual in its current directory first: the demo
# starts it in the build folder, beside the manuals, with the shipped texts.txt, so that the
# window is in the user's language.
if [ -f "$here/texts/texts.txt" ]; then
    cp "$here/texts/texts.txt" "$build/texts.txt"
fi
cd "$build"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${CI:-}" != "true" ]; then
    echo "KELO Configuration is starting; press Connect to talk to the simulated machine on port 1."
    "$build/app/kelo-configuration"
else
    out="${KELO_DEMO_OUT:-$here/out}"
    mkdir -p "$out"
    echo "No display: running headless, pressing Connect and waiting for the machine's data..."
    QT_QPA_PLATFORM=offscreen "$build/app/kelo-demo-shot" "$out/kelo-window.png" 1
    echo "Screenshot of the connected window: $out/kelo-window.png"
fi
