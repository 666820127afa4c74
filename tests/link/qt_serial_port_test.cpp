// QtSerialPortDevice against real pseudo-terminals: the test holds the master side, the
// device under test opens the slave path as it would a USB adapter.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/qt_serial_port.h"

namespace kelo {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs the event loop for `ms` milliseconds, as the window does between exchange ticks.
void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

long cpuMsUsed() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

// How many descriptors of this process refer to `path`.
int descriptorsOpenOn(const QString& path) {
    int count = 0;
    const QDir fds("/proc/self/fd");
    for (const QString& entry : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        if (QFile::symLinkTarget(fds.filePath(entry)) == path)
            ++count;
    }
    return count;
}

// A pseudo-terminal pair in raw mode, as a USB serial adapter presents itself. The test keeps
// a slave descriptor of its own to inspect the line settings and the input queue.
class Pty {
public:
    Pty() {
        termios raw{};
        cfmakeraw(&raw);
        char name[128] = {};
        if (openpty(&master, &slave, name, &raw, nullptr) == 0)
            slavePath = QString::fromLocal8Bit(name);
    }
    ~Pty() {
        closeSlave();
        closeMaster();
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    void closeMaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void closeSlave() {
        if (slave >= 0)
            ::close(slave);
        slave = -1;
    }
    // Writes to the line and returns once the bytes are readable at the terminal side (the
    // kernel hands them over asynchronously). Expects that side's queue to be empty before.
    void send(const Bytes& bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        if (slave < 0)
            return;
        QElapsedTimer timer;
        timer.start();
        int queued = 0;
        while (::ioctl(slave, FIONREAD, &queued) == 0 && queued < int(bytes.size()) &&
               timer.elapsed() < 2000)
            ::usleep(200);
    }
    // The next `count` bytes that arrive at the master (fewer if none come for 2 s).
    Bytes receive(size_t count) const { return readMaster(count, 2000); }
    // Everything that arrives at the master until it has been quiet for `quietMs`.
    Bytes receiveAll(int quietMs = 50) const { return readMaster(size_t(-1), quietMs); }

    int master = -1;
    int slave = -1;
    QString slavePath;

private:
    Bytes readMaster(size_t count, int waitMs) const {
        Bytes bytes;
        pollfd p{master, POLLIN, 0};
        while (bytes.size() < count && ::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            uint8_t buffer[256];
            const ssize_t n = ::read(master, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }
};

Bytes readAvailable(ISerialPort& port) {
    Bytes bytes;
    for (int b = port.ReadByte(); b != kNoByte; b = port.ReadByte()) {
        EXPECT_GE(b, 0);
        EXPECT_LE(b, 255);
        bytes.push_back(uint8_t(b));
    }
    return bytes;
}

QString busyText(const QString& path) {
    return path + ": busy, held by another program. Close that program and try again.";
}

class QtSerialPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(pty.slavePath.isEmpty()) << "openpty failed"; }
    void openAndConfigure() {
        ASSERT_TRUE(port.OpenPort(pty.slavePath)) << port.lastError().toStdString();
        ASSERT_TRUE(port.ConfigurePort());
    }
    Pty pty;
    QtSerialPortDevice port;
};

TEST_F(QtSerialPortTest, NothingWorksBeforeOpen) {
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.ConfigurePort());
    EXPECT_EQ(port.ReadByte(), kNoByte);
    EXPECT_FALSE(port.WriteByte(0x55));
    EXPECT_FALSE(port.PurgeTx());
    EXPECT_FALSE(port.PurgeRx());
    port.SetBreak();
    port.ClearBreak();
    port.ClosePort();
    EXPECT_FALSE(port.isOpen());
}

TEST_F(QtSerialPortTest, ConfiguresTheLineFor2400Baud8N2WithoutFlowControl) {
    openAndConfigure();
    EXPECT_TRUE(port.isOpen());
    termios line{};
    ASSERT_EQ(tcgetattr(pty.slave, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), speed_t(B2400));
    EXPECT_EQ(cfgetispeed(&line), speed_t(B2400));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_NE(line.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(line.c_cflag & PARENB, 0u);
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(line.c_cflag & CREAD, 0u);
    EXPECT_NE(line.c_cflag & CLOCAL, 0u);  // no carrier needed, no hang-up on a modem line
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), 0u);
    // Raw bytes: no line editing, echo, signals or translation of CR and LF.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    // Reads return at once with what is there.
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
}

