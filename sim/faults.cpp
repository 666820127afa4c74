/*
 * Turns a correct simulated reply into what the line carries for one frame: a delay, possibly a
 * hang-up flag, and the reply dropped, cut short, replaced by random bytes or lengthened. Random
 * bytes come from an mt19937 seeded in the constructor, so a given seed replays the same bytes.
 */
#include "sim/faults.h"

#include <algorithm>

namespace kelo::sim {

namespace {

// Frame 0 never hits, so counting must start at 1; an every of 3 hits frames 3, 6 and 9.
bool hits(int every, uint64_t frameNumber) {
    return every > 0 && frameNumber > 0 && frameNumber % uint64_t(every) == 0;
}

}  // namespace

uint8_t FaultPlayer::randomByte() {
    return uint8_t(m_random() & 0xFF);
}

Transmission FaultPlayer::apply(const FaultPolicy& policy, uint64_t frameNumber,
                                std::vector<uint8_t> reply) {
    Transmission out;
    out.delayMs = std::max(0, policy.delayMs);
    // This is set before the drop check, so a dropped reply can still hang up the line.
    out.hangupAfter = policy.hangupAfter > 0 && frameNumber == uint64_t(policy.hangupAfter);
    if (hits(policy.dropEvery, frameNumber)) {
        return out;
    }
    if (hits(policy.shortEvery, frameNumber)) {
        // At most size - 1 bytes are kept, so a short reply is always shorter: a 12-byte reply
        // with shortLength 11 or 20 keeps 11.
        const size_t keep = size_t(std::clamp(policy.shortLength, 0, int(reply.size()) - 1));
        reply.resize(keep);
    } else if (hits(policy.garbageEvery, frameNumber)) {
        for (auto& byte : reply) {
            byte = randomByte();
        }
    } else if (hits(policy.extraEvery, frameNumber)) {
        const int extra = 1 + int(m_random() % 4);
        for (int i = 0; i < extra; ++i) {
            reply.push_back(randomByte());
        }
    }
    out.bytes = std::move(reply);
    return out;
}

}  // namespace kelo::sim
