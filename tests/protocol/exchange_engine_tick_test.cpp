// The exchange tick: the two-tick reply window, reading complete, partial and over-long
// replies, the dispatch on the reply code, the engine's own replies (status, version,
// calibration), the status line, the idle batch, the progress animation and link loss.

#include <algorithm>
#include <set>
#include <string>

#include "tests/protocol/exchange_engine_fixture.h"

namespace kelo::test {
namespace {

using EngineTickTest = EngineTest;

const std::vector<int> kIndicators = {1008, 1009, 1010, 1017, 1016, 1013, 1014, 1015};  // bits 0-7

TEST_F(EngineTickTest, ReplyIsReadTwoTicksAfterTheSend) {
    connectDirect();
    replies[CMD_GET_SETTINGS] = frameOf(3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    stack.Push(CMD_GET_SETTINGS);

    tick();  // sends
    EXPECT_EQ(received, std::vector<int>{CMD_GET_SETTINGS});
    EXPECT_EQ(engine.stateForTesting().replyCountdown, 2);
    EXPECT_EQ(port.rx.size(), 12u);

    tick();  // waits
    EXPECT_EQ(engine.stateForTesting().replyCountdown, 1);
    EXPECT_EQ(port.rx.size(), 12u);
    EXPECT_TRUE(parts.replyHandlerCalls().empty());
    EXPECT_TRUE(statusHistory().isEmpty());

    tick();  // reads and dispatches
    EXPECT_EQ(engine.stateForTesting().replyCountdown, 0);
    EXPECT_TRUE(port.rx.empty());
    ASSERT_EQ(parts.replyHandlerCalls(), std::vector<std::string>{"applySettingsBlock"});
    EXPECT_EQ(toBytes(parts.calls.back().frame), replies[CMD_GET_SETTINGS]);
    EXPECT_EQ(statusHistory(), QStringList{"1vXX)"});
}

// The machine's reply comes in pieces of 1 to 12 bytes. Whatever has arrived by the reading
// tick is read in one pass: all pieces in time make a complete reply; a last piece that comes
// late leaves an incomplete one, and that late piece is discarded by the next send.
TEST_F(EngineTickTest, ReplyArrivingInPieces) {
    const Bytes reply =
        frameOf(CMD_GET_TIMERS, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99});
    for (size_t piece = 1; piece <= 12; ++piece) {
        for (bool lastPieceLate : {false, true}) {
            SCOPED_TRACE("piece " + std::to_string(piece) + (lastPieceLate ? " late" : " in time"));
            // Reset what the previous case touched.
            parts.calls.clear();
            controls = FakeControls();
            engine.stateForTesting().replyFrame.fill(0xEE);
            engine.stateForTesting().replyCountdown = 0;
            stack.Clear();
            port.rx.clear();
            connectDirect();

            std::vector<Bytes> pieces;
            for (size_t i = 0; i < reply.size(); i += piece)
                pieces.emplace_back(reply.begin() + long(i),
                                    reply.begin() + long(std::min(reply.size(), i + piece)));
            replies[CMD_GET_TIMERS] = {};  // the machine answers through the pieces below
            stack.Push(CMD_GET_TIMERS);

            tick();  // sends
            const size_t inTime = lastPieceLate ? pieces.size() - 1 : pieces.size();
            size_t next = 0;
            for (; next < inTime / 2; ++next)
                port.queueRx(pieces[next]);
            tick();
            for (; next < inTime; ++next)
                port.queueRx(pieces[next]);
            tick();  // reads

            if (!lastPieceLate) {
                EXPECT_EQ(parts.replyHandlerCalls(), std::vector<std::string>{"applyTimerBlock"});
                EXPECT_EQ(toBytes(engine.replyFrame()), reply);
                EXPECT_EQ(controls.text(1071), "1vXX)");
                continue;
            }
            EXPECT_TRUE(parts.replyHandlerCalls().empty());
            const size_t arrived = reply.size() - pieces.back().size();
            for (size_t i = 0; i < 12; ++i)
                EXPECT_EQ(engine.replyFrame()[i], i < arrived ? reply[i] : 0xEE) << "byte " << i;
            EXPECT_EQ(controls.textHistory(1071), QStringList{QString()});
            EXPECT_TRUE(engine.isConnected());

            // The late piece arrives; the next exchange reads its own reply all the same.
            port.queueRx(pieces.back());
            replies[CMD_GET_NAME_1] = frameOf(CMD_GET_NAME_1, {'N', 'A', 'M', 'E'});
            exchange(CMD_GET_NAME_1);
            EXPECT_EQ(parts.replyHandlerCalls(), std::vector<std::string>{"applyNameHalf:1"});
            EXPECT_EQ(toBytes(engine.replyFrame()), replies[CMD_GET_NAME_1]);
        }
    }
}

// Bytes after the 12th are not read; they wait in the driver until the next send purges them.
TEST_F(EngineTickTest, ExtraBytesAreLeftForTheNextSendToDiscard) {
    connectDirect();
    Bytes longReply = frameOf(CMD_GET_SERVICE, {1, 2, 3, 4});
    longReply.insert(longReply.end(), {CMD_GET_SETTINGS, 0xAB, 0xCD});
    replies[CMD_GET_SERVICE] = longReply;

    exchange(CMD_GET_SERVICE);
    EXPECT_EQ(parts.replyHandlerCalls(), std::vector<std::string>{"OnServiceReply"});
    EXPECT_EQ(port.rx.size(), 3u);

    replies[CMD_GET_CLOCK] = frameOf(CMD_GET_CLOCK, {9, 9, 9, 9});
    exchange(CMD_GET_CLOCK);
    EXPECT_EQ(parts.replyHandlerCalls(),
              (std::vector<std::string>{"OnServiceReply", "OnClockReply"}));
    EXPECT_EQ(toBytes(parts.calls.back().frame), replies[CMD_GET_CLOCK]);
}

// Every possible reply code: the handlers of other parts get the complete reply; codes
// without a handler change nothing but the status line.
TEST_F(EngineTickTest, DispatchOnReplyByteTwo) {
    const std::map<int, std::string> handlers = {
        {3, "applySettingsBlock"}, {5, "OnEventReply"},     {7, "applyTimerBlock"},
        {9, "applyNameHalf:1"},    {11, "applyNameHalf:2"}, {13, "OnServiceReply"},
        {15, "OnClockReply"},      {21, "OnGetAllReply"},
    };
    const std::set<int> engineOwn = {1, 17, 19, 23};

    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE("reply code " + std::to_string(code));
        parts.calls.clear();
        controls = FakeControls();
        controls.setProgress(1023, 42);
        engine.stateForTesting().versionText = "V1";
        engine.stateForTesting().firstPoll = false;
        engine.stateForTesting().nextEventAddress = 60;
        engine.stateForTesting().eventFetchAddress = 54;
        engine.stateForTesting().replyCountdown =
            0;  // the fetch a previous pointer reply sent is not awaited
        stack.Clear();
        port.rx.clear();
        connectDirect();
        // Reply bytes that would make any handler act: pointer 0x0101, status 0xFF,
        // calibration 5, version "\x05\x01...".
        const Bytes reply = {0xA0, 0xB0, uint8_t(code), 0x05, 0x01, 0x07,
                             0x08, 0xFF, 0x0A,          0x0B, 0x0C, 0x0D};
        replies[CMD_GET_STATUS] = reply;  // the machine answers whatever it likes

        exchange(CMD_GET_STATUS);

        EXPECT_EQ(controls.textHistory(1071), QStringList{"V1)"});
        auto it = handlers.find(code);
        if (it != handlers.end()) {
            ASSERT_EQ(parts.replyHandlerCalls(), std::vector<std::string>{it->second});
            EXPECT_EQ(toBytes(parts.calls.back().frame), reply);
        } else {
            EXPECT_TRUE(parts.replyHandlerCalls().empty());
        }
        if (engineOwn.count(code))
            continue;  // their effects are tested below
        for (int id : kIndicators)
            EXPECT_FALSE(controls.isChecked(id)) << id;
        EXPECT_EQ(controls.progress(1023), 42);
        EXPECT_EQ(engine.versionText(), "V1");
        EXPECT_EQ(engine.stateForTesting().nextEventAddress, 60);
        EXPECT_EQ(engine.stateForTesting().eventFetchAddress, 54);
        EXPECT_EQ(stack.GetCount(), 0);
    }
}

TEST_F(EngineTickTest, StatusByteSetsTheEightIndicators) {
    connectDirect();
    auto statusReply = [](int statusByte, int others) {
        return frameOf(1, {others, others, others, others, statusByte, others, others, others});
    };
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        replies[CMD_GET_STATUS] = statusReply(1 << bit, 0xFF ^ (1 << bit));
        exchange(CMD_GET_STATUS);
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(controls.isChecked(kIndicators[size_t(b)]), b == bit)
                << kIndicators[size_t(b)];
    }
    replies[CMD_GET_STATUS] = statusReply(0xFF, 0);
    exchange(CMD_GET_STATUS);
    for (int id : kIndicators)
        EXPECT_TRUE(controls.isChecked(id)) << id;
    replies[CMD_GET_STATUS] = statusReply(0, 0xFF);
    exchange(CMD_GET_STATUS);
    for (int id : kIndicators)
        EXPECT_FALSE(controls.isChecked(id)) << id;
}

