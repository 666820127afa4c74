// Machine clock and service timer: the time payload of Set Date and Set Service, the clock
// and next-service texts, and the time read when each frame is built.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "controls/control_ids.h"
#include "link/msg_stack.h"
#include "protocol/clock_service.h"
#include "protocol/exchange_engine.h"
#include "protocol/machine_session.h"
#include "tests/support/fake_controls.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/scoped_time_zone.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::FakeClock;
using test::FakeControls;
using test::FakeSerialPort;
using test::ScopedTimeZone;
using Bytes = std::vector<uint8_t>;

// A reply with `code` and the time bytes 3 to 6.
Frame timeReply(int code, Bytes bytes3to6) {
    // Frame{} zeroes every byte, so only the code at index 2 and bytes 3 onward differ from zero.
    Frame f{};
    f[2] = uint8_t(code);
    for (size_t i = 0; i < bytes3to6.size(); ++i)
        f[3 + i] = bytes3to6[i];
    return f;
}

// The span is d*86400 + h*3600 + m*60 + s with no normalising: {1,2,3,4} gives 86400+7200+180+4 =
// 93784, and {0,25,61,61} gives 90000+3660+61 = 93721. The int32 extremes times 86400 only fit
// because the sum is 64-bit.
TEST(MakeTimeSpan, CountsSecondsIn64Bits) {
    struct Case {
        int32_t d, h, m, s;
        int64_t seconds;
    } cases[] = {
        {364, 0, 0, 0, 31449600},
        {1, 2, 3, 4, 93784},
        {0, 0, 0, -1, -1},
        {-1, 0, 0, 0, -86400},
        {0, 25, 61, 61, 93721},
        {std::numeric_limits<int32_t>::max(), 0, 0, 0, 2147483647LL * 86400},
        {std::numeric_limits<int32_t>::min(), 0, 0, 0, -2147483648LL * 86400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeTimeSpan(c.d, c.h, c.m, c.s), c.seconds);
}

// Runs in UTC with an empty text table in a temporary folder, and the clock asks the lambda for
// the PC time, so a test can change pcTime after construction.
class ClockTest : public ::testing::Test {
protected:
    // A texts.txt with one language; `lines` are "id;comment;text;" lines (Windows-1252).
    void writeTexts(const QByteArray& lines) {
        QFile f(dir.path() + "/texts.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Languages:English EN;\nNames:English;\n" + lines);
        f.close();
        // Reloads so that lines written after construction take effect.
        texts.loadLanguages();
    }

    // Members start in declaration order: dir must exist before texts uses its path, and clock
    // comes last because it refers to controls and texts.
    ScopedTimeZone utc{"UTC"};
    QTemporaryDir dir;
    TextTable texts{dir.path() + "/texts.txt"};
    FakeControls controls;
    int64_t pcTime = 1267798029;  // 2010-03-05 14:07:09 UTC
    MachineClock clock{controls, texts, [this] { return pcTime; }};
};

// Bytes 3 to 6 are read low byte first as a signed 32-bit base time, and the date shown is base +
// 364 days. Base 0 gives 12/31/70 because 1970 has 365 days. Base -1 is 1969-12-31 23:59:59, which
// lands on 12/30/70. -31449601 + 31449600 = -1 is still before 1970, so no date follows the
// prefix.
TEST_F(ClockTest, NextServiceIs364DaysAfterTheBaseTime) {
    struct Case {
        Bytes bytes;
        int64_t base;
        const char* text;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0, "Next due 12/31/70"},
        {{0x0D, 0x10, 0x91, 0x4B}, 1267798029, "Next due 03/04/11"},  // not 03/05/11
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1, "Next due 12/30/70"},
        // A base time whose next service date is still before 1970 shows no date.
        {{0xFF, 0x1D, 0x20, 0xFE}, -31449601, "Next due "},
        {{0x00, 0x00, 0x00, 0x80}, -2147483648LL, "Next due "},
        // The date beyond 2038 is still shown.
        {{0xFF, 0xFF, 0xFF, 0x7F}, 2147483647, "Next due 01/18/39"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Code 13 is the service reply.
        clock.OnServiceReply(timeReply(13, c.bytes));
        EXPECT_EQ(clock.serviceBaseTime, c.base);
        EXPECT_EQ(controls.text(ctl::ServiceLine).toStdString(), c.text);
    }
}

