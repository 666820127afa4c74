#!/usr/bin/env bash
# Measures KELO Configuration and prints the figures in a table at the end: start-up time and
# memory, CPU and memory while connected and idle, the exchange timing the machine sees, the
# break before each frame, the text table at scale, and a full Get All download.
#
# Takes about 17 minutes with the defaults (three idle measurements of 3 minutes: connected to
# a machine that paces its replies at the line rate, connected to one that sends each reply at
# once, and not connected; then a Get All of 1,360 records, which the protocol itself paces at
# 240 ms a record). Settings, from the environment:
#   KELO_BENCH_MINUTES  minutes of each idle measurement (default 3; e.g. 1 for a quick run)
#   KELO_BENCH_RECORDS  records in the simulated log for Get All (default 1360, a full log)
#   KELO_BENCH_RUNS     start-up runs per display (default 5; the median is shown)
#   KELO_BUILD_DIR      build folder (default build-bench/, the "bench" preset: RelWithDebInfo)
# `scripts/bench.sh cli` runs only the kelo-cli part: events --all of KELO_BENCH_RECORDS records
# normal and with --fast, then a backup of 1, 4 and 8 simulators (about 25 minutes for a full
# log; the full run includes it too).
# Every run of the program uses a profile of its own; your profile is never touched. The raw
# output of every part is kept in the folder printed at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KELO_BUILD_DIR:-$here/build-bench}"
bench="$build/bench/kelo-bench"
self="$here/scripts/bench.sh"
sim="$build/sim/kelo-machine-sim"
time_bin=/usr/bin/time

# Internal: the start-up runs of one display, run inside xvfb-run or offscreen. Prints the
# program's figures and the peak memory that time(1) saw.
if [ "${1:-}" = "__startup_runs" ]; then
    name="$2" dir="$3" runs="$4" out="$5"
    cd "$dir"
    for _ in $(seq 1 "$runs"); do
        if [ -x "$time_bin" ]; then
            "$time_bin" -v -o "$out.time" "$bench" startup --name "$name" 2>>"$out.err"
            awk -v n="$name" '/Maximum resident set size/ { printf "FIGURE %s.time_max_rss %.3f MiB\n", n, $NF / 1024 }' "$out.time"
        else
            "$bench" startup --name "$name" 2>>"$out.err"
        fi
    done
    exit 0
fi

# `scripts/bench.sh cli` measures only kelo-cli (see bench_cli below).
only_cli=0
[ "${1:-}" = "cli" ] && only_cli=1
window_platform=offscreen

minutes="${KELO_BENCH_MINUTES:-3}"
records="${KELO_BENCH_RECORDS:-1360}"
runs="${KELO_BENCH_RUNS:-5}"

# Build only what is measured.
if [ ! -f "$build/build.ninja" ]; then
    (cd "$here" && cmake --preset bench -B "$build" -DCMAKE_BUILD_TYPE="${KELO_BUILD_TYPE:-RelWithDebInfo}" >/dev/null)
fi
cmake --build "$build" --target kelo-bench kelo-machine-sim kelo-cli
cli="$build/cli/kelo-cli"

# GNU time for peak memory; installed when missing and we may.
if [ ! -x "$time_bin" ] && command -v apt-get >/dev/null; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then SUDO="sudo -n"; fi
    $SUDO apt-get install -y -qq time >/dev/null 2>&1 || true
fi
[ -x "$time_bin" ] || echo "note: /usr/bin/time is missing; peak memory comes from the program alone" >&2
have_xvfb=0
command -v xvfb-run >/dev/null && have_xvfb=1

work="$(mktemp -d "${TMPDIR:-/tmp}/kelo-bench.XXXXXX")"
figures="$work/figures.txt"
: >"$figures"
sim_pid=""
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
}
trap 'stop_sim; stop_cli_sims 2>/dev/null || true' EXIT

# The simulated machine in $work/$1, with the options that follow; its link is $work/$1/port.
start_sim() {
    local dir="$work/$1"
    shift
    mkdir -p "$dir"
    "$sim" --frame-log "$dir/frames.log" "$@" "$dir/port" >"$dir/sim.out" 2>"$dir/sim.err" &
    sim_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$dir/sim.out" ] && return 0
        sleep 0.05
    done
    echo "The machine simulator did not start:" >&2
    cat "$dir/sim.err" >&2
    exit 1
}

