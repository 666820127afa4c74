// The Write, Read and Set Defaults buttons: their preconditions and messages, the codes they
// queue, and, with the session's engine running against a small machine of our own, the frames
// that actually go out and the read-back that comes in.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <vector>

#include "controls/control_ids.h"
#include "link/msg_stack.h"
#include "protocol/commands.h"
#include "protocol/exchange_engine.h"
#include "protocol/machine_session.h"
#include "protocol/machine_settings.h"
#include "protocol/settings_commands.h"
#include "tests/support/fake_controls.h"
#include "tests/support/fake_serial_port.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::FakeClock;
using test::FakeControls;
using test::FakeSerialPort;
using Bytes = std::vector<uint8_t>;

// Codes in the order the engine would send them.
std::vector<int> popAll(MsgStack& stack) {
    // Pops until the stack is empty, so the vector lists the codes in the order the engine would
    // take them and the stack is left cleared; an empty stack gives an empty vector.
    std::vector<int> codes;
    while (stack.GetCount() > 0)
        codes.push_back(stack.Pop());
    return codes;
}

// Ten codes: the four writes first (the engine test sees exactly 4, 8, 10, 12 on the line after
// eight ticks), then the same five read-back codes that Read queues, then a closing status poll
// whose reply lights the indicators.
const std::vector<int> kWriteSendOrder = {4, 8, 10, 12, 13, 3, 9, 11, 7, 1};
// Read queues only the read-back part of a Write: no writes and no closing status poll.
const std::vector<int> kReadSendOrder = {13, 3, 9, 11, 7};

// Member order matters. dir comes before texts, which takes its path from it, and clock comes
// before port. The session follows the four members it takes, and stack, record and engine are
// references into the session, so they must stay declared after it.
class SettingsCommandsTest : public ::testing::Test {
protected:
    // The text table points at a file that does not exist yet, so unless writeTable runs, the
    // messages come out as the built-in English strings these tests compare against.
    SettingsCommandsTest()
        : port(&clock), texts(dir.filePath("texts.txt")), session(port, clock, controls, texts) {
        // The window at start: template combo items, then the defaults.
        controls.setComboItems(ctl::AuxOutMode, {"MainsOk", "BackStop"}, -1);
        controls.setComboItems(ctl::AuxInMode, {"Panic", "SAI"}, -1);
        controls.setComboItems(ctl::MainFaultMode, {"No Mains", "Normal"}, -1);
        controls.setComboItems(ctl::TrigRelayMode, {"Smoke Active", "BackStop"}, -1);
        // The defaults go in only after every combo has its items, and each test starts from the
        // same record; its retrigger time of 0 is what the range test expects to survive refused
        // writes.
        record.applyDefaults();
    }

    void connect() {
        // An ASSERT inside a void helper returns only from the helper, so a failed open lets the
        // calling test run on and fail later.
        ASSERT_TRUE(port.OpenPort("ttyKELO0"));
        // Sets the engine's flag directly, with no connect exchange, so connecting queues nothing
        // and the stack holds only what the buttons add.
        engine.stateForTesting().connected = true;
    }

    // The five numeric boxes in the order address, retrig, run, port, back-stop.
    void typeNumbers(const QString& address, const QString& retrig, const QString& run,
                     const QString& port, const QString& backStop) {
        controls.setText(ctl::MachineAddress, address);
        controls.setText(ctl::RetrigTime, retrig);
        controls.setText(ctl::RunTime, run);
        controls.setText(ctl::PortNumber, port);
        controls.setText(ctl::BackStopTime, backStop);
    }

    // Each call is one engine tick, and the engine tests count in ticks: eight ticks carry the
    // four write frames and their replies, and a button's busy flag clears on the 21st tick after
    // its press.
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            engine.OnExchangeTick();
    }

    QTemporaryDir dir;  // no texts.txt unless a test writes one
    FakeClock clock;
    FakeSerialPort port;
    FakeControls controls;
    TextTable texts;
    MachineSession session;
    MsgStack& stack = session.stack();
    MachineSettingsRecord& record = session.settings();
    ExchangeEngine& engine = session.engine();
};

// ---------------------------------------------------------------------------------------------
// What the buttons queue

