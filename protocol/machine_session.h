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
class MachineSession final {
public:
    MachineSession(ISerialPort& port, IMillisClock& millis, IControlAccess& controls,
                   TextTable& texts, WallClock now = systemUtcNow);
    // The engine's command table and callbacks refer to the members.
    MachineSession(const MachineSession&) = delete;
    MachineSession& operator=(const MachineSession&) = delete;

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

private:
    MsgStack m_stack;
    MachineSettingsRecord m_settings;
    MachineClock m_clock;
    ExchangeEngine m_engine;
    EventList m_events;
    WriteVerifier m_verifier;
    LiveDisplay m_live;
    bool m_wasConnected = false;

    // The clock as the command table sees it: a clock reply also tells the live display that
    // the clock line is fresh.
    struct TableClock {
        MachineClock& clock;
        LiveDisplay& live;
        void OnServiceReply(const Frame& r) { clock.OnServiceReply(r); }
        void BuildTimePayload(Frame& f) { clock.BuildTimePayload(f); }
        void OnClockReply(const Frame& r) {
            clock.OnClockReply(r);
            live.onClockReply();
        }
    };
    TableClock m_tableClock{m_clock, m_live};
};

}  // namespace kelo
