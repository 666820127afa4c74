/*
 * Answers, for each port number 1..9, which device Connect would open and whether it is there, by
 * joining deviceNameForPort with the device list last given to setDevices. entry does the work: it
 * resolves the name, finds it in the list through indexOf, and judges presence through isPresent.
 * numbersReaching, openedText and openFailureHint are built on entry. assign and resetToDefault
 * write or remove the "Port n" key, and since only the device list is held, the next entry sees
 * the change.
 */
#include "link/port_assignments.h"

#include <QFileInfo>
#include <QStringList>

#include "link/port_naming.h"
#include "link/profile.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

// The profile key for a number, e.g. 3 gives "Port 3"; deviceNameForPort builds the same key.
QString portKey(int number) {
    return QStringLiteral("Port %1").arg(number);
}

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseInsensitive;  // "com3" is COM3
#else
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseSensitive;
#endif

bool inRange(int number) {
    return number >= PortAssignments::kFirstPort && number <= PortAssignments::kLastPort;
}

}  // namespace

PortAssignments::PortAssignments(Profile& profile, const TextTable& texts)
    : m_profile(profile), m_texts(texts) {}

bool PortAssignments::setDevices(std::vector<SerialDeviceInfo> devices) {
    if (devices == m_devices)
        return false;
    m_devices = std::move(devices);
    return true;
}

int PortAssignments::indexOf(const QString& device) const {
    if (device.isEmpty())
        return -1;
    // The profile may name the by-id link, the node, or another link to either.
    const QString node = QFileInfo(device).canonicalFilePath();
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const SerialDeviceInfo& d = m_devices[i];
        // A match is the system name (case ignored on Windows), the by-id link, or the same
        // resolved node; empty nodes are excluded, since canonicalFilePath is empty for a missing
        // path.
        const bool same =
            device.compare(d.systemLocation, kNameCase) == 0 ||
            (!d.stablePath.isEmpty() && device == d.stablePath) ||
            (!node.isEmpty() && node == QFileInfo(d.systemLocation).canonicalFilePath());
        // The first matching device wins.
        if (same)
            return int(i);
    }
    return -1;
}

bool PortAssignments::isPresent(const QString& device, int index) const {
    // A listed device is present whatever its path.
    if (index >= 0)
        return true;
#ifdef Q_OS_WIN
    return false;
#else
    // Pseudo-terminals (the simulator's link, say) are not in the system's list of serial
    // devices, yet open like one. A dangling by-id link does not exist.
    return !device.isEmpty() && QFileInfo::exists(device);
#endif
}

PortAssignments::Entry PortAssignments::entry(int number) const {
    Entry e;
    e.number = number;
    e.device = deviceNameForPort(number, m_profile);
#ifndef Q_OS_WIN
    // Stays false on Windows; a key of blanks counts as absent, as deviceNameForPort trims it too.
    e.fromProfile = inRange(number) &&
                    !m_profile.readString(QString::fromLatin1(kProfileSection), portKey(number))
                         .trimmed()
                         .isEmpty();
#endif
    e.deviceIndex = indexOf(e.device);
    e.present = isPresent(e.device, e.deviceIndex);
    return e;
}

std::vector<int> PortAssignments::numbersReaching(int index) const {
    std::vector<int> numbers;
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        // A negative index gives no numbers, though entries of unlisted devices also carry -1.
        if (index >= 0 && entry(n).deviceIndex == index)
            numbers.push_back(n);
    }
    return numbers;
}

int PortAssignments::assign(int number, int index) {
    if (index < 0 || size_t(index) >= m_devices.size())
        return 0;
#ifdef Q_OS_WIN
    // COM1..COM9 are the numbers themselves.
    Q_UNUSED(number);
    // The number is found from the device's name, e.g. a device "COM4" gives 4, and "COM12" gives
    // none.
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        if (m_devices[size_t(index)].systemLocation.compare(comPortName(n), Qt::CaseInsensitive) ==
            0)
            return n;
    }
    return 0;
#else
    if (!inRange(number))
        return 0;
    const bool stored = m_profile.writeString(QString::fromLatin1(kProfileSection), portKey(number),
                                              m_devices[size_t(index)].preferredPath());
    return stored ? number : 0;
#endif
}

bool PortAssignments::resetToDefault(int number) {
    if (!inRange(number))
        return false;
    return m_profile.remove(QString::fromLatin1(kProfileSection), portKey(number));
}

QString PortAssignments::openedText(int number) const {
    const Entry e = entry(number);
    if (e.device.isEmpty())
        return m_texts.text(txt::PortsNoDevice);
    if (e.present)
        return e.device;
    return e.device + QStringLiteral(" \u00b7 ") + m_texts.text(txt::PortsNotPresent);
}

QString PortAssignments::openFailureHint(const QString& device) const {
    if (isPresent(device, indexOf(device)) || m_devices.empty())
        return {};
    QStringList adapters;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        QStringList numbers;
        for (int n : numbersReaching(int(i)))
            numbers << QString::number(n);
        const QString name = describe(m_devices[i]);
        // Each adapter gets one text: with the numbers that open it, joined as "2, 5", or the
        // no-port text when none does.
        adapters << (numbers.isEmpty() ? m_texts.text(txt::PortsAdapterNoPort).arg(name)
                                       : m_texts.text(txt::PortsAdapterOnPort)
                                             .arg(name, numbers.join(QStringLiteral(", "))));
    }
    return m_texts.text(txt::PortsAdaptersPresent).arg(adapters.join(QStringLiteral("; ")));
}

// An empty description or serial number is left out, so a bare device reads just "/dev/ttyUSB0".
QString PortAssignments::describe(const SerialDeviceInfo& device) {
    QStringList parts{device.systemLocation};
    if (!device.description.isEmpty())
        parts << device.description;
    if (!device.serialNumber.isEmpty())
        parts << device.serialNumber;
    return parts.join(QStringLiteral(", "));
}

}  // namespace kelo