TEST_F(SettingsCommandsTest, WriteQueuesTheFourWritesTheReadBackAndAStatusPoll) {
    connect();
    typeNumbers("2", "120", "30", "3", "45");
    // Write reads all five boxes into the record before queueing; the address is typed, but only
    // the time and port values are checked here.
    OnWrite(engine, record, controls, texts);
    EXPECT_TRUE(controls.warnings.empty());
    EXPECT_TRUE(engine.isWriteBusy());
    EXPECT_FALSE(engine.isReadBusy());
    EXPECT_EQ(popAll(stack), kWriteSendOrder);
    EXPECT_EQ(record.values.retrigSeconds, 120);
    EXPECT_EQ(record.values.runSeconds, 30);
    EXPECT_EQ(record.values.portNumber, 3);
    EXPECT_EQ(record.values.backStopMinutes, 45);
}

TEST_F(SettingsCommandsTest, ReadQueuesTheReadBackWithoutTouchingTheBoxes) {
    connect();
    // "abc" in the retrigger box would fail a Write check, but Read never looks at the boxes.
    typeNumbers("2", "abc", "5", "3", "45");
    OnRead(engine, controls, texts);
    EXPECT_TRUE(controls.warnings.empty()) << "Read does not check the boxes";
    EXPECT_TRUE(engine.isReadBusy());
    EXPECT_FALSE(engine.isWriteBusy());
    EXPECT_EQ(popAll(stack), kReadSendOrder);
    // The press neither checks nor rewrites the box; only a later read-back changes it.
    EXPECT_EQ(controls.text(ctl::RetrigTime), "abc");
}

TEST_F(SettingsCommandsTest, WriteGoesOutBeforeTheRestOfAConnectBatch) {
    connect();
    // The connect batch is queued first and the Write is pushed after it, yet the Write's codes
    // come out ahead because later pushes are taken first.
    engine.QueueConnectBatch();
    const int connectCodes = stack.GetCount();
    OnWrite(engine, record, controls, texts);
    const std::vector<int> sent = popAll(stack);
    // That is ten more codes than the connect batch alone, with the batch intact behind the
    // Write's.
    ASSERT_EQ(int(sent.size()), connectCodes + 10);
    EXPECT_EQ(std::vector<int>(sent.begin(), sent.begin() + 10), kWriteSendOrder);
    // The batch then follows in its own order, beginning with CMD_GET_STATUS.
    EXPECT_EQ(sent[10], CMD_GET_STATUS) << "then the Connect batch from its start";
}

TEST_F(SettingsCommandsTest, ButtonPreconditionsAndTheirMessages) {
    enum class Button { Write, Read };
    struct Case {
        const char* what;
        Button button;
        bool connected, writeBusy, readBusy;
        QString message;  // empty: accepted
        int queued;
    };
    // The other button's busy flag is checked before the port, so "Write while reading, no port"
    // gets the Rx message and not the no-port one. Pressing the button that is already busy is
    // accepted and queues its full set again: 10 codes for Write, 5 for Read.
    const Case cases[] = {
        {"Write while reading", Button::Write, true, false, true, "Wait for Rx to complete", 0},
        {"Write while reading, no port", Button::Write, false, false, true,
         "Wait for Rx to complete", 0},
        {"Write without a port", Button::Write, false, false, false, "Error \nNo port open", 0},
        {"Write while writing", Button::Write, true, true, false, "", 10},
        {"Read while writing", Button::Read, true, true, false, "Wait for Tx to complete", 0},
        {"Read while writing, no port", Button::Read, false, true, false, "Wait for Tx to complete",
         0},
        {"Read without a port", Button::Read, false, false, false, "Error \nNo port open", 0},
        {"Read while reading", Button::Read, true, false, true, "", 5},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty stack, no warnings and its own flags, because an accepted
        // press sets a busy flag that would otherwise carry into the next case.
        stack.Clear();
        controls.warnings.clear();
        engine.stateForTesting().connected = c.connected;
        engine.stateForTesting().writeBusy = c.writeBusy;
        engine.stateForTesting().readBusy = c.readBusy;
        if (c.button == Button::Write)
            OnWrite(engine, record, controls, texts);
        else
            OnRead(engine, controls, texts);

        if (c.message.isEmpty())
            EXPECT_TRUE(controls.warnings.empty()) << c.what;
        else
            EXPECT_EQ(controls.warnings, std::vector<QString>{c.message}) << c.what;
        // A refused press queues nothing; an accepted one queues its full set on the emptied
        // stack.
        EXPECT_EQ(stack.GetCount(), c.queued) << c.what;
        // A refused press sets no flag; an accepted one sets its own.
        const bool accepted = c.message.isEmpty();
        // For "Write while writing" the flag was already set and stays set. For a refused press,
        // only the flags the case set by hand remain.
        EXPECT_EQ(engine.isWriteBusy(), c.writeBusy || (accepted && c.button == Button::Write))
            << c.what;
        EXPECT_EQ(engine.isReadBusy(), c.readBusy || (accepted && c.button == Button::Read))
            << c.what;
    }
}

