#pragma once

#include "link/msg_stack.h"
#include "protocol/clock_service.h"
#include "protocol/event_list.h"
#include "protocol/exchange_engine.h"
#include "protocol/live_display.h"
#include "protocol/machine_settings.h"
#include "protocol/write_verifier.h"

namespace kelo {

class ISerialPort;
class IMillisClock;
class IControlAccess;
class TextTable;

// Everything the main window owns for talking to the machine, wired together: the command
// queue, the engine, the settings record, the event list and the clock. The window holds one
// as a member and binds it to its controls; a command-line front end or a test can hold one
// without any widget.
class MachineSession final : public ExchangeHooks {
public:
    MachineSession(ISerialPort& port, IMillisClock& millis, IControlAccess& controls,
                   TextTable& texts, WallClock now = systemUtcNow);

    ExchangeEngine& engine() { return m_engine; }
    MachineSettingsRecord& settings() { return m_settings; }
    MachineClock& clock() { return m_clock; }
    EventList& events() { return m_events; }
    // The command queue; the one way to it from outside the protocol.
    MsgStack& stack() { return m_stack; }

    WriteVerifier& verifier() { return m_verifier; }
    LiveDisplay& liveDisplay() { return m_live; }

    // The Connect button (Close while connected): a new link, or none, makes what the window
    // shows of the old one stale.
    void OnConnect(const QString& deviceName);

    // One exchange tick: the engine's, then what follows from it (the end of a Get All
    // download that stopped at an incomplete reply or a lost link, the check after Write).
    void OnExchangeTick();

    // The Write button: Write's checks and codes, and the check of what the machine then holds.
    // True when Write queued its codes.
    bool OnWrite(IControlAccess& controls, const TextTable& texts);
    // Read and Connect make an earlier Write's confirmation stale.
    void OnRead(IControlAccess& controls, const TextTable& texts);

    // ExchangeHooks: route to the parts above.
    void buildSettingsBlock(Frame& f) override { m_settings.buildSettingsBlock(f); }
    void buildTimerBlock(Frame& f) override { m_settings.buildTimerBlock(f); }
    void buildNameHalf(Frame& f, int half) override { m_settings.buildNameHalf(f, half); }
    void BuildTimePayload(Frame& f) override { m_clock.BuildTimePayload(f); }
    void applySettingsBlock(const Frame& r) override { m_settings.applySettingsBlock(r); }
    void applyTimerBlock(const Frame& r) override { m_settings.applyTimerBlock(r); }
    void applyNameHalf(const Frame& r, int half) override { m_settings.applyNameHalf(r, half); }
    void OnEventReply(const Frame& r) override { m_events.OnEventReply(r); }
    void OnGetAllReply(const Frame& r) override { m_events.OnGetAllReply(r); }
    void OnServiceReply(const Frame& r) override { m_clock.OnServiceReply(r); }
    void OnClockReply(const Frame& r) override {
        m_clock.OnClockReply(r);
        m_live.onClockReply();
    }
    void RefreshClockText() override {
        m_clock.RefreshClockText();
        m_live.onClockTextRefreshed();
    }

private:
    MsgStack m_stack;
    MachineSettingsRecord m_settings;
    MachineClock m_clock;
    ExchangeEngine m_engine;
    EventList m_events;
    WriteVerifier m_verifier;
    LiveDisplay m_live;
    bool m_wasConnected = false;
};

}  // namespace kelo
