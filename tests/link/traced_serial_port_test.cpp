// The traffic trace: every call passes through to the port below, and the file gets one line per
// break, frame written and pass of bytes read, stamped with the time since the trace began.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "link/traced_serial_port.h"
#include "tests/support/fake_serial_port.h"

namespace kelo {
namespace {

using test::FakeSerialPort;

class TracedSerialPortTest : public ::testing::Test {
protected:
    TracedSerialPortTest() {
        auto fake = std::make_unique<FakeSerialPort>();
        inner = fake.get();
        traced = std::make_unique<TracedSerialPort>(std::move(fake), [this] { return nowNs; });
    }

    QString path() const { return dir.path() + "/trace.txt"; }
    // Ends the traced port (pending bytes are written when it goes) and reads the file.
    QByteArray trace() {
        traced.reset();
        inner = nullptr;
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
    }
    void at(double ms) { nowNs = int64_t(ms * 1e6); }

    QTemporaryDir dir;
    int64_t nowNs = 1'000'000'000;  // the trace counts from its own start, not from this
    FakeSerialPort* inner = nullptr;
    std::unique_ptr<TracedSerialPort> traced;
};

TEST_F(TracedSerialPortTest, OneLinePerBreakFrameAndReadPass) {
    QString error;
    ASSERT_TRUE(traced->openTrace(path(), error)) << error.toStdString();
    const double t0 = 1000.0;
    at(t0 + 1.25);
    ASSERT_TRUE(traced->OpenPort("/dev/ttyTEST"));
    at(t0 + 2.5);
    traced->PurgeTx();
    traced->SetBreak();
    at(t0 + 9.75);
    traced->ClearBreak();
    at(t0 + 10);
    for (int b : {0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB})
        EXPECT_TRUE(traced->WriteByte(b));
    inner->queueRx({0x00, 0x00, 0x01, 0x3F, 0x00});
    at(t0 + 250.0005);  // below a microsecond: not shown
    for (int i = 0; i < 5; ++i)
        traced->ReadByte();
    EXPECT_EQ(traced->ReadByte(), kNoByte);  // the pass ends; an empty pass writes nothing
    EXPECT_EQ(traced->ReadByte(), kNoByte);
    at(t0 + 12345.678);
    traced->ClosePort();

    // Everything reached the port below.
    EXPECT_EQ(inner->framesWritten().size(), 1u);
    EXPECT_FALSE(inner->isOpen());
    EXPECT_EQ(trace().toStdString(),
              "1.250 OPEN /dev/ttyTEST\n"
              "2.500 BREAK 7.250\n"
              "10.000 TX 00 00 01 00 00 00 00 00 00 00 00 AB\n"
              "250.000 RX 00 00 01 3F 00\n"
              "12345.678 CLOSE\n");
}

TEST_F(TracedSerialPortTest, FailedOpenAndRefusedBytesAreTracedAsTheyHappened) {
    QString error;
    ASSERT_TRUE(traced->openTrace(path(), error));
    inner->openSucceeds = false;
    at(1005);
    EXPECT_FALSE(traced->OpenPort("/dev/ttyGONE"));
    inner->openSucceeds = true;
    ASSERT_TRUE(traced->OpenPort("/dev/ttyTEST"));
    inner->failWriteAfter = 2;
    at(1020);
    traced->WriteByte(0x00);
    traced->WriteByte(0x00);
    EXPECT_FALSE(traced->WriteByte(0x05));  // not taken by the driver: not on the line
    // Bytes that arrive without a read pass ending are written when the port goes.
    inner->queueRx({0x11, 0x22});
    at(1030);
    traced->ReadByte();
    traced->ReadByte();
    EXPECT_EQ(trace().toStdString(),
              "5.000 OPEN-FAILED /dev/ttyGONE\n"
              "5.000 OPEN /dev/ttyTEST\n"
              "20.000 TX 00 00\n"
              "30.000 RX 11 22\n");
}

TEST_F(TracedSerialPortTest, TraceThatCannotBeCreatedSaysWhy) {
    QString error;
    EXPECT_FALSE(traced->openTrace(dir.path() + "/missing/trace.txt", error));
    EXPECT_FALSE(error.isEmpty());
    // The port works without a trace.
    EXPECT_TRUE(traced->OpenPort("/dev/ttyTEST"));
}

}  // namespace
}  // namespace kelo
