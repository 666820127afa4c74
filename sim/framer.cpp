/*
 * Reassembles fixed-size frames from bytes arriving at arbitrary times. A partial frame whose last
 * byte is older than the gap is discarded before new bytes can extend it.
 */
#include "sim/framer.h"

namespace kelo::sim {

std::vector<Frame> FrameAssembler::feed(const uint8_t* data, size_t size, int64_t nowUs) {
    std::vector<Frame> frames;
    // An empty call neither expires the partial nor moves the last-byte time.
    if (size == 0) {
        return frames;
    }
    // Expiry is checked against the previous byte's time before appending, so a stale partial
    // never joins a new frame.
    expire(nowUs);
    for (size_t i = 0; i < size; ++i) {
        m_partial[m_count++] = data[i];
        if (m_count == m_partial.size()) {
            frames.push_back(m_partial);
            m_count = 0;
        }
    }
    m_lastByteUs = nowUs;
    return frames;
}

size_t FrameAssembler::expire(int64_t nowUs) {
    if (m_count == 0 || nowUs - m_lastByteUs <= m_gapUs) {
        return 0;
    }
    const size_t dropped = m_count;
    m_count = 0;
    return dropped;
}

std::optional<int64_t> FrameAssembler::deadline() const {
    if (m_count == 0) {
        return std::nullopt;
    }
    // expire drops only once the gap is exceeded, so the first moment it acts is one microsecond
    // past the gap.
    return m_lastByteUs + m_gapUs + 1;
}

}  // namespace kelo::sim
