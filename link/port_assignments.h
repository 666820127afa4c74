#pragma once

#include <QString>
#include <vector>

#include "link/port_enumerator.h"

namespace kelo {

class Profile;
class TextTable;

// What each port number 1..9 reaches, given the profile's "Port n" keys and the devices
// present, and the changes the Ports dialog makes. Holds the last device list it was given;
// the profile is read anew on every question, so a change made elsewhere is seen at once.
class PortAssignments {
public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 9;

    struct Entry {
        int number = 0;
        QString device;            // what Connect opens (deviceNameForPort); empty: nothing
        bool fromProfile = false;  // named by a "Port n" key rather than the default
        bool present = false;
        int deviceIndex = -1;  // into devices(), -1 when the device is not in the list
    };

    PortAssignments(Profile& profile, const TextTable& texts);

    // Replaces the device list; false when it is the same as before.
    bool setDevices(std::vector<SerialDeviceInfo> devices);
    const std::vector<SerialDeviceInfo>& devices() const { return m_devices; }

    Entry entry(int number) const;
    // The port numbers 1..9 that open `devices()[index]`, in order.
    std::vector<int> numbersReaching(int index) const;

    // Port number `number` opens `devices()[index]` from now on: its by-id path (else its
    // node) is stored under "Port n". On Windows the numbers are the COM names and cannot be
    // pointed elsewhere: the result is the number of that COM port, 0 when it has none in
    // 1..9. Elsewhere the result is `number`, or 0 when the profile could not be written.
    int assign(int number, int index);
    // "Port n" is removed: the number opens its default device again. False when the
    // profile could not be written.
    bool resetToDefault(int number);

    // What the number opens: "/dev/ttyUSB0", with " · not present" when the device is
    // missing, "no device" outside 1..9.
    QString openedText(int number) const;
    // The device label beside the port number: "→ " and openedText.
    QString deviceLabel(int number) const { return QStringLiteral("\u2192 ") + openedText(number); }
    // The further line of "Port open failed" when `device` is missing: the serial adapters
    // that are present and the port number that reaches each, or "Ports..." to pick one.
    // Empty when the device is present (busy or not permitted: the reason says so) or when
    // no adapter is present.
    QString openFailureHint(const QString& device) const;
    // The device as one line: node, description, serial number.
    static QString describe(const SerialDeviceInfo& device);

private:
    int indexOf(const QString& device) const;
    bool isPresent(const QString& device, int index) const;

    Profile& m_profile;
    const TextTable& m_texts;
    std::vector<SerialDeviceInfo> m_devices;
};

}  // namespace kelo