// Every byte value a frame can carry, control characters included, must pass unchanged.
const Bytes kReply = {0x55, 0xAA, 0x01, 0x00, 0xFF, 0x03, 0x11, 0x13, 0x0D, 0x0A, 0x7F, 0x1A};

TEST_F(QtSerialPortTest, ReplyIsReadByteByByteWithoutAnEventLoopTurn) {
    openAndConfigure();
    pty.send(kReply);
    Bytes got;
    for (int i = 0; i < 12; ++i) {
        const int b = port.ReadByte();
        ASSERT_NE(b, kNoByte) << "byte " << i;
        got.push_back(uint8_t(b));
    }
    EXPECT_EQ(got, kReply);
    EXPECT_EQ(port.ReadByte(), kNoByte);
}

TEST_F(QtSerialPortTest, ReplySplitAcrossEventLoopTurnsKeepsItsOrder) {
    openAndConfigure();
    // The first half arrives before an event loop turn, the second after it.
    pty.send(Bytes(kReply.begin(), kReply.begin() + 6));
    runEventLoop(30);
    pty.send(Bytes(kReply.begin() + 6, kReply.end()));
    EXPECT_EQ(readAvailable(port), kReply);
}

// Bytes can be read by the engine after Qt's event loop has seen them arrive but before Qt's
// read notifier has run (a handler dispatched first in the same turn, or a nested loop of a
// message box). Qt then finds nothing to read and reports a read error, which must not count
// as a vanished device.
TEST_F(QtSerialPortTest, ReadingAheadOfQtsNotifierIsNoLinkLoss) {
    openAndConfigure();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Bytes got;
        pty.send(kReply);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { got = readAvailable(port); }, Qt::QueuedConnection);
        runEventLoop(5);
        EXPECT_EQ(got, kReply);
        ASSERT_TRUE(port.PurgeTx());
        ASSERT_TRUE(port.WriteByte(0x01));
        EXPECT_EQ(pty.receive(1), Bytes{0x01});
    }
}

TEST_F(QtSerialPortTest, WrittenBytesReachTheFarSideAtOnce) {
    openAndConfigure();
    const Bytes frame = {0x55, 0xAA, 0x02, 0x00, 0xFF, 0x03, 0x11, 0x13, 0x0D, 0x0A, 0x7F, 0x80};
    port.PurgeTx();
    port.PurgeRx();
    port.SetBreak();
    port.ClearBreak();
    for (uint8_t b : frame)
        ASSERT_TRUE(port.WriteByte(b));
    // No event loop turn: each byte must already be with the driver.
    EXPECT_EQ(pty.receive(frame.size()), frame);
    // Only the low 8 bits go out.
    ASSERT_TRUE(port.WriteByte(0x1FF));
    ASSERT_TRUE(port.WriteByte(-256));
    EXPECT_EQ(pty.receiveAll(), (Bytes{0xFF, 0x00}));
}

// The far side stops reading: a byte waits a moment for room, then counts as not written, and
// exactly the bytes reported as written arrive.
TEST_F(QtSerialPortTest, FullTransmitQueueFailsTheWriteAfterAShortWait) {
    openAndConfigure();
    long written = 0;
    while (written < (1L << 22) && port.WriteByte(0x5A))
        ++written;
    ASSERT_LT(written, 1L << 22) << "the driver never filled up";
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(port.WriteByte(0xA5));
    EXPECT_GE(timer.elapsed(), 80);
    EXPECT_LT(timer.elapsed(), 1000);

    const Bytes arrived = pty.receiveAll();
    EXPECT_EQ(long(arrived.size()), written);
    EXPECT_EQ(std::count(arrived.begin(), arrived.end(), 0xA5), 0);
    ASSERT_TRUE(port.WriteByte(0x66));
    EXPECT_EQ(pty.receiveAll(), Bytes{0x66});
}

TEST_F(QtSerialPortTest, BytesLeftBeforeOpenAreDiscarded) {
    pty.send({0x01, 0x02, 0x03, 0x04});
    openAndConfigure();
    runEventLoop(20);
    EXPECT_EQ(port.ReadByte(), kNoByte);
    pty.send({0x42});
    EXPECT_EQ(readAvailable(port), Bytes{0x42});
}

TEST_F(QtSerialPortTest, PurgeRxDropsBufferedAndPendingInput) {
    openAndConfigure();
    pty.send({0x10, 0x11, 0x12});
    runEventLoop(30);              // these are in Qt's buffer now
    pty.send({0x13, 0x14, 0x15});  // these still in the driver's
    EXPECT_TRUE(port.PurgeTx());
    EXPECT_TRUE(port.PurgeRx());
    EXPECT_EQ(port.ReadByte(), kNoByte);
}

