/*
 * Turns the simulated machine and its fault policy into the key=value state file and applies such
 * a file back. formatState writes each setting, the clock as read at nowMs, every non-zero log
 * record and the line details. applyState matches each line's key against a table of handlers that
 * edit copies of the machine, the faults and the actions, and hands the copies back only after the
 * whole text has parsed. escapeText and unescapeText carry the name and version through the file
 * as printable ASCII with \xHH escapes.
 */
#include "sim/state_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "sim/parse.h"

namespace kelo::sim {

namespace {

// Two uppercase hex digits after 0x, from the low byte only: 10 gives "0x0A", and so does 266.
std::string hexByte(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", value & 0xFF);
    return buffer;
}

}  // namespace

// Printable ASCII passes through except the backslash, which is escaped like any other byte so
// that only escapes start with it: a newline becomes \x0A and a backslash \x5C.
std::string escapeText(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
            out += buffer;
        }
    }
    return out;
}

// Accepts only complete \xHH escapes with a lowercase x; a short escape such as a trailing \x4
// fails and leaves bytes untouched.
bool unescapeText(const std::string& text, std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 3 >= text.size()) {
            return false;
        }
        if (text[i + 1] != 'x' || !std::isxdigit(static_cast<unsigned char>(text[i + 2])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            return false;
        }
        // Two hex digits give 0..255, so the char cast keeps the value; with the loop's own step,
        // i moves past the backslash, the x and both digits.
        out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
        i += 3;
    }
    bytes = out;
    return true;
}

std::string formatState(const Machine& machine, const FaultPolicy& faults, int64_t nowMs,
                        const LineInfo& line) {
    const MachineState& s = machine.state();
    std::ostringstream out;
    out << "# kelo-machine-sim state\n";
    out << "name=" << escapeText(std::string(s.name.begin(), s.name.end())) << '\n';
    out << "address=" << int(s.address) << '\n';
    out << "retrig=" << int(s.retrigSeconds) << '\n';
    out << "backstop=" << int(s.backStopMinutes) << '\n';
    out << "run=" << int(s.runSeconds) << '\n';
    out << "aux_out_mode=" << int(s.auxOutMode) << '\n';
    out << "aux_in_mode=" << int(s.auxInMode) << '\n';
    out << "main_fault_mode=" << int(s.mainFaultMode) << '\n';
    out << "trig_relay_mode=" << int(s.trigRelayMode) << '\n';
    out << "contact=" << hexByte(s.contact) << '\n';
    out << "options=" << hexByte(s.options) << '\n';
    out << "status=" << hexByte(s.status) << '\n';
    out << "version=" << escapeText(s.version) << '\n';
    out << "service=" << s.serviceTime << '\n';
    // The clock as it reads at nowMs, not its stored base, so the clock key in applyState sets the
    // same reading back.
    out << "clock=" << machine.clockAt(nowMs) << '\n';
    out << "clock_running=" << (s.clockRunning ? 1 : 0) << '\n';
    out << "calibration_ms=" << s.calibrationMs << '\n';
    out << "calibration_progress=" << machine.calibrationProgress(nowMs) << '\n';
    out << "event_pointer=" << s.eventPointer << '\n';
    // Walks record-aligned addresses 0, 6 and on up to 8154; a record of six zero bytes counts as
    // empty and is not written.
    for (int address = 0; address + kRecordSize <= kLogBytes; address += kRecordSize) {
        const auto bytes = machine.recordAt(address);
        bool empty = true;
        for (const auto b : bytes) {
            empty = empty && b == 0;
        }
        if (!empty) {
            const EventRecord r = machine.decodedAt(address);
            out << "event." << address << '=' << r.timestamp << ' ' << int(r.code) << ' '
                << int(r.detail) << '\n';
        }
    }
    out << "delay_ms=" << faults.delayMs << '\n';
    out << "drop_every=" << faults.dropEvery << '\n';
    out << "short_every=" << faults.shortEvery << '\n';
    out << "short_length=" << faults.shortLength << '\n';
    out << "garbage_every=" << faults.garbageEvery << '\n';
    out << "extra_every=" << faults.extraEvery << '\n';
    out << "hangup_after=" << faults.hangupAfter << '\n';
    out << "line=" << (line.up ? "up" : "down") << '\n';
    out << "link=" << line.linkPath << '\n';
    out << "pts=" << line.ptsPath << '\n';
    out << "state_in_applied=" << line.stateInApplied << '\n';
    return out.str();
}

