#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/wire.h"

namespace kelo::sim {

// Finds command frames in the byte stream. A real line marks each frame with a break, which a
// pseudo-terminal cannot carry; so a frame is 12 bytes, and a silence longer than the gap
// throws away a partial one (the rest of a frame cut short, or line noise).
class FrameAssembler {
public:
    explicit FrameAssembler(int64_t gapUs) : m_gapUs(gapUs) {}

    // Bytes that arrived at monotonic time nowUs; returns the frames they complete.
    std::vector<Frame> feed(const uint8_t* data, size_t size, int64_t nowUs);
    // Drops a partial frame that has been silent for longer than the gap; returns how many
    // bytes were dropped.
    size_t expire(int64_t nowUs);
    // When a partial frame would be dropped, if there is one.
    std::optional<int64_t> deadline() const;
    size_t pending() const { return m_count; }
    void reset() { m_count = 0; }

private:
    int64_t m_gapUs;
    Frame m_partial{};
    size_t m_count = 0;
    int64_t m_lastByteUs = 0;
};

}  // namespace kelo::sim