# Runs a part: its output goes to $work/$1.out, its figures into the collection.
part() {
    local name="$1"
    shift
    echo "== $name"
    if ! "$@" >"$work/$name.out" 2>"$work/$name.err"; then
        echo "   failed; see $work/$name.err" >&2
        tail -5 "$work/$name.err" >&2
    fi
    grep '^FIGURE' "$work/$name.out" >>"$figures" || true
    grep '^NOTE' "$work/$name.out" | sed 's/^NOTE /   /' || true
}

# --- kelo-cli -------------------------------------------------------------------------------
# events --all of a full log, normal and --fast, against a simulator pacing its replies at the
# line rate; then backup of 1, 4 and 8 simulators in one process. Wall time and CPU (user +
# system) of the kelo-cli process from time(1).
cli_sims=()
stop_cli_sims() {
    for p in "${cli_sims[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    cli_sims=()
}
cli_sim() {  # cli_sim NAME ARGS...: a simulator in $work/NAME, its pid kept
    local dir="$work/$1"
    shift
    mkdir -p "$dir"
    "$sim" --frame-log "$dir/frames.log" "$@" "$dir/port" >"$dir/sim.out" 2>"$dir/sim.err" &
    cli_sims+=($!)
    for _ in $(seq 1 100); do
        [ -s "$dir/sim.out" ] && return 0
        sleep 0.05
    done
    echo "The machine simulator did not start" >&2
    exit 1
}
timed() {  # timed NAME CMD...: FIGURE NAME.wall_s and NAME.cpu_s
    local name="$1" t0 t1
    shift
    t0=$(date +%s.%N)
    if [ -x "$time_bin" ]; then
        "$time_bin" -f "%U %S" -o "$work/$name.time" "$@" >"$work/$name.stdout" 2>"$work/$name.stderr" || echo "NOTE $name failed: $(tail -1 "$work/$name.stderr")"
    else
        "$@" >"$work/$name.stdout" 2>"$work/$name.stderr" || echo "NOTE $name failed"
    fi
    t1=$(date +%s.%N)
    awk -v n="$name" -v a="$t0" -v b="$t1" 'BEGIN { printf "FIGURE %s.wall_s %.3f\n", n, b - a }'
    [ -f "$work/$name.time" ] && awk -v n="$name" '{ printf "FIGURE %s.cpu_s %.3f\n", n, $1 + $2 }' "$work/$name.time"
    return 0
}
bench_cli() {
    echo "== kelo-cli: events --all of $records records, normal and --fast (paced line)"
    cli_sim cli-events --seed-events "$records"
    timed cli_events_normal "$cli" -q --port "$work/cli-events/port" events --all
    timed cli_events_fast "$cli" -q --port "$work/cli-events/port" events --all --fast
    stop_cli_sims
    if cmp -s "$work/cli_events_normal.stdout" "$work/cli_events_fast.stdout"; then
        echo "NOTE --fast listed the same records as the normal download"
    else
        echo "NOTE --fast listed OTHER records than the normal download"
    fi
    grep -h "normal timing" "$work/cli_events_fast.stderr" | sed 's/^/NOTE /' || true
    for n in 1 4 8; do
        echo "== kelo-cli: backup of $n simulator(s), $records records each"
        local ports=()
        for i in $(seq 1 "$n"); do
            cli_sim "cli-backup$n-$i" --seed-events "$records" --name "MACHINE $i"
            ports+=(--port "$work/cli-backup$n-$i/port")
        done
        timed "cli_backup$n" "$cli" -q backup --out "$work/backup$n" "${ports[@]}"
        stop_cli_sims
        grep -c ": ok: " "$work/cli_backup$n.stderr" | sed "s/^/NOTE backup of $n: machines ok: /"
    done
}
if [ "$only_cli" = 1 ]; then
    bench_cli >"$work/cli.out" 2>"$work/cli.err" || true
    grep '^FIGURE' "$work/cli.out" >>"$figures" || true
    grep '^NOTE' "$work/cli.out" | sed 's/^NOTE /   /' || true
fi

if [ "$only_cli" = 0 ]; then
# --- Start-up -----------------------------------------------------------------------------
mkdir -p "$work/plain"
"$bench" make-texts "$work/texts" --layout worst
part startup-offscreen env QT_QPA_PLATFORM=offscreen "$self" __startup_runs startup.offscreen "$work/plain" "$runs" "$work/startup-offscreen"
part startup-texts env QT_QPA_PLATFORM=offscreen "$self" __startup_runs startup.texts "$work/texts" "$runs" "$work/startup-texts"
if [ "$have_xvfb" = 1 ]; then
    part startup-xvfb env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" "$self" __startup_runs startup.xvfb "$work/plain" "$runs" "$work/startup-xvfb"
