#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace kelo::sim {

// Line faults to play. An "every K" fault hits frames K, 2K, 3K, ... counted from 1 since the
// line came up; 0 switches it off. When several hit the same frame the first of drop, short,
// garbage, extra wins.
struct FaultPolicy {
    int delayMs = 5;       // from the end of a command frame to the reply
    int dropEvery = 0;     // no reply at all (the command still takes effect)
    int shortEvery = 0;    // only the first shortLength bytes of the reply
    int shortLength = 11;  // 0..11
    int garbageEvery = 0;  // 12 random bytes instead of the reply
    int extraEvery = 0;    // the reply followed by 1..4 random bytes
    int hangupAfter = 0;   // the line hangs up once the reply to this frame is out
};

// What goes back on the line for one command frame.
struct Transmission {
    std::vector<uint8_t> bytes;  // empty: nothing is sent
    int delayMs = 0;
    bool hangupAfter = false;  // hang up after sending `bytes`
};

class FaultPlayer {
public:
    explicit FaultPlayer(uint32_t seed = 1) : m_random(seed) {}

    // frameNumber counts command frames from 1 since the line came up.
    Transmission apply(const FaultPolicy& policy, uint64_t frameNumber, std::vector<uint8_t> reply);

private:
    uint8_t randomByte();
    std::mt19937 m_random;
};

}  // namespace kelo::sim
