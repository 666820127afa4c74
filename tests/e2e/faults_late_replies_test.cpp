// A machine that answers later than the two exchange ticks the tool waits (the simulator's
// --delay-ms 360: the reply comes 120 ms after the next frame went out). A reply not complete
// at its reading tick is not dispatched; what arrives after it is either read whole at the
// next reading and handled by its own reply code, or thrown away by the purges of the next
// send. The link stays up throughout, and with a prompt machine every reply is read at its
// own reading tick again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "controls/control_ids.h"
#include "protocol/commands.h"
#include "tests/support/qt_printers.h"
#include "tests/support/realtime_session.h"
#include "tests/support/sim_process.h"
#include "tests/support/sim_records.h"

namespace kelo::test {
namespace {

// Three exchange ticks: a reply read one reading late, with 120 ms to spare either way.
constexpr const char* kLateMs = "360";

// Exchange ticks of one idle cycle without new records.
constexpr int kIdleCycleTicks = 12;

class LateReplies : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreApplication(); }
};

TEST_F(LateReplies, ConnectBatchRepliesAreHandledOneReadingLateByTheirOwnCode) {
    SimProcess sim({"--delay-ms", kLateMs, "--seed-events", "3"});
    ASSERT_TRUE(sim.started());
    RealtimeSession rt;
    auto& c = rt.controls;
    auto& engine = rt.session.engine();
    engine.OnConnect(QString::fromStdString(sim.linkPath()));
    ASSERT_TRUE(engine.isConnected());

    // Tick 1 sends, tick 3 reads: nothing there yet. Nothing is dispatched, the link tests
    // good, and the next frame goes out in the same tick.
    rt.runTicks(3);
    EXPECT_EQ(c.textHistory(ctl::StatusLine), QStringList{QString()});
    for (int id : {ctl::BattOk, ctl::MainsOk, ctl::Ready, ctl::SysOk})
        EXPECT_FALSE(c.isChecked(id)) << id;
    EXPECT_EQ(engine.versionText(), "1vXX");
    EXPECT_TRUE(engine.isConnected());

    ASSERT_TRUE(rt.runUntil([&] { return eventLineCount(c) >= 3; }, 12000));
    // From the second reading on each one finds the previous frame's reply whole. The version
    // reply (frame 10) is read at reading 11 and shows from reading 12 on.
    const QStringList status = c.textHistory(ctl::StatusLine);
    ASSERT_GE(status.size(), 12);
    for (qsizetype n = 1; n <= status.size(); ++n) {
        const QString expected = n == 1 ? QString() : n <= 11 ? "1vXX)" : "2v05)";
        EXPECT_EQ(status[n - 1], expected) << "reading " << n;
    }
    EXPECT_TRUE(engine.isConnected());
    EXPECT_EQ(c.text(ctl::ConnectButton), "Close");
    for (int id : {ctl::BattOk, ctl::MainsOk, ctl::Ready, ctl::SysOk})
        EXPECT_TRUE(c.isChecked(id)) << id;
    EXPECT_EQ(c.text(ctl::MachineName), "KELO SIM        ");

    // Each record once, in order.
    const auto records = simRecords(sim.state());
    ASSERT_EQ(records.size(), 3u);
    QStringList expectedLines;
    for (const auto& [address, record] : records)
        expectedLines << linesOf(record, rt.texts);
    EXPECT_EQ(c.listLines(ctl::EventList), expectedLines);

    // Frames go out on the reading ticks, 240 ms apart, late replies or not.
    const auto frames = sim.frames();
    std::vector<double> gaps;
    for (size_t i = 1; i < frames.size(); ++i)
        gaps.push_back(frames[i].tMs - frames[i - 1].tMs);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_NEAR(gaps[gaps.size() / 2], 240.0, 15.0);
}

TEST_F(LateReplies, IdleCycleDiscardsTheLastLateReplyAndAPromptMachineIsReadInStepAgain) {
    SimProcess sim({"--delay-ms", kLateMs, "--calibration-seconds", "30"});
    ASSERT_TRUE(sim.started());
    // The machine calibrates, reporting 1 from 0.3 s on, so from the first idle cycle on every
    // calibration reply would move bar 1023 if it were dispatched.
    const auto calibrationStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(sim.applyState("calibrate=1\n"));
    RealtimeSession rt;
    auto& c = rt.controls;
    rt.session.engine().OnConnect(QString::fromStdString(sim.linkPath()));
    ASSERT_TRUE(rt.session.engine().isConnected());
    // Straight to the idle cycle: the Connect batch's 52 event pointer polls are not what this
    // test is about.
    rt.session.stack().Clear();

    // Each cycle: the refill tick, then event pointer, status, clock, status, calibration.
    // The first reading finds nothing; the next four find the previous frame's reply. The
    // calibration reply comes after the last reading, while nothing is awaited, and the purges
    // of the next cycle's first send throw it away.
    rt.runTicks(3 * kIdleCycleTicks);
    const QStringList late = c.textHistory(ctl::StatusLine);
    ASSERT_GE(late.size(), 14);
    for (qsizetype i = 0; i < late.size(); ++i)
        EXPECT_EQ(late[i].isEmpty(), i % 5 == 0)
            << "reading " << i + 1 << ": " << late[i].toStdString();
    EXPECT_EQ(c.progress(ctl::CalibrationProgress), 0);
    EXPECT_TRUE(c.isChecked(ctl::SysOk));
    EXPECT_TRUE(rt.session.engine().isConnected());
    for (const auto& f : sim.frames())
        EXPECT_NE(f.code, 0) << "a frame went out that nobody queued";

    // The machine answers promptly again: after one cycle to settle, every reading finds its
    // own frame's reply whole, and the calibration replies move the bar.
    ASSERT_TRUE(sim.applyState("delay_ms=5\n"));
    rt.runTicks(kIdleCycleTicks);
    const qsizetype settled = c.textHistory(ctl::StatusLine).size();
    rt.runTicks(2 * kIdleCycleTicks);
    const QStringList prompt = c.textHistory(ctl::StatusLine).mid(settled);
    EXPECT_GE(prompt.size(), 9);
    EXPECT_FALSE(prompt.contains(QString())) << prompt.join('|').toStdString();
    const auto calibratedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - calibrationStart)
                                  .count();
    const int bar = c.progress(ctl::CalibrationProgress);
    EXPECT_GT(bar, 0);
    EXPECT_LE(bar, calibratedMs * 100 / 30000);  // the machine's progress, not older bytes
    EXPECT_TRUE(rt.session.engine().isConnected());
}

}  // namespace
}  // namespace kelo::test
