// Connect with a port that cannot be had: the user gets "Port open failed" and, on a second
// line, the device path and the likely cause. Through the engine's Connect on the real serial
// port, against the simulator; other programs and an ordinary user are real child processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <string>

#include "controls/control_ids.h"
#include "link/port_naming.h"
#include "link/profile.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_printers.h"
#include "tests/support/realtime_session.h"
#include "tests/support/sim_process.h"

namespace kelo::test {
namespace {

// The Connect batch without calibration starts: 4 + 6 + 52 codes.
constexpr int kConnectBatchCodes = 62;

std::string missing(const std::string& path) {
    return "Port open failed\n" + path +
           ": no such device. Check that the USB adapter is plugged in and that the port "
           "number is right.";
}
std::string busy(const std::string& path) {
    return "Port open failed\n" + path +
           ": busy, held by another program. Close that program and try again.";
}
std::string noPermission(const std::string& path) {
    return "Port open failed\n" + path +
           ": permission denied. Add your user to the dialout group and log in again.";
}

// How many descriptors of this process refer to `path` (a symlink followed).
int descriptorsOpenOn(const std::string& path) {
    const QString target = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    int count = 0;
    const QDir fds("/proc/self/fd");
    for (const QString& entry : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
        if (!target.isEmpty() && QFile::symLinkTarget(fds.filePath(entry)) == target)
            ++count;
    return count;
}

// Connect as the user presses it, in a fresh tool (run in a child process): the warning shown,
// or "connected".
std::string connectOnce(const std::string& device) {
    RealtimeSession rt;
    rt.session.engine().OnConnect(QString::fromStdString(device));
    if (rt.session.engine().isConnected())
        return "connected";
    std::string shown;
    for (const QString& w : rt.controls.warnings)
        shown += w.toStdString();
    return shown;
}

std::string connectAsNobody(const std::string& device) {
    ChildProcess user(
        [&](int out, int) {
            const std::string result = connectOnce(device);
            [[maybe_unused]] const ssize_t n = ::write(out, result.data(), result.size());
            return 0;
        },
        ChildProcess::User::Nobody);
    const std::string said = user.readAll();
    const int code = user.stop();
    return code == 0 ? said : "the unprivileged child failed (exit " + std::to_string(code) + ")";
}

// Another instance of the tool, connected to `device` until the test lets it go.
std::unique_ptr<ChildProcess> anotherTool(const std::string& device) {
    return std::make_unique<ChildProcess>([device](int out, int in) {
        QtSerialPortDevice port;
        const QString name = QString::fromStdString(device);
        if (!port.OpenPort(name) || !port.ConfigurePort()) {
            ChildProcess::say(out, port.lastError().toStdString());
            return 1;
        }
        ChildProcess::say(out, "held");
        ChildProcess::waitForEnd(in);
        port.ClosePort();
        return 0;
    });
}

class PortOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(sim.started());
        ASSERT_TRUE(sim.waitForLine(true));  // the state file names the terminal
    }

    // Connect in this tool; the message box it showed last.
    std::string connect(const std::string& device) {
        rt.session.engine().OnConnect(QString::fromStdString(device));
        return rt.controls.warnings.empty() ? std::string()
                                            : rt.controls.warnings.back().toStdString();
    }

    // A failed Connect leaves the link down, the batch unsent in the queue, the device free.
    void expectNothingOpened(const std::string& device) {
        EXPECT_FALSE(rt.session.engine().isConnected());
        EXPECT_FALSE(rt.port.isOpen());
        EXPECT_NE(rt.controls.text(ctl::ConnectButton), "Close");
        EXPECT_EQ(rt.session.stack().GetCount(), kConnectBatchCodes);
        EXPECT_EQ(descriptorsOpenOn(device), 0);
        rt.runTicks(3);
        EXPECT_TRUE(sim.frames().empty()) << "nothing may go out on a link that failed";
    }

    // After the holder is gone, the same tool connects and gets its replies.
    void expectConnectWorks() {
        rt.controls.warnings.clear();
        rt.session.engine().OnConnect(QString::fromStdString(sim.linkPath()));
        ASSERT_TRUE(rt.session.engine().isConnected())
            << (rt.controls.warnings.empty() ? std::string()
                                             : rt.controls.warnings[0].toStdString());
        EXPECT_TRUE(rt.runUntil([&] { return rt.controls.isChecked(ctl::SysOk); }, 3000));
    }

    SimProcess sim;
    RealtimeSession rt;
};

// A port number that maps to nothing, or to a device that is not there. The second line names
// what was looked for.
TEST_F(PortOpenTest, NumberWithoutADevice) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::string gone = home.filePath("sim-link").toStdString();  // a simulator that ended
    ASSERT_EQ(::symlink((home.filePath("pts-gone")).toLocal8Bit().constData(), gone.c_str()), 0);
    QFile ini(home.filePath("profile.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[Kelo Config]\nPort 3=" + gone + "\nPort 5=ttyKELO-none\n").c_str());
    ini.close();
    const Profile profile(ini.fileName());

