// The machine's line goes away in the middle of an exchange (the simulator's --hangup-after,
// as when the USB adapter is pulled) and comes back (--replug-after-ms). The tool runs as the
// window runs it, Qt's event loop turning between the ticks. It still handles the reply that
// had arrived, notices the loss at the reading tick after it, clears the queue, keeps what it
// shows, stays idle on the CPU, and connects again once the device is back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "controls/control_ids.h"
#include "protocol/commands.h"
#include "tests/support/qt_printers.h"
#include "tests/support/realtime_session.h"
#include "tests/support/sim_process.h"
#include "tests/support/sim_records.h"

namespace kelo::test {
namespace {

// The frame after which the simulator hangs up, as soon as the tool has taken its reply from
// the line (at its reading tick).
constexpr size_t kLastAnswered = 20;
// How long the CPU use after the hang-up is watched, and what it may cost at most: 2.5 % of
// one core. A quiet tool uses about 2 ms here; a read notifier firing on the dead line until
// the next reading tick already costs some 100 ms.
constexpr int kWatchMs = 2000;
constexpr long kMaxCpuMs = 50;

class HangUp : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreApplication(); }

    // Runs as the window does until the simulator has hung up, then until the tool notices the
    // loss, and on for the rest of kWatchMs. Returns the CPU time this process used over
    // those kWatchMs.
    long runThroughTheLoss(SimProcess& sim, RealtimeSession& rt) {
        auto& engine = rt.session.engine();
        EXPECT_TRUE(rt.runEventLoopUntil(
            [&] { return sim.state()["line"] == "down" || !engine.isConnected(); }, 15000));
        EXPECT_TRUE(engine.isConnected()) << "lost before the simulator hung up";
        shownAtHangUp = rt.controls.listLines(ctl::EventList);

        const long cpuBefore = cpuMsUsed();
        const auto start = std::chrono::steady_clock::now();
        const int ticksBefore = rt.ticks;
        EXPECT_TRUE(rt.runEventLoopUntil([&] { return !engine.isConnected(); }, kWatchMs));
        ticksToNotice = rt.ticks - ticksBefore;
        shownAtLoss = rt.controls.listLines(ctl::EventList);
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        if (spent < kWatchMs)
            rt.runEventLoop(int(kWatchMs - spent));
        const long cpu = cpuMsUsed() - cpuBefore;
        std::printf("CPU over %d ms after the hang-up: %ld ms\n", kWatchMs, cpu);
        RecordProperty("cpu_ms_after_hangup", int(cpu));
        return cpu;
    }

    // The loss as the user sees it: no message, status line, caption, empty queue, the port
    // given up, and the list as it was.
    void expectLinkLoss(RealtimeSession& rt) {
        // The reply already received is read and handled at its reading tick; the reading
        // tick of the frame sent after it finds the line gone.
        EXPECT_LE(ticksToNotice, 4);
        EXPECT_FALSE(rt.session.engine().isConnected());
        EXPECT_EQ(rt.controls.text(ctl::StatusLine), "STATUS: Not connected");
        EXPECT_EQ(rt.controls.text(ctl::ConnectButton), "Connect");
        EXPECT_EQ(rt.session.stack().GetCount(), 0);
        EXPECT_FALSE(rt.port.isOpen());
        EXPECT_TRUE(rt.controls.warnings.empty());
        EXPECT_EQ(rt.controls.listLines(ctl::EventList), shownAtLoss);
        EXPECT_EQ(shownAtLoss.mid(0, shownAtHangUp.size()), shownAtHangUp);
    }

    // The simulator comes back on a new terminal under the same path; Connect works again and
    // the Connect batch goes out and is answered.
    void reconnect(SimProcess& sim, RealtimeSession& rt) {
        // Frame counting restarts with the new line: no second hang-up.
        EXPECT_TRUE(sim.applyState("hangup_after=0\n"));
        EXPECT_TRUE(sim.waitForLine(true));
        const size_t before = sim.frames().size();
        rt.session.engine().OnConnect(QString::fromStdString(sim.linkPath()));
        EXPECT_TRUE(rt.session.engine().isConnected());
        EXPECT_TRUE(rt.controls.warnings.empty());
        EXPECT_EQ(rt.controls.text(ctl::ConnectButton), "Close");
        EXPECT_TRUE(rt.runEventLoopUntil([&] { return sim.frames().size() >= before + 12; }, 8000));
        const auto all = sim.frames();
        std::vector<SimProcess::LoggedFrame> fresh(all.begin() + long(before), all.end());
        std::vector<int> codes;
        for (size_t i = 0; i < 11 && i < fresh.size(); ++i)
            codes.push_back(fresh[i].code);
        EXPECT_EQ(codes, (std::vector<int>{1, 1, 1, 1, 13, 3, 9, 11, 7, 19, 17}));
        EXPECT_EQ(rt.controls.text(ctl::StatusLine), "2v05)");
        EXPECT_TRUE(rt.session.engine().isConnected());
    }

