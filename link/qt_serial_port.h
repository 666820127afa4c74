#pragma once

#include <QString>
#include <memory>

#include "link/serial_port.h"

class QSerialPort;

namespace kelo {

// ISerialPort on QSerialPort. Opens exclusively (TIOCEXCL and an advisory flock), clears the
// driver's buffers after opening, and releases the device at the first read or resource
// error so that a vanished device neither spins the CPU nor keeps the path busy; from then
// on purges and writes fail and reads give no byte, which the engine sees as link loss.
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
    void releaseAfterFailure();

    std::unique_ptr<QSerialPort> m_port;
    int m_lockFd = -1;
    bool m_gone = false;  // device vanished while open: handle given up, still "open"
    QString m_lastError;
};

}  // namespace kelo
