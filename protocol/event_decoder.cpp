#include "protocol/event_decoder.h"

#include <time.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <span>

#include "protocol/frame_bytes.h"
#include "texts/text_table.h"

namespace kelo {

// Every non-negative 32-bit timestamp (up to 2038-01-19 03:14:07 UTC) and every next-service
// date beyond it must convert; a 32-bit time_t would cut them off.
static_assert(sizeof(time_t) >= 8, "FormatEventTime needs a 64-bit time_t");

namespace {

using TextRef = txt::TextId;

struct EventLabel {
    int code;
    TextRef label;
};

// Labels of the listed event codes (their texts in texts/text_ids.h).
constexpr std::array<EventLabel, 15> kLabels{{
    {1, txt::EventSystemSet},
    {2, txt::EventSystemUnset},
    {3, txt::EventSystemActivation},
    {4, txt::EventSystemRetrigger},
    {5, txt::EventSystemActivationEnd},
    {6, txt::EventSystemPowerDown},
    {7, txt::EventVovovuzoredActivation},
    {8, txt::EventInputChange},
    {9, txt::EventStatusChange},
    {10, txt::EventPanicActivation},
    {11, txt::EventTestActivation},
    {14, txt::EventSaiModeStarted},
    {15, txt::EventSaiModeEnded},
    {16, txt::EventSystemPowerUp},
    {17, txt::EventServiceReset},
}};

constexpr const char* kUnlistedLabel = " ??? ";

constexpr int kInputChange = 8;
constexpr int kStatusChange = 9;

struct DetailBit {
    uint8_t mask;
    TextRef set;
    TextRef clear;
};

// Input bits, most significant first. Bit 2 is the case switch: set means closed.
constexpr std::array<DetailBit, 8> kInputBits{{
    {0x80, txt::InputSmokeOn, txt::InputSmokeOff},
    {0x40, txt::InputSetOn, txt::InputSetOff},
    {0x20, txt::InputFireOn, txt::InputFireOff},
    {0x10, txt::InputAuxInOn, txt::InputAuxInOff},
    {0x08, txt::InputTestOn, txt::InputTestOff},
    {0x04, txt::InputCaseClosed, txt::InputCaseOpen},
    {0x02, txt::InputOsOn, txt::InputOsOff},
    {0x01, txt::InputPirOn, txt::InputPirOff},
}};

// Status bits, least significant first; bit 3 (heat) is not part of the record's text.
constexpr std::array<DetailBit, 7> kStatusBits{{
    {0x01, txt::StatusBatOn, txt::StatusBatOff},
    {0x02, txt::StatusMainsOn, txt::StatusMainsOff},
    {0x04, txt::StatusReadyOn, txt::StatusReadyOff},
    {0x10, txt::StatusTempErrOn, txt::StatusTempErrOff},
    {0x20, txt::StatusLowFluidOn, txt::StatusLowFluidOff},
    {0x40, txt::StatusNoFluidOn, txt::StatusNoFluidOff},
    {0x80, txt::StatusSysOk, txt::StatusSysFault},
}};

// The texts of one record, gathered so that the text table is read once for all of them.
class RecordTexts {
public:
    void want(const TextRef& ref) {
        m_requests[m_count++] = {ref.id, QString::fromUtf16(ref.fallback), false};
    }
    template <size_t N>
    void wantDetail(const TextRef& prefix, const std::array<DetailBit, N>& bits, uint8_t detail) {
        want(prefix);
        for (const DetailBit& bit : bits)
            want((detail & bit.mask) ? bit.set : bit.clear);
    }
    void lookUp(const TextTable& texts) { texts.getTexts(std::span(m_requests.data(), m_count)); }
    // The next text, in the order wanted: the table's, or the fallback.
    const QString& next() { return m_requests[m_taken++].text; }
    bool more() const { return m_taken < m_count; }

private:
    // Event prefix and label, detail prefix and eight flags.
    std::array<TextTable::TextRequest, 11> m_requests;
    size_t m_count = 0;
    size_t m_taken = 0;
};

}  // namespace

int64_t timeFromFrame(const Frame& frame) {
    return int64_t(int32_t(getLe32(frame, 3)));
}

QString FormatEventTime(int64_t secondsSinceEpoch, TimePart which) {
    if (secondsSinceEpoch < 0)
        return {};
    // localtime_r need not look at TZ again after the first call; tzset makes a changed TZ
    // (or a test's own zone) count.
    tzset();
    const time_t t = time_t(secondsSinceEpoch);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr)
        return {};
    // Fixed fields, built by hand so that no locale setting can change them.
    char buf[32];
    if (which == TimePart::Date) {
        const int year = int((int64_t(local.tm_year) + 1900) % 100);
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday, year);
    } else {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    }
    return QString::fromLatin1(buf);
}

DecodedEvent DecodeEventRecord(const Frame& reply, const TextTable& texts) {
    const int code = reply[7];
    const uint8_t detail = reply[8];
    const int64_t when = timeFromFrame(reply);

    const EventLabel* label = nullptr;
    for (const EventLabel& l : kLabels)
        if (l.code == code)
            label = &l;

    // One pass over the text table for the whole record: each text is what getText would give
    // for it, and a record of an input or status change needs eleven of them.
    RecordTexts wanted;
    wanted.want(txt::EventPrefix);
    if (label != nullptr)
        wanted.want(label->label);
    if (code == kInputChange)
        wanted.wantDetail(txt::InputsPrefix, kInputBits, detail);
    else if (code == kStatusChange)
        wanted.wantDetail(txt::StatusPrefix, kStatusBits, detail);
    wanted.lookUp(texts);

    DecodedEvent out;
    out.eventLine = wanted.next();
    if (label != nullptr) {
        out.label = wanted.next();
    } else {
        out.unlisted = true;
        out.label = QLatin1String(kUnlistedLabel);  // never translated
    }
    out.eventLine += out.label;
    out.eventLine += FormatEventTime(when, TimePart::Date);
    out.eventLine += QLatin1Char(' ');
    out.eventLine += FormatEventTime(when, TimePart::Time);

    // The detail prefix, then one text per flag.
    while (wanted.more())
        out.detailLine += wanted.next();
    return out;
}

}  // namespace kelo