    QStringList shownAtHangUp;  // the event list when the simulator hung up
    QStringList shownAtLoss;    // ... and when the tool noticed
    int ticksToNotice = -1;
};

TEST_F(HangUp, InTheMiddleOfTheConnectBatch) {
    SimProcess sim({"--seed-events", "10", "--hangup-after", std::to_string(kLastAnswered),
                    "--replug-after-ms", "1500"});
    ASSERT_TRUE(sim.started());
    RealtimeSession rt;
    rt.session.engine().OnConnect(QString::fromStdString(sim.linkPath()));
    ASSERT_TRUE(rt.session.engine().isConnected());

    const long cpu = runThroughTheLoss(sim, rt);
    // Frames 11 to 20: the first event pointer poll, then poll and fetch by turns; the fetch
    // queued by reply 20 never reaches the machine. Four records were listed.
    const auto records = simRecords(sim.state());
    QStringList fourRecords;
    for (int address : {0, 6, 12, 18})
        fourRecords << linesOf(records.at(address), rt.texts);
    EXPECT_EQ(shownAtLoss, fourRecords);
    expectLinkLoss(rt);
    EXPECT_LT(cpu, kMaxCpuMs);
    EXPECT_EQ(sim.state()["line"], "up") << "back after 1.5 s";

    reconnect(sim, rt);
    // The list keeps what it had; the monitor starts afresh from the machine's first record.
    rt.runEventLoopUntil([&] { return eventLineCount(rt.controls) > 4; }, 3000);
    QStringList expected = fourRecords;
    expected << linesOf(records.at(0), rt.texts);
    EXPECT_EQ(rt.controls.listLines(ctl::EventList).mid(0, expected.size()), expected);
}

TEST_F(HangUp, InTheMiddleOfGetAll) {
    SimProcess sim({"--seed-events", "40", "--hangup-after", std::to_string(kLastAnswered),
                    "--replug-after-ms", "1000"});
    ASSERT_TRUE(sim.started());
    RealtimeSession rt;
    auto& c = rt.controls;
    auto& events = rt.session.events();
    rt.session.engine().OnConnect(QString::fromStdString(sim.linkPath()));
    ASSERT_TRUE(rt.session.engine().isConnected());
    // Get All at once: its requests go out before the Connect batch, one record each.
    events.OnGetAll();
    ASSERT_TRUE(rt.runEventLoopUntil([&] { return events.recordsReceived() >= 5; }, 5000));
    EXPECT_TRUE(c.isVisible(ctl::GetAllProgress));
    EXPECT_TRUE(c.text(ctl::GetAllProgress).startsWith("Get All: 5 of 1360"))
        << c.text(ctl::GetAllProgress).toStdString();

    const long cpu = runThroughTheLoss(sim, rt);
    expectLinkLoss(rt);
    EXPECT_LT(cpu, kMaxCpuMs);
    // The download ended with the line: its label is gone, and the 20 records that came stay,
    // the last one too, which the line had delivered just before it went.
    EXPECT_FALSE(events.downloadRunning());
    EXPECT_FALSE(c.isVisible(ctl::GetAllProgress));
    const auto records = simRecords(sim.state());
    ASSERT_EQ(records.size(), 40u);
    QStringList twenty;
    for (int i = 0; i < int(kLastAnswered); ++i)
        twenty << linesOf(records.at(i * 6), rt.texts);
    EXPECT_EQ(c.listLines(ctl::EventList), twenty);
    // Record requests from address 0 on; the one after frame 20 finds the line gone (or, on a
    // slow simulator, goes unanswered).
    const auto frames = sim.frames();
    ASSERT_GE(frames.size(), kLastAnswered);
    ASSERT_LE(frames.size(), kLastAnswered + 1);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].code, CMD_GET_ALL) << "frame " << i + 1;
        EXPECT_EQ(requestedAddress(frames[i].hex), int(i) * 6) << "frame " << i + 1;
    }

    reconnect(sim, rt);
    EXPECT_FALSE(c.isVisible(ctl::GetAllProgress));
    EXPECT_EQ(c.listLines(ctl::EventList).mid(0, twenty.size()), twenty);
}

}  // namespace
}  // namespace kelo::test