TEST_F(QtSerialPortTest, ClosedPortCanBeOpenedAgain) {
    openAndConfigure();
    port.ClosePort();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.PurgeTx());
    EXPECT_EQ(descriptorsOpenOn(pty.slavePath), 1);  // only the test's own
    openAndConfigure();
    pty.send({0x21});
    EXPECT_EQ(readAvailable(port), Bytes{0x21});
}

// A second opener is refused, whichever path it takes to the device; running as root,
// TIOCEXCL alone would not stop it.
TEST_F(QtSerialPortTest, SecondOpenerIsRefusedUntilTheFirstCloses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath("kelo-link");
    ASSERT_TRUE(QFile::link(pty.slavePath, link));
    openAndConfigure();
    for (const QString& path : {pty.slavePath, link}) {
        SCOPED_TRACE(path.toStdString());
        QtSerialPortDevice second;
        EXPECT_FALSE(second.OpenPort(path));
        EXPECT_FALSE(second.isOpen());
        EXPECT_EQ(second.lastError(), busyText(path));
    }
    // The refused attempts left the holder working.
    pty.send({0x31});
    EXPECT_EQ(readAvailable(port), Bytes{0x31});

    // A bare name reaches the same device, and the same lock.
    ASSERT_TRUE(pty.slavePath.startsWith("/dev/"));
    QtSerialPortDevice bare;
    EXPECT_FALSE(bare.OpenPort(pty.slavePath.mid(5)));
    EXPECT_EQ(bare.lastError(), busyText(pty.slavePath));

    port.ClosePort();
    QtSerialPortDevice second;
    EXPECT_TRUE(second.OpenPort(link)) << second.lastError().toStdString();
}