    struct Case {
        int portNumber;
        std::string message;
    };
    const std::string noDevice =
        "Port open failed\nNo serial device is set up for this port number.";
    std::vector<Case> cases{
        {0, noDevice},  // first start: no stored number
        {10, noDevice},
        {3, missing(gone)},
        {5, missing("/dev/ttyKELO-none")},  // a bare name is in /dev
    };
    if (!QFile::exists("/dev/ttyUSB3"))
        cases.push_back({4, missing("/dev/ttyUSB3")});  // COM4 without an entry: ttyUSB3
    for (const Case& c : cases) {
        SCOPED_TRACE("port " + std::to_string(c.portNumber));
        rt.controls.warnings.clear();
        const QString device = deviceNameForPort(c.portNumber, profile);
        EXPECT_EQ(connect(device.toStdString()), c.message);
        EXPECT_EQ(rt.controls.warnings.size(), 1u);
        expectNothingOpened(device.toStdString());
    }
}

// Another program has the device: whoever it is, and as root too (CI runs as root, and root
// passes the kernel's exclusive mode), Connect is refused and the other program keeps it.
struct Holder {
    const char* name;
    std::function<std::unique_ptr<ChildProcess>(const std::string& device)> start;
};

void PrintTo(const Holder& h, std::ostream* os) {
    *os << h.name;
}

class PortHeldTest : public PortOpenTest, public ::testing::WithParamInterface<Holder> {};

TEST_P(PortHeldTest, ConnectSaysBusyUntilTheOtherProgramLetsGo) {
    const std::string link = sim.linkPath();
    auto holder = GetParam().start(link);
    ASSERT_TRUE(holder->started());
    ASSERT_EQ(holder->readLine(), "held");

    EXPECT_EQ(connect(link), busy(link));
    expectNothingOpened(link);
    // The same device by its other name.
    const std::string pts = sim.state()["pts"];
    rt.controls.warnings.clear();
    EXPECT_EQ(connect(pts), busy(pts));

    EXPECT_EQ(holder->stop(), 0);
    // On an adapter the last close ends exclusive mode; the simulator keeps the terminal open
    // itself, so a holder that set it and went away leaves it behind: release it by hand.
    ASSERT_TRUE(sim.applyState("release_exclusive=1\n"));
    expectConnectWorks();
}

INSTANTIATE_TEST_SUITE_P(
    Holders, PortHeldTest,
    ::testing::Values(
        Holder{"AnotherInstanceOfTheTool", anotherTool},
        // flock(1) holds an advisory lock on the device, as lock-aware terminal programs do.
        Holder{"FlockTool",
               [](const std::string& device) {
                   return std::make_unique<ChildProcess>(
                       std::vector<std::string>{"flock", "--no-fork", "--nonblock", device, "sh",
                                                "-c", "echo held; exec cat >/dev/null"});
               }},
        // A program that only puts the terminal into exclusive mode, with no lock of any kind.
        Holder{"ExclusiveModeOnly",
               [](const std::string& device) {
                   return std::make_unique<ChildProcess>([device](int out, int in) {
                       const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
                       if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0) {
                           ChildProcess::say(out, "cannot open");
                           return 1;
                       }
                       ChildProcess::say(out, "held");
                       ChildProcess::waitForEnd(in);
                       ::close(fd);
                       return 0;
                   });
               }}),
    [](const ::testing::TestParamInfo<Holder>& info) { return std::string(info.param.name); });

// The tool run by an ordinary user (root dropped in a child process) on the simulator's
// terminal, through the path the profile would name.
TEST_F(PortOpenTest, OrdinaryUserIsToldAboutTheDialoutGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the tool as another user, which needs root";
    // The folder of the link must be open to the user; the terminal itself is what is tested.
    ASSERT_EQ(::chmod(sim.dir().c_str(), 0755), 0);
    const std::string link = sim.linkPath();
    const std::string pts = sim.state()["pts"];
    // As a USB adapter's node is: read and write for root and its group (dialout there, tty
    // here), which the user is not in.
    ASSERT_EQ(::chmod(pts.c_str(), 0660), 0);

    EXPECT_EQ(connectAsNobody(link), noPermission(link));

    // The same user, once the device is open to everybody: connected, so the refusal above
    // was the device's permissions and nothing else.
    ASSERT_EQ(::chmod(pts.c_str(), 0666), 0);
    EXPECT_EQ(connectAsNobody(link), "connected");

    // Held by root's instance, the kernel's exclusive mode already refuses the user.
    auto holder = anotherTool(link);
    ASSERT_EQ(holder->readLine(), "held");
    EXPECT_EQ(connectAsNobody(link), busy(link));
    EXPECT_EQ(holder->stop(), 0);
    EXPECT_EQ(connectAsNobody(link), "connected");
}

}  // namespace
}  // namespace kelo::test
