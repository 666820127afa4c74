#include "sim/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <sstream>

namespace kelo::sim {

namespace {

// Floor division, so a clock set in the future still counts whole seconds correctly.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

}  // namespace

int64_t Machine::clockAt(int64_t nowMs) const {
    if (!m_state.clockRunning) {
        return m_state.clockBase;
    }
    return m_state.clockBase + floorDiv(nowMs - m_state.clockSetAtMs, 1000);
}

void Machine::setClock(int64_t seconds, int64_t nowMs) {
    ++m_revision;
    m_state.clockBase = seconds;
    m_state.clockSetAtMs = nowMs;
}

int Machine::calibrationProgress(int64_t nowMs) const {
    if (!m_state.calibrating) {
        return 100;
    }
    const int64_t elapsed = nowMs - m_state.calibrationStartMs;
    if (elapsed < 0) {
        return 0;
    }
    if (m_state.calibrationMs <= 0 || elapsed >= m_state.calibrationMs) {
        return 100;  // finished
    }
    return static_cast<int>(std::min<int64_t>(99, elapsed * 100 / m_state.calibrationMs));
}

void Machine::startCalibration(int64_t nowMs) {
    // The tool sends several starts in a row; one that arrives while a run is going on must not
    // throw the progress back to 0.
    if (calibrationProgress(nowMs) < 100) {
        return;
    }
    ++m_revision;
    m_state.calibrating = true;
    m_state.calibrationStartMs = nowMs;
}

void Machine::appendEvent(const EventRecord& record) {
    ++m_revision;
    if (m_state.eventPointer < 0 || m_state.eventPointer + kRecordSize > kLogBytes) {
        m_state.eventPointer = 0;  // full: wrap to the start
    }
    uint8_t* at = m_state.log.data() + m_state.eventPointer;
    putInt32Le(at, record.timestamp);
    at[4] = record.code;
    at[5] = record.detail;
    m_state.eventPointer += kRecordSize;
}

std::array<uint8_t, kRecordSize> Machine::recordAt(int address) const {
    std::array<uint8_t, kRecordSize> out{};
    for (int i = 0; i < kRecordSize; ++i) {
        const int at = address + i;
        if (at >= 0 && at < kLogBytes) {
            out[size_t(i)] = m_state.log[size_t(at)];
        }
    }
    return out;
}

EventRecord Machine::decodedAt(int address) const {
    const auto bytes = recordAt(address);
    return EventRecord{getInt32Le(bytes.data()), bytes[4], bytes[5]};
}

void Machine::clearEvents() {
    ++m_revision;
    m_state.log.fill(0);
    m_state.eventPointer = 0;
}

std::vector<uint8_t> Machine::handleFrame(const uint8_t* frame, int64_t nowMs) {
    const uint8_t code = frame[kCodeByte];
    const uint8_t* in = frame + kPayloadStart;
    std::vector<uint8_t> reply(kFrameSize, 0);
    reply[kCodeByte] = code;
    uint8_t* out = reply.data() + kPayloadStart;

    auto putSettings = [&] {
        out[0] = m_state.auxOutMode;
        out[1] = m_state.auxInMode;
        out[2] = m_state.mainFaultMode;
        out[3] = m_state.trigRelayMode;
        out[4] = m_state.contact;
        out[5] = m_state.options;
    };
    auto putTimers = [&] {
        out[0] = m_state.address;
        out[1] = m_state.retrigSeconds;
        out[2] = m_state.backStopMinutes;
        out[3] = m_state.runSeconds;
    };
    auto putNameHalf = [&](std::ptrdiff_t half) {
        std::copy_n(m_state.name.begin() + half * 8, 8, out);
    };
    auto putRecord = [&] {
        const auto record = recordAt(getUint16Le(in));
        std::copy(record.begin(), record.end(), out);
    };

    // Replies to write commands acknowledge with the values now held, laid out like the
    // matching read reply; the tool does not examine them.
    switch (code) {
        case kGetStatus:
            out[4] = m_state.status;  // frame byte 7
            break;
        case kSetSettings:
            if (m_state.ignoreSettingsWrites) {
                putSettings();
                break;
            }
            ++m_revision;
            m_state.auxOutMode = in[0];
            m_state.auxInMode = in[1];
            m_state.mainFaultMode = in[2];
            m_state.trigRelayMode = in[3];
            m_state.contact = in[4];
            m_state.options = in[5];
            [[fallthrough]];
        case kGetSettings:
            putSettings();
            break;
        case kSetTimers:
            if (m_state.ignoreSettingsWrites) {
                putTimers();
                break;
            }
            ++m_revision;
            m_state.address = in[0];
            m_state.retrigSeconds = in[1];
            m_state.backStopMinutes = in[2];
            m_state.runSeconds = in[3];
            [[fallthrough]];
        case kGetTimers:
            putTimers();
            break;
        case kSetName1:
            if (!m_state.ignoreSettingsWrites) {
                ++m_revision;
                std::copy_n(in, 8, m_state.name.begin());
            }
            [[fallthrough]];
        case kGetName1:
            putNameHalf(0);
            break;
        case kSetName2:
            if (!m_state.ignoreSettingsWrites) {
                ++m_revision;
                std::copy_n(in, 8, m_state.name.begin() + 8);
            }
            [[fallthrough]];
        case kGetName2:
            putNameHalf(1);
            break;
        case kSetService:
            ++m_revision;
            m_state.serviceTime = getInt32Le(in);
            // Restarting the service timer is an event of its own in the machine's log.
            appendEvent(EventRecord{clockAt(nowMs), 17, 0});
            [[fallthrough]];
        case kGetService:
            putInt32Le(out, m_state.serviceTime);
            break;
        case kSetDate:
            setClock(getInt32Le(in), nowMs);
            [[fallthrough]];
        case kGetClock:
            putInt32Le(out, clockAt(nowMs));
            break;
        case kGetEvent:
        case kGetAll:
            putRecord();
            break;
        case kGetEventPointer:
            out[0] = uint8_t(m_state.eventPointer);
            out[1] = uint8_t(m_state.eventPointer >> 8);
            break;
        case kGetVersion:
            std::copy_n(m_state.version.begin(), std::min<size_t>(8, m_state.version.size()), out);
            break;
        case kGetCalibration:
            // Without its key the query is not one the machine knows: answer "not
            // calibrating", which leaves the tool's progress bar alone.
            out[0] = std::equal(kCalibrationQueryKey.begin(), kCalibrationQueryKey.end(), in)
                         ? uint8_t(calibrationProgress(nowMs))
                         : uint8_t(0xFF);
            break;
        case kStartCalibration:
            if (std::equal(kCalibrationStartKey.begin(), kCalibrationStartKey.end(), in)) {
                startCalibration(nowMs);
            }
            break;
        default:
            break;  // unknown code: echoed with a zero payload
    }
    return reply;
}

EventRecord EventGenerator::next(int64_t timestamp) {
    // Code and detail: an evening of a machine in service.
    static constexpr std::array<std::array<uint8_t, 2>, 17> kCycle{{
        {1, 0},     // System Set
        {8, 0x45},  // Input Change: set on, case closed, PIR on
        {3, 0},     // System Activation
        {4, 0},     // System Retrigger
        {5, 0},     // System Activation End
        {8, 0x04},  // Input Change: set off, case closed
        {2, 0},     // System Unset
        {9, 0x87},  // Status Change: all well
        {11, 0},    // Test Activation
        {10, 0},    // Panic Activation
        {14, 0},    // SAI Mode Started
        {15, 0},    // SAI Mode Ended
        {6, 0},     // System Power-Down
        {9, 0x85},  // Status Change: mains off
        {16, 0},    // System Power-Up
        {9, 0x87},  // Status Change: all well
        {7, 0},     // Vovovuzored Activation
    }};
    const auto& entry = kCycle[m_index % kCycle.size()];
    ++m_index;
    return EventRecord{timestamp, entry[0], entry[1]};
}

void seedEvents(Machine& machine, int count, int64_t nowClock, int64_t spacingSeconds) {
    EventGenerator generator;
    for (int i = 0; i < count; ++i) {
        machine.appendEvent(generator.next(nowClock - int64_t(count - i) * spacingSeconds));
    }
}

bool parseEventLines(const std::string& text, std::vector<EventRecord>& out, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) {
            fields.push_back(word);
        }
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        if (fields.size() < 2 || fields.size() > 3) {
            return fail("expected \"timestamp code [detail]\"");
        }
        long long values[3] = {0, 0, 0};
        for (size_t i = 0; i < fields.size(); ++i) {
            char* end = nullptr;
            errno = 0;
            values[i] = std::strtoll(fields[i].c_str(), &end, 0);
            if (errno != 0 || end == fields[i].c_str() || *end != '\0') {
                return fail("not a number: " + fields[i]);
            }
        }
        // A timestamp is 32 bits on the wire: signed, or its unsigned hex image.
        if (values[0] < INT32_MIN || values[0] > int64_t(UINT32_MAX)) {
            return fail("timestamp out of 32-bit range");
        }
        if (values[1] < 0 || values[1] > 255 || values[2] < 0 || values[2] > 255) {
            return fail("code and detail must be 0..255");
        }
        out.push_back(EventRecord{static_cast<int32_t>(static_cast<uint32_t>(values[0])),
                                  uint8_t(values[1]), uint8_t(values[2])});
    }
    return true;
}

}  // namespace kelo::sim