// Another program (the simulator's own test client, say) holding the advisory lock.
TEST_F(QtSerialPortTest, DeviceLockedByAnotherProgramIsRefused) {
    const int holder = ::open(QFile::encodeName(pty.slavePath).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(port.OpenPort(pty.slavePath));
    EXPECT_EQ(port.lastError(), busyText(pty.slavePath));
    ::close(holder);
    EXPECT_TRUE(port.OpenPort(pty.slavePath)) << port.lastError().toStdString();
}

TEST_F(QtSerialPortTest, OpenFailuresNameTheDeviceAndTheCause) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dangling = dir.filePath("gone-link");
    ASSERT_TRUE(QFile::link(dir.filePath("nothing-here"), dangling));
    const QString plainFile = dir.filePath("plain.txt");
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString missingTail =
        ": no such device. Check that the USB adapter is plugged in and that the port number "
        "is right.";
    struct Case {
        QString device;
        QString error;
    };
    const Case cases[] = {
        {"/dev/ttyUSB-kelo-none", "/dev/ttyUSB-kelo-none" + missingTail},
        {"ttyUSB-kelo-none", "/dev/ttyUSB-kelo-none" + missingTail},  // a bare name is in /dev
        {dangling, dangling + missingTail},  // the simulator's link after it ended
        {plainFile, plainFile + ": not a serial port."},
        {"", "No serial device belongs to this port number. Enter a port number from 1 to 9."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        EXPECT_FALSE(port.OpenPort(c.device));
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(port.lastError(), c.error);
        EXPECT_EQ(port.ReadByte(), kNoByte);
        EXPECT_FALSE(port.PurgeTx());
    }
    EXPECT_EQ(descriptorsOpenOn(plainFile), 0);
}

// Runs `body` in a child process without root's privileges and returns what it printed.
std::string runUnprivileged(const std::function<std::string()>& body) {
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const std::string text = body();
        const ssize_t written = ::write(out[1], text.data(), text.size());
        ::_exit(written == ssize_t(text.size()) ? 0 : 4);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return text;
}

std::string tryOpenIn(const QString& path) {
    QtSerialPortDevice device;
    return device.OpenPort(path) ? std::string("opened") : device.lastError().toStdString();
}

TEST_F(QtSerialPortTest, PermissionDeniedSuggestsTheDialoutGroup) {
    ASSERT_EQ(::chmod(QFile::encodeName(pty.slavePath).constData(), 0), 0);
    EXPECT_EQ(runUnprivileged([&] { return tryOpenIn(pty.slavePath); }),
              (pty.slavePath +
               ": permission denied. Add your user to the dialout group and log in again.")
                  .toStdString());
}

// For an ordinary user the holder's TIOCEXCL already refuses the open (EBUSY).
TEST_F(QtSerialPortTest, ExclusiveUseRefusesAnUnprivilegedSecondOpener) {
    ASSERT_EQ(::chmod(QFile::encodeName(pty.slavePath).constData(), 0666), 0);
    EXPECT_EQ(runUnprivileged([&] { return tryOpenIn(pty.slavePath); }), "opened");
    openAndConfigure();
    EXPECT_EQ(runUnprivileged([&] { return tryOpenIn(pty.slavePath); }),
              busyText(pty.slavePath).toStdString());
}

// Voluntary context switches of the calling thread: each time it slept and was woken.
long wakeUpsOfThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// A reply arriving at the line rate (a byte every few milliseconds, as a USB adapter hands
// them over) wakes the event loop not once per byte: the bytes wait in the driver for the
// engine's reading tick, and then all of them are there, in order.
TEST_F(QtSerialPortTest, BytesArrivingOneByOneWakeNobodyUntilRead) {
    openAndConfigure();
    Bytes paced;
    for (int i = 0; i < 4; ++i)
        paced.insert(paced.end(), kReply.begin(), kReply.end());
    const long before = wakeUpsOfThisThread();
    std::thread writer([&] {
        for (uint8_t b : paced) {
            ASSERT_EQ(::write(pty.master, &b, 1), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });
    runEventLoop(400);  // a single timer: one wake-up, and a few that Qt itself needs
    writer.join();
    const long wakeUps = wakeUpsOfThisThread() - before;
    EXPECT_LT(wakeUps, 10) << paced.size() << " bytes arrived";
    EXPECT_EQ(readAvailable(port), paced);
}

// The far side vanishes (adapter unplugged, simulator ended). Whatever the engine or the
// event loop touches first, the device is released at once, the port still counts as open
// for the engine, and every operation then fails so that its link-loss rule fires.
struct HangUpCase {
    const char* name;
    std::function<void(QtSerialPortDevice&)> firstContact;
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
    *os << c.name;
}

class HangUpTest : public QtSerialPortTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpTest, ReleasesTheDeviceAndFailsWithoutSpinning) {
    openAndConfigure();
    pty.closeSlave();
    ASSERT_EQ(descriptorsOpenOn(pty.slavePath), 2);  // Qt's descriptor and the lock's
    pty.send({0x01, 0x02});                          // unread bytes at the moment of loss
    pty.closeMaster();

    GetParam().firstContact(port);
    const long cpuBefore = cpuMsUsed();
    runEventLoop(500);
    const long cpuUsed = cpuMsUsed() - cpuBefore;
    EXPECT_LT(cpuUsed, 100) << "event loop spun after the hang-up";

    EXPECT_EQ(descriptorsOpenOn(pty.slavePath), 0);
    EXPECT_TRUE(port.isOpen());
    EXPECT_FALSE(port.PurgeTx());
    EXPECT_FALSE(port.PurgeRx());
    EXPECT_FALSE(port.WriteByte(0x55));
    EXPECT_EQ(port.ReadByte(), kNoByte);
    EXPECT_TRUE(port.isOpen());

    port.ClosePort();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.PurgeTx());

    // The same object serves the next Connect.
    Pty next;
    ASSERT_TRUE(port.OpenPort(next.slavePath)) << port.lastError().toStdString();
    next.send({0x44});
    EXPECT_EQ(readAvailable(port), Bytes{0x44});
    EXPECT_TRUE(port.PurgeTx());
}

INSTANTIATE_TEST_SUITE_P(
    FirstContact, HangUpTest,
    ::testing::Values(
        // Nothing but the event loop: the port's hang-up watch sees the hang-up first.
        HangUpCase{"EventLoop", [](QtSerialPortDevice&) {}},
        // The engine's reading tick: the reply is short, then the transmit purge is the test.
        HangUpCase{"ReadThenPurge",
                   [](QtSerialPortDevice& p) {
                       while (p.ReadByte() != kNoByte) {
                       }
                       EXPECT_FALSE(p.PurgeTx());
                   }},
        // A sending tick with no reply awaited: purges first.
        HangUpCase{"Purge", [](QtSerialPortDevice& p) { EXPECT_FALSE(p.PurgeTx()); }},
        HangUpCase{"Write", [](QtSerialPortDevice& p) { EXPECT_FALSE(p.WriteByte(0x55)); }}),
    [](const ::testing::TestParamInfo<HangUpCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelo

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the port's notifiers need an event loop
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
