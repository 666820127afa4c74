#include "protocol/clock_service.h"

#include <chrono>

#include "controls/control_access.h"
#include "controls/control_ids.h"
#include "link/msg_stack.h"
#include "protocol/event_decoder.h"
#include "protocol/frame_bytes.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

// The machine wants its next service 364 days after the service base time.
constexpr int32_t kServiceIntervalDays = 364;

}  // namespace

int64_t MakeTimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds) {
    return ((int64_t(days) * 24 + hours) * 60 + minutes) * 60 + seconds;
}

int64_t systemUtcNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

MachineClock::MachineClock(IControlAccess& controls, const TextTable& texts, WallClock now)
    : m_controls(controls), m_texts(texts), m_now(std::move(now)) {}

void MachineClock::OnSetDate(MsgStack& stack) {
    stack.Push(CMD_SET_DATE);
}

void MachineClock::OnSetService(MsgStack& stack) {
    // Restarting the service timer cannot be undone from here: say which date it will give.
    const int64_t nextService = m_now() + MakeTimeSpan(kServiceIntervalDays, 0, 0, 0);
    const QString question =
        m_texts.text(txt::ConfirmSetService).arg(FormatEventTime(nextService, TimePart::Date));
    if (!m_controls.confirm(question))
        return;
    stack.Push(CMD_SET_SERVICE);
}

void MachineClock::BuildTimePayload(Frame& frame) const {
    // Only the low 32 bits fit the wire; from 2038-01-19 03:14:08 UTC on the machine reads
    // them back as a negative time.
    const uint32_t low = uint32_t(uint64_t(m_now()));
    putLe32(frame, 3, low);
}

void MachineClock::OnClockReply(const Frame& reply) {
    machineClock = timeFromFrame(reply);
}

int64_t MachineClock::nextServiceTime() const {
    return serviceBaseTime + MakeTimeSpan(kServiceIntervalDays, 0, 0, 0);
}

void MachineClock::OnServiceReply(const Frame& reply) {
    serviceBaseTime = timeFromFrame(reply);
    const int64_t nextService = nextServiceTime();
    QString text = m_texts.text(txt::NextServicePrefix);
    text += FormatEventTime(nextService, TimePart::Date);
    m_controls.setText(ctl::ServiceLine, text);
}

void MachineClock::RefreshClockText() {
    QString text = m_texts.text(txt::ClockPrefix);
    text += FormatEventTime(machineClock, TimePart::Date);
    text += QLatin1Char(' ');
    text += FormatEventTime(machineClock, TimePart::Time);
    m_controls.setText(ctl::ClockLine, text);
}

void MachineClock::initialise() {
    serviceBaseTime = m_now();
    // No date until the machine has told us its service base time, and no prefix either
    // without a text in the table.
    m_controls.setText(ctl::ServiceLine, m_texts.text(txt::NextServicePrefix.id, {}));
}

}  // namespace kelo