// connect() is never called, so the port is closed. The typed 50 would fail the range check, but
// the port check comes first and returns before the boxes are read.
TEST_F(SettingsCommandsTest, WriteChecksThePortBeforeTheRetriggerTime) {
    typeNumbers("2", "50", "10", "2", "15");
    record.values.retrigSeconds = 120;
    OnWrite(engine, record, controls, texts);
    EXPECT_EQ(controls.warnings, std::vector<QString>{"Error \nNo port open"});
    // The record still holds the 120 set by hand, so the boxes were not read into it.
    EXPECT_EQ(record.values.retrigSeconds, 120) << "the boxes were not read";
    EXPECT_EQ(stack.GetCount(), 0);
}

TEST_F(SettingsCommandsTest, RetriggerTimeOutsideItsRangeStopsWrite) {
    struct Case {
        QString typed;
        bool accepted;
    };
    // 0 is accepted alongside 100 to 250, while 50, 99, 251 and 65000 are refused; 65000 passes
    // the box's own 0 to 65000 check and is stopped only by this range.
    const Case cases[] = {
        {"50", false}, {"99", false}, {"251", false}, {"65000", false},
        {"0", true},   {"100", true}, {"250", true},
    };
    for (const Case& c : cases) {
        const std::string what = "retrig " + c.typed.toStdString();
        stack.Clear();
        controls.warnings.clear();
        // An accepted case leaves writeBusy set; clearing it here means each case's flag check
        // reflects that case's press alone.
        engine.stateForTesting().writeBusy = false;
        // Connects again on every pass; the stack was cleared just before, so the counts below
        // belong to this case only.
        connect();
        typeNumbers("2", c.typed, "10", "2", "15");
        OnWrite(engine, record, controls, texts);
        if (c.accepted) {
            EXPECT_TRUE(controls.warnings.empty()) << what;
            EXPECT_EQ(stack.GetCount(), 10) << what;
            EXPECT_TRUE(engine.isWriteBusy()) << what;
            // On acceptance the typed value reaches the record.
            EXPECT_EQ(record.values.retrigSeconds, c.typed.toInt()) << what;
        } else {
            EXPECT_EQ(controls.warnings, std::vector<QString>{"Retrig range is \n 100s to 250s"})
                << what;
            EXPECT_EQ(stack.GetCount(), 0) << what;
            EXPECT_FALSE(engine.isWriteBusy()) << what;
            // The refused cases all come before the accepted ones, so this 0 is still the
            // fixture's default: a refused Write left the retrigger time untouched. Reordering the
            // cases would break this check.
            EXPECT_EQ(record.values.retrigSeconds, 0) << what;
            EXPECT_EQ(controls.text(ctl::RetrigTime), c.typed) << what << ": box keeps the typing";
            // Nothing runs, so Read is accepted at once.
            OnRead(engine, controls, texts);
            // After the refused Write the warning count stays at one, so Read adds no message of
            // its own, and it queues its five codes.
            EXPECT_EQ(controls.warnings.size(), 1u) << what;
            EXPECT_EQ(stack.GetCount(), 5) << what;
            // Cleared so that the next pass's Write is not refused with the Rx message.
            engine.stateForTesting().readBusy = false;
        }
    }
}

