// The check after Write, on the whole session against a small machine of our own: a Write the
// machine took shows the confirmation, one it did not take a warning naming each field, one
// whose read-back did not arrive that it could not be verified; a second Write during the
// first is checked against its own frames. Then the greyed STATUS lights, version and clock,
// and the reply counts in the status line's tooltip.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <set>
#include <vector>

#include "controls/control_ids.h"
#include "protocol/commands.h"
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
using Bytes = std::vector<uint8_t>;

// A machine holding the tool's defaults and the name "KELO SIM". It can ignore the settings
// writes, change a value on its own after a write, and cut replies short.
struct Machine {
    std::array<uint8_t, 6> settings{0x00, 0x01, 0x00, 0x00, 0x0F, 0x02};
    std::array<uint8_t, 4> timers{0x02, 0x00, 0x0F, 0x0A};
    std::array<uint8_t, 16> name{'K', 'E', 'L', 'O', ' ', 'S', 'I', 'M',
                                 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    uint8_t status = 0x87;
    uint32_t clock = 0x4B91100D;
    uint16_t pointer = 0;
    bool ignoreWrites = false;
    std::multiset<int> cut;  // codes whose next reply is cut short
    bool silent = false;     // nothing answers (unplugged)

    Bytes answer(const Bytes& frame) {
        if (silent)
            return {};
        const int code = frame[2];
        Bytes reply(12, 0);
        reply[2] = uint8_t(code);
        auto store = [&](auto into, int length) {
            if (!ignoreWrites)
                std::copy(frame.begin() + 3, frame.begin() + 3 + length, into);
        };
        switch (code) {
            case CMD_SET_SETTINGS:
                store(settings.begin(), 6);
                break;
            case CMD_SET_TIMERS:
                store(timers.begin(), 4);
                break;
            case CMD_SET_NAME_1:
                store(name.begin(), 8);
                break;
            case CMD_SET_NAME_2:
                store(name.begin() + 8, 8);
                break;
            case CMD_GET_SETTINGS:
                std::copy(settings.begin(), settings.end(), reply.begin() + 3);
                break;
            case CMD_GET_TIMERS:
                std::copy(timers.begin(), timers.end(), reply.begin() + 3);
                break;
            case CMD_GET_NAME_1:
                std::copy(name.begin(), name.begin() + 8, reply.begin() + 3);
                break;
            case CMD_GET_NAME_2:
                std::copy(name.begin() + 8, name.end(), reply.begin() + 3);
                break;
            case CMD_GET_STATUS:
                reply[7] = status;
                break;
            case CMD_GET_CLOCK:
                for (int i = 0; i < 4; ++i)
                    reply[size_t(3 + i)] = uint8_t(clock >> (8 * i));
                break;
            case CMD_GET_EVENT_POINTER:
                reply[3] = uint8_t(pointer);
                reply[4] = uint8_t(pointer >> 8);
                break;
            case CMD_GET_VERSION:
                reply[3] = '2';
                reply[4] = 'v';
                break;
            default:
                break;
        }
        if (auto it = cut.find(code); it != cut.end()) {
            cut.erase(it);
            reply.resize(5);
        }
        return reply;
    }
};

constexpr int64_t kNow = 1702476151;  // 2023-12-13 14:02:31 UTC

class WriteVerifierTest : public ::testing::Test {
protected:
    WriteVerifierTest() {
        port.responder = [this](const Bytes& f) { return machine.answer(f); };
        // The window's captions and combo items, as it shows them without a texts.txt.
        const std::pair<int, const char*> captions[] = {
            {ctl::RetrigLabel, "Retrig (s)"},    {ctl::BackStopLabel, "Bk'Stop(m)"},
            {ctl::RunLabel, "&Run (s)"},  // a mnemonic is not part of the field's name
            {ctl::AddressLabel, "Address"},      {ctl::TrigRelayGroup, "TRIG RELAY"},
            {ctl::MainFaultGroup, "MAIN FAULT"}, {ctl::AuxOutGroup, "AUX OUT"},
            {ctl::AuxInGroup, "AUX IN"},         {ctl::InputPolarityGroup, "INPUT POLARITY"},
            {ctl::PowerSaveGroup, "POWER SAVE"}, {ctl::FaultSuppressGroup, "FAULT SUPPRESS"},
        };
        for (const auto& [id, caption] : captions)
            controls.setText(id, caption);
        controls.setComboItems(ctl::AuxOutMode, {"MainsOk", "BackStop"}, -1);
        controls.setComboItems(ctl::AuxInMode, {"Panic", "SAI"}, -1);
        controls.setComboItems(ctl::MainFaultMode, {"No Mains", "Normal"}, -1);
        controls.setComboItems(ctl::TrigRelayMode, {"Smoke Active", "BackStop"}, -1);
        session.settings().applyDefaults();
        session.settings().showInControls();
    }

