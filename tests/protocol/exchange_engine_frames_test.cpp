// Command frames on the wire: the bytes of every command code, the persistence of bytes a
// command does not define, the purges and the break around each frame, and a write that fails.

#include <string>

#include "tests/protocol/exchange_engine_fixture.h"

namespace kelo::test {
namespace {

using EngineFramesTest = EngineTest;

// One send after another from a zeroed frame: each step lists the literal 12 bytes expected,
// so bytes left over from earlier frames are part of what is checked.
TEST_F(EngineFramesTest, EveryCommandCodeSendsItsBytesAndKeepsTheRest) {
    struct Step {
        int code;
        int eventFetchAddress;  // -1: leave
        int getAllAddress;      // -1: leave
        Bytes expected;
        const char* builder;  // hook expected to fill the payload, or ""
    };
    const std::vector<Step> steps = {
        {1, -1, -1, {0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {24, -1, -1, {0, 0, 0x18, 0x6D, 0x2A, 0xC4, 0x19, 0, 0, 0, 0, 0}, ""},
        {23, -1, -1, {0, 0, 0x17, 0x73, 0x58, 0xC4, 0x19, 0, 0, 0, 0, 0}, ""},
        {3, -1, -1, {0, 0, 0x03, 0x73, 0x58, 0xC4, 0x19, 0, 0, 0, 0, 0}, ""},
        {10, -1, -1, {0, 0, 0x0A, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0}, "buildNameHalf:1"},
        {24, -1, -1, {0, 0, 0x18, 0x6D, 0x2A, 0xC4, 0x19, 'E', 'F', 'G', 'H', 0}, ""},
        {5, 0x1234, -1, {0, 0, 0x05, 0x34, 0x12, 0xC4, 0x19, 'E', 'F', 'G', 'H', 0}, ""},
        {21, -1, 8154, {0, 0, 0x15, 0xDA, 0x1F, 0xC4, 0x19, 'E', 'F', 'G', 'H', 0}, ""},
        {16,
         -1,
         -1,
         {0, 0, 0x10, 0x78, 0x56, 0x34, 0x12, 'E', 'F', 'G', 'H', 0},
         "BuildTimePayload"},
        {7, -1, -1, {0, 0, 0x07, 0x78, 0x56, 0x34, 0x12, 'E', 'F', 'G', 'H', 0}, ""},
        {12, -1, -1, {0, 0, 0x0C, 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 0}, "buildNameHalf:2"},
        {14,
         -1,
         -1,
         {0, 0, 0x0E, 0x78, 0x56, 0x34, 0x12, 'M', 'N', 'O', 'P', 0},
         "BuildTimePayload"},
        {5, 300, -1, {0, 0, 0x05, 0x2C, 0x01, 0x34, 0x12, 'M', 'N', 'O', 'P', 0}, ""},
        {4,
         -1,
         -1,
         {0, 0, 0x04, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0, 0, 0},
         "buildSettingsBlock"},
        {9, -1, -1, {0, 0, 0x09, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0, 0, 0}, ""},
        {24, -1, -1, {0, 0, 0x18, 0x6D, 0x2A, 0xC4, 0x19, 0x35, 0x36, 0, 0, 0}, ""},
        {8, -1, -1, {0, 0, 0x08, 0x41, 0x42, 0x43, 0x44, 0, 0, 0, 0, 0}, "buildTimerBlock"},
        {11, -1, -1, {0, 0, 0x0B, 0x41, 0x42, 0x43, 0x44, 0, 0, 0, 0, 0}, ""},
        {13, -1, -1, {0, 0, 0x0D, 0x41, 0x42, 0x43, 0x44, 0, 0, 0, 0, 0}, ""},
        {15, -1, -1, {0, 0, 0x0F, 0x41, 0x42, 0x43, 0x44, 0, 0, 0, 0, 0}, ""},
        {17, -1, -1, {0, 0, 0x11, 0x41, 0x42, 0x43, 0x44, 0, 0, 0, 0, 0}, ""},
        {19, -1, -1, {0, 0, 0x13, 0x41, 0x42, 0x43, 0x44, 0, 0, 0, 0, 0}, ""},
        {21, -1, 0, {0, 0, 0x15, 0x00, 0x00, 0x43, 0x44, 0, 0, 0, 0, 0}, ""},
    };

    connectDirect();
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ", code " + std::to_string(s.code));
        if (s.eventFetchAddress >= 0)
            engine.stateForTesting().eventFetchAddress = s.eventFetchAddress;
        if (s.getAllAddress >= 0)
            engine.stateForTesting().getAllAddress = s.getAllAddress;
        parts.calls.clear();
        stack.Push(s.code);

        EXPECT_TRUE(engine.SendNextCommand());

        ASSERT_FALSE(port.framesWritten().empty());
        EXPECT_EQ(port.framesWritten().back(), s.expected);
        EXPECT_EQ(toBytes(engine.commandFrame()), s.expected);
        std::vector<std::string> builders;
        for (const auto& c : parts.calls)
            builders.push_back(c.name);
        EXPECT_EQ(builders, std::string(s.builder).empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{s.builder});
        EXPECT_EQ(engine.stateForTesting().replyCountdown, 2);
    }
}

TEST_F(EngineFramesTest, AddressIsTakenWhenTheFrameIsSentNotWhenQueued) {
    connectDirect();
    engine.stateForTesting().getAllAddress = 6;
    stack.Push(CMD_GET_ALL);
    engine.stateForTesting().getAllAddress = 0x0203;
    engine.SendNextCommand();
    EXPECT_EQ(port.framesWritten().back(), (Bytes{0, 0, 0x15, 0x03, 0x02, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(EngineFramesTest, EachSendPurgesBreaksPurgesAgainThenWritesTwelveBytes) {
    connectDirect();
    stack.Push(CMD_GET_VERSION);
    engine.SendNextCommand();
    std::vector<std::string> expected = {"purgeTx", "purgeRx", "break+", "break-", "purgeRx"};
    for (const char* w : {"w:00", "w:00", "w:13", "w:00", "w:00", "w:00", "w:00", "w:00", "w:00",
                          "w:00", "w:00", "w:00"})
        expected.push_back(w);
    EXPECT_EQ(port.log, expected);
    EXPECT_EQ(stack.GetCount(), 0);
}

// The break lasts more than 6 ms whatever the phase of the whole-millisecond clock: its
// readings at the start and the end of the break are at least 7 apart (6 apart may be just over
// 5 ms), also across the clock's 32-bit wrap. It is waited out by sleeping what is left, not by
// spinning.
TEST_F(EngineFramesTest, BreakLastsMoreThanSixMillisecondsBySleeping) {
    struct Case {
        uint32_t start;
        int step;  // how far one sleep moves the clock (0: as asked)
        uint32_t breakMs;
        std::vector<int> sleeps;
    };
    const Case cases[] = {
        {0, 0, 7, {7}},
        {123456, 0, 7, {7}},
        {0xFFFFFFFDu, 0, 7, {7}},  // wraps during the break
        {0xFFFFFFFFu, 0, 7, {7}},
        {0, 4, 8, {7, 3}},     // coarse timer: stop at the first reading of 7 or more
        {0, 3, 9, {7, 4, 1}},  // sleeps that end early: sleep again for the rest
        {0xFFFFFFFEu, 16, 16, {7}},
    };
    connectDirect();
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + " step " + std::to_string(c.step));
        clock.now = c.start;
        clock.step = c.step;
        clock.sleeps.clear();
        port.breakSetAt.clear();
        port.breakClearedAt.clear();
        stack.Push(CMD_GET_STATUS);

        engine.SendNextCommand();

        ASSERT_EQ(port.breakSetAt.size(), 1u);
        ASSERT_EQ(port.breakClearedAt.size(), 1u);
        EXPECT_EQ(uint32_t(port.breakClearedAt[0] - port.breakSetAt[0]), c.breakMs);
        EXPECT_GE(uint32_t(port.breakClearedAt[0] - port.breakSetAt[0]), 7u);
        EXPECT_EQ(clock.sleeps, c.sleeps);
    }
}

TEST_F(EngineFramesTest, NothingIsSentWithoutLinkAndAnEmptyQueueOnlyPurges) {
    stack.Push(CMD_GET_STATUS);
    // Port open, flag clear.
    port.OpenPort("/dev/ttyTEST");
    port.log.clear();
    EXPECT_FALSE(engine.SendNextCommand());
    EXPECT_TRUE(port.log.empty());
    // Flag set, port closed.
    port.ClosePort();
    engine.stateForTesting().connected = true;
    port.log.clear();
    EXPECT_FALSE(engine.SendNextCommand());
    EXPECT_TRUE(port.log.empty());
    EXPECT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(engine.stateForTesting().replyCountdown, 0);

    // Both up, queue empty: the purges happen, nothing else.
    stack.Clear();
    connectDirect();
    EXPECT_FALSE(engine.SendNextCommand());
    EXPECT_EQ(port.log, (std::vector<std::string>{"purgeTx", "purgeRx"}));
    EXPECT_EQ(engine.stateForTesting().replyCountdown, 0);
}

// A byte the driver refuses ends the frame; the reply is then read as incomplete at its tick
// and the next queued command still goes out in that tick.
TEST_F(EngineFramesTest, WriteFailureMidFrameStopsTheFrame) {
    connectDirect();
    stack.Push(CMD_GET_STATUS);
    stack.Push(CMD_GET_CALIBRATION);
    port.failWriteAfter = 5;  // the sixth byte fails

    tick();

    int writes = 0;
    for (const auto& entry : port.log)
        writes += entry.rfind("w:", 0) == 0;
    EXPECT_EQ(writes, 6);
    EXPECT_EQ(port.framesWritten().back(), (Bytes{0, 0, 0x17, 0x73, 0x58}));
    EXPECT_EQ(engine.stateForTesting().replyCountdown, 2);
    EXPECT_TRUE(received.empty());

    port.failWriteAfter = -1;
    tick(2);
    EXPECT_TRUE(engine.isConnected());
    EXPECT_EQ(statusHistory(), QStringList{QString()});  // text 185 without a table entry
    EXPECT_EQ(received, std::vector<int>{CMD_GET_STATUS});
    EXPECT_TRUE(parts.replyHandlerCalls().empty());
}

}  // namespace
}  // namespace kelo::test
