#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "controls/control_ids.h"
#include "link/port_naming.h"
#include "protocol/commands.h"

namespace kelo {

class IControlAccess;
class TextTable;

// The defaults and ranges of the settings, in one place.
//
// A numeric field: its edit box, its value when the window starts, its value after Set Defaults
// (kUnchanged: Set Defaults leaves it), the range its box accepts, and the value that Write's
// limits and the change rules put in place of one outside that range.
struct NumericField {
    int controlId;
    int32_t atStart;
    int32_t afterDefaults;
    int32_t low;
    int32_t high;
    int32_t whenOutside;
};
inline constexpr int32_t kUnchanged = -1;

namespace field {
inline constexpr NumericField Address{ctl::MachineAddress, 2, kUnchanged, 1, 16, 2};
inline constexpr NumericField RetrigTime{ctl::RetrigTime, 0, 0, 0, 65000, 0};
inline constexpr NumericField RunTime{ctl::RunTime, 10, 10, 6, 59, 6};
inline constexpr NumericField PortNumber{ctl::PortNumber, 2, kUnchanged, kFirstPort, kLastPort, 2};
inline constexpr NumericField BackStopTime{ctl::BackStopTime, 15, 15, 2, 60, 2};
}  // namespace field

// A retrigger time other than 0 (off) is sent only within this range.
inline constexpr int32_t kRetrigSendLow = 100;
inline constexpr int32_t kRetrigSendHigh = 250;

// The controls that hold the other settings, with their value at window start and after Set
// Defaults: a combo box index, or 1/0 for a checked/unchecked box.
struct ControlDefault {
    int controlId;
    bool isCheckBox;
    int value;
};
inline constexpr ControlDefault kControlDefaults[] = {
    {ctl::AuxInMode, false, 1},
    {ctl::AuxOutMode, false, 0},
    {ctl::MainFaultMode, false, 0},
    {ctl::TrigRelayMode, false, 0},
    {ctl::VoltageApplied, true, 1},
    {ctl::PowerSaveOn, true, 0},
    {ctl::MainFaultNormallyClosed, true, 1},
    {ctl::MainFaultLatching, true, 0},
    {ctl::TrigRelayNormallyClosed, true, 1},
    {ctl::TrigRelayLatching, true, 0},
    {ctl::AuxOutNormallyClosed, true, 1},
    {ctl::AuxOutLatching, true, 0},
    {ctl::FaultSuppressOn, true, 0},
};
// The machine name's default is text txt::DefaultName: its fallback in the held name, nothing
// in the name box when the table has no text.

// The machine settings record. Five integers live here (shown in edit boxes 1002, 1003,
// 1004, 1005 and 1024); every other field lives only in its control and is read from it
// when a frame is built.
struct MachineSettings {
    int32_t address = field::Address.atStart;
    int32_t retrigSeconds = field::RetrigTime.atStart;
    int32_t backStopMinutes = field::BackStopTime.atStart;
    int32_t runSeconds = field::RunTime.atStart;
    int32_t portNumber = field::PortNumber.atStart;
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
    // The name, combo boxes and check boxes as at window start and after Set Defaults.
    void showDefaultControls();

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
