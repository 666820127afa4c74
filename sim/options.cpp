/*
 * Turns the simulator's command-line words into an Options value and supplies the usage text.
 * parseOptions walks the arguments once: four bare flags set booleans, words not starting with
 * "--" (and everything after a lone "--") are collected as the link path, and every other option
 * is looked up in a table of handlers that each check one value and store it. A value comes either
 * after '=' or as the next argument. Parsing stops at the first error and leaves options partly
 * filled; --help returns at once without checking anything else.
 */
#include "sim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "sim/parse.h"

namespace kelo::sim {

namespace {

// Accepts a finite decimal from 0 to 1e6, with anything strtod reads (so "2.5e1" gives 25); value
// is left untouched on failure.
bool parseSeconds(const std::string& text, double& value) {
    // Without this check strtod parses nothing, leaves end at the terminating zero, and "" would
    // pass as 0.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < 0 || parsed > 1e6) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

std::string usageText() {
    return "usage: kelo-machine-sim [options] LINK_PATH\n"
           "Plays the KELO machine on a pseudo-terminal reachable through the symlink LINK_PATH,\n"
           "prints LINK_PATH when ready, and runs until SIGTERM or SIGINT.\n"
           "\n"
           "Machine:\n"
           "  --name TEXT              machine name (at most 16 bytes, blank padded)\n"
           "  --version TEXT           version text (at most 8 bytes; default 2v05)\n"
           "  --status BYTE            status byte (default 0x87)\n"
           "  --clock SECONDS          machine clock at start, UTC seconds since 1970\n"
           "                           (default: the host's time)\n"
           "  --frozen-clock           the machine clock does not advance\n"
           "  --calibration-seconds S  length of a fluid calibration (default 20)\n"
           "Event log:\n"
           "  --seed-events N          start with N generated records\n"
           "  --seed-file PATH         start with the records of PATH, one a line:\n"
           "                           \"timestamp code [detail]\" ('#' starts a comment)\n"
           "  --log-every S            log a new generated event every S seconds\n"
           "Faults (every K: frames K, 2K, ... counted since the line came up):\n"
           "  --reply-delay-ms N       the machine's processing time: from the end of a\n"
           "                           frame to the first byte of its reply (default 5;\n"
           "                           --delay-ms is the same)\n"
           "  --drop-every K           no reply (the command still takes effect)\n"
           "  --short-every K          a cut reply of --short-length bytes (default 11)\n"
           "  --short-length L\n"
           "  --garbage-every K        12 random bytes instead of the reply\n"
           "  --extra-every K          the reply followed by 1..4 random bytes\n"
           "  --hangup-after N         hang up (close the line, remove LINK_PATH) after\n"
           "                           answering frame N\n"
           "  --replug-after-ms M      after a hang-up, come back on a new pseudo-terminal\n"
           "                           after M ms (default: stay away)\n"
           "  --random-seed N          seed of the random fault bytes (default 1)\n"
           "Line:\n"
           "  --gap-ms N               silence that discards a partial frame (default 50)\n"
           "  --ignore-writes          acknowledge settings, timer and name writes but\n"
           "                           keep the values held\n"
           "  --burst                  write each reply at once instead of a byte every\n"
           "                           4.58 ms (the 2400-baud 8N2 line rate)\n"
           "Observation and control:\n"
           "  --state-out PATH         write the state as key=value lines after every change\n"
           "  --state-in PATH          read key=value lines at start and on SIGUSR1\n"
           "  --frame-log PATH         one line per received frame: \"t_ms code hexbytes\"\n"
           "                           (t_ms: CLOCK_MONOTONIC in ms, microsecond resolution)\n"
           "  --verbose                report frames and faults on stderr\n"
           "  --help\n";
}

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    using Handler = std::function<bool(const std::string&)>;
    // Builds a handler that holds the target by reference and writes it only after parseInteger
    // accepts the text, cast to the target's own type; each range below fits its target, e.g.
    // 0xFFFFFFFF for the uint32_t seed.
    auto integer = [](auto& target, int64_t low, int64_t high) {
        return Handler([&target, low, high](const std::string& text) {
            int64_t value = 0;
            if (!parseInteger(text, low, high, value)) {
                return false;
            }
            target = static_cast<std::remove_reference_t<decltype(target)>>(value);
            return true;
        });
    };
    // Length is counted in bytes, not characters; the target may be a std::optional<std::string>,
    // which the assignment fills.
    auto text = [](auto& target, size_t maxBytes) {
        return Handler([&target, maxBytes](const std::string& value) {
            if (value.size() > maxBytes) {
                return false;
            }
            target = value;
            return true;
        });
    };
    auto seconds = [](double& target) {
        return Handler([&target](const std::string& value) { return parseSeconds(value, target); });
    };
    // Upper bound for the int fields of Options and FaultPolicy.
    constexpr int64_t kIntMax = 2147483647;
    // Options keeps status and clock as optionals, so each is parsed into a plain local and copied
    // into the optional only when the value is good.
    int64_t clock = 0;
    int status = 0;
    const std::map<std::string, Handler> withValue{
        {"--name", text(options.name, 16)},
        {"--version", text(options.version, 8)},
        {"--status", Handler([&](const std::string& v) {
             // A rejected value leaves options.status as it was, empty unless an earlier --status
             // succeeded.
             if (!integer(status, 0, 255)(v)) {
                 return false;
             }
             options.status = status;
             return true;
         })},
        {"--clock", Handler([&](const std::string& v) {
             if (!integer(clock, INT64_MIN / 2, INT64_MAX / 2)(v)) {
                 return false;
             }
             options.clock = clock;
             return true;
         })},
        {"--calibration-seconds", seconds(options.calibrationSeconds)},
        {"--seed-events", integer(options.seedEvents, 0, kIntMax)},
        {"--seed-file", text(options.seedFile, 4096)},
        {"--log-every", seconds(options.logEverySeconds)},
        {"--reply-delay-ms", integer(options.faults.delayMs, 0, 600000)},
        {"--delay-ms", integer(options.faults.delayMs, 0, 600000)},
        {"--drop-every", integer(options.faults.dropEvery, 0, kIntMax)},
        {"--short-every", integer(options.faults.shortEvery, 0, kIntMax)},
        {"--short-length", integer(options.faults.shortLength, 0, 11)},
        {"--garbage-every", integer(options.faults.garbageEvery, 0, kIntMax)},
        {"--extra-every", integer(options.faults.extraEvery, 0, kIntMax)},
        {"--hangup-after", integer(options.faults.hangupAfter, 0, kIntMax)},
        {"--replug-after-ms", integer(options.replugAfterMs, 0, 600000)},
        {"--random-seed", integer(options.randomSeed, 0, 0xFFFFFFFFLL)},
        {"--gap-ms", integer(options.gapMs, 1, 10000)},
        {"--state-out", text(options.stateOut, 4096)},
        {"--state-in", text(options.stateIn, 4096)},
        {"--frame-log", text(options.frameLog, 4096)},
    };
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Returns before the link path check, so "--help" alone succeeds and later bad options are
        // never looked at.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
        if (arg == "--frozen-clock") {
            options.frozenClock = true;
            continue;
        }
        if (arg == "--burst") {
            options.burst = true;
            continue;
        }
        if (arg == "--ignore-writes") {
            options.ignoreWrites = true;
            continue;
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        // A lone "-" or a short option such as "-x" is taken as a link path here, not rejected.
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            if (arg == "--") {
                // Everything after "--" is positional, even words that begin with "--".
                positional.insert(positional.end(), args.begin() + long(i) + 1, args.end());
                break;
            }
            positional.push_back(arg);
            continue;
        }
        std::string value;
        bool haveValue = false;
        // Splits at the first '=': "--gap-ms=20" gives name "--gap-ms" and value "20". An empty
        // value after '=' reaches the handler and fails there. The bare flags are not in the
        // table, so "--burst=1" is reported as unknown option --burst.
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            haveValue = true;
        }
        const auto handler = withValue.find(arg);
        if (handler == withValue.end()) {
            error = "unknown option " + arg;
            return false;
        }
        if (!haveValue) {
            // The next word is taken verbatim even if it starts with "--": "--name --burst" names
            // the machine "--burst".
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
        }
        // Any handler refusal, whether range, length or syntax, gives the same message naming the
        // option and the raw value.
        if (!handler->second(value)) {
            error = "bad value for " + arg + ": " + value;
            return false;
        }
    }
    // Exactly one link path must remain once all options are consumed.
    if (positional.size() != 1) {
        error = positional.empty() ? "missing LINK_PATH" : "more than one LINK_PATH";
        return false;
    }
    options.linkPath = positional.front();
    return true;
}

}  // namespace kelo::sim
