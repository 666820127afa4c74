/*
 * Wraps another ISerialPort, forwarding each call and writing its traffic to a trace file as timed
 * lines. A run of bytes read or written is gathered in one pending buffer, stamped with the time
 * of its first byte, and written as a single line by flushPending when a call of another kind
 * comes. Times count from construction, using the given clock or a process-wide elapsed timer.
 * Until openTrace succeeds, writeLine drops every line.
 */
#include "link/traced_serial_port.h"

#include <QElapsedTimer>

namespace kelo {

namespace {

// The timer starts on the first call; only differences from m_startNs are printed, so its zero
// does not matter.
int64_t steadyNs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed();
}

// Nanoseconds as milliseconds with three decimals, in integers so that no rounding of a
// floating-point value makes two lines look out of order.
QByteArray millis(int64_t ns) {
    // Example: 12345678 ns gives 12345 µs, printed as "12.345"; 7000 ns gives "0.007".
    const int64_t us = ns / 1000;
    return QByteArray::number(us / 1000) + '.' +
           QByteArray::number(us % 1000).rightJustified(3, '0');
}

}  // namespace

TracedSerialPort::TracedSerialPort(std::unique_ptr<ISerialPort> inner, NanoClock clock)
    : m_inner(std::move(inner)), m_clock(clock ? std::move(clock) : NanoClock(steadyNs)) {
    m_startNs = m_clock();
}

TracedSerialPort::~TracedSerialPort() {
    flushPending();
}

bool TracedSerialPort::openTrace(const QString& path, QString& error) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        error = m_file.errorString();
        return false;
    }
    return true;
}

void TracedSerialPort::writeLine(int64_t atNs, const QByteArray& text) {
    if (!m_file.isOpen())
        return;
    m_file.write(millis(atNs - m_startNs) + ' ' + text + '\n');
    m_file.flush();
}

void TracedSerialPort::flushPending() {
    if (m_pending == Pending::None)
        return;
    const QByteArray kind = m_pending == Pending::Tx ? "TX " : "RX ";
    // The line carries the time of the first gathered byte, not the time of the flush.
    writeLine(m_pendingAtNs, kind + m_pendingBytes.toHex(' ').toUpper());
    m_pending = Pending::None;
    m_pendingBytes.clear();
}

bool TracedSerialPort::OpenPort(const QString& deviceName) {
    flushPending();
    const bool ok = m_inner->OpenPort(deviceName);
    writeLine(m_clock(), (ok ? "OPEN " : "OPEN-FAILED ") + deviceName.toUtf8());
    return ok;
}

void TracedSerialPort::ClosePort() {
    flushPending();
    m_inner->ClosePort();
    writeLine(m_clock(), "CLOSE");
}

int TracedSerialPort::ReadByte() {
    const int byte = m_inner->ReadByte();
    // kNoByte (0xFF00) and any other value outside 0..255 end the read run.
    if (byte < 0 || byte > 0xFF) {
        flushPending();  // the pass has ended
        return byte;
    }
    if (m_pending != Pending::Rx) {
        flushPending();
        m_pending = Pending::Rx;
        m_pendingAtNs = m_clock();
    }
    m_pendingBytes.append(char(byte));
    return byte;
}

bool TracedSerialPort::WriteByte(int byte) {
    if (m_pending != Pending::Tx) {
        flushPending();
        m_pending = Pending::Tx;
        m_pendingAtNs = m_clock();
    }
    // The run's time is taken before the first write. A byte that fails is not recorded, so a run
    // in which no write succeeds is still flushed as a TX line with no bytes.
    const bool ok = m_inner->WriteByte(byte);
    if (ok)
        m_pendingBytes.append(char(byte));
    return ok;
}

bool TracedSerialPort::PurgeTx() {
    flushPending();
    return m_inner->PurgeTx();
}

bool TracedSerialPort::PurgeRx() {
    flushPending();
    return m_inner->PurgeRx();
}

void TracedSerialPort::SetBreak() {
    flushPending();
    m_inner->SetBreak();
    m_breakAtNs = m_clock();
}

void TracedSerialPort::ClearBreak() {
    // ClearBreak does not flush, so the break line appears right after whatever line SetBreak
    // flushed.
    m_inner->ClearBreak();
    const int64_t now = m_clock();
    // A ClearBreak with no SetBreak before it logs a break of 0.000 ms at the current time.
    const int64_t at = m_breakAtNs >= 0 ? m_breakAtNs : now;
    writeLine(at, "BREAK " + millis(now - at));
    m_breakAtNs = -1;
}

}  // namespace kelo
