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
class MachineSession final : public ExchangeHooks {
public:
    MachineSession(ISerialPort& port, IMillisClock& clock, IControlAccess& controls,
                   TextTable& texts, WallClock now = systemUtcNow);

    MsgStack stack;
    MachineSettingsRecord settings;
    MachineClock clock;
    ExchangeEngine engine;
    EventList events;

    // One exchange tick: the engine's, then what follows from it (the end of a Get All
    // download that stopped at an incomplete reply or a lost link).
    void OnExchangeTick() {
        engine.OnExchangeTick();
        events.afterExchangeTick();
    }

    // ExchangeHooks: route to the parts above.
    void buildSettingsBlock(Frame& f) override { settings.buildSettingsBlock(f); }
    void buildTimerBlock(Frame& f) override { settings.buildTimerBlock(f); }
    void buildNameHalf(Frame& f, int half) override { settings.buildNameHalf(f, half); }
    void BuildTimePayload(Frame& f) override { clock.BuildTimePayload(f); }
    void applySettingsBlock(const Frame& r) override { settings.applySettingsBlock(r); }
    void applyTimerBlock(const Frame& r) override { settings.applyTimerBlock(r); }
    void applyNameHalf(const Frame& r, int half) override { settings.applyNameHalf(r, half); }
    void OnEventReply(const Frame& r) override { events.OnEventReply(r); }
    void OnGetAllReply(const Frame& r) override { events.OnGetAllReply(r); }
    void OnServiceReply(const Frame& r) override { clock.OnServiceReply(r); }
    void OnClockReply(const Frame& r) override { clock.OnClockReply(r); }
    void RefreshClockText() override { clock.RefreshClockText(); }
};

}  // namespace kelo
