#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/faults.h"

namespace kelo::sim {

// The simulator's command line.
struct Options {
    std::string linkPath;  // symlink to the pseudo-terminal, the "port" a client opens
    FaultPolicy faults;
    // Silence that ends a partial frame: well above any pause inside one frame on a busy host,
    // well below the 240 ms between the frames of the tool.
    int gapMs = 50;
    // Replies leave byte by byte at the line rate (2400 baud, 8N2: 11 bits a byte), as a real
    // adapter delivers them; --burst writes each reply at once.
    bool burst = false;
    // Settings writes are acknowledged but change nothing: a machine that does not take them.
    bool ignoreWrites = false;
    int replugAfterMs = -1;  // after a hang-up: <0 stays unplugged, else a new line after this
    int seedEvents = 0;
    std::string seedFile;
    double logEverySeconds = 0;  // 0: no live events
    double calibrationSeconds = 20;
    std::optional<int64_t> clock;  // machine clock at start; default the host's UTC time
    bool frozenClock = false;
    std::optional<int> status;
    std::optional<std::string> version;
    std::optional<std::string> name;
    std::string stateOut;
    std::string stateIn;
    std::string frameLog;
    uint32_t randomSeed = 1;
    bool verbose = false;
    bool help = false;
};

// Parses argv (without the program name). Returns false with a message on a bad option.
// One byte on the 2400-baud 8N2 line: start bit, 8 data bits, 2 stop bits.
constexpr int64_t kByteTimeUs = 11 * 1000000 / 2400;  // 4583 us

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

std::string usageText();

}  // namespace kelo::sim