TEST_F(ClockTest, ClockTextShowsTheLastReadingOnlyWhenRefreshed) {
    // Before any reading the stored clock is 0, so the epoch is shown.
    clock.RefreshClockText();
    EXPECT_EQ(controls.text(ctl::ClockLine).toStdString(), "Time:01/01/70 00:00:00");

    clock.OnClockReply(timeReply(15, {0x0D, 0x10, 0x91, 0x4B}));
    EXPECT_EQ(clock.machineClock, 1267798029);
    // A reply only stores the reading; the text stays as it was until RefreshClockText.
    EXPECT_EQ(controls.text(ctl::ClockLine).toStdString(), "Time:01/01/70 00:00:00");
    clock.RefreshClockText();
    EXPECT_EQ(controls.text(ctl::ClockLine).toStdString(), "Time:03/05/10 14:07:09");

    clock.OnClockReply(timeReply(15, {0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(clock.machineClock, -1);
    clock.RefreshClockText();
    // A negative reading shows the prefix with no date.
    EXPECT_EQ(controls.text(ctl::ClockLine).toStdString(), "Time: ");
}

TEST_F(ClockTest, ClockTextIsInLocalTime) {
    // The rule starts CEST on the last Sunday of March at 01:00 UTC, so 2010-03-28 01:00 UTC shows
    // as 03:00 local, not 02:00.
    ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    clock.OnClockReply(timeReply(15, {0x10, 0xAA, 0xAE, 0x4B}));  // 2010-03-28 01:00:00 UTC
    clock.RefreshClockText();
    EXPECT_EQ(controls.text(ctl::ClockLine).toStdString(), "Time:03/28/10 03:00:00");
}

TEST_F(ClockTest, PrefixesComeFromTheTextTable) {
    // The literal is split because a hex escape takes every following hex digit, and "\xE4chste"
    // would swallow the c. Text 138 supplies the service prefix and 178 the clock prefix.
    writeTexts(
        "138;;N\xE4"
        "chste Wartung ;\n178;;Zeit: ;\n");
    clock.OnServiceReply(timeReply(13, {0, 0, 0, 0}));
    EXPECT_EQ(controls.text(ctl::ServiceLine), QString::fromUtf8("Nächste Wartung 12/31/70"));
    clock.RefreshClockText();
    EXPECT_EQ(controls.text(ctl::ClockLine).toStdString(), "Zeit: 01/01/70 00:00:00");
    // initialise drops the date and leaves only the service prefix from the table.
    clock.initialise();
    EXPECT_EQ(controls.text(ctl::ServiceLine), QString::fromUtf8("Nächste Wartung "));
}

TEST_F(ClockTest, InitialiseTakesThePcTimeAndShowsNoDate) {
    controls.setText(ctl::ServiceLine, "xx Days to next service");
    pcTime = 1000;
    clock.initialise();
    EXPECT_EQ(clock.serviceBaseTime, 1000);
    // With no table loaded, the earlier text is cleared entirely.
    EXPECT_EQ(controls.text(ctl::ServiceLine), QString());
    EXPECT_EQ(clock.machineClock, 0);
}

TEST_F(ClockTest, ButtonsQueueTheirCommandsOnly) {
    MsgStack stack;
    clock.OnSetDate(stack);
    clock.OnSetService(stack);
    EXPECT_EQ(stack.GetCount(), 2);
    // Pop returns the last push first: Set Service (pushed second) queued 14, Set Date queued 16.
    EXPECT_EQ(stack.Pop(), 14);
    EXPECT_EQ(stack.Pop(), 16);
    // Queuing does not touch the base time, and nothing was sent.
    EXPECT_EQ(clock.serviceBaseTime, 0);
}

// The payload goes into bytes 3 to 6, low byte first, and keeps only the low 32 bits: 0x123456789
// gives 89 67 45 23.
TEST_F(ClockTest, TimePayloadIsTheLow32BitsOfThePcTime) {
    struct Case {
        int64_t now;
        Bytes bytes;
    } cases[] = {
        {1267798029, {0x0D, 0x10, 0x91, 0x4B}},
        {0, {0x00, 0x00, 0x00, 0x00}},
        {2147483647, {0xFF, 0xFF, 0xFF, 0x7F}},
        {2147483648LL, {0x00, 0x00, 0x00, 0x80}},  // 2038-01-19 03:14:08 UTC
        {0x123456789LL, {0x89, 0x67, 0x45, 0x23}},
    };
    for (const Case& c : cases) {
        pcTime = c.now;
        Frame f;
        // 0xAA everywhere reveals any write outside bytes 3 to 6.
        f.fill(0xAA);
        clock.BuildTimePayload(f);
        const Bytes expected{0xAA,       0xAA, 0xAA, c.bytes[0], c.bytes[1], c.bytes[2],
                             c.bytes[3], 0xAA, 0xAA, 0xAA,       0xAA,       0xAA};
        EXPECT_EQ(Bytes(f.begin(), f.end()), expected) << c.now;
    }
}

// The clock in a session, wired to the engine as in the main window, on a fake port.
class ClockOnTheLine : public ClockTest {
protected:
    ClockOnTheLine() {
        // Each reply is 12 bytes of zero echoing the command code in byte 2.
        port.responder = [](const Bytes& frame) {
            Bytes reply(12, 0);
            reply[2] = frame[2];
            return reply;
        };
        port.OpenPort("/dev/ttyTEST");
        // Marks the engine connected so ticks exchange frames without a Connect.
        engine.stateForTesting().connected = true;
    }

    std::vector<Bytes> framesWithCode(int code) const {
        std::vector<Bytes> out;
        for (const Bytes& f : port.framesWritten())
            if (f.size() == 12 && f[2] == code)
                out.push_back(f);
        return out;
    }

    FakeClock millis;
    // The port reads time from millis, so millis is declared before it, and the session after
    // both.
    FakeSerialPort port{&millis};
    MachineSession session{port, millis, controls, texts, [this] { return pcTime; }};
    MsgStack& stack = session.stack();
    ExchangeEngine& engine = session.engine();
    MachineClock& lineClock = session.clock();
};

TEST_F(ClockOnTheLine, EachSetDateSendsThePcTimeReadWhenItsFrameIsBuilt) {
    pcTime = 1000;  // the time at the presses is not what is sent
    lineClock.OnSetDate(stack);
    lineClock.OnSetDate(stack);
    pcTime = 0x4B91100D;
    // The frame is built now, so it carries 0x4B91100D as 0D 10 91 4B, not the 1000 of the
    // presses.
    engine.OnExchangeTick();  // sends the first
    pcTime = 0x4B91100E;
    engine.OnExchangeTick();
    engine.OnExchangeTick();  // reads its reply and sends the second
    const auto frames = framesWithCode(16);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + 7),
              (Bytes{0x00, 0x00, 0x10, 0x0D, 0x10, 0x91, 0x4B}));
    // The second frame's low byte is one higher, showing that time was read when this frame was
    // built.
    EXPECT_EQ(Bytes(frames[1].begin(), frames[1].begin() + 7),
              (Bytes{0x00, 0x00, 0x10, 0x0E, 0x10, 0x91, 0x4B}));
}

TEST_F(ClockOnTheLine, SetServiceSendsTheTimeAndLeavesTheServiceLineAlone) {
    controls.setText(ctl::ServiceLine, "Next due 01/01/11");
    pcTime = 0x7FFFFFFF;
    lineClock.OnSetService(stack);
    engine.OnExchangeTick();
    engine.OnExchangeTick();
    engine.OnExchangeTick();
    const auto frames = framesWithCode(14);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + 7),
              (Bytes{0x00, 0x00, 0x0E, 0xFF, 0xFF, 0xFF, 0x7F}));
    // The echoed reply to code 14 leaves the service line unchanged.
    EXPECT_EQ(controls.text(ctl::ServiceLine).toStdString(), "Next due 01/01/11");
}