    void connect() {
        session.OnConnect("/dev/ttyTEST");
        ASSERT_TRUE(session.engine().isConnected());
        session.stack().Clear();  // without the Connect batch
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            session.OnExchangeTick();
    }
    bool write() { return session.OnWrite(controls, texts); }

    test::ScopedTimeZone utc{"UTC"};
    QTemporaryDir dir;
    TextTable texts{dir.filePath("texts.txt")};
    FakeControls controls;
    FakeClock millis;
    FakeSerialPort port{&millis};
    Machine machine;
    MachineSession session{port, millis, controls, texts, [] { return kNow; }};
};

// Write's ten exchanges take 20 ticks from the press.
constexpr int kWriteTicks = 21;

TEST_F(WriteVerifierTest, WriteTheMachineTookIsConfirmedUntilTheNextReadWriteOrConnect) {
    connect();
    controls.setText(ctl::RunTime, "20");
    ASSERT_TRUE(write());
    tick(18);
    EXPECT_EQ(controls.text(ctl::WriteResult), "") << "not before the timers are read back";
    tick();
    EXPECT_TRUE(controls.warnings.empty());
    EXPECT_EQ(controls.text(ctl::WriteResult), "Written and verified at 14:02:31");
    EXPECT_EQ(machine.timers[3], 20);
    tick(kWriteTicks);

    struct Step {
        const char* what;
        std::function<void()> press;
    };
    const Step steps[] = {
        {"Read", [&] { session.OnRead(controls, texts); }},
        {"Write", [&] { write(); }},
        {"Connect",
         [&] {
             controls.confirmAnswers = {true};
             session.OnConnect("/dev/ttyTEST");  // Close
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(write());
        tick(kWriteTicks);
        ASSERT_EQ(controls.text(ctl::WriteResult), "Written and verified at 14:02:31");
        s.press();
        EXPECT_EQ(controls.text(ctl::WriteResult), "");
        tick(kWriteTicks);
        EXPECT_TRUE(controls.warnings.empty());
    }
}

TEST_F(WriteVerifierTest, MachineThatIgnoresTheWritesIsReportedFieldByField) {
    machine.ignoreWrites = true;
    connect();
    controls.setComboIndex(ctl::TrigRelayMode, 1);
    controls.setChecked(ctl::MainFaultNormallyClosed, false);
    controls.setChecked(ctl::TrigRelayLatching, true);
    controls.setChecked(ctl::PowerSaveOn, true);
    controls.setComboIndex(ctl::AuxOutMode, -1);  // typed text of no item: 0xFF
    controls.setText(ctl::RunTime, "20");
    controls.setText(ctl::RetrigTime, "150");
    controls.setText(ctl::MachineName, "HALL 3");
    ASSERT_TRUE(write());
    tick(kWriteTicks);

    ASSERT_EQ(controls.warnings.size(), 1u);
    EXPECT_EQ(controls.warnings[0].toStdString(),
              "The machine does not hold what was written:\n"
              "AUX OUT: sent (none), machine holds MainsOk\n"
              "TRIG RELAY: sent BackStop, machine holds Smoke Active\n"
              "TRIG RELAY: sent Latching, machine holds Non Latching\n"
              "MAIN FAULT: sent N/O, machine holds N/C\n"
              "POWER SAVE: sent On, machine holds Off\n"
              "Retrig (s): sent 150, machine holds 0\n"
              "Run (s): sent 20, machine holds 10\n"
              "Name: sent \"HALL 3          \", machine holds \"KELO SIM        \"");
    EXPECT_EQ(controls.text(ctl::WriteResult), "");
    // The read-back still overwrites the controls with what the machine holds.
    EXPECT_EQ(controls.text(ctl::RunTime), "10");
    EXPECT_EQ(controls.comboIndex(ctl::TrigRelayMode), 0);
}

TEST_F(WriteVerifierTest, ReadBackThatDoesNotArriveCannotVerify) {
    struct Case {
        const char* what;
        int cutCode;  // 0: the machine goes silent after the writes
    };
    const Case cases[] = {
        {"service date cut", CMD_GET_SERVICE}, {"settings cut", CMD_GET_SETTINGS},
        {"name half 1 cut", CMD_GET_NAME_1},   {"name half 2 cut", CMD_GET_NAME_2},
        {"timers cut", CMD_GET_TIMERS},        {"link lost", 0},
    };
    const QString notVerified =
        "The settings were sent, but they could not be verified: the machine's answer to "
        "reading them back did not arrive complete.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine = Machine{};
        controls.warnings.clear();
        session.engine().disconnect();
        port.gone = false;
        connect();
        if (c.cutCode != 0)
            machine.cut.insert(c.cutCode);
        ASSERT_TRUE(write());
        if (c.cutCode == 0) {
            tick(9);  // the four writes answered, the read-back of the service date on the line
            port.gone = true;
        }
        tick(kWriteTicks);
        EXPECT_EQ(controls.warnings, std::vector<QString>{notVerified});
        EXPECT_EQ(controls.text(ctl::WriteResult), "");
        EXPECT_EQ(session.engine().isConnected(), c.cutCode != 0);
        tick(kWriteTicks);
        EXPECT_EQ(controls.warnings.size(), 1u) << "told once";
    }
}

TEST_F(WriteVerifierTest, SecondWriteDuringTheFirstIsCheckedAgainstItsOwnFrames) {
    connect();
    controls.setText(ctl::RunTime, "20");
    ASSERT_TRUE(write());
    tick(4);  // the settings and the timers (run 20) of the first Write are out
    ASSERT_EQ(port.codesWritten(), (std::vector<int>{4, 8}));
    controls.setText(ctl::RunTime, "30");
    ASSERT_TRUE(write());
    tick(2 * kWriteTicks);

    // The second Write's frames went out first and its read-back found run 30; the first
    // Write's read-back came after it and found the 30 of the second.
    EXPECT_EQ(machine.timers[3], 30);
    ASSERT_EQ(controls.warnings.size(), 1u);
    EXPECT_EQ(controls.warnings[0].toStdString(),
              "The machine does not hold what was written:\nRun (s): sent 20, machine holds 30");
    EXPECT_EQ(controls.text(ctl::WriteResult), "");
}

TEST_F(WriteVerifierTest, RefusedWriteQueuesNothingToVerify) {
    connect();
    controls.setText(ctl::RunTime, "abc");
    EXPECT_FALSE(write());
    tick(kWriteTicks);
    EXPECT_EQ(controls.warnings, std::vector<QString>{"Enter an integer."});
    EXPECT_TRUE(port.codesWritten().empty() || port.codesWritten()[0] != CMD_SET_SETTINGS);
    EXPECT_FALSE(session.verifier().writeRunning());
}

// ---------------------------------------------------------------------------------------------
// Greyed while not live

constexpr int kLights[] = {ctl::BattOk,  ctl::MainsOk, ctl::Ready,   ctl::Heat,
                           ctl::HtError, ctl::LowOk,   ctl::FluidOk, ctl::SysOk};

TEST_F(WriteVerifierTest, LightsVersionAndClockAreGreyedUntilFreshOnes) {
    std::vector<bool> checked;
    auto lightsEnabled = [&] {
        checked.clear();
        int enabled = 0;
        for (int id : kLights) {
            enabled += controls.isEnabled(id) ? 1 : 0;
            checked.push_back(controls.isChecked(id));
        }
        return enabled == 8 ? 1 : enabled == 0 ? 0 : -1;
    };
    session.liveDisplay().show();
    EXPECT_EQ(lightsEnabled(), 0) << "never connected";
    EXPECT_FALSE(controls.isEnabled(ctl::StatusLine));
    EXPECT_FALSE(controls.isEnabled(ctl::ClockLine));

    // Connect: the batch's status polls come first, the version after the read-back, the clock
    // with the first idle batch once the batch is done.
    session.OnConnect("/dev/ttyTEST");
    tick(1);
    EXPECT_EQ(lightsEnabled(), 0);
    tick(2);  // the first status reply
    EXPECT_EQ(lightsEnabled(), 1);
    EXPECT_EQ(checked, (std::vector<bool>{true, true, true, false, false, false, false, true}));
    EXPECT_FALSE(controls.isEnabled(ctl::StatusLine));
    tick(18);  // status x4, service, settings, names, timers, then the version reply
    EXPECT_FALSE(controls.isEnabled(ctl::StatusLine)) << "the version shows from the next reply";
    tick(2);
    EXPECT_TRUE(controls.isEnabled(ctl::StatusLine));
    EXPECT_FALSE(controls.isEnabled(ctl::ClockLine));
    for (int i = 0; i < 400 && !controls.isEnabled(ctl::ClockLine); ++i)
        tick();
    EXPECT_TRUE(controls.isEnabled(ctl::ClockLine));
    const QString clockText = controls.text(ctl::ClockLine);

    // The link is lost: all greyed, the lights keep their states, the clock its text.
    port.gone = true;
    tick(4);
    ASSERT_FALSE(session.engine().isConnected());
    EXPECT_EQ(lightsEnabled(), 0);
    EXPECT_EQ(checked, (std::vector<bool>{true, true, true, false, false, false, false, true}));
    EXPECT_FALSE(controls.isEnabled(ctl::StatusLine));
    EXPECT_FALSE(controls.isEnabled(ctl::ClockLine));
    EXPECT_EQ(controls.text(ctl::ClockLine), clockText);

    // Another machine: its first status reply lights them again, with its own states.
    port.gone = false;
    machine.status = 0x18;
    session.OnConnect("/dev/ttyTEST");
    tick(1);
    EXPECT_EQ(lightsEnabled(), 0);
    EXPECT_EQ(checked, (std::vector<bool>{true, true, true, false, false, false, false, true}));
    tick(2);
    EXPECT_EQ(lightsEnabled(), 1);
    EXPECT_EQ(checked, (std::vector<bool>{false, false, false, true, true, false, false, false}));
}

TEST_F(WriteVerifierTest, StatusTooltipCountsTheRepliesSinceConnect) {
    session.liveDisplay().show();
    EXPECT_EQ(controls.toolTip(ctl::StatusLine), "Replies since Connect: 0 complete, 0 incomplete");
    connect();
    machine.cut = {CMD_GET_STATUS, CMD_GET_STATUS};
    tick(24);  // two idle batches: 2 x 5 exchanges, four status polls among them, two cut
    EXPECT_EQ(controls.toolTip(ctl::StatusLine), "Replies since Connect: 8 complete, 2 incomplete");
    controls.confirmAnswers = {true};
    session.OnConnect("/dev/ttyTEST");  // Close
    session.OnConnect("/dev/ttyTEST");  // and Connect again: counted afresh
    EXPECT_EQ(controls.toolTip(ctl::StatusLine), "Replies since Connect: 0 complete, 0 incomplete");
}

}  // namespace
}  // namespace kelo
