#pragma once

#include <QString>
#include <vector>

namespace kelo {

// One serial device the system lists.
struct SerialDeviceInfo {
    QString systemLocation;  // the device node ("/dev/ttyUSB0") or "COM3" on Windows
    QString description;
    QString manufacturer;
    QString serialNumber;
    bool hasUsbId = false;
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString stablePath;  // a link under /dev/serial/by-id naming this device, empty if none

    // "0403:6001", empty without a USB id.
    QString usbId() const;
    // What to store for this device: the by-id path when there is one, since it keeps naming
    // the same adapter whatever order the adapters are plugged in; else the device node.
    QString preferredPath() const { return stablePath.isEmpty() ? systemLocation : stablePath; }

    friend bool operator==(const SerialDeviceInfo&, const SerialDeviceInfo&) = default;
};

// The serial devices present. Reads the system's device list only, never a serial line, and
// may be called from a worker thread.
class IPortEnumerator {
public:
    virtual ~IPortEnumerator() = default;
    virtual std::vector<SerialDeviceInfo> availablePorts() const = 0;
};

// The system's list, from QSerialPortInfo, with the by-id links of `byIdFolder` matched to
// their devices.
class QtPortEnumerator final : public IPortEnumerator {
public:
    explicit QtPortEnumerator(QString byIdFolder = QStringLiteral("/dev/serial/by-id"));
    std::vector<SerialDeviceInfo> availablePorts() const override;

private:
    QString m_byIdFolder;
};

// Sets each device's stablePath to the link in `byIdFolder` that resolves to its node. A
// device with several links gets the first by name; dangling links are ignored. Does nothing
// on Windows, where the COM name is the stable name.
void attachStablePaths(std::vector<SerialDeviceInfo>& devices, const QString& byIdFolder);

}  // namespace kelo
