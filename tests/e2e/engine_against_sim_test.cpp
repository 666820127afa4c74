// The protocol stack against kelo-machine-sim over a real pseudo-terminal, in real time.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "controls/control_ids.h"
#include "protocol/commands.h"
#include "protocol/settings_commands.h"
#include "tests/support/qt_printers.h"
#include "tests/support/realtime_session.h"
#include "tests/support/sim_process.h"

namespace kelo::test {
namespace {

int countEventLines(const FakeControls& c) {
    const QStringList lines = c.listLines(ctl::EventList);
    return int(std::count_if(lines.begin(), lines.end(),
                             [](const QString& l) { return l.startsWith("Event = "); }));
}

int hexByte(const std::string& hex, int index) {
    return std::stoi(hex.substr(size_t(index) * 2, 2), nullptr, 16);
}

class EngineAgainstSim : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreApplication(); }
};

TEST_F(EngineAgainstSim, ConnectBatchThenLinkLossWhenTheMachineGoes) {
    SimProcess sim({"--seed-events", "10"});
    ASSERT_TRUE(sim.started());
    RealtimeSession rt;
    auto& engine = rt.session.engine();

    engine.OnConnect(QString::fromStdString(sim.linkPath()));
    ASSERT_TRUE(engine.isConnected());
    EXPECT_EQ(rt.controls.text(ctl::ConnectButton), "Close");

    // The Connect batch: 4 status polls, service, settings, name 1, name 2, timers, version,
    // then 52 event pointer polls; the log holds 10 records (pointer 60), so the first poll
    // passes and the next ten each fetch one record, from address 0 on. Then an idle batch.
    const size_t batchFrames = 10 + 52 + 10;
    ASSERT_TRUE(rt.runUntil([&] { return sim.frames().size() >= batchFrames + 5; }, 45000));

    const auto frames = sim.frames();
    std::vector<int> codes;
    for (const auto& f : frames)
        codes.push_back(f.code);
    std::vector<int> expected{1, 1, 1, 1, 13, 3, 9, 11, 7, 19, 17};
    for (int i = 0; i < 10; ++i) {
        expected.push_back(17);
        expected.push_back(5);
    }
    for (int i = 0; i < 41; ++i)
        expected.push_back(17);
    for (int code : {17, 1, 15, 1, 23})
        expected.push_back(code);
    codes.resize(expected.size());
    EXPECT_EQ(codes, expected);

    // Record fetches ask for addresses 0, 6, ... 54, low byte first.
    int fetch = 0;
    for (const auto& f : frames) {
        if (f.code != CMD_GET_EVENT)
            continue;
        EXPECT_EQ(hexByte(f.hex, 3) + 256 * hexByte(f.hex, 4), fetch * 6);
        ++fetch;
    }
    EXPECT_EQ(fetch, 10);

    // About 240 ms from send to send while the queue holds codes.
    std::vector<double> gaps;
    for (size_t i = 1; i < batchFrames; ++i)
        gaps.push_back(frames[i].tMs - frames[i - 1].tMs);
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps[gaps.size() / 2];
    EXPECT_NEAR(median, 240.0, 15.0);

    // Status 0x87: BattOk, MainsOk, Ready and SysOk on; the version shows in the status line.
    for (int id : {ctl::BattOk, ctl::MainsOk, ctl::Ready, ctl::SysOk})
        EXPECT_TRUE(rt.controls.isChecked(id)) << id;
    for (int id : {ctl::Heat, ctl::HtError, ctl::LowOk, ctl::FluidOk})
        EXPECT_FALSE(rt.controls.isChecked(id)) << id;
    EXPECT_EQ(rt.controls.text(ctl::StatusLine), "2v05)");
    EXPECT_EQ(countEventLines(rt.controls), 10);
    EXPECT_EQ(rt.controls.text(ctl::MachineName), "KELO SIM        ");

    // Pull the plug: the next reading tick finds the transmit purge failing.
    sim.kill(SIGKILL);
    ASSERT_TRUE(rt.runUntil([&] { return !engine.isConnected(); }, 3000));
    EXPECT_EQ(rt.controls.text(ctl::StatusLine), "STATUS: Not connected");
    EXPECT_EQ(rt.controls.text(ctl::ConnectButton), "Connect");
    EXPECT_EQ(rt.session.stack().GetCount(), 0);
    EXPECT_EQ(countEventLines(rt.controls), 10);  // the list keeps what it had
}

