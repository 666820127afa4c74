#pragma once

#include <array>
#include <cstdint>

namespace kelo {

// A command or reply frame: bytes 0 and 1 are 0 on the way out and not examined on the way
// back, byte 2 is the command or reply code, bytes 3..11 the payload.
constexpr int kFrameSize = 12;
using Frame = std::array<uint8_t, kFrameSize>;

constexpr int CMD_GET_STATUS = 1;
constexpr int CMD_GET_SETTINGS = 3;
constexpr int CMD_SET_SETTINGS = 4;
constexpr int CMD_GET_EVENT = 5;
constexpr int CMD_GET_TIMERS = 7;
constexpr int CMD_SET_TIMERS = 8;
constexpr int CMD_GET_NAME_1 = 9;
constexpr int CMD_SET_NAME_1 = 10;
constexpr int CMD_GET_NAME_2 = 11;
constexpr int CMD_SET_NAME_2 = 12;
constexpr int CMD_GET_SERVICE = 13;
constexpr int CMD_SET_SERVICE = 14;
constexpr int CMD_GET_CLOCK = 15;
constexpr int CMD_SET_DATE = 16;
constexpr int CMD_GET_EVENT_POINTER = 17;
constexpr int CMD_GET_VERSION = 19;
constexpr int CMD_GET_ALL = 21;
constexpr int CMD_GET_CALIBRATION = 23;
constexpr int CMD_START_CALIBRATION = 24;

// The machine's event log: 6-byte records below this bound.
constexpr int kEventLogBytes = 8160;
constexpr int kEventRecordBytes = 6;
constexpr int kEventLogRecords = kEventLogBytes / kEventRecordBytes;  // 1360

}  // namespace kelo
