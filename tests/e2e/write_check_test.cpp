// Write against kelo-machine-sim in real time: a box that fails the check sends nothing, and
// the check after Write reports what the machine really holds.
#include <gtest/gtest.h>
#include <signal.h>

#include "controls/control_ids.h"
#include "protocol/commands.h"
#include "tests/support/qt_printers.h"
#include "tests/support/realtime_session.h"
#include "tests/support/sim_process.h"

namespace kelo::test {
namespace {

// Matches the frames that carry any of the four set commands, so a frame log where this is false
// for every frame shows that no part of a Write reached the machine.
bool isWriteCode(int code) {
    return code == CMD_SET_SETTINGS || code == CMD_SET_TIMERS || code == CMD_SET_NAME_1 ||
           code == CMD_SET_NAME_2;
}

class WriteCheckAgainstSim : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreApplication(); }

    // Connected to `sim`, the Connect batch worked off.
    void connect(RealtimeSession& rt, SimProcess& sim) {
        ASSERT_TRUE(sim.started());
        // The field-by-field mismatch report names each field by its caption, and the expected
        // lines in the ignore-writes test quote these exact texts.
        const std::pair<int, const char*> captions[] = {
            {ctl::RunLabel, "Run (s)"},          {ctl::BackStopLabel, "Bk'Stop(m)"},
            {ctl::RetrigLabel, "Retrig (s)"},    {ctl::AddressLabel, "Address"},
            {ctl::TrigRelayGroup, "TRIG RELAY"}, {ctl::PowerSaveGroup, "POWER SAVE"},
        };
        for (const auto& [id, caption] : captions)
            rt.controls.setText(id, caption);
        rt.session.OnConnect(QString::fromStdString(sim.linkPath()));
        ASSERT_TRUE(rt.session.engine().isConnected());
        rt.session.stack().Clear();  // the batch is not what is tested here
    }
};

TEST_F(WriteCheckAgainstSim, BoxThatFailsTheCheckSendsNoWrite) {
    SimProcess sim({"--burst"});
    RealtimeSession rt;
    connect(rt, sim);
    // Each pair puts one box's text that the check refuses, either something that is not a number
    // or a number out of range. Every other box holds a default value, so the failure belongs to
    // that one box alone.
    const std::pair<int, const char*> cases[] = {
        {ctl::RetrigTime, "abc"}, {ctl::RunTime, "5"},      {ctl::BackStopTime, "61"},
        {ctl::PortNumber, "x"},   {ctl::RetrigTime, "9e9"}, {ctl::RunTime, "60"},
    };
    for (const auto& [box, typed] : cases) {
        SCOPED_TRACE(typed);
        // Resetting to default settings and showing them overwrites the previous case's bad text.
        // Only the box typed below can then fail the check.
        rt.session.settings().values = MachineSettings{};
        rt.session.settings().showInControls();
        rt.controls.setText(box, typed);
        rt.controls.warnings.clear();
        // A refused Write returns false, shows exactly one warning and never marks a write as
        // busy, so nothing is queued for the line.
        EXPECT_FALSE(rt.session.OnWrite(rt.controls, rt.texts));
        EXPECT_EQ(rt.controls.warnings.size(), 1u);
        EXPECT_FALSE(rt.session.engine().isWriteBusy());
    }
    // Any write queued by mistake would go out within these ticks. More than five frames show that
    // the link was polling all along, so an empty write list is not just a silent line.
    rt.runTicks(25);  // the idle polls go on
    const auto frames = sim.frames();
    EXPECT_GT(frames.size(), 5u);
    for (const auto& f : frames)
        EXPECT_FALSE(isWriteCode(f.code)) << f.hex;
    // The simulator still holds its starting run value of 10, the same value that the
    // ignore-writes report shows the machine holding.
    EXPECT_EQ(sim.state()["run"], "10");
}

TEST_F(WriteCheckAgainstSim, WriteIsConfirmedWhenTheMachineHoldsIt) {
    SimProcess sim({"--burst"});
    RealtimeSession rt;
    connect(rt, sim);
    rt.controls.setText(ctl::RunTime, "20");
    ASSERT_TRUE(rt.session.OnWrite(rt.controls, rt.texts));
    // The result text appears only once the read-back has compared the fields, so waiting for it
    // covers the write and the check.
    ASSERT_TRUE(rt.runUntil([&] { return !rt.controls.text(ctl::WriteResult).isEmpty(); }, 10000));
    EXPECT_TRUE(rt.controls.text(ctl::WriteResult).startsWith("Written and verified at "));
    EXPECT_TRUE(rt.controls.warnings.empty());
    EXPECT_EQ(sim.state()["run"], "20");
}

TEST_F(WriteCheckAgainstSim, MachineThatIgnoresWritesIsReportedFieldByField) {
    // The simulator answers writes but keeps its own values, so the read-back differs in every
    // field changed below.
    SimProcess sim({"--burst", "--ignore-writes"});
    RealtimeSession rt;
    connect(rt, sim);
    rt.controls.setText(ctl::RunTime, "20");
    rt.controls.setText(ctl::BackStopTime, "30");
    rt.controls.setComboIndex(ctl::TrigRelayMode, 1);
    rt.controls.setChecked(ctl::PowerSaveOn, true);
    rt.controls.setText(ctl::MachineName, "KELO SIM");  // as held: not reported
    ASSERT_TRUE(rt.session.OnWrite(rt.controls, rt.texts));
    ASSERT_TRUE(rt.runUntil([&] { return !rt.controls.warnings.empty(); }, 10000));
    // Only the four fields that differ are listed, one line each, in this order, and the name that
    // matched is left out.
    EXPECT_EQ(rt.controls.warnings.front().toStdString(),
              "The machine does not hold what was written:\n"
              "TRIG RELAY: sent BackStop, machine holds Smoke Active\n"
              "POWER SAVE: sent On, machine holds Off\n"
              "Bk'Stop(m): sent 30, machine holds 15\n"
              "Run (s): sent 20, machine holds 10");
    // A failed check leaves the result text empty. The boxes then show the values read back, not
    // the values typed.
    EXPECT_EQ(rt.controls.text(ctl::WriteResult), "");
    EXPECT_EQ(rt.controls.text(ctl::RunTime), "10") << "the read-back shows what it holds";
}

TEST_F(WriteCheckAgainstSim, MachineGoneDuringTheReadBackCannotVerify) {
    SimProcess sim({"--burst"});
    RealtimeSession rt;
    connect(rt, sim);
    ASSERT_TRUE(rt.session.OnWrite(rt.controls, rt.texts));
    // The four writes are answered; then the machine goes.
    ASSERT_TRUE(rt.runUntil([&] { return sim.frames().size() >= 5; }, 10000));
    // Once the four writes are answered, the process is killed, so the read-back reply never
    // arrives whole. The engine reports that the write could not be verified and drops the link.
    sim.kill(SIGKILL);
    ASSERT_TRUE(rt.runUntil([&] { return !rt.controls.warnings.empty(); }, 10000));
    EXPECT_EQ(rt.controls.warnings,
              std::vector<QString>{"The settings were sent, but they could not be verified: the "
                                   "machine's answer to reading them back did not arrive "
                                   "complete."});
    EXPECT_FALSE(rt.session.engine().isConnected());
    EXPECT_EQ(rt.controls.text(ctl::WriteResult), "");
}

}  // namespace
}  // namespace kelo::test