TEST_F(ClockOnTheLine, IdleRefillShowsTheClockOfThePreviousBatch) {
    // The machine's clock reads 2010-03-05 14:07:09 UTC.
    port.responder = [](const Bytes& frame) {
        Bytes reply(12, 0);
        reply[2] = frame[2];
        // Only the clock read (code 15) gets time bytes, 1267798029 low byte first.
        if (frame[2] == 15)
            reply = {0, 0, 15, 0x0D, 0x10, 0x91, 0x4B, 0, 0, 0, 0, 0};
        return reply;
    };
    engine.OnExchangeTick();  // refill: the clock has not been read yet
    // The refill refreshes the clock text before this batch has read the clock.
    EXPECT_EQ(controls.text(ctl::ClockLine).toStdString(), "Time:01/01/70 00:00:00");
    for (int i = 0; i < 11; ++i)
        engine.OnExchangeTick();  // the batch is worked off
    EXPECT_EQ(lineClock.machineClock, 1267798029);
    EXPECT_EQ(controls.text(ctl::ClockLine).toStdString(), "Time:01/01/70 00:00:00");
    engine.OnExchangeTick();  // the next refill
    // The shown time lags one batch: it appears only at the refill after the reading arrived.
    EXPECT_EQ(controls.text(ctl::ClockLine).toStdString(), "Time:03/05/10 14:07:09");
}

}  // namespace
}  // namespace kelo
