#pragma once

#include <QString>
#include <functional>

#include "link/msg_stack.h"
#include "protocol/commands.h"

namespace kelo {

class ISerialPort;
class IMillisClock;
class IControlAccess;
class TextTable;

// What the engine asks of the other protocol parts: payload builders called when a frame is
// built, and reply handlers called with a complete reply. The defaults do nothing, so the
// engine can be tested alone.
class ExchangeHooks {
public:
    virtual ~ExchangeHooks() = default;
    virtual void buildSettingsBlock(Frame&) {}
    virtual void buildTimerBlock(Frame&) {}
    virtual void buildNameHalf(Frame&, int /*half*/) {}
    virtual void BuildTimePayload(Frame&) {}
    virtual void applySettingsBlock(const Frame&) {}
    virtual void applyTimerBlock(const Frame&) {}
    virtual void applyNameHalf(const Frame&, int /*half*/) {}
    virtual void OnEventReply(const Frame&) {}
    virtual void OnGetAllReply(const Frame&) {}
    virtual void OnServiceReply(const Frame&) {}
    virtual void OnClockReply(const Frame&) {}
    virtual void RefreshClockText() {}
};

// The timer-driven exchange with the machine: one command outstanding at a time, a break of
// at least 6 ms before each 12-byte frame, the reply read two ticks (240 ms) after the send.
// The owner calls OnExchangeTick every 120 ms.
class ExchangeEngine {
public:
    static constexpr int kTickMs = 120;
    static constexpr int kBreakMs = 6;
    static constexpr int kEventPointerPollsAtConnect = 52;
    static constexpr int kCalibrationStartsAtConnect = 5;

    ExchangeEngine(ISerialPort& port, MsgStack& stack, IMillisClock& clock,
                   IControlAccess& controls, const TextTable& texts, ExchangeHooks& hooks);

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
        int eventPointer = -1;      // the last event pointer the machine reported, -1 before
        int repliesComplete = 0;    // replies read whole since the engine was made
        int repliesIncomplete = 0;  // replies that were missing bytes at their reading tick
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
    // The last event pointer reported by the machine, -1 before the first reply.
    int eventPointer() const { return m_state.eventPointer; }
    // Counts of the replies read so far, whole and incomplete: a front end that sends a few
    // commands of its own learns from them whether each was answered.
    int repliesComplete() const { return m_state.repliesComplete; }
    int repliesIncomplete() const { return m_state.repliesIncomplete; }
    // The frame last sent and the reply last read.
    const Frame& commandFrame() const { return m_state.commandFrame; }
    const Frame& replyFrame() const { return m_state.replyFrame; }

    MsgStack& stack() { return m_stack; }

    // For tests that start from a given state instead of driving the engine there.
    State& stateForTesting() { return m_state; }
    const State& stateForTesting() const { return m_state; }

private:
    bool readReply();  // true when all 12 bytes arrived
    void onIncompleteReply();
    void dispatchReply();
    void onStatusFlags();
    void onVersion();
    void onEventPointer();
    void onCalibration();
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
    ExchangeHooks& m_hooks;
};

}  // namespace kelo