// A box that fails the check stops Write after the message: nothing queued, no busy bar, the
// focus on the failing box with its text selected, every box still showing what was typed.
TEST_F(SettingsCommandsTest, FailedCheckStopsWriteAtTheFailingBox) {
    struct Case {
        int box;
        QString typed;
        QString message;
    };
    // The ranges per box are: address 1 to 16, retrigger 0 to 65000, run 6 to 59, port 1 to 9 and
    // back-stop 2 to 60. Text that is not a number, or is empty, gets "Enter an integer.", while
    // 99999999999, though beyond the range of int, gets the back-stop range message.
    const Case cases[] = {
        {ctl::MachineAddress, "0", "Enter an integer between 1 and 16."},
        {ctl::RetrigTime, "abc", "Enter an integer."},
        {ctl::RetrigTime, "65001", "Enter an integer between 0 and 65000."},
        {ctl::RunTime, "5", "Enter an integer between 6 and 59."},
        {ctl::RunTime, "", "Enter an integer."},
        {ctl::PortNumber, "x1", "Enter an integer."},
        {ctl::PortNumber, "10", "Enter an integer between 1 and 9."},
        {ctl::BackStopTime, "61", "Enter an integer between 2 and 60."},
        {ctl::BackStopTime, "99999999999", "Enter an integer between 2 and 60."},
    };
    // Connects once; no Write in the loop gets through, so only the Read flag needs resetting at
    // the end of each pass.
    connect();
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure in this pass with the box id and the typed text.
        SCOPED_TRACE(c.box);
        SCOPED_TRACE(c.typed.toStdString());
        controls.warnings.clear();
        controls.focused.clear();
        // All five boxes get valid values first, so the one box overwritten next is the only one
        // that can fail.
        typeNumbers("3", "120", "30", "4", "45");
        controls.setText(c.box, c.typed);
        OnWrite(engine, record, controls, texts);
        EXPECT_EQ(controls.warnings, std::vector<QString>{c.message});
        // There is exactly one focus call, and it lands on the failing box.
        EXPECT_EQ(controls.focused, std::vector<int>{c.box});
        EXPECT_EQ(stack.GetCount(), 0);
        EXPECT_FALSE(engine.isWriteBusy());
        EXPECT_EQ(controls.text(c.box), c.typed) << "the box keeps what was typed";
        // Nothing runs, so Read is accepted at once.
        OnRead(engine, controls, texts);
        EXPECT_EQ(controls.warnings.size(), 1u);
        EXPECT_EQ(stack.GetCount(), 5);
        // Clears the Read's codes and flag so that the next pass's Write is judged on its boxes
        // alone.
        stack.Clear();
        engine.stateForTesting().readBusy = false;
    }
    // Once corrected, the same Write goes out.
    typeNumbers("3", "120", "30", "4", "45");
    controls.warnings.clear();
    // These are the same valid values each pass started with; no box fails now, and the Write
    // queues its full ten codes.
    OnWrite(engine, record, controls, texts);
    EXPECT_TRUE(controls.warnings.empty());
    EXPECT_EQ(popAll(stack), kWriteSendOrder);
}

TEST_F(SettingsCommandsTest, SetDefaultsWhileDisconnectedResetsTheControlsAndSendsNothing) {
    // These values differ from the defaults and are shown in the controls, together with a name, a
    // combo and checkbox states that Set Defaults should overwrite.
    record.values = {.address = 7,
                     .retrigSeconds = 200,
                     .backStopMinutes = 40,
                     .runSeconds = 30,
                     .portNumber = 5};
    record.showInControls();
    controls.setText(ctl::MachineName, "Old Name");
    controls.setComboIndex(ctl::AuxInMode, 0);
    controls.setChecked(ctl::AuxOutNormallyClosed, false);
    controls.setChecked(ctl::VoltageApplied, false);
    controls.setChecked(ctl::PowerSaveOn, true);

    // connect() is not called, yet the press gives no message: Set Defaults has no port
    // precondition.
    OnSetDefaults(record, controls, texts);

    EXPECT_TRUE(controls.warnings.empty());
    EXPECT_EQ(stack.GetCount(), 0);
    // Back-stop, run and retrigger return to 15, 10 and 0, but the address 7 and port 5 set above
    // are kept.
    EXPECT_EQ(controls.text(ctl::BackStopTime), "15");
    EXPECT_EQ(controls.text(ctl::RunTime), "10");
    EXPECT_EQ(controls.text(ctl::RetrigTime), "0");
    EXPECT_EQ(controls.text(ctl::MachineAddress), "7");
    EXPECT_EQ(controls.text(ctl::PortNumber), "5");
    // "SAI" is item 1 of the AuxIn list from the fixture, so the default moved the combo off index
    // 0.
    EXPECT_EQ(controls.text(ctl::AuxInMode), "SAI");
    // Without a table, the default name is empty.
    EXPECT_EQ(controls.text(ctl::MachineName), "");
    EXPECT_TRUE(controls.isChecked(ctl::AuxOutNormallyClosed));
    EXPECT_TRUE(controls.isChecked(ctl::MainFaultNormallyClosed));
    EXPECT_TRUE(controls.isChecked(ctl::TrigRelayNormallyClosed));
    EXPECT_TRUE(controls.isChecked(ctl::VoltageApplied));
    EXPECT_FALSE(controls.isChecked(ctl::PowerSaveOn));

    // The defaults' wire image, settings block and timer block.
    Frame settings{};
    // Frames are built from the record, not from the controls, which shows the defaults reached
    // the record itself. Bytes 3 to 8 and 3 to 6 are the ranges TestMachine stores for the
    // settings and timer blocks.
    Frame timers{};
    record.buildSettingsBlock(settings);
    record.buildTimerBlock(timers);
    EXPECT_EQ(Bytes(settings.begin() + 3, settings.begin() + 9),
              (Bytes{0x00, 0x01, 0x00, 0x00, 0x0F, 0x02}));
    EXPECT_EQ(Bytes(timers.begin() + 3, timers.begin() + 7), (Bytes{0x07, 0x00, 0x0F, 0x0A}));
}

