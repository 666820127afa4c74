#pragma once

#include <QString>

namespace kelo {

// "No byte" result of ReadByte: outside the byte range.
constexpr int kNoByte = 0xFF00;

// The byte-level serial operations the exchange engine builds on. QtSerialPortDevice is the
// real one; tests use FakeSerialPort.
class ISerialPort {
public:
    virtual ~ISerialPort() = default;

    // Opens `deviceName` exclusively for reading and writing; false when it does not exist,
    // is held by another program or cannot be opened. The reason is kept for lastError().
    virtual bool OpenPort(const QString& deviceName) = 0;
    // 2400 baud, 8 data bits, no parity, 2 stop bits, no flow control. True only if every
    // step succeeded.
    virtual bool ConfigurePort() = 0;
    virtual void ClosePort() = 0;
    virtual bool isOpen() const = 0;

    // One byte 0..255, or kNoByte at once when none is waiting or no port is open.
    virtual int ReadByte() = 0;
    // Writes the low 8 bits; true only if exactly one byte was written.
    virtual bool WriteByte(int byte) = 0;
    // False when no port is open or the device has gone.
    virtual bool PurgeTx() = 0;
    virtual bool PurgeRx() = 0;
    virtual void SetBreak() = 0;
    virtual void ClearBreak() = 0;

    // Why the last OpenPort failed, for the user (device path and likely cause); empty if
    // unknown.
    virtual QString lastError() const { return {}; }
};

}  // namespace kelo
