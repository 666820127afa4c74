// The window's --trace: its port written to a trace file while it talks to the simulator, in
// the format kelo-cli writes; without the option, the PC's port as before.

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <chrono>
#include <thread>

#include "app/kelo_configuration_app.h"
#include "app/kelo_configuration_dlg.h"
#include "link/qt_serial_port.h"
#include "link/traced_serial_port.h"
#include "protocol/machine_session.h"
#include "tests/app/app_test_support.h"
#include "tests/support/sim_process.h"

namespace kelo::test {
namespace {

// Checks makeWindowPort, which builds the window's serial port from a trace file path and fills an
// error string when it cannot. An empty path gives the plain QtSerialPortDevice with no error, and
// an unwritable path gives null with an error that names the file. With a writable path, a whole
// window session against the simulator is traced. The TX lines in that trace must be exactly the
// frames the simulator logged, between an OPEN line first and a CLOSE line last.
TEST(WindowTrace, WithoutTheOptionThePortIsThePcsAsBefore) {
    QString error;
    auto port = makeWindowPort(QString(), error);
    EXPECT_NE(dynamic_cast<QtSerialPortDevice*>(port.get()), nullptr);
    EXPECT_TRUE(error.isEmpty());
}

TEST(WindowTrace, TraceFileThatCannotBeWrittenIsReported) {
    QTemporaryDir dir;
    QString error;
    // The folder under the temporary directory is never created, so the trace file cannot be
    // opened and the port comes back null.
    EXPECT_EQ(makeWindowPort(dir.path() + "/no/such/folder/trace.txt", error), nullptr);
    EXPECT_TRUE(error.startsWith("The trace file " + dir.path() +
                                 "/no/such/folder/trace.txt "
                                 "cannot be written:\n"))
        << error.toStdString();
}

TEST(WindowTrace, ConnectBatchGoesIntoTheTrace) {
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    WindowHarness h;
    const QString trace = h.path("trace.txt");
    h.profile.writeString(QString::fromLatin1(kProfileSection), "Port 1",
                          QString::fromStdString(sim.linkPath()));
    h.start(QStringLiteral("0409"), [&](CKeloConfigurationDlg::Environment& env) {
        QString error;
        env.port = makeWindowPort(trace, error);
        ASSERT_NE(env.port, nullptr) << error.toStdString();
        env.clock = nullptr;  // the real break on the real line
    });
    // The profile maps Port 1 to the simulator's link path, so choosing number 1 and pushing it
    // into the controls makes OnConnect open that path.
    h.dlg->session().settings().values.portNumber = 1;
    h.dlg->session().settings().showInControls();
    h.dlg->OnConnect();
    ASSERT_TRUE(h.dlg->session().engine().isConnected());
    for (int i = 0; i < 12; ++i) {  // six exchanges
        h.dlg->OnExchangeTick();
        // The sleeps between ticks give the simulator real time to reply, because the window runs
        // on the real clock here.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    // Destroying the window is what closes the port, and so writes the CLOSE line that the checks
    // below expect last.
    h.destroy();

    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Each line is a timestamp with three decimals and one event; a TX line carries exactly twelve
    // hex bytes, and an RX line carries one or more.
    const QRegularExpression form(
        R"(^\d+\.\d{3} (OPEN \S+|BREAK \d+\.\d{3}|TX( [0-9A-F]{2}){12}|RX( [0-9A-F]{2})+|CLOSE)$)");
    std::vector<std::string> tx;
    for (const QString& l : lines) {
        EXPECT_TRUE(form.match(l).hasMatch()) << l.toStdString();
        // The bytes after the kind are joined without spaces, so each TX frame can be compared
        // with the simulator's hex string, which is uppercased below.
        if (l.section(' ', 1, 1) == "TX")
            tx.push_back(l.section(' ', 2).remove(' ').toStdString());
    }
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first().section(' ', 1).toStdString(), "OPEN " + sim.linkPath());
    EXPECT_EQ(lines.last().section(' ', 1), "CLOSE");
    // The frames traced are the frames the machine received.
    std::vector<std::string> received;
    for (const auto& f : sim.frames())
        received.push_back(QString::fromStdString(f.hex).toUpper().toStdString());
    EXPECT_EQ(tx, received);
    EXPECT_GE(tx.size(), 5u);
}

}  // namespace
}  // namespace kelo::test
