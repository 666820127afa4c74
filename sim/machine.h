#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/wire.h"

namespace kelo::sim {

// Everything the simulated machine remembers. Plain values, so a copy is a snapshot.
struct MachineState {
    // Name, 16 single bytes as the two name halves carry them; blank padded like a written name.
    std::array<uint8_t, 16> name{'K', 'E', 'L', 'O', ' ', 'S', 'I', 'M',
                                 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // Settings block, frame bytes 3..8, held as written (no range check, like the timers).
    uint8_t auxOutMode = 0;
    uint8_t auxInMode = 1;
    uint8_t mainFaultMode = 0;
    uint8_t trigRelayMode = 0;
    uint8_t contact = 0x0F;
    uint8_t options = 0x02;
    // Timer block, frame bytes 3..6.
    uint8_t address = 2;
    uint8_t retrigSeconds = 0;
    uint8_t backStopMinutes = 15;
    uint8_t runSeconds = 10;

    int64_t serviceTime = 0;  // seconds since 1970 UTC
    uint8_t status = kBattOk | kMainsOk | kReady | kSysOk;
    std::string version = "2v05";  // at most 8 bytes go on the wire

    // The running clock: clockBase seconds at the UTC instant clockSetAtMs.
    int64_t clockBase = 0;
    int64_t clockSetAtMs = 0;
    bool clockRunning = true;

    // Calibration: runs from calibrationStartMs for calibrationMs, reporting 0..99, then 100.
    bool calibrating = false;
    int64_t calibrationStartMs = 0;
    int64_t calibrationMs = 20000;

    // Event log: 8160 bytes of 6-byte records; the pointer counts the bytes written. A full log
    // wraps: the next record goes to address 0 and the pointer starts again from there.
    std::array<uint8_t, kLogBytes> log{};
    int eventPointer = 0;

    // The settings writes (codes 4, 8, 10, 12) are answered but change nothing, as on a
    // machine whose settings memory refuses them: what the tool's check after Write must catch.
    bool ignoreSettingsWrites = false;
};

// One event record as the log stores it.
struct EventRecord {
    int64_t timestamp = 0;  // seconds since 1970 UTC; the log keeps the low 32 bits
    uint8_t code = 0;
    uint8_t detail = 0;
};

// The machine: answers command frames from its state. Time comes in as UTC milliseconds
// since 1970 from the caller, so tests can hold it still.
class Machine {
public:
    Machine() = default;
    explicit Machine(MachineState state) : m_state(std::move(state)) {}

    // The 12-byte reply to one 12-byte command frame. Write commands change the state.
    std::vector<uint8_t> handleFrame(const uint8_t* frame, int64_t nowMs);

    const MachineState& state() const { return m_state; }
    // For option and state-file handling; counts as a change.
    MachineState& editState() {
        ++m_revision;
        return m_state;
    }
    // Goes up with every change of the state, so the caller knows when to save it.
    uint64_t revision() const { return m_revision; }

    int64_t clockAt(int64_t nowMs) const;
    void setClock(int64_t seconds, int64_t nowMs);
    int calibrationProgress(int64_t nowMs) const;
    void startCalibration(int64_t nowMs);

    void appendEvent(const EventRecord& record);
    // The 6 bytes at a byte address of the log; zeros outside it and where nothing was written.
    std::array<uint8_t, kRecordSize> recordAt(int address) const;
    EventRecord decodedAt(int address) const;
    void clearEvents();

private:
    MachineState m_state;
    uint64_t m_revision = 0;
};

// Events that make a plausible log: listed event codes only (an unlisted one would end a
// download), with sensible detail bytes for input and status changes.
class EventGenerator {
public:
    EventRecord next(int64_t timestamp);

private:
    size_t m_index = 0;
};

// Fills the log with `count` generated records, the last one `spacingSeconds` before `now`
// (machine clock seconds), the others evenly before it. More than the log holds wraps it.
void seedEvents(Machine& machine, int count, int64_t nowClock, int64_t spacingSeconds = 2437);

// Records from text, one a line: "timestamp code [detail]", numbers decimal or 0x-hex; blank
// lines and lines starting with '#' are skipped. Returns false with a message naming the line.
bool parseEventLines(const std::string& text, std::vector<EventRecord>& out, std::string& error);

}  // namespace kelo::sim