// The status line is written before the dispatch: the version reply itself still shows the old
// version text, the next complete reply the new one.
TEST_F(EngineTickTest, VersionTextAndTheStatusLine) {
    struct Case {
        std::vector<int> bytes3to11;
        QString version;
    };
    const Case cases[] = {
        {{'V', '2', '.', '1', '0', 0, 'X', 'Y', 'Z'}, "V2.10"},
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'Z'}, "ABCDEFGH"},  // byte 11 is not part of it
        {{0, 'X', 'Y', 0, 0, 0, 0, 0, 0}, ""},
        {{'v', 0xE9, 0, 0, 0, 0, 0, 0, 0}, QString::fromUtf8("v\u00E9")},  // Windows-1252
        // Control characters stay in the status line as '?'.
        {{'1', '\n', 'v', '\r', 0x7F, 0x81, 0x1B, '2', 0}, "1?v????2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        controls = FakeControls();
        engine.stateForTesting().versionText = "1vXX";
        connectDirect();
        replies[CMD_GET_VERSION] = frameOf(CMD_GET_VERSION, c.bytes3to11);
        exchange(CMD_GET_VERSION);
        EXPECT_EQ(engine.versionText(), c.version);
        exchange(CMD_GET_STATUS);
        EXPECT_EQ(controls.textHistory(1071), (QStringList{"1vXX)", c.version + ")"}));
    }
}