bool applyState(const std::string& text, Machine& machine, FaultPolicy& faults, int64_t nowMs,
                StateActions& actions, std::string& error) {
    // Work on copies, so a bad line changes nothing.
    Machine m = machine;
    FaultPolicy f = faults;
    // Actions start from the caller's values, so flags already set stay set.
    StateActions a = actions;
    // Every handler below edits m, f or a through these references, never the caller's objects.
    MachineState& s = m.editState();

    using Handler = std::function<bool(const std::string&)>;
    // Byte keys accept 0..255 in whatever form parseInteger takes; anything else fails the line.
    auto byteField = [](uint8_t& target) {
        return Handler([&target](const std::string& v) {
            int64_t value = 0;
            if (!parseInteger(v, 0, 255, value)) {
                return false;
            }
            target = uint8_t(value);
            return true;
        });
    };
    auto intField = [](int& target, int64_t low, int64_t high) {
        return Handler([&target, low, high](const std::string& v) {
            int64_t value = 0;
            if (!parseInteger(v, low, high, value)) {
                return false;
            }
            target = int(value);
            return true;
        });
    };
    // Flag keys: 1 runs the action at that point in the file, 0 is accepted and does nothing, any
    // other value fails.
    auto flag = [](const std::function<void()>& action) {
        return Handler([action](const std::string& v) {
            if (v != "1") {
                return v == "0";
            }
            action();
            return true;
        });
    };
    auto ignored = Handler([](const std::string&) { return true; });
    constexpr int64_t kIntMax = 2147483647;
    // Bound for the clock and service values, 2 to the 62nd seconds either way.
    constexpr int64_t kTimeLimit = int64_t(1) << 62;

    const std::map<std::string, Handler> handlers{
        {"name", Handler([&](const std::string& v) {
             std::string bytes;
             // More bytes than the name field holds fail; a shorter name is blank padded.
             if (!unescapeText(v, bytes) || bytes.size() > s.name.size()) {
                 return false;
             }
             s.name.fill(' ');
             std::copy(bytes.begin(), bytes.end(), s.name.begin());
             return true;
         })},
        {"address", byteField(s.address)},
        {"retrig", byteField(s.retrigSeconds)},
        {"backstop", byteField(s.backStopMinutes)},
        {"run", byteField(s.runSeconds)},
        {"aux_out_mode", byteField(s.auxOutMode)},
        {"aux_in_mode", byteField(s.auxInMode)},
        {"main_fault_mode", byteField(s.mainFaultMode)},
        {"trig_relay_mode", byteField(s.trigRelayMode)},
        {"contact", byteField(s.contact)},
        {"options", byteField(s.options)},
        {"status", byteField(s.status)},
        {"version", Handler([&](const std::string& v) {
             std::string bytes;
             if (!unescapeText(v, bytes) || bytes.size() > 8) {
                 return false;
             }
             s.version = bytes;
             return true;
         })},
        {"service", Handler([&](const std::string& v) {
             return parseInteger(v, -kTimeLimit, kTimeLimit, s.serviceTime);
         })},
        {"clock", Handler([&](const std::string& v) {
             int64_t value = 0;
             if (!parseInteger(v, -kTimeLimit, kTimeLimit, value)) {
                 return false;
             }
             m.setClock(value, nowMs);
             return true;
         })},
        {"clock_running", Handler([&](const std::string& v) {
             if (v != "0" && v != "1") {
                 return false;
             }
             const bool running = v == "1";
             // Switching the running state re-bases the clock at nowMs so its reading does not
             // jump; the same value changes nothing.
             if (running != s.clockRunning) {
                 // Keep the reading continuous across the switch.
                 const int64_t current = m.clockAt(nowMs);
                 s.clockRunning = running;
                 m.setClock(current, nowMs);
             }
             return true;
         })},
        {"calibration_ms", Handler([&](const std::string& v) {
             return parseInteger(v, 0, int64_t{3600} * 1000, s.calibrationMs);
         })},
        {"calibrate", flag([&] { m.startCalibration(nowMs); })},
        {"event_pointer", intField(s.eventPointer, 0, kLogBytes)},
        {"events_clear", flag([&] { m.clearEvents(); })},
        {"event_add", Handler([&](const std::string& v) {
             std::vector<EventRecord> records;
             std::string ignoredError;
             // Exactly one record per value; the parse error text is not passed on, only the key
             // and value.
             if (!parseEventLines(v, records, ignoredError) || records.size() != 1) {
                 return false;
             }
             m.appendEvent(records.front());
             return true;
         })},
        {"delay_ms", intField(f.delayMs, 0, 600000)},
        {"drop_every", intField(f.dropEvery, 0, kIntMax)},
        {"short_every", intField(f.shortEvery, 0, kIntMax)},
        {"short_length", intField(f.shortLength, 0, 11)},
        {"garbage_every", intField(f.garbageEvery, 0, kIntMax)},
        {"extra_every", intField(f.extraEvery, 0, kIntMax)},
        {"hangup_after", intField(f.hangupAfter, 0, kIntMax)},
        {"hangup", flag([&] { a.hangup = true; })},
        {"release_exclusive", flag([&] { a.releaseExclusive = true; })},
        {"calibration_progress", ignored},
        {"line", ignored},
        {"link", ignored},
        {"pts", ignored},
        {"state_in_applied", ignored},
    };

    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    // Lines take effect in file order, so events_clear followed by event_add empties the log and
    // then appends.
    while (std::getline(lines, line)) {
        ++lineNumber;
        // A trailing carriage return is dropped, so files with CRLF line ends read the same.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        // Splits at the first '=', so the value may itself contain '='; nothing is trimmed.
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            return fail("expected key=value");
        }
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        // Example: event.12=1000 3 0 writes 1000 little-endian into bytes 12..15 of the log, 3
        // into 16 and 0 into 17. The address need not be a multiple of 6, and the event pointer is
        // left alone.
        if (key.rfind("event.", 0) == 0) {
            int64_t address = 0;
            std::vector<EventRecord> records;
            std::string ignoredError;
            // The highest address is 8160 - 6 = 8154, so the six bytes written stay inside the
            // log.
            if (!parseInteger(key.substr(6), 0, kLogBytes - kRecordSize, address) ||
                !parseEventLines(value, records, ignoredError) || records.size() != 1) {
                return fail("bad event record: " + line);
            }
            uint8_t* at = s.log.data() + address;
            putInt32Le(at, records.front().timestamp);
            at[4] = records.front().code;
            at[5] = records.front().detail;
            continue;
        }
        const auto handler = handlers.find(key);
        if (handler == handlers.end()) {
            return fail("unknown key " + key);
        }
        if (!handler->second(value)) {
            return fail("bad value for " + key + ": " + value);
        }
    }
    // Only reached after the last line; the copies replace the caller's objects together here.
    machine = m;
    faults = f;
    actions = a;
    return true;
}

}  // namespace kelo::sim
