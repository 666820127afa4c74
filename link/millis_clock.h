#pragma once

#include <cstdint>

namespace kelo {

// The unsigned 32-bit millisecond clock that times the break before each frame.
class IMillisClock {
public:
    virtual ~IMillisClock() = default;
    virtual uint32_t nowMs() = 0;
    // Gives the CPU away for about `ms` milliseconds (never spins).
    virtual void sleepMs(int ms) = 0;
};

// Monotonic clock of the platform.
class SteadyMillisClock final : public IMillisClock {
public:
    uint32_t nowMs() override;
    void sleepMs(int ms) override;
};

}  // namespace kelo
