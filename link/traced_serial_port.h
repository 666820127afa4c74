#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/serial_port.h"

namespace kelo {

// An ISerialPort that passes every call to another one and writes the traffic to a trace
// file, one line per event, each starting with a monotonic time in milliseconds (three
// decimals, counted from the opening of the trace):
//
//   12.345 OPEN /dev/ttyUSB0          the device opened (or "OPEN-FAILED <device>")
//   13.002 BREAK 7.104                a break set at that time, lasting 7.104 ms
//   20.120 TX 00 00 01 00 00 ...      the bytes written after a break: one frame
//   260.501 RX 00 00 01 3F 00 ...     the bytes read in one pass, in order
//   900.000 CLOSE
//
// Bytes are two upper-case hex digits separated by one blank. Written bytes are gathered until
// the next other call; bytes read are gathered until a read finds no byte or another call
// comes. Each line is flushed at once, so a trace of a program that was killed is complete up
// to its last event.
class TracedSerialPort final : public ISerialPort {
public:
    // Monotonic time in nanoseconds; the default is the platform's steady clock.
    using NanoClock = std::function<int64_t()>;

    TracedSerialPort(std::unique_ptr<ISerialPort> inner, NanoClock clock = {});
    ~TracedSerialPort() override;

    // Opens (truncating) the trace file; false with the reason in `error`.
    bool openTrace(const QString& path, QString& error);

    bool OpenPort(const QString& deviceName) override;
    bool ConfigurePort() override { return m_inner->ConfigurePort(); }
    void ClosePort() override;
    bool isOpen() const override { return m_inner->isOpen(); }
    int ReadByte() override;
    bool WriteByte(int byte) override;
    bool PurgeTx() override;
    bool PurgeRx() override;
    void SetBreak() override;
    void ClearBreak() override;
    QString lastError() const override { return m_inner->lastError(); }

    ISerialPort& inner() { return *m_inner; }

private:
    void flushPending();
    void writeLine(int64_t atNs, const QByteArray& text);

    std::unique_ptr<ISerialPort> m_inner;
    NanoClock m_clock;
    int64_t m_startNs = 0;
    QFile m_file;
    int64_t m_breakAtNs = -1;
    enum class Pending { None, Tx, Rx } m_pending = Pending::None;
    int64_t m_pendingAtNs = 0;
    QByteArray m_pendingBytes;
};

}  // namespace kelo
