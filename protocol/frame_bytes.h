#pragma once

#include <cstdint>

#include "protocol/commands.h"

namespace kelo {

// Numbers in a frame are little-endian: the low byte at `at`, the higher ones after it.
inline void putLe16(Frame& frame, int at, uint16_t value) {
    frame[size_t(at)] = uint8_t(value);
    frame[size_t(at) + 1] = uint8_t(value >> 8);
}

inline void putLe32(Frame& frame, int at, uint32_t value) {
    putLe16(frame, at, uint16_t(value));
    putLe16(frame, at + 2, uint16_t(value >> 16));
}

inline uint16_t getLe16(const Frame& frame, int at) {
    return uint16_t(frame[size_t(at)] | frame[size_t(at) + 1] << 8);
}

inline uint32_t getLe32(const Frame& frame, int at) {
    return uint32_t(getLe16(frame, at)) | uint32_t(getLe16(frame, at + 2)) << 16;
}

}  // namespace kelo
