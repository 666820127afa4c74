#pragma once

#include <cstdint>
#include <string>

#include "sim/faults.h"
#include "sim/machine.h"

namespace kelo::sim {

// The state file: "key=value" lines, one key a line, values exactly as written after the '='
// (trailing blanks belong to the value). Texts escape bytes outside printable ASCII and the
// backslash as \xHH. The file that --state-out writes can be fed back through --state-in.
//
// Keys written and read:
//   name (16 bytes; shorter input is blank padded), address, retrig, backstop, run,
//   aux_out_mode, aux_in_mode, main_fault_mode, trig_relay_mode, contact, options, status
//   (bytes, decimal or 0x-hex), version (at most 8 bytes), service and clock (UTC seconds since
//   1970; clock is the value when written and runs on from there), clock_running (0/1),
//   calibration_ms, event_pointer (0..8160), event.ADDR="timestamp code detail" for each
//   record of the log that is not all zeros, and the faults delay_ms, drop_every, short_every,
//   short_length, garbage_every, extra_every, hangup_after.
// Written only, ignored on input: calibration_progress, line (up/down), link, pts,
//   state_in_applied (how many state-in files were applied).
// Read only, applied in file order: events_clear=1 (empty log, pointer 0),
//   event_add=timestamp code [detail] (logs a record at the pointer), calibrate=1 (starts a
//   calibration), hangup=1 (hangs the line up now), release_exclusive=1 (clears an exclusive
//   mode that a client left set on the terminal).

struct LineInfo {
    bool up = false;
    std::string linkPath;
    std::string ptsPath;
    uint64_t stateInApplied = 0;
};

struct StateActions {
    bool hangup = false;
    bool releaseExclusive = false;
};

std::string formatState(const Machine& machine, const FaultPolicy& faults, int64_t nowMs,
                        const LineInfo& line);

// All or nothing: on an error nothing is changed and `error` names the line.
bool applyState(const std::string& text, Machine& machine, FaultPolicy& faults, int64_t nowMs,
                StateActions& actions, std::string& error);

std::string escapeText(const std::string& bytes);
bool unescapeText(const std::string& text, std::string& bytes);

}  // namespace kelo::sim
