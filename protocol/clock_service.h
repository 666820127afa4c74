#pragma once

#include <cstdint>
#include <functional>

#include "protocol/commands.h"

namespace kelo {

class IControlAccess;
class MsgStack;
class TextTable;

// Seconds: ((days * 24 + hours) * 60 + minutes) * 60 + seconds, in 64 bits.
int64_t MakeTimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds);

// The PC's UTC time in seconds; replaceable for tests.
using WallClock = std::function<int64_t()>;
int64_t systemUtcNow();

// The DATE/SERVICE TIMER group: machine clock and service base time.
class MachineClock {
public:
    MachineClock(IControlAccess& controls, const TextTable& texts, WallClock now = systemUtcNow);

    int64_t machineClock = 0;
    int64_t serviceBaseTime = 0;
    // When the next service is due: a fixed interval after the service base time.
    int64_t nextServiceTime() const;

    void OnSetDate(MsgStack& stack);
    // Asks first (OK/Cancel), naming the next-due date the machine will then give.
    void OnSetService(MsgStack& stack);
    // Low 32 bits of the PC's UTC time, read now, into bytes 3..6.
    void BuildTimePayload(Frame& frame) const;
    void OnClockReply(const Frame& reply);
    void OnServiceReply(const Frame& reply);
    void RefreshClockText();
    // Window start: base time now, service line text 138 or empty.
    void initialise();

private:
    IControlAccess& m_controls;
    const TextTable& m_texts;
    WallClock m_now;
};

}  // namespace kelo
