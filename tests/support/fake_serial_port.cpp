/*
 * Records every call to the serial port and serves reads from a test-filled queue. Writes are
 * split into frames at each SetBreak, and a responder can answer each 12-byte frame by queueing
 * its reply for ReadByte.
 */
#include "tests/support/fake_serial_port.h"

#include <cstdio>

namespace kelo::test {

// The attempt is logged before the check, so a refused open still shows in the log.
bool FakeSerialPort::OpenPort(const QString& deviceName) {
    log.push_back("open:" + deviceName.toStdString());
    if (!openSucceeds)
        return false;
    open_ = true;
    gone = false;
    openedName = deviceName;
    return true;
}

bool FakeSerialPort::ConfigurePort() {
    log.push_back("configure");
    return open_ && configureSucceeds;
}

void FakeSerialPort::ClosePort() {
    log.push_back("close");
    open_ = false;
}

int FakeSerialPort::ReadByte() {
    if (!open_ || gone || rx.empty())
        return kNoByte;
    int b = rx.front();
    rx.pop_front();
    return b;
}

// The index counts every call, even failed ones, so from failWriteAfter on, every later write
// fails.
bool FakeSerialPort::WriteByte(int byte) {
    int index = writesTotal++;
    char buf[8];
    std::snprintf(buf, sizeof buf, "w:%02X", byte & 0xFF);
    log.push_back(buf);
    if (!open_ || gone)
        return false;
    if (failWriteAfter >= 0 && index >= failWriteAfter)
        return false;
    // Bytes written before any break start the first frame.
    if (frames_.empty())
        frames_.emplace_back();
    frames_.back().push_back(uint8_t(byte & 0xFF));
    // The responder fires once, when the frame reaches exactly 12 bytes; further bytes in the same
    // frame do not call it again.
    if (responder && frames_.back().size() == 12)
        queueRx(responder(frames_.back()));
    return true;
}

bool FakeSerialPort::PurgeTx() {
    log.push_back("purgeTx");
    return open_ && !gone;
}

bool FakeSerialPort::PurgeRx() {
    log.push_back("purgeRx");
    if (!open_ || gone)
        return false;
    if (purgeRxDiscards)
        rx.clear();
    return true;
}

// Without a clock, stamps are 0. The empty frame opened here receives the following writes.
void FakeSerialPort::SetBreak() {
    log.push_back("break+");
    breakSetAt.push_back(clock_ ? clock_->nowMs() : 0);
    frames_.emplace_back();
}

void FakeSerialPort::ClearBreak() {
    log.push_back("break-");
    breakClearedAt.push_back(clock_ ? clock_->nowMs() : 0);
}

// Frames of two bytes or fewer have no code byte and are skipped, including a break with nothing
// written after it.
std::vector<int> FakeSerialPort::codesWritten() const {
    std::vector<int> codes;
    for (const auto& f : frames_)
        if (f.size() > 2)
            codes.push_back(f[2]);
    return codes;
}

}  // namespace kelo::test
