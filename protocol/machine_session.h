#pragma once

#include "link/msg_stack.h"
#include "protocol/clock_service.h"
#include "protocol/event_list.h"
#include "protocol/exchange_engine.h"
#include "protocol/machine_settings.h"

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
    MachineSession(ISerialPort& port, IMillisClock& clock, IControlAccess& controls,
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

    // One exchange tick: the engine's, then what follows from it (the end of a Get All
    // download that stopped at an incomplete reply or a lost link).
    void OnExchangeTick() {
        m_engine.OnExchangeTick();
        m_events.afterExchangeTick();
    }

private:
    MsgStack m_stack;
    MachineSettingsRecord m_settings;
    MachineClock m_clock;
    ExchangeEngine m_engine;
    EventList m_events;
};

}  // namespace kelo
