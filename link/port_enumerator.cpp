/*
 * Builds the device list from QSerialPortInfo, copying its fields into SerialDeviceInfo, then
 * hands it to attachStablePaths, which matches by-id links to devices by resolving both to their
 * canonical node.
 */
#include "link/port_enumerator.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace kelo {

QString SerialDeviceInfo::usbId() const {
    if (!hasUsbId)
        return {};
    // Each id is zero-padded to four hex digits: vendor 0x403 and product 0x6001 give "0403:6001".
    return QStringLiteral("%1:%2")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'));
}

QtPortEnumerator::QtPortEnumerator(QString byIdFolder) : m_byIdFolder(std::move(byIdFolder)) {}

std::vector<SerialDeviceInfo> QtPortEnumerator::availablePorts() const {
    std::vector<SerialDeviceInfo> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDeviceInfo device;
        device.systemLocation = info.systemLocation();
        device.description = info.description();
        device.manufacturer = info.manufacturer();
        device.serialNumber = info.serialNumber();
        // The ids are copied even when absent, so readers must check hasUsbId rather than test for
        // zero.
        device.hasUsbId = info.hasVendorIdentifier() && info.hasProductIdentifier();
        device.vendorId = info.vendorIdentifier();
        device.productId = info.productIdentifier();
        devices.push_back(std::move(device));
    }
    attachStablePaths(devices, m_byIdFolder);
    return devices;
}

void attachStablePaths(std::vector<SerialDeviceInfo>& devices, const QString& byIdFolder) {
#ifdef Q_OS_WIN
    Q_UNUSED(devices);
    Q_UNUSED(byIdFolder);
#else
    const QDir folder(byIdFolder);
    if (!folder.exists())
        return;
    const QFileInfoList links =
        folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (SerialDeviceInfo& device : devices) {
        // Cleared first so a device that no link resolves to does not keep a path from an earlier
        // pass.
        device.stablePath.clear();
        const QString node = QFileInfo(device.systemLocation).canonicalFilePath();
        // An unresolvable node is skipped, since it would equal a dangling link's empty canonical
        // path.
        if (node.isEmpty())
            continue;
        for (const QFileInfo& link : links) {
            if (link.isSymLink() && link.canonicalFilePath() == node) {
                device.stablePath = link.absoluteFilePath();
                break;
            }
        }
    }
#endif
}

}  // namespace kelo