TEST_F(EngineTickTest, StatusLineTextsComeFromTheTable) {
    writeTexts({"185;no reply;Machine silent;", "189;reply;STATUS: Connected (;"});
    connectDirect();
    exchange(CMD_GET_STATUS);
    replies[CMD_GET_CLOCK] = {0, 0, 15};  // three bytes only
    exchange(CMD_GET_CLOCK);
    EXPECT_EQ(statusHistory(), (QStringList{"STATUS: Connected (1vXX)", "Machine silent"}));
}

TEST_F(EngineTickTest, IncompleteReplyWithoutTableEntriesBlanksTheStatusLine) {
    connectDirect();
    exchange(CMD_GET_STATUS);
    replies[CMD_GET_CLOCK] = frameOf(CMD_GET_CLOCK);
    replies[CMD_GET_CLOCK].pop_back();  // 11 bytes
    stack.Push(CMD_GET_SETTINGS);
    exchange(CMD_GET_CLOCK);
    EXPECT_EQ(statusHistory(), (QStringList{"1vXX)", ""}));
    EXPECT_TRUE(parts.replyHandlerCalls().empty());
    // The next command went out in the reading tick.
    EXPECT_EQ(received, (std::vector<int>{CMD_GET_STATUS, CMD_GET_CLOCK, CMD_GET_SETTINGS}));
    EXPECT_EQ(engine.stateForTesting().replyCountdown, 2);
}

TEST_F(EngineTickTest, CalibrationReplyMovesTheBarOnlyBelowHundred) {
    const struct {
        int value;
        int bar;
    } cases[] = {{0, 0}, {99, 99}, {100, 42}, {150, 42}, {255, 42}, {37, 37}};
    connectDirect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        controls.setProgress(1023, 42);
        replies[CMD_GET_CALIBRATION] = frameOf(CMD_GET_CALIBRATION, {c.value, 0x55});
        exchange(CMD_GET_CALIBRATION);
        EXPECT_EQ(controls.progress(1023), c.bar);
    }
}

// Empty queue while connected: the idle batch is pushed (nothing sent in that tick) and the
// clock text refreshed; a full cycle without new events takes 12 ticks.
TEST_F(EngineTickTest, IdleBatchOrderAndCycle) {
    connectDirect();
    tick();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(parts.count("RefreshClockText"), 1);
    std::vector<int> popped;
    MsgStack copy = stack;
    while (copy.GetCount() > 0)
        popped.push_back(copy.Pop());
    EXPECT_EQ(popped, (std::vector<int>{17, 1, 15, 1, 23}));

    tick(11);
    EXPECT_EQ(received, (std::vector<int>{17, 1, 15, 1, 23}));
    EXPECT_EQ(parts.count("RefreshClockText"), 1);
    EXPECT_EQ(stack.GetCount(), 0);
    tick();  // tick 13: the next refill
    EXPECT_EQ(parts.count("RefreshClockText"), 2);
    EXPECT_EQ(stack.GetCount(), 5);
    EXPECT_EQ(received.size(), 5u);
}

TEST_F(EngineTickTest, NothingHappensOnTheLineWhileNotConnected) {
    port.OpenPort("/dev/ttyTEST");
    port.log.clear();
    stack.Push(CMD_SET_DATE);
    tick(5);
    EXPECT_TRUE(port.log.empty());
    EXPECT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(parts.count("RefreshClockText"), 0);
}