fi

# --- The break, in process ------------------------------------------------------------------
part break "$bench" break --frames 500

# --- The text table at scale ----------------------------------------------------------------
part texts-worst env QT_QPA_PLATFORM=offscreen "$bench" texts --layout worst
part texts-dense env QT_QPA_PLATFORM=offscreen "$bench" texts --layout dense

# --- The window's event list taking a full log -----------------------------------------------
part eventlist env QT_QPA_PLATFORM=offscreen "$bench" eventlist --records 1360

# The window parts run on Xvfb when there is one (a real display connection), else offscreen.
window_run=(env QT_QPA_PLATFORM=offscreen)
window_platform=offscreen
if [ "$have_xvfb" = 1 ]; then
    window_run=(env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24")
    window_platform=Xvfb
fi

# --- Connected and idle ---------------------------------------------------------------------
# A machine with a seeded log that logs a new event every 20 s, as a machine in service might;
# its replies come a byte every 4.58 ms, as the 2400-baud line delivers them.
echo "== idle: $minutes minute(s) connected to the simulator on $window_platform (after the Connect batch and 15 s)"
start_sim idle --seed-events 60 --log-every 20
part idle "${window_run[@]}" "$bench" idle --device "$work/idle/port" --minutes "$minutes"
stop_sim
part exchange-idle "$bench" frames "$work/idle/frames.log" --idle --name exchange.idle
# The same machine sending each reply in one burst: what the line rate costs on top.
echo "== idle, replies in one burst: $minutes minute(s)"
start_sim idle-burst --seed-events 60 --log-every 20 --burst
part idle-burst "${window_run[@]}" "$bench" idle --device "$work/idle-burst/port" --minutes "$minutes" --name idle_burst
stop_sim
# The window open and not connected.
echo "== idle, not connected: $minutes minute(s)"
part idle-unconnected "${window_run[@]}" "$bench" idle --no-connect --device "$work/nowhere" --minutes "$minutes" --name idle_unconnected

# --- A full Get All -------------------------------------------------------------------------
echo "== getall: $records records at 240 ms each, about $(( records * 240 / 60000 + 1 )) minute(s)"
start_sim getall --seed-events "$records"
part getall "${window_run[@]}" "$bench" getall --device "$work/getall/port" --records "$records"
stop_sim
part exchange-getall "$bench" frames "$work/getall/frames.log" --code 21 --name exchange.getall

part cli bench_cli
fi  # only_cli

# --- The table ------------------------------------------------------------------------------
# The median of all values of a figure (several start-up runs), or "-" when there is none.
value() {
    awk -v k="$1" '$2 == k { print $3 }' "$figures" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
fmt() {  # fmt KEY DIGITS [SCALE]
    local v
    v="$(value "$1")"
    if [ "$v" = "-" ]; then echo "-"; else awk -v v="$v" -v d="$2" -v s="${3:-1}" 'BEGIN { printf "%.*f", d, v * s }'; fi
}
# check EXPR KEY_A [KEY_B]: "ok" or "MISSED" by the awk expression EXPR over the values a and b
# of the figures KEY_A and KEY_B; "n/a" when one is missing.
check() {
    local expr="$1" a b
    a="$(value "$2")"
    b="$(value "${3:-$2}")"
    if [ "$a" = "-" ] || [ "$b" = "-" ]; then
        echo "n/a"
        return
    fi
    awk -v a="$a" -v b="$b" "BEGIN { print (($expr) ? \"ok\" : \"MISSED\") }"
}
row() { printf "%-52s %14s  %-28s %s\n" "$1" "$2" "$3" "$4"; }

echo
echo "KELO Configuration benchmark ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -r))"
row "Figure" "Value" "Target" "Verdict"
row "------" "-----" "------" "-------"
row "Start-up to window shown, offscreen (median)" "$(fmt startup.offscreen.start_to_shown 0) ms" "" ""
row "  of which process start to main()" "$(fmt startup.offscreen.start_to_main 0) ms" "" ""
row "Start-up to window shown, Xvfb (median)" "$(fmt startup.xvfb.start_to_shown 0) ms" "" ""
row "Start-up to window shown, 50x2000 texts.txt" "$(fmt startup.texts.start_to_shown 0) ms" "" ""
row "Peak memory after start-up, offscreen (VmHWM)" "$(fmt startup.offscreen.rss_peak 1) MiB" "" ""
row "Peak memory after start-up, Xvfb (VmHWM)" "$(fmt startup.xvfb.rss_peak 1) MiB" "" ""
row "Peak memory of the start-up process (time -v)" "$(fmt startup.offscreen.time_max_rss 1) MiB" "" ""
row "Idle: CPU per minute ($window_platform, paced line)" "$(fmt idle.cpu_per_minute 0) ms/min" "<= 210 ms/min" "$(check "a <= 0.35" idle.cpu_percent)"
row "Idle: CPU share of one core (paced line)" "$(fmt idle.cpu_percent 3) %" "<= 0.35 %" "$(check "a <= 0.35" idle.cpu_percent)"
row "Idle: exchange ticks per minute" "$(fmt idle.ticks_per_minute 0)" "500" ""
row "Idle: main thread wake-ups per second" "$(fmt idle.wakeups_per_second 1) /s" "ticks (8.3/s) + what Qt needs" ""
row "Idle, replies in one burst: CPU share of one core" "$(fmt idle_burst.cpu_percent 3) %" "" ""
row "Idle, replies in one burst: wake-ups per second" "$(fmt idle_burst.wakeups_per_second 1) /s" "" ""
row "Idle: CPU paced line / burst (one run)" "$(awk -v a="$(value idle.cpu_percent)" -v b="$(value idle_burst.cpu_percent)" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }') x" "~1" ""
row "Idle, not connected: CPU share of one core" "$(fmt idle_unconnected.cpu_percent 3) %" "<= 0.2 %" "$(check "a <= 0.2" idle_unconnected.cpu_percent)"
row "Idle, not connected: wake-ups per second" "$(fmt idle_unconnected.wakeups_per_second 1) /s" "" ""
row "Idle: RSS growth" "$(fmt idle.rss_growth 0) kB" "" ""
row "Idle: heap growth" "$(fmt idle.heap_growth 1) kB" "" ""
row "Idle: event lines arrived" "$(fmt idle.lines_arrived 0)" "" ""
# An idle heap swings by about 10 kB between samples without any new line: growth beyond the
# new lines counts only past that.
row "Idle: heap growth beyond the event lines" "$(fmt idle.heap_growth_beyond_lines 1) kB" "none (< 16 kB, the swing)" "$(check "a < 16" idle.heap_growth_beyond_lines)"
row "Exchange: send-to-send median (Get All, sim)" "$(fmt exchange.getall.median 1) ms" "240 ms" "$(check "a >= 235 && a <= 245" exchange.getall.median)"
row "Exchange: send-to-send 99th percentile" "$(fmt exchange.getall.p99 1) ms" "within 20 ms of median" "$(check "a - b <= 20" exchange.getall.p99 exchange.getall.median)"
row "Exchange: idle batches median / 99th pct." "$(fmt exchange.idle.median 1) / $(fmt exchange.idle.p99 1) ms" "240 / within 20 ms" "$(check "a - b <= 20" exchange.idle.p99 exchange.idle.median)"
row "Break: min / median (500 frames, real clock)" "$(fmt break.min 2) / $(fmt break.median 2) ms" ">= 6 / < 8 ms" "$(check "a >= 6 && b < 8" break.min break.median)"
row "Break: 99th percentile / max" "$(fmt break.p99 2) / $(fmt break.max 2) ms" "" ""
for layout in worst dense; do
    row "Texts ($layout): one settings report" "$(fmt texts.$layout.settings_report 2) ms" "< 50 ms" "$(check "a < 50" texts.$layout.settings_report)"
    row "Texts ($layout): apply a language (controls)" "$(fmt texts.$layout.apply_language 2) ms" "" ""
    row "Texts ($layout): language switch, real window" "$(fmt texts.$layout.window_language 2) ms" "" ""
    row "Texts ($layout): decode 1360 records, mixed" "$(fmt texts.$layout.decode_1360 0) ms" "< 1000 ms" "$(check "a < 1000" texts.$layout.decode_1360)"
    row "Texts ($layout): decode 1360 records, all 8/9" "$(fmt texts.$layout.decode_1360_changes 0) ms" "< 1000 ms" "$(check "a < 1000" texts.$layout.decode_1360_changes)"
    row "Texts ($layout): one whole-file scan" "$(fmt texts.$layout.full_scan 3) ms" "" ""
done
row "Event list: ms per record, first / last 100 of 1360" "$(fmt eventlist.first_100_mean 1) / $(fmt eventlist.last_100_mean 1) ms" "" ""
row "Event list: CPU ms per record at 100 / 1500 lines" "$(fmt eventlist.at_100_lines 2) / $(fmt eventlist.at_1500_lines 2) ms" "the same" ""
row "Event list: at 1500 lines / at 100 lines" "$(fmt eventlist.at_1500_to_100 2) x" "<= 1.5" "$(check "a <= 1.5" eventlist.at_1500_to_100)"
row "Event list: CPU for all 1360 records" "$(fmt eventlist.cpu 0 0.001) s" "" ""
# A log shorter than the full 1,360 records ends with the empty record after its last.
row "Get All: records received" "$(fmt getall.records 0)" "$(( records >= 1360 ? 1360 : records + 1 ))" "$(check "a == $(( records >= 1360 ? 1360 : records + 1 ))" getall.records)"
row "Get All: total time" "$(fmt getall.total 1) s" "bound $(fmt getall.bound 1) s" ""
row "Get All: ratio to the bound" "$(fmt getall.ratio_to_bound 4)" "~1" ""
row "Get All: CPU share of one core while downloading" "$(fmt getall.cpu_percent 2) %" "<= 3 %" "$(check "a <= 3" getall.cpu_percent)"
row "Get All: CPU first / last minute" "$(fmt getall.cpu_first_span_percent 2) / $(fmt getall.cpu_last_span_percent 2) %" "" ""
row "Get All: last minute / first minute" "$(fmt getall.cpu_last_to_first 2) x" "<= 1.5" "$(check "a <= 1.5" getall.cpu_last_to_first)"
row "Get All: main thread wake-ups per second" "$(fmt getall.wakeups_per_second 1) /s" "" ""
# kelo-cli: exchanges of a Get All (the records and, below a full log, the empty one after
# them) and the pointer poll before it; the line-rate bound is the break and 24 bytes each.
cli_exchanges=$(( (records >= 1360 ? 1360 : records + 1) + 1 ))
ratio() { awk -v a="$(value "$1")" -v b="$(value "$2")" -v s="${3:-1}" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b / s }'; }
row "kelo-cli events --all: normal" "$(fmt cli_events_normal.wall_s 1) s" "bound $(awk -v n=$cli_exchanges 'BEGIN { printf "%.1f", n * 0.240 }') s" ""
row "kelo-cli events --all --fast" "$(fmt cli_events_fast.wall_s 1) s" "line rate $(awk -v n=$cli_exchanges 'BEGIN { printf "%.1f", n * (0.007 + 24 * 0.004583) }') s" ""
row "kelo-cli events --all: normal / fast" "$(ratio cli_events_normal.wall_s cli_events_fast.wall_s) x" "" ""
row "kelo-cli events --all --fast: per exchange" "$(awk -v a="$(value cli_events_fast.wall_s)" -v n=$cli_exchanges 'BEGIN { if (a == "-") print "-"; else printf "%.1f", 1000 * a / n }') ms" "pty: break + reply + 5 + guard = $(awk 'BEGIN { printf "%.0f", 7 + 12 * 4.583 + 5 + 20 }') ms" ""
row "kelo-cli events --all --fast / line-rate bound" "$(awk -v a="$(value cli_events_fast.wall_s)" -v n=$cli_exchanges 'BEGIN { if (a == "-") print "-"; else printf "%.2f", a / (n * (0.007 + 24 * 0.004583)) }') x" "" ""
for n in 1 4 8; do
    row "kelo-cli backup of $n: wall time" "$(fmt cli_backup$n.wall_s 1) s" "" ""
    row "kelo-cli backup of $n: wall time / backup of 1" "$(ratio cli_backup$n.wall_s cli_backup1.wall_s) x" "~1" ""
    row "kelo-cli backup of $n: CPU per machine" "$(awk -v c="$(value cli_backup$n.cpu_s)" -v w="$(value cli_backup$n.wall_s)" -v n=$n 'BEGIN { if (c == "-" || w == "-" || w == 0) print "-"; else printf "%.2f s, %.3f %%", c / n, 100 * c / n / w }')" "" ""
done
echo
echo "Raw output and the simulators' frame logs: $work"
