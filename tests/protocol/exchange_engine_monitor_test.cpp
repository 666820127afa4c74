// The live event monitor: event pointer polls that schedule one event fetch each, the
// first-poll rule after Connect, and the reset when the pointer falls below the next address.

#include <algorithm>
#include <set>
#include <string>

#include "tests/protocol/exchange_engine_fixture.h"

namespace kelo::test {
namespace {

// A machine whose event log ends at `pointer`; it answers event fetches with the address
// echoed in bytes 3 and 4, and leaves out the fetches listed in `silentFetches`.
class EngineMonitorTest : public EngineTest {
protected:
    EngineMonitorTest() {
        port.responder = [this](const Bytes& frame) -> Bytes {
            const int code = frame[2];
            received.push_back(code);
            if (code == CMD_GET_EVENT_POINTER)
                return frameOf(code, {pointer & 0xFF, pointer >> 8});
            if (code == CMD_GET_EVENT) {
                const int address = frame[3] + 256 * frame[4];
                fetches.push_back(address);
                if (silentFetches.count(address))
                    return {};
                return frameOf(code, {frame[3], frame[4], 0x40, 0x30, 0x20, 0x10});
            }
            return frameOf(code);
        };
    }

    static std::vector<int> addresses(int first, int count) {
        std::vector<int> v;
        for (int i = 0; i < count; ++i)
            v.push_back(first + 6 * i);
        return v;
    }

    int pointer = 0;
    std::vector<int> fetches;  // addresses of the event fetches the machine received
    std::set<int> silentFetches;
};

// After Connect the 52 event pointer polls fetch up to the 50 most recent records; a pointer
// above 300 starts 300 bytes back, one of 300 or less lets the first poll pass.
TEST_F(EngineMonitorTest, FirstPollRuleAfterConnect) {
    struct Case {
        int pointer;
        int first;
        int count;
    };
    const Case cases[] = {
        {600, 300, 50}, {120, 0, 20}, {300, 0, 50},     {301, 1, 50},
        {0, 0, 0},      {6, 0, 1},    {8154, 7854, 50}, {65535, 65235, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pointer " + std::to_string(c.pointer));
        pointer = c.pointer;
        fetches.clear();
        received.clear();
        parts.calls.clear();
        engine.OnConnect("/dev/ttyTEST");
        ASSERT_TRUE(engine.isConnected());

        tick(300);  // the Connect batch, its fetches and some idle cycles

        EXPECT_EQ(fetches, addresses(c.first, c.count));
        EXPECT_EQ(parts.count("OnEventReply"), c.count);
        // Each fetch follows right after the poll that scheduled it.
        for (size_t i = 0; i < received.size(); ++i)
            if (received[i] == CMD_GET_EVENT) {
                ASSERT_GT(i, 0u);
                EXPECT_EQ(received[i - 1], CMD_GET_EVENT_POINTER);
            }
        // The first poll is the eleventh frame, after 4 status polls and 6 reads.
        ASSERT_GT(received.size(), 12u);
        EXPECT_EQ(received[10], CMD_GET_EVENT_POINTER);
        EXPECT_EQ(received[11], c.pointer > 300 ? CMD_GET_EVENT : CMD_GET_EVENT_POINTER);

        engine.OnConnect("");  // Close; the fake confirmation box answers OK
        EXPECT_FALSE(engine.isConnected());
        tick(3);  // the reply still awaited finds no port
    }
}

TEST_F(EngineMonitorTest, FetchAddressGoesOutLowByteFirst) {
    pointer = 8154;  // first fetch at 7854 = 0x1EAE
    engine.OnConnect("/dev/ttyTEST");
    tick(30);
    const auto frames = port.framesWritten();
    auto it = std::find_if(frames.begin(), frames.end(),
                           [](const Bytes& f) { return f.size() > 2 && f[2] == CMD_GET_EVENT; });
    ASSERT_NE(it, frames.end());
    EXPECT_EQ(Bytes(it->begin(), it->begin() + 5), (Bytes{0, 0, 0x05, 0xAE, 0x1E}));
}

// A pointer below the next address (the log restarted) sets the next address to 0; the poll
// after that fetches from 0.
TEST_F(EngineMonitorTest, PointerBelowNextAddressRestartsFromZero) {
    connectDirect();
    engine.stateForTesting().firstPoll = false;
    engine.stateForTesting().nextEventAddress = 30;
    pointer = 12;

    exchange(CMD_GET_EVENT_POINTER);
    EXPECT_TRUE(fetches.empty());
    EXPECT_EQ(engine.stateForTesting().nextEventAddress, 0);
    EXPECT_EQ(stack.GetCount(), 0);

    tick(40);  // idle cycles
    EXPECT_EQ(fetches, (std::vector<int>{0, 6}));
    EXPECT_EQ(engine.stateForTesting().nextEventAddress, 12);
    EXPECT_EQ(engine.stateForTesting().eventFetchAddress, 6);
}

// New records are fetched one per poll; with the idle batch that is one per idle cycle.
TEST_F(EngineMonitorTest, NewRecordsAreFetchedOnePerPoll) {
    pointer = 600;
    engine.OnConnect("/dev/ttyTEST");
    tick(250);
    ASSERT_EQ(fetches.size(), 50u);
    fetches.clear();
    received.clear();

    pointer = 618;  // three new records
    tick(60);
    EXPECT_EQ(fetches, (std::vector<int>{600, 606, 612}));
    EXPECT_EQ(engine.stateForTesting().nextEventAddress, 618);
    // Each fetch right after its poll, and the rest of that idle batch before the next poll.
    for (size_t i = 0; i < received.size(); ++i) {
        if (received[i] != CMD_GET_EVENT)
            continue;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(received[i - 1], CMD_GET_EVENT_POINTER);
        if (i + 5 <= received.size()) {
            EXPECT_EQ(
                std::vector<int>(received.begin() + long(i) + 1, received.begin() + long(i) + 5),
                (std::vector<int>{1, 15, 1, 23}));
        }
    }
}

// The address moves on when the fetch is queued: a lost reply skips that record for good.
TEST_F(EngineMonitorTest, LostEventReplySkipsTheRecord) {
    pointer = 330;  // the monitor starts at 30
    silentFetches = {36};
    engine.OnConnect("/dev/ttyTEST");
    tick(300);
    EXPECT_EQ(fetches, addresses(30, 50));
    EXPECT_EQ(parts.count("OnEventReply"), 49);
    EXPECT_EQ(engine.stateForTesting().nextEventAddress, 330);
}

// Every Connect starts the monitor afresh, 50 records back.
TEST_F(EngineMonitorTest, ReconnectAppliesTheFirstPollRuleAgain) {
    pointer = 600;
    engine.OnConnect("/dev/ttyTEST");
    tick(250);
    engine.OnConnect("");  // Close; the fake confirmation box answers OK
    EXPECT_FALSE(engine.isConnected());
    tick(3);
    fetches.clear();
    pointer = 606;
    engine.OnConnect("/dev/ttyTEST");
    EXPECT_TRUE(engine.stateForTesting().firstPoll);
    EXPECT_EQ(engine.stateForTesting().nextEventAddress, 0);
    tick(250);
    EXPECT_EQ(fetches, addresses(306, 50));
}

}  // namespace
}  // namespace kelo::test
