#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "link/serial_port.h"

class QSerialPort;

namespace kelo {

// ISerialPort on QSerialPort. Opens exclusively (TIOCEXCL and an advisory flock; a terminal
// that another program holds in exclusive mode is refused, to root as well), clears the
// driver's buffers after opening, and releases the device at the first read or resource
// error so that a vanished device neither spins the CPU nor keeps the path busy; from then
// on purges and writes fail, and reads give what had been received before (up to a purge),
// then no byte, which the engine sees as link loss.
class QtSerialPortDevice final : public ISerialPort {
public:
    QtSerialPortDevice();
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
    void onPortError(int error);  // a QSerialPort::SerialPortError
    // Closes the device and drops the lock; idempotent and safe inside QSerialPort's signals.
    void releaseDevice();
    // The device has gone: release it, but keep reporting an open port until ClosePort.
    void releaseAfterFailure();
    // True when the driver reports a hang-up or error on the open device.
    bool deviceHungUp() const;

    std::unique_ptr<QSerialPort> m_port;
    int m_lockFd = -1;    // separate descriptor holding the advisory lock (not on Windows)
    bool m_gone = false;  // device vanished while open: handle given up, still "open"
    int m_readErrorsInARow = 0;
    bool m_releasing = false;  // guards against QSerialPort reporting errors while closing
    // Bytes Qt had already received when the device went: still ours to read, up to a purge.
    QByteArray m_receivedBeforeLoss;
    QString m_lastError;
};

}  // namespace kelo