TEST_F(EngineTickTest, GetAllPushedDuringTheIdleBatchGoesOutNext) {
    connectDirect();
    tick(2);  // refill, send the event pointer poll
    stack.Push(CMD_GET_ALL);
    tick(2);  // reads the poll's reply, sends the next code
    EXPECT_EQ(received, (std::vector<int>{17, 21}));
    tick(8);
    EXPECT_EQ(received, (std::vector<int>{17, 21, 1, 15, 1, 23}));
}

// The UPLOAD/DOWNLOAD bar steps by 5 each tick; the tick that finds it at 100 sets it to 0 and
// clears the flag. Write's flag is served before Read's, on the same bar.
TEST_F(EngineTickTest, ProgressAnimation) {
    struct Case {
        const char* name;
        bool write, read;
        int start;
        std::vector<int> bar;               // after each tick
        int writeClearedAt, readClearedAt;  // tick number (1-based), 0: stays set
    };
    std::vector<int> alone;
    for (int p = 5; p <= 100; p += 5)
        alone.push_back(p);
    alone.push_back(0);
    alone.push_back(0);
    std::vector<int> both = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 5};
    for (int p = 10; p <= 100; p += 5)
        both.push_back(p);
    both.push_back(0);
    both.push_back(0);
    const Case cases[] = {
        {"write", true, false, 0, alone, 21, 0},
        {"read", false, true, 0, alone, 0, 21},
        {"both", true, true, 0, both, 11, 31},
        {"write from 95", true, false, 95, {100, 0, 0}, 2, 0},
        {"none", false, false, 35, {35, 35}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.setProgress(1021, c.start);
        engine.stateForTesting().writeBusy = c.write;
        engine.stateForTesting().readBusy = c.read;
        for (size_t t = 0; t < c.bar.size(); ++t) {
            tick();
            const int n = int(t) + 1;
            EXPECT_EQ(controls.progress(1021), c.bar[t]) << "tick " << n;
            EXPECT_EQ(engine.isWriteBusy(),
                      c.write && (c.writeClearedAt == 0 || n < c.writeClearedAt))
                << "tick " << n;
            EXPECT_EQ(engine.isReadBusy(), c.read && (c.readClearedAt == 0 || n < c.readClearedAt))
                << "tick " << n;
        }
    }
}

TEST_F(EngineTickTest, TheAnimationRunsAlsoWhileReplyIsAwaitedAndNotConnected) {
    connectDirect();
    stack.Push(CMD_GET_STATUS);
    engine.stateForTesting().writeBusy = true;
    tick(3);
    EXPECT_EQ(controls.progress(1021), 15);
    engine.stateForTesting().connected = false;
    tick();
    EXPECT_EQ(controls.progress(1021), 20);
}

// An incomplete reply and a failing transmit purge: the device has gone.
TEST_F(EngineTickTest, LinkLossAtAnIncompleteReply) {
    connectDirect();
    controls.setText(1026, "Close");
    stack.Push(CMD_GET_VERSION);
    stack.Push(CMD_GET_STATUS);
    replies[CMD_GET_STATUS] = {};
    tick();
    port.gone = true;
    tick(2);

    EXPECT_FALSE(engine.isConnected());
    EXPECT_FALSE(port.isOpen());
    EXPECT_NE(std::find(port.log.begin(), port.log.end(), "close"), port.log.end());
    EXPECT_EQ(controls.text(1026), "Connect");
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_EQ(statusHistory(), QStringList{"STATUS: Not connected"});
    EXPECT_TRUE(controls.warnings.empty());

    port.log.clear();
    tick(10);
    EXPECT_TRUE(port.log.empty());
    EXPECT_EQ(statusHistory(), QStringList{"STATUS: Not connected"});
}

TEST_F(EngineTickTest, LinkLossTextsComeFromTheTable) {
    writeTexts({"187;caption;Verbinden;", "188;lost;STATUS: Keine Verbindung;"});
    connectDirect();
    replies[CMD_GET_STATUS] = {};
    stack.Push(CMD_GET_STATUS);
    tick();
    port.gone = true;
    tick(2);
    EXPECT_EQ(controls.text(1026), "Verbinden");
    EXPECT_EQ(controls.text(1071), "STATUS: Keine Verbindung");
}

// The link flag cleared while the port still purges: an incomplete reply changes nothing.
TEST_F(EngineTickTest, IncompleteReplyWhileNotConnectedChangesNothing) {
    connectDirect();
    replies[CMD_GET_STATUS] = {};
    stack.Push(CMD_GET_STATUS);
    tick();
    stack.Push(CMD_GET_CLOCK);
    engine.stateForTesting().connected = false;
    tick(2);
    EXPECT_TRUE(statusHistory().isEmpty());
    EXPECT_EQ(stack.GetCount(), 1);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(received, std::vector<int>{CMD_GET_STATUS});
}

}  // namespace
}  // namespace kelo::test
