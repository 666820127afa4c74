// An adapter chosen by its by-id path is reached through that link: the simulator's
// pseudo-terminal stands in for the adapter and a link in a by-id folder for udev's.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "controls/control_ids.h"
#include "link/port_assignments.h"
#include "link/port_naming.h"
#include "link/profile.h"
#include "tests/support/fake_port_enumerator.h"
#include "tests/support/qt_printers.h"
#include "tests/support/realtime_session.h"
#include "tests/support/sim_process.h"

namespace kelo::test {
namespace {

TEST(PortById, ChosenAdapterOpensThroughItsByIdLink) {
    ensureCoreApplication();
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.waitForLine(true));
    const QString terminal = QFileInfo(QString::fromStdString(sim.linkPath())).canonicalFilePath();
    ASSERT_TRUE(terminal.startsWith("/dev/pts/")) << terminal.toStdString();

    // udev's link names the adapter and points at its node.
    QTemporaryDir dir;
    const QString byId = dir.filePath("by-id");
    ASSERT_TRUE(QDir().mkpath(byId));
    const QString link = byId + "/usb-FTDI_FT232R_USB_UART_SIM00001-if00-port0";
    ASSERT_TRUE(QFile::link(terminal, link));
    FakePortEnumerator system(byId);
    SerialDeviceInfo adapter;
    adapter.systemLocation = terminal;
    adapter.description = "FT232R USB UART";
    system.setDevices({adapter});

    // Chosen for port 4, as the Ports dialog does; a fresh start reads the profile back.
    RealtimeSession rt;
    Profile profile(dir.filePath("kelo.ini"));
    PortAssignments ports(profile, rt.texts);
    ports.setDevices(system.availablePorts());
    ASSERT_EQ(ports.assign(4, 0), 4);
    const QString device = deviceNameForPort(4, Profile(profile.path()));
    EXPECT_EQ(device, link);

    rt.session.engine().OnConnect(device);
    ASSERT_TRUE(rt.session.engine().isConnected())
        << (rt.controls.warnings.empty() ? std::string()
                                         : rt.controls.warnings.back().toStdString());
    // The machine answers: its version shows in the status line.
    EXPECT_TRUE(
        rt.runEventLoopUntil([&] { return rt.controls.text(ctl::StatusLine) == "2v05)"; }, 10000));
    EXPECT_FALSE(sim.frames().empty());
}

}  // namespace
}  // namespace kelo::test
