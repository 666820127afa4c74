#include "link/millis_clock.h"

#include <chrono>
#include <thread>

namespace kelo {

uint32_t SteadyMillisClock::nowMs() {
    using namespace std::chrono;
    // Truncated to 32 bits on purpose: callers take unsigned differences, so a wrap is harmless.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SteadyMillisClock::sleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace kelo
