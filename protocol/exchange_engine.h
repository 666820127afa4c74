#pragma once

#include <QString>
#include <functional>
#include <utility>

#include "link/msg_stack.h"
#include "protocol/command_table.h"
#include "protocol/commands.h"

namespace kelo {

class ISerialPort;
class IMillisClock;
class IControlAccess;
class TextTable;

// The timer-driven exchange with the machine: one command outstanding at a time, a break of
// at least 6 ms before each 12-byte frame, the reply read two ticks (240 ms) after the send.
// The owner calls OnExchangeTick every 120 ms and gives the engine its table of commands,
// which builds the payloads and handles the replies.
class ExchangeEngine {
public:
    static constexpr int kTickMs = 120;
    static constexpr int kBreakMs = 6;
    static constexpr int kEventPointerPollsAtConnect = 52;
    static constexpr int kCalibrationStartsAtConnect = 5;

    ExchangeEngine(ISerialPort& port, MsgStack& stack, IMillisClock& clock,
                   IControlAccess& controls, const TextTable& texts);

    // The commands whose payloads the engine builds and whose replies it routes; without a
    // table, frames carry only their code and replies only show in the status line.
    void setCommands(CommandTable commands) { m_commands = std::move(commands); }
    // When set: called each time the idle batch has been queued.
    std::function<void()> afterIdleBatch;

    void OnExchangeTick();
    bool SendNextCommand();
    void BuildCommandFrame(int code);
    void QueueConnectBatch();
    void UpdateConnectCaption();

    // Connect button: the whole sequence including the messages. `deviceName` is the device
    // the port number maps to.
    void OnConnect(const QString& deviceName);
    // When set: a further line for "Port open failed", given the device that failed.
    std::function<QString(const QString& deviceName)> openFailureHint;

    // The state of the exchange, as one value.
    struct State {
        bool connected = false;
        int replyCountdown = 0;  // ticks until the reply of the frame sent is read
        bool writeBusy = false;
        bool readBusy = false;
        bool firstPoll = true;  // the next event pointer reply starts the monitor
        int nextEventAddress = 0;
        int eventFetchAddress = 0;
        int getAllAddress = 0;
        QString versionText = QStringLiteral("1vXX");
        // Since the last Connect: replies read whole and replies cut short or missing, and
        // the last event pointer the monitor read (-1 before the first).
        int completeReplies = 0;
        int incompleteReplies = 0;
        int eventPointer = -1;
        Frame commandFrame{};
        Frame replyFrame{};
    };

    bool isConnected() const { return m_state.connected; }
    // Ends the link as the window closes: the port is closed, nothing more is shown.
    void disconnect();

    // Write and Read: the busy bar runs until it is full.
    void beginWrite() { m_state.writeBusy = true; }
    void beginRead() { m_state.readBusy = true; }
    bool isWriteBusy() const { return m_state.writeBusy; }
    bool isReadBusy() const { return m_state.readBusy; }

    // Ticks until the reply of the frame last sent is read: 2 right after a send, 0 when none
    // is awaited.
    int replyCountdown() const { return m_state.replyCountdown; }
    int completeReplies() const { return m_state.completeReplies; }
    int incompleteReplies() const { return m_state.incompleteReplies; }
    // The number of log bytes the machine reported last since Connect, -1 when not known.
    int eventPointer() const { return m_state.eventPointer; }

    // The code of the frame whose reply is awaited, 0 when none is.
    int awaitingReplyTo() const { return m_state.replyCountdown > 0 ? m_state.commandFrame[2] : 0; }
    // The event monitor starts afresh: the next event pointer reply sets its address.
    void resetMonitor();
    // The event monitor goes on from `address`, without the look-back of a first poll: the
    // next event pointer poll fetches the record there if the pointer is beyond it. From
    // kEventLogBytes, a poll only reads the pointer.
    void startMonitorAt(int address);

    // Get All's address: the record the next CMD_GET_ALL frame asks for.
    int getAllAddress() const { return m_state.getAllAddress; }
    void setGetAllAddress(int address) { m_state.getAllAddress = address; }

    const QString& versionText() const { return m_state.versionText; }
    // The frame last sent and the reply last read.
    const Frame& commandFrame() const { return m_state.commandFrame; }
    const Frame& replyFrame() const { return m_state.replyFrame; }

    MsgStack& stack() { return m_stack; }

    // The engine's own commands, for the command table: the status, version, event pointer
    // and calibration replies, and the addresses of the event fetches.
    void onStatusFlags(const Frame& reply);
    void onVersion(const Frame& reply);
    void onEventPointer(const Frame& reply);
    void onCalibration(const Frame& reply);
    void buildEventFetch(Frame& frame) const;
    void buildGetAllFetch(Frame& frame) const;

    // For tests that start from a given state instead of driving the engine there.
    State& stateForTesting() { return m_state; }
    const State& stateForTesting() const { return m_state; }

private:
    bool readReply();  // true when all 12 bytes arrived
    void onIncompleteReply();
    void pushIdleBatch();
    void runProgressAnimation();
    void advanceBusyBar(bool& busy);
    void onLinkLost();
    void sendBreak();

    State m_state;
    ISerialPort& m_port;
    MsgStack& m_stack;
    IMillisClock& m_clock;
    IControlAccess& m_controls;
    const TextTable& m_texts;
    CommandTable m_commands;
};

}  // namespace kelo
