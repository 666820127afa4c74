#pragma once

#include <QString>
#include <cstdint>

#include "protocol/commands.h"

namespace kelo {

class TextTable;

struct DecodedEvent {
    QString eventLine;   // never empty
    QString detailLine;  // empty but for event codes 8 and 9
    QString label;       // the event's label as it appears in eventLine
    bool unlisted = false;
};

// Decodes an event record (reply code 5 or 21): bytes 3..6 timestamp, 7 event code, 8 detail.
DecodedEvent DecodeEventRecord(const Frame& reply, const TextTable& texts);

enum class TimePart { Date, Time };
// MM/DD/YY or HH:MM:SS in the PC's local time (TZ honoured), fixed whatever the locale;
// empty for a negative value.
QString FormatEventTime(int64_t secondsSinceEpoch, TimePart which);

// Little-endian signed 32-bit value of frame bytes 3..6, widened to 64 bits.
int64_t timeFromFrame(const Frame& frame);

}  // namespace kelo
