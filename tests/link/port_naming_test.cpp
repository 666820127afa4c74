#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "link/port_naming.h"
#include "link/profile.h"

namespace kelo {
namespace {

// A profile written by hand, the way an installer or the simulator's set-up would write it.
class PortNamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath("kelo.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "[Kelo Config]\n"
            "Comm Port=3\n"
            "Port 3=/tmp/x\n"
            "Port 4=\n"
            "Port 5=  /tmp/kelo sim link  \n"
            "Port 6=ttyS0\n"
            "Port 7=/dev/serial/by-id/usb-a,b\n"
            "Port 0=/tmp/zero\n"
            "Port 10=/tmp/ten\n"
            "\n"
            "[Other]\n"
            "Port 8=/tmp/wrong-section\n");
    }
    QTemporaryDir dir;
};

TEST_F(PortNamingTest, DeviceForEachPortNumber) {
    const Profile profile(dir.filePath("kelo.ini"));
    struct Case {
        int port;
        const char* device;
    };
    const Case cases[] = {
#ifdef Q_OS_WIN
        {1, "COM1"},
        {3, "COM3"},
        {9, "COM9"},
#else
        {1, "/dev/ttyUSB0"},  // no key: the USB adapters, counted from 0
        {2, "/dev/ttyUSB1"},
        {3, "/tmp/x"},
        {4, "/dev/ttyUSB3"},  // an empty key counts as none
        {5, "/tmp/kelo sim link"},
        {6, "/dev/ttyS0"},
        {7, "/dev/serial/by-id/usb-a,b"},  // QSettings would split this into a list
        {8, "/dev/ttyUSB7"},               // only section "Kelo Config" counts
        {9, "/dev/ttyUSB8"},
#endif
        // Outside 1..9 nothing opens, whatever the profile says.
        {0, ""},
        {10, ""},
        {-1, ""},
        {-2147483647 - 1, ""},
        {2147483647, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(deviceNameForPort(c.port, profile), QString::fromUtf8(c.device));
    }
}

TEST_F(PortNamingTest, MissingProfileGivesTheDefaultDevices) {
    const Profile profile(dir.filePath("absent/none.ini"));
#ifndef Q_OS_WIN
    EXPECT_EQ(deviceNameForPort(1, profile), "/dev/ttyUSB0");
    EXPECT_EQ(deviceNameForPort(9, profile), "/dev/ttyUSB8");
#endif
    EXPECT_EQ(deviceNameForPort(0, profile), "");
}

TEST(ComPortName, FollowsTheComxTemplate) {
    EXPECT_EQ(comPortName(1), "COM1");
    EXPECT_EQ(comPortName(2), "COM2");
    EXPECT_EQ(comPortName(9), "COM9");
    EXPECT_EQ(comPortName(0), "COM0");
    EXPECT_EQ(comPortName(12), "COM12");
}

}  // namespace
}  // namespace kelo
