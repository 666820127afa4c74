#pragma once

#include <QByteArray>
#include <QIODeviceBase>
#include <QString>
#include <memory>

#include "link/serial_port.h"

class QSerialPort;
class QSocketNotifier;

namespace kelo {

class TextTable;

// ISerialPort on QSerialPort. Opens exclusively (TIOCEXCL and an advisory flock; a terminal
// that another program holds in exclusive mode is refused, to root as well), clears the
// driver's buffers after opening, and releases the device as soon as it is seen to have gone
// (a hang-up, a read or resource error) so that a vanished device neither spins the CPU nor
// keeps the path busy; from then on purges and writes fail, and reads give what had been
// received before (up to a purge), then no byte, which the engine sees as link loss.
//
// On POSIX, bytes are taken from the driver only when the engine reads, at its tick: nothing
// wakes the process for each byte that arrives. Only a hang-up is watched for in between.
//
// qt_serial_port.cpp holds what every platform shares; qt_serial_port_posix.cpp and
// qt_serial_port_win.cpp the platform's own parts (the private members marked below).
class QtSerialPortDevice final : public ISerialPort {
public:
    // `texts` words the reasons of a failed open; null: TextTable::instance().
    explicit QtSerialPortDevice(const TextTable* texts = nullptr);
    ~QtSerialPortDevice() override;

    bool OpenPort(const QString& deviceName) override;
    bool ConfigurePort() override;
    void ClosePort() override;
    bool isOpen() const override;
    int ReadByte() override;
    bool WriteByte(int byte) override;
    bool PurgeTx() override;
    bool PurgeRx() override;
    void SetBreak() override;
    void ClearBreak() override;
    QString lastError() const override { return m_lastError; }

private:
    enum class DeviceState {
        Closed,     // no device held
        Open,       // the device is held
        Releasing,  // being closed; QSerialPort may report errors meanwhile, which are ignored
        Gone,       // vanished while open: given up, but still open for the engine until
                    // ClosePort
    };

    void onPortError(int error);  // a QSerialPort::SerialPortError
    // Closes the device and drops the lock; idempotent and safe inside QSerialPort's signals.
    // Leaves the state Closed.
    void releaseDevice();
    // The device has gone: release it, but keep reporting an open port until ClosePort.
    void releaseAfterFailure();

    // Platform parts.
    // The path QSerialPort and the lock take for the name the user gave.
    static QString devicePath(const QString& name);
    // Takes the platform's own hold on the device before QSerialPort opens it; false with
    // m_lastError set when the device cannot be had.
    bool lockDevice(const QString& path);
    void unlockDevice();
    // How QSerialPort opens the device.
    static QIODeviceBase::OpenMode qtOpenMode();
    // Appends what the driver has received to m_received; releases the device when it has
    // gone.
    void takeFromDevice();
    // True only once the driver took the byte; releases the device when it has gone.
    bool writeToDevice(char byte);
    // True when the driver reports a hang-up or error on the open device.
    bool deviceHungUp() const;
    // Sets the line up beyond what QSerialPort's open did; false with m_lastError set when
    // that fails.
    bool prepareOpenDevice(const QString& path);

    const TextTable* m_texts;
    std::unique_ptr<QSerialPort> m_port;
    DeviceState m_state = DeviceState::Closed;
    // POSIX: a descriptor of our own, holding the advisory lock; bytes are read and written
    // through it.
    int m_fd = -1;
    // POSIX: fires when the driver reports a hang-up or error on m_fd, never for data.
    std::unique_ptr<QSocketNotifier> m_hangUpWatch;
    int m_readErrorsInARow = 0;
    // Bytes taken from the driver (or, on Windows, from Qt's buffer when the device went)
    // that the engine has not read yet: still ours to read after a loss, up to a purge.
    QByteArray m_received;
    QString m_lastError;
};

}  // namespace kelo