TEST_F(EngineAgainstSim, WriteStoresTheSettingsInTheMachineAndReadBringsThemBack) {
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    RealtimeSession rt;
    auto& c = rt.controls;
    rt.session.engine().OnConnect(QString::fromStdString(sim.linkPath()));
    ASSERT_TRUE(rt.session.engine().isConnected());

    c.setText(ctl::MachineName, "HALL 3 SMOKE");
    c.setText(ctl::MachineAddress, "5");
    c.setText(ctl::RetrigTime, "150");
    c.setText(ctl::BackStopTime, "30");
    c.setText(ctl::RunTime, "20");
    c.setText(ctl::PortNumber, "1");
    c.setComboIndex(ctl::AuxOutMode, 1);
    c.setComboIndex(ctl::TrigRelayMode, 1);
    c.setChecked(ctl::MainFaultNormallyClosed, false);
    c.setChecked(ctl::TrigRelayLatching, true);
    c.setChecked(ctl::PowerSaveOn, true);
    OnWrite(rt.session.engine(), rt.session.settings(), c, rt.texts);
    ASSERT_TRUE(c.warnings.empty());

    ASSERT_TRUE(rt.runUntil([&] { return sim.frames().size() >= 10; }, 10000));
    auto s = sim.state();
    EXPECT_EQ(s["name"], "HALL 3 SMOKE    ");
    EXPECT_EQ(s["address"], "5");
    EXPECT_EQ(s["retrig"], "150");
    EXPECT_EQ(s["backstop"], "30");
    EXPECT_EQ(s["run"], "20");
    EXPECT_EQ(s["aux_out_mode"], "1");
    EXPECT_EQ(s["aux_in_mode"], "1");
    EXPECT_EQ(s["trig_relay_mode"], "1");
    // N/C unchecked on MAIN FAULT sets 0x30; AUX OUT and MAIN FAULT non-latching 0x08|0x03.
    EXPECT_EQ(std::strtol(s["contact"].c_str(), nullptr, 0), 0x3B);
    EXPECT_EQ(std::strtol(s["options"].c_str(), nullptr, 0), 0x03);

    // The machine changes; Read brings its values into the controls.
    ASSERT_TRUE(
        sim.applyState("name=FIRE EXIT\nretrig=200\nbackstop=45\nrun=30\naux_in_mode=0\n"
                       "trig_relay_mode=0\ncontact=0\noptions=5\n"));
    ASSERT_TRUE(rt.runUntil([&] { return !rt.session.engine().isWriteBusy(); }, 5000));
    OnRead(rt.session.engine(), c, rt.texts);
    // Read's five codes go out on top of what is still queued; the timers come last.
    const size_t before = sim.frames().size();
    ASSERT_TRUE(rt.runUntil(
        [&] {
            const auto f = sim.frames();
            return f.size() > before && f.back().code == CMD_GET_TIMERS;
        },
        10000));
    rt.runTicks(3);  // its reply is read two ticks after the send

    EXPECT_EQ(c.text(ctl::MachineName), "FIRE EXIT       ");
    EXPECT_EQ(c.text(ctl::RetrigTime), "200");
    EXPECT_EQ(c.text(ctl::BackStopTime), "45");
    EXPECT_EQ(c.text(ctl::RunTime), "30");
    EXPECT_EQ(c.comboIndex(ctl::AuxInMode), 0);
    EXPECT_EQ(c.comboIndex(ctl::TrigRelayMode), 0);
    for (int id :
         {ctl::AuxOutNormallyClosed, ctl::MainFaultNormallyClosed, ctl::TrigRelayNormallyClosed,
          ctl::AuxOutLatching, ctl::MainFaultLatching, ctl::TrigRelayLatching})
        EXPECT_TRUE(c.isChecked(id)) << id;
    EXPECT_TRUE(c.isChecked(ctl::PowerSaveOn));
    EXPECT_FALSE(c.isChecked(ctl::VoltageApplied));
    EXPECT_TRUE(c.isChecked(ctl::FaultSuppressOn));
}

TEST_F(EngineAgainstSim, GetAllListsAShortLogAndSetDateSetsTheMachineClock) {
    SimProcess sim({"--seed-events", "5", "--frozen-clock", "--clock", "1000000000"});
    ASSERT_TRUE(sim.started());
    RealtimeSession rt;
    rt.session.engine().OnConnect(QString::fromStdString(sim.linkPath()));
    ASSERT_TRUE(rt.session.engine().isConnected());

    rt.session.events().OnGetAll();
    ASSERT_TRUE(rt.runUntil([&] { return !rt.session.events().downloadRunning(); }, 10000));
    // Five records, then the empty slot after them reads as an unlisted code and ends it.
    EXPECT_EQ(countEventLines(rt.controls), 6);
    const QStringList lines = rt.controls.listLines(ctl::EventList);
    EXPECT_TRUE(lines.last().startsWith("Event =  ??? ")) << lines.last().toStdString();
    std::vector<int> addresses;
    for (const auto& f : sim.frames())
        if (f.code == CMD_GET_ALL)
            addresses.push_back(hexByte(f.hex, 3) + 256 * hexByte(f.hex, 4));
    EXPECT_EQ(addresses, (std::vector<int>{0, 6, 12, 18, 24, 30}));

    rt.session.clock().OnSetDate(rt.session.stack());
    const std::time_t pressed = std::time(nullptr);
    ASSERT_TRUE(rt.runUntil(
        [&] {
            for (const auto& f : sim.frames())
                if (f.code == CMD_SET_DATE)
                    return true;
            return false;
        },
        5000));
    rt.runTicks(3);
    const long long machineClock = std::atoll(sim.state()["clock"].c_str());
    EXPECT_NEAR(double(machineClock), double(pressed), 3.0);
}

}  // namespace
}  // namespace kelo::test
