#pragma once

// The machine's side of the serial wire format, written independently of protocol/ so that
// the simulator and the tool check each other.

#include <array>
#include <cstdint>

namespace kelo::sim {

constexpr int kFrameSize = 12;
using Frame = std::array<uint8_t, kFrameSize>;

// Frame byte offsets.
constexpr int kCodeByte = 2;
constexpr int kPayloadStart = 3;

// Command codes; every reply carries the code of its command in byte 2.
enum Code : uint8_t {
    kGetStatus = 1,
    kGetSettings = 3,
    kSetSettings = 4,
    kGetEvent = 5,
    kGetTimers = 7,
    kSetTimers = 8,
    kGetName1 = 9,
    kSetName1 = 10,
    kGetName2 = 11,
    kSetName2 = 12,
    kGetService = 13,
    kSetService = 14,
    kGetClock = 15,
    kSetDate = 16,
    kGetEventPointer = 17,
    kGetVersion = 19,
    kGetAll = 21,
    kGetCalibration = 23,
    kStartCalibration = 24,
};

// Keys the calibration commands carry in bytes 3.. of the command frame.
constexpr std::array<uint8_t, 2> kCalibrationQueryKey{0x73, 0x58};
constexpr std::array<uint8_t, 4> kCalibrationStartKey{0x6D, 0x2A, 0xC4, 0x19};

// Status byte bits (reply to kGetStatus, byte 7).
enum StatusBit : uint8_t {
    kBattOk = 0x01,
    kMainsOk = 0x02,
    kReady = 0x04,
    kHeat = 0x08,
    kHtError = 0x10,
    kLowOk = 0x20,
    kFluidOk = 0x40,
    kSysOk = 0x80,
};

// Event log geometry: 6-byte records, byte addressed, 8160 bytes in all.
constexpr int kRecordSize = 6;
constexpr int kLogBytes = 8160;
constexpr int kLogRecords = kLogBytes / kRecordSize;

// Time values travel as 32-bit two's-complement, least significant byte first.
inline void putInt32Le(uint8_t* out, int64_t value) {
    const auto v = static_cast<uint32_t>(value);  // low 32 bits
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

inline int64_t getInt32Le(const uint8_t* in) {
    const uint32_t v =
        uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    return static_cast<int32_t>(v);  // widened with its sign
}

inline int getUint16Le(const uint8_t* in) {
    return in[0] | in[1] << 8;
}

}  // namespace kelo::sim
