#pragma once

#include <array>
#include <functional>
#include <initializer_list>

#include "protocol/commands.h"

namespace kelo {

// Fills the payload bytes a command defines; the other bytes keep the previous frame's values.
using PayloadBuilder = std::function<void(Frame&)>;
// Takes a complete 12-byte reply.
using ReplyHandler = std::function<void(const Frame&)>;

// One command code with what the engine does for it: the payload builder called when its frame
// is built and the handler called with its reply. Either may be empty.
struct Command {
    int code = 0;
    PayloadBuilder buildPayload;
    ReplyHandler onReply;
};

// The commands the engine knows, by code. A code not in the table is sent without a payload and
// its reply only shows in the status line.
class CommandTable {
public:
    CommandTable() = default;
    CommandTable(std::initializer_list<Command> commands);

    // Bytes 0 to 2 of `frame` for `code`, then the payload of that code, if it has one.
    void buildFrame(int code, Frame& frame) const;
    // Hands `reply` to the handler of its code (byte 2); false when that code has none.
    bool routeReply(const Frame& reply) const;

private:
    // By code: a frame carries the code in one byte.
    std::array<Command, 256> m_byCode;
};

// Every command the program sends or understands, in one place: a new command is one entry
// here plus its handler. Written against the parts' operations rather than their classes (the
// exchange engine, the settings record, the machine clock and the event list), so that the
// engine's tests can put recorders in place of the other parts.
template <class Engine, class Settings, class Clock, class Events>
CommandTable machineCommands(Engine& engine, Settings& settings, Clock& clock, Events& events) {
    return {
        {CMD_GET_STATUS, {}, [&engine](const Frame& r) { engine.onStatusFlags(r); }},
        {CMD_GET_SETTINGS, {}, [&settings](const Frame& r) { settings.applySettingsBlock(r); }},
        {CMD_SET_SETTINGS, [&settings](Frame& f) { settings.buildSettingsBlock(f); }, {}},
        {CMD_GET_EVENT, [&engine](Frame& f) { engine.buildEventFetch(f); },
         [&events](const Frame& r) { events.OnEventReply(r); }},
        {CMD_GET_TIMERS, {}, [&settings](const Frame& r) { settings.applyTimerBlock(r); }},
        {CMD_SET_TIMERS, [&settings](Frame& f) { settings.buildTimerBlock(f); }, {}},
        {CMD_GET_NAME_1, {}, [&settings](const Frame& r) { settings.applyNameHalf(r, 1); }},
        {CMD_SET_NAME_1, [&settings](Frame& f) { settings.buildNameHalf(f, 1); }, {}},
        {CMD_GET_NAME_2, {}, [&settings](const Frame& r) { settings.applyNameHalf(r, 2); }},
        {CMD_SET_NAME_2, [&settings](Frame& f) { settings.buildNameHalf(f, 2); }, {}},
        {CMD_GET_SERVICE, {}, [&clock](const Frame& r) { clock.OnServiceReply(r); }},
        {CMD_SET_SERVICE, [&clock](Frame& f) { clock.BuildTimePayload(f); }, {}},
        {CMD_GET_CLOCK, {}, [&clock](const Frame& r) { clock.OnClockReply(r); }},
        {CMD_SET_DATE, [&clock](Frame& f) { clock.BuildTimePayload(f); }, {}},
        {CMD_GET_EVENT_POINTER, {}, [&engine](const Frame& r) { engine.onEventPointer(r); }},
        {CMD_GET_VERSION, {}, [&engine](const Frame& r) { engine.onVersion(r); }},
        {CMD_GET_ALL, [&engine](Frame& f) { engine.buildGetAllFetch(f); },
         [&events](const Frame& r) { events.OnGetAllReply(r); }},
        // The calibration commands carry fixed keys that the machine checks.
        {CMD_GET_CALIBRATION,
         [](Frame& f) {
             f[3] = 0x73;
             f[4] = 0x58;
         },
         [&engine](const Frame& r) { engine.onCalibration(r); }},
        {CMD_START_CALIBRATION,
         [](Frame& f) {
             f[3] = 0x6D;
             f[4] = 0x2A;
             f[5] = 0xC4;
             f[6] = 0x19;
         },
         {}},
    };
}

}  // namespace kelo
