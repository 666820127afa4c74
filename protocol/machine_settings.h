#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "protocol/commands.h"

namespace kelo {

class IControlAccess;
class TextTable;

// The machine settings record. Five integers live here (shown in edit boxes 1002, 1003,
// 1004, 1005 and 1024); every other field lives only in its control and is read from it
// when a frame is built.
struct MachineSettings {
    int32_t address = 2;
    int32_t retrigSeconds = 0;
    int32_t backStopMinutes = 15;
    int32_t runSeconds = 10;
    int32_t portNumber = 2;
};

// Result of scanning an edit box's text as a decimal integer.
enum class ScanResult { Ok, NoNumber, OutOfRange };
// Leading white space, optional sign, digits; the rest is ignored. Numbers that do not fit
// 32 bits give OutOfRange (the value is then clamped to the 32-bit limit in `value`).
ScanResult scanInteger(const QString& text, int32_t& value);

class MachineSettingsRecord {
public:
    MachineSettingsRecord(IControlAccess& controls, const TextTable& texts);

    MachineSettings values;
    // The window's copy of the machine name, printed by the settings report.
    QString heldName;
    // Receive buffer of the name: bytes 1..16 take the two halves, byte 17 stays 0
    // (index 0 unused, to keep the byte numbers of the wire description).
    std::array<uint8_t, 18> nameBuffer{};

    // Reads and range-checks the five edit boxes in the fixed order address, retrig, run,
    // port number, back-stop; stops at the first failure with a message and focus on the box.
    bool collectFromControls();
    // Writes the five integers into their edit boxes (the window must not treat this as a
    // user edit).
    void showInControls();
    // Write's limits; false when the retrigger time was refused (message shown, nothing more).
    bool applyWriteLimits();

    void buildSettingsBlock(Frame& frame) const;
    void buildTimerBlock(Frame& frame) const;
    void buildNameHalf(Frame& frame, int half);
    void applySettingsBlock(const Frame& reply);
    void applyTimerBlock(const Frame& reply);
    void applyNameHalf(const Frame& reply, int half);

    // Set Defaults' share: name, combos, check boxes, timers (address and port unchanged).
    // The language step of Set Defaults is done by the caller.
    void applyDefaults();

    // Change rules of the address box and the port-number box (user edits only).
    void OnAddressChanged();
    void OnPortNumberChanged();

    // True while showInControls or collectFromControls runs: change notifications that arrive
    // then come from the program, not from the user, and must not run the change rules.
    bool isUpdatingControls() const { return m_updating; }

private:
    IControlAccess& m_controls;
    const TextTable& m_texts;
    bool m_updating = false;
};

}  // namespace kelo