// ---------------------------------------------------------------------------------------------
// Texts from the table

class SettingsCommandsTableTest : public SettingsCommandsTest {
protected:
    // Writes a two-language table into the temp dir. texts was built before the file existed, so
    // loadLanguages must run after the write for the rows to be seen.
    void writeTable() {
        QFile f(dir.filePath("texts.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Row 104 holds the default name, and rows 192, 193, 194 and 200 hold the Rx-busy,
        // no-port, retrigger and Tx-busy messages. The escaped backslash-n in row 193 is written
        // as two characters and becomes a real line break in the loaded message, as "Kein
        // Port\nDE" below shows.
        f.write(
            "Languages:English 09;Deutsch 07;\n"
            "Names:English;Deutsch;\n"
            "104;default name;Unit EN;Einheit DE;\n"
            "192;;Rx busy EN;Rx busy DE;\n"
            "193;;No port EN;Kein Port\\nDE;\n"
            "194;;Retrig EN;Retrig DE;\n"
            "200;;Tx busy EN;Tx busy DE;\n");
        f.close();
        texts.loadLanguages();
    }
};

TEST_F(SettingsCommandsTableTest, MessagesComeFromTheTableInTheCurrentLanguage) {
    writeTable();
    // Language 1 is the second column, so every message below comes out in that language.
    texts.applyLanguage(controls, 1);
    // Write and Read without a port give the no-port message twice before connect() is called; the
    // boxes are still empty, but the port check comes first.
    OnWrite(engine, record, controls, texts);
    OnRead(engine, controls, texts);
    connect();
    // The busy flags are set and cleared by hand around each press, so exactly one precondition
    // fails each time.
    engine.stateForTesting().readBusy = true;
    OnWrite(engine, record, controls, texts);
    engine.stateForTesting().readBusy = false;
    engine.stateForTesting().writeBusy = true;
    OnRead(engine, controls, texts);
    engine.stateForTesting().writeBusy = false;
    // 99 passes the box checks but is below the retrigger range, which gives the fifth message.
    typeNumbers("2", "99", "10", "2", "15");
    OnWrite(engine, record, controls, texts);
    EXPECT_EQ(controls.warnings, (std::vector<QString>{"Kein Port\nDE", "Kein Port\nDE",
                                                       "Rx busy DE", "Tx busy DE", "Retrig DE"}));
}

TEST_F(SettingsCommandsTableTest, SetDefaultsReturnsToTheSystemLanguageForLaterLookups) {
    // Replacing the system language source makes the result independent of the machine running the
    // test; the checks below show it leads Set Defaults to language 1.
    texts.setSystemLanguageSource([] { return QStringLiteral("0407"); });
    writeTable();
    controls.setComboItems(ctl::Language, {"English", "Deutsch"}, 0);
    // Language 0 is current when Set Defaults runs.
    texts.applyLanguage(controls, 0);

    OnSetDefaults(record, controls, texts);

    // Row 104's default name is taken from language 0, so the name is filled in before the
    // language switch.
    EXPECT_EQ(controls.text(ctl::MachineName), "Unit EN")
        << "the name is taken before the language changes";
    EXPECT_EQ(texts.currentLanguage(), 1);
    EXPECT_EQ(controls.comboIndex(ctl::Language), 1);
    // A later lookup, here the no-port message from an unconnected Read, uses the language Set
    // Defaults chose.
    OnRead(engine, controls, texts);
    EXPECT_EQ(controls.warnings, std::vector<QString>{"Kein Port\nDE"});
}

// ---------------------------------------------------------------------------------------------
// With the engine: the frames on the line and the read-back

// A machine that stores what it is sent and answers reads from what it holds.
struct TestMachine {
    std::array<uint8_t, 6> settings{};  // frame bytes 3..8
    std::array<uint8_t, 4> timers{};    // frame bytes 3..6
    std::array<uint8_t, 16> name{};     // two halves of frame bytes 3..10
    // This is the byte the CMD_GET_STATUS reply carries at offset 7; with it, the write test
    // expects BattOk and SysOk to be checked.
    uint8_t status = 0x87;

    // Every reply is 12 bytes, with the request's code echoed at offset 2 and zeros elsewhere. Set
    // codes store the payload and get a bare echo, and get codes return what was stored, so a
    // write followed by a read returns exactly what was written. Unknown codes get the bare echo
    // too.
    std::vector<uint8_t> answer(const std::vector<uint8_t>& frame) {
        std::vector<uint8_t> reply(12, 0);
        const int code = frame[2];
        reply[2] = uint8_t(code);
        switch (code) {
            case CMD_SET_SETTINGS:
                std::copy(frame.begin() + 3, frame.begin() + 9, settings.begin());
                break;
            case CMD_SET_TIMERS:
                std::copy(frame.begin() + 3, frame.begin() + 7, timers.begin());
                break;
            case CMD_SET_NAME_1:
                std::copy(frame.begin() + 3, frame.begin() + 11, name.begin());
                break;
            case CMD_SET_NAME_2:
                // The second name frame fills the back eight bytes, so the two halves together
                // make the 16-byte name.
                std::copy(frame.begin() + 3, frame.begin() + 11, name.begin() + 8);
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
            default:
                break;
        }
        return reply;
    }
};

class SettingsCommandsEngineTest : public SettingsCommandsTest {
protected:
    SettingsCommandsEngineTest() {
        // The lambda captures this and reaches machine only when the engine sends a frame, by
        // which time construction is complete.
        port.responder = [this](const std::vector<uint8_t>& f) { return machine.answer(f); };
    }
    TestMachine machine;
};

TEST_F(SettingsCommandsEngineTest, WriteSendsTheControlsAsTheyStandAndReadsBackTheMachine) {
    connect();
    // The name is shorter than 16 characters, so the two name frames carry it padded out to full
    // length.
    controls.setText(ctl::MachineName, "ABC");
    controls.setComboIndex(ctl::AuxOutMode, 1);
    controls.setComboIndex(ctl::AuxInMode, 0);
    controls.setComboIndex(ctl::MainFaultMode, 1);
    controls.setComboIndex(ctl::TrigRelayMode, 0);
    controls.setChecked(ctl::AuxOutNormallyClosed, false);  // 0x80
    controls.setChecked(ctl::AuxOutLatching, true);
    controls.setChecked(ctl::MainFaultNormallyClosed, true);
    controls.setChecked(ctl::MainFaultLatching, false);  // 0x03
    controls.setChecked(ctl::TrigRelayNormallyClosed, true);
    controls.setChecked(ctl::TrigRelayLatching, true);
    controls.setChecked(ctl::PowerSaveOn, true);  // 0x01
    controls.setChecked(ctl::VoltageApplied, false);
    controls.setChecked(ctl::FaultSuppressOn, true);  // 0x04
    typeNumbers("2", "120", "30", "3", "45");

    OnWrite(engine, record, controls, texts);
    // Eight ticks take the four writes and their replies. The read-back codes have not gone out
    // yet, so the controls can still change before it arrives.
    ticks(8);  // the four writes are out and answered
    ASSERT_EQ(port.codesWritten(), (std::vector<int>{4, 8, 10, 12}));

    // The user fiddles before the read-back arrives; the machine's values win.
    controls.setText(ctl::MachineName, "zzz");
    controls.setComboIndex(ctl::AuxOutMode, 0);
    // Every checkbox is cleared except VoltageApplied, which is set. Each state that now differs
    // from what was written shows, below, that the read-back overwrote it.
    for (int id : {ctl::AuxOutNormallyClosed, ctl::AuxOutLatching, ctl::MainFaultNormallyClosed,
                   ctl::MainFaultLatching, ctl::TrigRelayNormallyClosed, ctl::TrigRelayLatching,
                   ctl::PowerSaveOn, ctl::VoltageApplied, ctl::FaultSuppressOn})
        controls.setChecked(id, id == ctl::VoltageApplied);
    // 7 would be refused by a Write, but the read-back simply replaces it with 120.
    controls.setText(ctl::RetrigTime, "7");

    ticks(13);  // 21 ticks after the press

    const std::vector<std::vector<uint8_t>> frames = port.framesWritten();
    // There are ten frames, the full Write set. Frames 0 to 3 were built from the controls as they
    // stood when each was sent, which here is before the changes above.
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(frames[0],
              (Bytes{0x00, 0x00, 0x04, 0x01, 0x00, 0x01, 0x00, 0x83, 0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(frames[1],
              (Bytes{0x00, 0x00, 0x08, 0x02, 0x78, 0x2D, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(frames[2],
              (Bytes{0x00, 0x00, 0x0A, 0x41, 0x42, 0x43, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00}));
    EXPECT_EQ(frames[3],
              (Bytes{0x00, 0x00, 0x0C, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00}));
    EXPECT_EQ(port.codesWritten(), kWriteSendOrder);

    // Read back: what the machine stored after the writes.
    EXPECT_EQ(controls.text(ctl::MachineName), "ABC             ") << "received blanks stay";
    // The name comes back as all 16 stored characters, trailing blanks included, both in the box
    // and in the record.
    EXPECT_EQ(record.heldName, "ABC             ");
    EXPECT_EQ(controls.comboIndex(ctl::AuxOutMode), 1);
    EXPECT_FALSE(controls.isChecked(ctl::AuxOutNormallyClosed));
    EXPECT_TRUE(controls.isChecked(ctl::AuxOutLatching));
    EXPECT_TRUE(controls.isChecked(ctl::MainFaultNormallyClosed));
    EXPECT_FALSE(controls.isChecked(ctl::MainFaultLatching));
    EXPECT_TRUE(controls.isChecked(ctl::TrigRelayNormallyClosed));
    EXPECT_TRUE(controls.isChecked(ctl::TrigRelayLatching));
    EXPECT_TRUE(controls.isChecked(ctl::PowerSaveOn));
    EXPECT_FALSE(controls.isChecked(ctl::VoltageApplied));
    EXPECT_TRUE(controls.isChecked(ctl::FaultSuppressOn));
    EXPECT_EQ(controls.text(ctl::RetrigTime), "120");
    EXPECT_EQ(controls.text(ctl::RunTime), "30");
    EXPECT_EQ(controls.text(ctl::BackStopTime), "45");
    // The closing status poll lit the indicators.
    EXPECT_TRUE(controls.isChecked(ctl::BattOk));
    EXPECT_TRUE(controls.isChecked(ctl::SysOk));

    // The write's flag and the progress bar both run out 21 ticks after the press.
    EXPECT_FALSE(engine.isWriteBusy()) << "cleared by the bar on the 21st tick";
    EXPECT_EQ(controls.progress(ctl::TransferProgress), 0);
    EXPECT_TRUE(controls.warnings.empty());
}

TEST_F(SettingsCommandsEngineTest, PayloadsAreBuiltWhenEachFrameGoesOut) {
    connect();
    controls.setText(ctl::MachineName, "BEFORE");
    typeNumbers("2", "120", "30", "3", "45");
    OnWrite(engine, record, controls, texts);
    // After one tick, only the settings frame has gone out.
    ticks(1);  // the settings block is out
    // Set Defaults during the Write changes what the remaining writes send, timers included.
    OnSetDefaults(record, controls, texts);
    // Six more ticks, seven in all, put the timer frame and both name frames on the line, making
    // four frames in total.
    ticks(6);

    const std::vector<std::vector<uint8_t>> frames = port.framesWritten();
    ASSERT_EQ(frames.size(), 4u);
    // This timer frame differs from the one the typed values gave in the previous test, because
    // its payload was read from the record after Set Defaults.
    EXPECT_EQ(frames[1],
              (Bytes{0x00, 0x00, 0x08, 0x02, 0x00, 0x0F, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(frames[2],
              (Bytes{0x00, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00}));
    // Set Defaults cleared the held name, and the name frames went out blank.
    EXPECT_EQ(record.heldName, "");
}

TEST_F(SettingsCommandsEngineTest, ReadBringsTheMachinesValuesIntoTheControls) {
    connect();
    // These are raw bytes the machine will return on the matching get codes.
    machine.settings = {0x11, 0x00, 0x01, 0x02, 0x20, 0xF8};
    machine.timers = {0x05, 0x32, 0x00, 0x0C};
    // A zero byte sits inside the name and ends it at "SMOKE-1 HALL"; the "XYZ" after it is never
    // shown.
    const char name[16] = {'S', 'M', 'O', 'K', 'E', '-', '1', ' ',
                           'H', 'A', 'L', 'L', 0,   'X', 'Y', 'Z'};
    std::copy(name, name + 16, machine.name.begin());

    OnRead(engine, controls, texts);
    // Eleven ticks bring in all five replies, and the bar keeps running after that.
    ticks(11);

    EXPECT_EQ(port.codesWritten(), kReadSendOrder);
    EXPECT_EQ(controls.comboIndex(ctl::AuxOutMode), 1);
    EXPECT_EQ(controls.comboIndex(ctl::AuxInMode), 0);
    EXPECT_EQ(controls.comboIndex(ctl::MainFaultMode), 1);
    // The received trigger-relay mode selects no item, leaving the combo at -1 with empty text.
    EXPECT_EQ(controls.comboIndex(ctl::TrigRelayMode), -1);
    EXPECT_EQ(controls.text(ctl::TrigRelayMode), "");
    for (int id : {ctl::AuxOutNormallyClosed, ctl::AuxOutLatching, ctl::MainFaultNormallyClosed,
                   ctl::MainFaultLatching, ctl::TrigRelayNormallyClosed, ctl::TrigRelayLatching})
        EXPECT_TRUE(controls.isChecked(id)) << id;
    EXPECT_FALSE(controls.isChecked(ctl::PowerSaveOn));
    EXPECT_FALSE(controls.isChecked(ctl::VoltageApplied));
    EXPECT_FALSE(controls.isChecked(ctl::FaultSuppressOn));
    EXPECT_EQ(controls.text(ctl::MachineAddress), "5");
    EXPECT_EQ(controls.text(ctl::RetrigTime), "50");
    EXPECT_EQ(controls.text(ctl::BackStopTime), "0");
    EXPECT_EQ(controls.text(ctl::RunTime), "12");
    EXPECT_EQ(controls.text(ctl::MachineName), "SMOKE-1 HALL");
    EXPECT_TRUE(engine.isReadBusy()) << "the bar is still running";

    // A Write now waits for the read's bar; once that is done, the received back-stop of 0
    // fails the check, and once corrected the received retrigger time of 50 is refused.
    OnWrite(engine, record, controls, texts);
    // The Write is refused on the read's flag before any box is checked.
    EXPECT_EQ(controls.warnings, std::vector<QString>{"Wait for Rx to complete"});
    // The read's flag still holds 20 ticks after its press and clears on the 21st.
    ticks(9);
    EXPECT_TRUE(engine.isReadBusy()) << "20 ticks after the press";
    ticks(1);
    EXPECT_FALSE(engine.isReadBusy()) << "21 ticks after the press";
    stack.Clear();  // the idle batch the engine queued meanwhile
    // Now the read-back values in the boxes are checked: a back-stop of 0 is below its 2 to 60
    // range, and the Write stops there with that box focused.
    OnWrite(engine, record, controls, texts);
    EXPECT_EQ(controls.warnings.back(), "Enter an integer between 2 and 60.");
    EXPECT_EQ(controls.focused.back(), ctl::BackStopTime);
    EXPECT_EQ(stack.GetCount(), 0);
    controls.setText(ctl::BackStopTime, "20");
    // With the back-stop fixed, every box passes and the received 50 is then refused by the
    // retrigger range, so the box checks run before the range check.
    OnWrite(engine, record, controls, texts);
    EXPECT_EQ(controls.warnings.back(), "Retrig range is \n 100s to 250s");
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_FALSE(engine.isWriteBusy());
}

TEST_F(SettingsCommandsEngineTest, ReadWaitsForTheWriteBarAndASecondWriteStacksOnTop) {
    connect();
    // A retrigger time of 0 is in range, so this Write is accepted.
    typeNumbers("2", "0", "10", "2", "15");
    OnWrite(engine, record, controls, texts);
    ticks(5);
    // Five ticks after the press, the bar shows 25.
    EXPECT_EQ(controls.progress(ctl::TransferProgress), 25);

    OnRead(engine, controls, texts);
    // Read is refused while the write's flag is set.
    EXPECT_EQ(controls.warnings, std::vector<QString>{"Wait for Tx to complete"});

    const int waiting = stack.GetCount();
    // A second Write during the first is accepted, and its ten codes go on top of the first
    // Write's remaining ones.
    OnWrite(engine, record, controls, texts);
    EXPECT_EQ(stack.GetCount(), waiting + 10);
    // The second press does not restart the bar.
    EXPECT_EQ(controls.progress(ctl::TransferProgress), 25) << "the bar runs on from where it was";
    ticks(2);  // the reply to SET_NAME_1 is read and the next frame goes out
    // Two ticks later, seven after the first press, the bar shows 35.
    EXPECT_EQ(controls.progress(ctl::TransferProgress), 35);
    // Three frames of the first Write are out, then code 4 of the second.
    EXPECT_EQ(port.codesWritten(), (std::vector<int>{4, 8, 10, 4}))
        << "the second Write goes out before the rest of the first";

    ticks(13);
    // The flag still counts from the first press, set after 20 ticks and cleared on the 21st, even
    // though the second Write added codes.
    EXPECT_TRUE(engine.isWriteBusy()) << "20 ticks after the first press";
    ticks(1);
    EXPECT_FALSE(engine.isWriteBusy());
    // Once the write's flag is clear, Read is accepted with no new message.
    OnRead(engine, controls, texts);
    EXPECT_EQ(controls.warnings.size(), 1u) << "Read accepted";
    EXPECT_TRUE(engine.isReadBusy());
}

}  // namespace
}  // namespace kelo
