// The Connect button: the Connect batch, opening and configuring the port with their failure
// messages, the Close confirmation, and a Close while a reply is still awaited.

#include <string>

#include "tests/protocol/exchange_engine_fixture.h"

namespace kelo::test {
namespace {

using EngineConnectTest = EngineTest;

std::vector<int> popAll(MsgStack copy) {
    std::vector<int> codes;
    while (copy.GetCount() > 0)
        codes.push_back(copy.Pop());
    return codes;
}

std::vector<int> connectOrder(bool calibrate) {
    std::vector<int> codes = {1, 1, 1, 1};
    if (calibrate)
        codes.insert(codes.end(), 5, 24);
    codes.insert(codes.end(), {13, 3, 9, 11, 7, 19});
    codes.insert(codes.end(), 52, 17);
    return codes;
}

// The batch replaces whatever waited in the queue, resets the monitor and goes out, with
// "Calibrate" checked, with five calibration starts after the status polls.
TEST_F(EngineConnectTest, ConnectBatchSendOrder) {
    for (bool calibrate : {false, true}) {
        SCOPED_TRACE(calibrate ? "Calibrate checked" : "Calibrate clear");
        received.clear();
        stack.Clear();
        stack.Push(CMD_SET_DATE);  // pressed while not connected: never sent
        stack.Push(CMD_GET_ALL);
        engine.stateForTesting().firstPoll = false;
        engine.stateForTesting().nextEventAddress = 120;
        engine.stateForTesting().eventFetchAddress = 114;
        engine.stateForTesting().getAllAddress = 600;
        controls.setChecked(1029, calibrate);

        engine.OnConnect("/dev/ttyTEST");

        const std::vector<int> expected = connectOrder(calibrate);
        EXPECT_EQ(popAll(stack), expected);
        EXPECT_TRUE(engine.stateForTesting().firstPoll);
        EXPECT_EQ(engine.stateForTesting().nextEventAddress, 0);
        EXPECT_EQ(engine.stateForTesting().eventFetchAddress, 0);
        EXPECT_EQ(engine.getAllAddress(), 0);

        // On the wire, one exchange per two ticks from the first tick on.
        tick(int(expected.size()) * 2);
        EXPECT_EQ(received, expected);

        engine.OnConnect("");  // Close; the fake box answers OK
        tick(3);
    }
}

TEST_F(EngineConnectTest, SuccessfulConnect) {
    controls.setProgress(1023, 70);
    engine.OnConnect("/dev/ttyUSB1");
    EXPECT_TRUE(engine.isConnected());
    EXPECT_EQ(port.openedName, "/dev/ttyUSB1");
    EXPECT_EQ(port.log, (std::vector<std::string>{"open:/dev/ttyUSB1", "configure"}));
    EXPECT_EQ(controls.text(1026), "Close");
    EXPECT_EQ(controls.progress(1023), 0);
    EXPECT_TRUE(controls.warnings.empty());
    EXPECT_TRUE(statusHistory().isEmpty());
    EXPECT_TRUE(received.empty());
    tick();
    EXPECT_EQ(received, std::vector<int>{CMD_GET_STATUS});
}

// A port that does not open: the message, with the reason when the port knows one; the batch
// stays queued, unsent, and the next Connect replaces it rather than adding a second one.
TEST_F(EngineConnectTest, OpenFailure) {
    struct Case {
        QString reason;
        QString message;
    };
    const Case cases[] = {
        {"", "Port open failed"},
        {"/dev/ttyUSB1: Permission denied", "Port open failed\n/dev/ttyUSB1: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        controls = FakeControls();
        controls.setProgress(1023, 70);
        port.openSucceeds = false;
        port.openError = c.reason;

        engine.OnConnect("/dev/ttyUSB1");

        EXPECT_EQ(controls.warnings, std::vector<QString>{c.message});
        EXPECT_FALSE(engine.isConnected());
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(controls.progress(1023), 0);
        EXPECT_EQ(popAll(stack), connectOrder(false));
        tick(10);
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(stack.GetCount(), 62);
    }

    port.openSucceeds = true;
    engine.OnConnect("/dev/ttyUSB1");
    EXPECT_TRUE(engine.isConnected());
    EXPECT_EQ(popAll(stack), connectOrder(false));
}

// A port number that maps to no device fails like a missing device, without an open attempt.
TEST_F(EngineConnectTest, NoDeviceForThePortNumber) {
    engine.OnConnect("");
    EXPECT_FALSE(engine.isConnected());
    EXPECT_TRUE(port.log.empty());
    EXPECT_EQ(controls.warnings, std::vector<QString>{"Port open failed\nNo serial device is set "
                                                      "up for this port number."});
}

// Opened but not configurable: the message, caption Connect, and the device released so that
// the next Connect can open it.
TEST_F(EngineConnectTest, ConfigureFailure) {
    port.configureSucceeds = false;
    engine.OnConnect("/dev/ttyUSB1");
    EXPECT_EQ(controls.warnings, std::vector<QString>{"Port Config Failed"});
    EXPECT_FALSE(engine.isConnected());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.log, (std::vector<std::string>{"open:/dev/ttyUSB1", "configure", "close"}));
    EXPECT_EQ(controls.text(1026), "Connect");
    tick(5);
    EXPECT_TRUE(received.empty());

    port.configureSucceeds = true;
    engine.OnConnect("/dev/ttyUSB1");
    EXPECT_TRUE(engine.isConnected());
    EXPECT_EQ(controls.text(1026), "Close");
    EXPECT_EQ(stack.GetCount(), 62);
}

TEST_F(EngineConnectTest, CloseConfirmedStopsTheLink) {
    engine.OnConnect("/dev/ttyUSB1");
    stack.Clear();
    tick();  // the idle batch is queued, no reply awaited
    ASSERT_EQ(engine.stateForTesting().replyCountdown, 0);
    const int queued = stack.GetCount();

    engine.OnConnect("/dev/ttyUSB1");

    EXPECT_EQ(controls.confirmations, std::vector<QString>{"Confirm \n Close Port"});
    EXPECT_FALSE(engine.isConnected());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(controls.text(1071), "STATUS: Link is stopped");
    EXPECT_EQ(controls.text(1026), "Connect");
    EXPECT_EQ(stack.GetCount(), queued);  // the queue keeps its codes
    const size_t sent = received.size();
    tick(10);
    EXPECT_EQ(received.size(), sent);
    EXPECT_EQ(stack.GetCount(), queued);
}

TEST_F(EngineConnectTest, CloseCancelledKeepsTheLink) {
    engine.OnConnect("/dev/ttyUSB1");
    stack.Clear();
    tick();
    const int queued = stack.GetCount();
    const QStringList statusBefore = statusHistory();
    controls.confirmAnswers = {false};

    engine.OnConnect("/dev/ttyUSB1");

    EXPECT_EQ(controls.confirmations.size(), 1u);
    EXPECT_TRUE(engine.isConnected());
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(controls.text(1026), "Close");
    EXPECT_EQ(statusHistory(), statusBefore);
    EXPECT_EQ(stack.GetCount(), queued);
    const size_t sent = received.size();
    tick(2);
    EXPECT_EQ(received.size(), sent + 1);
}

// The reply still awaited is read at its tick: no port, a failing transmit purge, so the queue
// is cleared and the status line changes from the stopped link to no connection.
TEST_F(EngineConnectTest, CloseWhileReplyIsAwaited) {
    engine.OnConnect("/dev/ttyUSB1");
    tick();
    ASSERT_EQ(engine.stateForTesting().replyCountdown, 2);

    engine.OnConnect("/dev/ttyUSB1");
    EXPECT_EQ(statusHistory(), QStringList{"STATUS: Link is stopped"});
    EXPECT_GT(stack.GetCount(), 0);

    tick(2);
    EXPECT_EQ(statusHistory(), (QStringList{"STATUS: Link is stopped", "STATUS: Not connected"}));
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_FALSE(engine.isConnected());
    EXPECT_EQ(controls.text(1026), "Connect");
    EXPECT_TRUE(parts.replyHandlerCalls().empty());
    EXPECT_TRUE(controls.warnings.empty());
}

// The status line of the first complete replies shows "1vXX", the version reply included; the
// machine's own version text from the reply after it on.
TEST_F(EngineConnectTest, VersionTextAfterTheFirstConnect) {
    replies[CMD_GET_VERSION] = frameOf(CMD_GET_VERSION, {'K', '2', '.', '0', '5', 0, 0, 0});
    engine.OnConnect("/dev/ttyUSB1");
    tick(2 * 11 + 1);
    const QStringList history = statusHistory();
    ASSERT_EQ(history.size(), 11);
    for (int i = 0; i < 10; ++i)  // 4 status polls, 5 reads, the version reply
        EXPECT_EQ(history[i], "1vXX)") << i;
    EXPECT_EQ(history[10], "K2.05)");
}

TEST_F(EngineConnectTest, ConnectTextsComeFromTheTable) {
    writeTexts({"187;;Verbinden;", "195;;Port schliessen?;", "196;;STATUS: Angehalten;",
                "197;;Konfiguration fehlgeschlagen;", "198;;Trennen;",
                "199;;Port nicht geoeffnet;"});
    port.openSucceeds = false;
    port.openError = "busy";
    engine.OnConnect("/dev/ttyUSB1");
    port.openSucceeds = true;
    port.configureSucceeds = false;
    engine.OnConnect("/dev/ttyUSB1");
    EXPECT_EQ(controls.warnings,
              (std::vector<QString>{"Port nicht geoeffnet\nbusy", "Konfiguration fehlgeschlagen"}));
    EXPECT_EQ(controls.text(1026), "Verbinden");

    port.configureSucceeds = true;
    engine.OnConnect("/dev/ttyUSB1");
    EXPECT_EQ(controls.text(1026), "Trennen");
    engine.OnConnect("/dev/ttyUSB1");
    EXPECT_EQ(controls.confirmations, std::vector<QString>{"Port schliessen?"});
    EXPECT_EQ(controls.text(1071), "STATUS: Angehalten");
    EXPECT_EQ(controls.text(1026), "Verbinden");
}

}  // namespace
}  // namespace kelo::test
