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

    // State (owned here, on behalf of the main window).
    bool connected = false;
    int replyCountdown = 0;
    bool writeBusy = false;
    bool readBusy = false;
    bool firstPoll = true;
    int nextEventAddress = 0;
    int eventFetchAddress = 0;
    int getAllAddress = 0;
    QString versionText = QStringLiteral("1vXX");
    Frame commandFrame{};
    Frame replyFrame{};

    MsgStack& stack() { return m_stack; }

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
    // The table's text for `id` in the current language, else `fallback`.
    QString lookup(int id, const QString& fallback) const;

    ISerialPort& m_port;
    MsgStack& m_stack;
    IMillisClock& m_clock;
    IControlAccess& m_controls;
    const TextTable& m_texts;
    ExchangeHooks& m_hooks;
};

}  // namespace kelo
