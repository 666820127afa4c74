#include "protocol/machine_settings.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <limits>

#include "controls/control_access.h"
#include "controls/control_ids.h"
#include "texts/cp1252.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

// Frame offsets of the settings, timer and name blocks.
constexpr std::size_t kAuxOutModeByte = 3;
constexpr std::size_t kAuxInModeByte = 4;
constexpr std::size_t kMainFaultModeByte = 5;
constexpr std::size_t kTrigRelayModeByte = 6;
constexpr std::size_t kContactByte = 7;
constexpr std::size_t kOptionByte = 8;
constexpr std::size_t kPayloadLast = 11;
constexpr std::size_t kNameFirst = 3;
constexpr std::size_t kNameHalfLength = 8;

// Contact byte: a set bit means N/O or non-latching. MAIN FAULT sets two bits per flag and
// is read back from the lower one.
constexpr uint8_t kAuxOutNormallyOpen = 0x80;
constexpr uint8_t kTrigRelayNormallyOpen = 0x40;
constexpr uint8_t kMainFaultNormallyOpen = 0x30;
constexpr uint8_t kMainFaultNormallyOpenReadBit = 0x10;
constexpr uint8_t kAuxOutNonLatching = 0x08;
constexpr uint8_t kTrigRelayNonLatching = 0x04;
constexpr uint8_t kMainFaultNonLatching = 0x03;
constexpr uint8_t kMainFaultNonLatchingReadBit = 0x01;

// Option byte: a set bit means the box is checked.
constexpr uint8_t kPowerSave = 0x01;
constexpr uint8_t kVoltageApplied = 0x02;
constexpr uint8_t kFaultSuppress = 0x04;

// The option boxes and the block byte of each: the item index, of which the low nibble is
// read back.
struct ComboByte {
    int control;
    int byte;
};
constexpr ComboByte kComboBytes[] = {
    {ctl::AuxOutMode, kAuxOutModeByte},
    {ctl::AuxInMode, kAuxInModeByte},
    {ctl::MainFaultMode, kMainFaultModeByte},
    {ctl::TrigRelayMode, kTrigRelayModeByte},
};

// The check boxes and their bits in the block: `bits` are written when the box is in the
// state `whenChecked` names, `readBit` tells that state when read back.
struct CheckBit {
    int control;
    int byte;
    uint8_t bits;
    uint8_t readBit;
    bool whenChecked;
};
constexpr CheckBit kCheckBits[] = {
    {ctl::AuxOutNormallyClosed, kContactByte, kAuxOutNormallyOpen, kAuxOutNormallyOpen, false},
    {ctl::MainFaultNormallyClosed, kContactByte, kMainFaultNormallyOpen,
     kMainFaultNormallyOpenReadBit, false},
    {ctl::TrigRelayNormallyClosed, kContactByte, kTrigRelayNormallyOpen, kTrigRelayNormallyOpen,
     false},
    {ctl::AuxOutLatching, kContactByte, kAuxOutNonLatching, kAuxOutNonLatching, false},
    {ctl::MainFaultLatching, kContactByte, kMainFaultNonLatching, kMainFaultNonLatchingReadBit,
     false},
    {ctl::TrigRelayLatching, kContactByte, kTrigRelayNonLatching, kTrigRelayNonLatching, false},
    {ctl::VoltageApplied, kOptionByte, kVoltageApplied, kVoltageApplied, true},
    {ctl::PowerSaveOn, kOptionByte, kPowerSave, kPowerSave, true},
    {ctl::FaultSuppressOn, kOptionByte, kFaultSuppress, kFaultSuppress, true},
};

struct NumericBox {
    int32_t MachineSettings::*member;
    const NumericField& field;
};

// The fixed order in which collectFromControls reads the boxes.
constexpr NumericBox kNumericBoxes[] = {
    {&MachineSettings::address, field::Address},
    {&MachineSettings::retrigSeconds, field::RetrigTime},
    {&MachineSettings::runSeconds, field::RunTime},
    {&MachineSettings::portNumber, field::PortNumber},
    {&MachineSettings::backStopMinutes, field::BackStopTime},
};

bool outside(int32_t value, int32_t low, int32_t high) {
    return value < low || value > high;
}

