#pragma once

// What the end-to-end tests compare the tool against: the simulator's event log as its state
// file reports it, and the lines the event list shows for those records.

#include <sys/resource.h>

#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "controls/control_access.h"
#include "controls/control_ids.h"
#include "protocol/commands.h"
#include "protocol/event_decoder.h"
#include "texts/text_table.h"

namespace kelo::test {

struct SimRecord {
    int64_t time = 0;
    int code = 0;
    int detail = 0;
};

// The records of the simulator's log by byte address (state keys "event.ADDR").
inline std::map<int, SimRecord> simRecords(const std::map<std::string, std::string>& state) {
    std::map<int, SimRecord> records;
    const std::string prefix = "event.";
    for (const auto& [key, value] : state) {
        if (key.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::istringstream fields(value);
        SimRecord r;
        if (fields >> r.time >> r.code >> r.detail)
            records[std::atoi(key.c_str() + prefix.size())] = r;
    }
    return records;
}

// The event list lines of one record, as the machine sends it in an event reply.
inline QStringList linesOf(const SimRecord& r, const TextTable& texts) {
    const auto t = uint32_t(int32_t(r.time));
    const Frame reply{0,
                      0,
                      CMD_GET_EVENT,
                      uint8_t(t),
                      uint8_t(t >> 8),
                      uint8_t(t >> 16),
                      uint8_t(t >> 24),
                      uint8_t(r.code),
                      uint8_t(r.detail),
                      0,
                      0,
                      0};
    const DecodedEvent decoded = DecodeEventRecord(reply, texts);
    QStringList lines{decoded.eventLine};
    if (!decoded.detailLine.isEmpty())
        lines << decoded.detailLine;
    return lines;
}

// Byte `index` of a frame written as 24 hex digits.
inline int hexByte(const std::string& hex, int index) {
    return std::stoi(hex.substr(size_t(index) * 2, 2), nullptr, 16);
}

// The log address a record request (code 5 or 21) asks for.
inline int requestedAddress(const std::string& hex) {
    return hexByte(hex, 3) + 256 * hexByte(hex, 4);
}

// The lines of list box 1055 that start an event ("Event = ..."), detail lines left out.
inline int eventLineCount(const IControlAccess& controls) {
    int count = 0;
    for (int row = 0; row < controls.listCount(ctl::EventList); ++row)
        count += controls.listLine(ctl::EventList, row).startsWith(QLatin1String("Event = "));
    return count;
}

// CPU time this process has used, user and system, in milliseconds.
inline long cpuMsUsed() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

}  // namespace kelo::test
