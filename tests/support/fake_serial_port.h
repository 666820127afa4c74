#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "link/millis_clock.h"
#include "link/serial_port.h"

namespace kelo::test {

// A millisecond clock that only moves when told to, or when someone sleeps on it.
class FakeClock : public IMillisClock {
public:
    uint32_t nowMs() override { return now; }
    void sleepMs(int ms) override {
        sleeps.push_back(ms);
        now += uint32_t(ms);
    }
    uint32_t now = 0;
    std::vector<int> sleeps;
};

// A recording serial port. Bytes put into `rx` are what ReadByte returns; every operation is
// logged in `log` ("open:NAME", "purgeTx", "purgeRx", "break+", "break-", "w:HH"), with break
// events stamped by `clock` when one is given.
class FakeSerialPort : public ISerialPort {
public:
    explicit FakeSerialPort(IMillisClock* clock = nullptr) : clock_(clock) {}

    bool OpenPort(const QString& deviceName) override;
    bool ConfigurePort() override;
    void ClosePort() override;
    bool isOpen() const override { return open_; }
    int ReadByte() override;
    bool WriteByte(int byte) override;
    bool PurgeTx() override;
    bool PurgeRx() override;
    void SetBreak() override;
    void ClearBreak() override;
    QString lastError() const override { return openError; }

    // Queue a reply (or any bytes) for the next reads.
    void queueRx(const std::vector<uint8_t>& bytes) {
        rx.insert(rx.end(), bytes.begin(), bytes.end());
    }
    // The frames written so far, split at each break.
    std::vector<std::vector<uint8_t>> framesWritten() const { return frames_; }
    // Code (byte 2) of each frame written so far.
    std::vector<int> codesWritten() const;

    std::deque<uint8_t> rx;
    std::vector<std::string> log;
    std::vector<uint32_t> breakSetAt, breakClearedAt;

    bool openSucceeds = true;
    bool configureSucceeds = true;
    bool gone = false;            // device vanished: purges and writes fail, reads give nothing
    int failWriteAfter = -1;      // when >= 0, the write with this index (0-based) fails
    bool purgeRxDiscards = true;  // PurgeRx empties rx, as a driver would
    QString openError;
    // A machine of the test's own: called with each complete 12-byte frame written; what it
    // returns is queued for reading.
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> responder;
    QString openedName;
    int writesTotal = 0;

private:
    IMillisClock* clock_;
    bool open_ = false;
    std::vector<std::vector<uint8_t>> frames_;
};

}  // namespace kelo::test