bool outside(int32_t value, const NumericField& f) {
    return outside(value, f.low, f.high);
}

// Puts the field's replacement in place of a value outside its range; true when it did.
bool limit(int32_t& value, const NumericField& f) {
    if (!outside(value, f))
        return false;
    value = f.whenOutside;
    return true;
}

uint8_t lowByte(int32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// Sets a flag for the duration of a scope, so that nested use leaves it as it was.
class UpdatingGuard {
public:
    explicit UpdatingGuard(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~UpdatingGuard() { m_flag = m_previous; }
    UpdatingGuard(const UpdatingGuard&) = delete;
    UpdatingGuard& operator=(const UpdatingGuard&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

}  // namespace

ScanResult scanInteger(const QString& text, int32_t& value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    const qsizetype firstDigit = i;
    // Accumulated as a magnitude that saturates just past the 32-bit range, so any number
    // of digits is safe.
    constexpr int64_t kSaturated = int64_t(std::numeric_limits<int32_t>::max()) + 2;
    int64_t magnitude = 0;
    while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9') {
        magnitude = std::min(kSaturated, magnitude * 10 + (text.at(i).unicode() - u'0'));
        ++i;
    }
    if (i == firstDigit)
        return ScanResult::NoNumber;

    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int32_t>::max()) {
        value = std::numeric_limits<int32_t>::max();
        return ScanResult::OutOfRange;
    }
    if (signedValue < std::numeric_limits<int32_t>::min()) {
        value = std::numeric_limits<int32_t>::min();
        return ScanResult::OutOfRange;
    }
    value = static_cast<int32_t>(signedValue);
    return ScanResult::Ok;
}

MachineSettingsRecord::MachineSettingsRecord(IControlAccess& controls, const TextTable& texts)
    : m_controls(controls), m_texts(texts) {
    heldName = m_texts.text(txt::DefaultName);
}

bool MachineSettingsRecord::collectFromControls() {
    UpdatingGuard guard(m_updating);
    for (const NumericBox& box : kNumericBoxes) {
        int32_t scanned = 0;
        const NumericField& f = box.field;
        const ScanResult result = scanInteger(m_controls.text(f.controlId), scanned);
        if (result == ScanResult::NoNumber) {
            m_controls.showWarning(m_texts.text(txt::EnterInteger));
            m_controls.focusAndSelectAll(f.controlId);
            return false;
        }
        // A number too large for 32 bits is kept clamped; it fails the range check below like
        // any other value outside the range.
        values.*box.member = scanned;
        if (result == ScanResult::OutOfRange || outside(scanned, f)) {
            m_controls.showWarning(m_texts.text(txt::EnterIntegerBetween).arg(f.low).arg(f.high));
            m_controls.focusAndSelectAll(f.controlId);
            return false;
        }
    }
    return true;
}

void MachineSettingsRecord::showInControls() {
    UpdatingGuard guard(m_updating);
    m_controls.setText(ctl::MachineAddress, QString::number(values.address));
    m_controls.setText(ctl::RetrigTime, QString::number(values.retrigSeconds));
    m_controls.setText(ctl::RunTime, QString::number(values.runSeconds));
    m_controls.setText(ctl::PortNumber, QString::number(values.portNumber));
    m_controls.setText(ctl::BackStopTime, QString::number(values.backStopMinutes));
}

bool MachineSettingsRecord::applyWriteLimits() {
    limit(values.backStopMinutes, field::BackStopTime);
    limit(values.runSeconds, field::RunTime);
    if (values.retrigSeconds != 0 &&
        outside(values.retrigSeconds, kRetrigSendLow, kRetrigSendHigh)) {
        values.retrigSeconds = 0;
        // The boxes keep what the user typed: the message tells them what to correct.
        m_controls.showWarning(m_texts.text(txt::RetrigRange));
        return false;
    }
    limit(values.address, field::Address);
    showInControls();
    return true;
}

void MachineSettingsRecord::buildSettingsBlock(Frame& frame) const {
    const IControlAccess& c = m_controls;
    for (const ComboByte& combo : kComboBytes)
        frame[size_t(combo.byte)] = lowByte(c.comboIndex(combo.control));
    frame[kContactByte] = 0;
    frame[kOptionByte] = 0;
    for (const CheckBit& check : kCheckBits) {
        if (c.isChecked(check.control) == check.whenChecked)
            frame[size_t(check.byte)] |= check.bits;
    }
    for (std::size_t i = kOptionByte + 1; i <= kPayloadLast; ++i)
        frame[i] = 0;
}

void MachineSettingsRecord::applySettingsBlock(const Frame& reply) {
    IControlAccess& c = m_controls;
    for (const ComboByte& combo : kComboBytes)
        c.setComboIndex(combo.control, reply[size_t(combo.byte)] & 0x0F);
    for (const CheckBit& check : kCheckBits) {
        const bool bitSet = (reply[size_t(check.byte)] & check.readBit) != 0;
        c.setChecked(check.control, bitSet == check.whenChecked);
    }
}

void MachineSettingsRecord::buildTimerBlock(Frame& frame) const {
    frame[3] = lowByte(values.address);
    frame[4] = lowByte(values.retrigSeconds);
    frame[5] = lowByte(values.backStopMinutes);
    frame[6] = lowByte(values.runSeconds);
    for (std::size_t i = 7; i <= kPayloadLast; ++i)
        frame[i] = 0;
}

void MachineSettingsRecord::applyTimerBlock(const Frame& reply) {
    // Taken as received; Write's limits deal with values the machine should not hold.
    values.address = reply[3];
    values.retrigSeconds = reply[4];
    values.backStopMinutes = reply[5];
    values.runSeconds = reply[6];
    showInControls();
}

void MachineSettingsRecord::buildNameHalf(Frame& frame, int half) {
    if (half != 1 && half != 2)
        return;
    heldName = m_controls.text(ctl::MachineName);
    // One byte per character; a character without a Windows-1252 byte goes out as '?'.
    const QByteArray bytes = toCp1252(heldName);
    for (std::size_t i = 0; i < kNameHalfLength; ++i)
        frame[kNameFirst + i] = 0x20;
    const auto halfLength = static_cast<qsizetype>(kNameHalfLength);
    const qsizetype from = (half - 1) * halfLength;
    const qsizetype to = std::min<qsizetype>(bytes.size(), from + halfLength);
    for (qsizetype i = from; i < to; ++i)
        frame[kNameFirst + static_cast<std::size_t>(i - from)] = static_cast<uint8_t>(bytes.at(i));
}

void MachineSettingsRecord::applyNameHalf(const Frame& reply, int half) {
    if (half != 1 && half != 2)
        return;
    const std::size_t first = 1 + static_cast<std::size_t>(half - 1) * kNameHalfLength;
    for (std::size_t i = 0; i < kNameHalfLength; ++i)
        nameBuffer[first + i] = reply[kNameFirst + i];
    if (half == 1)
        return;

    nameBuffer[17] = 0;
    std::size_t length = 0;
    while (nameBuffer[1 + length] != 0)
        ++length;  // stops at byte 17 at the latest
    heldName = machineTextFromCp1252(reinterpret_cast<const char*>(&nameBuffer[1]),
                                     static_cast<qsizetype>(length));
    m_controls.setText(ctl::MachineName, heldName);
}

void MachineSettingsRecord::showDefaultControls() {
    // Emptied when the table has no default name.
    m_controls.setText(ctl::MachineName, m_texts.text(txt::DefaultName.id, {}));
    for (const ControlDefault& d : kControlDefaults) {
        if (d.isCheckBox)
            m_controls.setChecked(d.controlId, d.value != 0);
        else
            m_controls.setComboIndex(d.controlId, d.value);
    }
}

void MachineSettingsRecord::applyDefaults() {
    showDefaultControls();
    for (const NumericBox& box : kNumericBoxes) {
        if (box.field.afterDefaults != kUnchanged)
            values.*box.member = box.field.afterDefaults;
    }
    showInControls();
}

void MachineSettingsRecord::OnAddressChanged() {
    if (m_updating)
        return;
    collectFromControls();
    if (limit(values.address, field::Address)) {
        showInControls();
        m_controls.focusAndSelectAll(ctl::MachineAddress);
    }
}

void MachineSettingsRecord::OnPortNumberChanged() {
    if (m_updating)
        return;
    collectFromControls();
    if (limit(values.portNumber, field::PortNumber))
        showInControls();
}

}  // namespace kelo
