// The buttons and boxes of the main window reach their subsystems: Connect opens the device
// the port number maps to and the exchange tick talks to the machine; Write, Read, Set
// Defaults, Get All, Clear, Save, Save All, Help, Set Date and Set Service do their work; the
// numeric boxes run their change rules for the user's typing only.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "tests/app/app_test_support.h"

namespace kelo::test {
namespace {

// Emptying the stack is part of the result: afterwards GetCount() is 0, so a later call sees only
// codes pushed since this one.
std::vector<int> stackCodes(MsgStack& stack) {
    // Pops everything: top of the stack first.
    std::vector<int> codes;
    while (stack.GetCount() > 0)
        codes.push_back(stack.Pop());
    return codes;
}

// An unopenable file yields the marker "<missing>" rather than empty bytes, so a file that was
// never written cannot equal an expected empty or short text.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each test gets a window started on a profile that names port 3, a fake port in h.port and a
// message-box answerer.
class HandlersTest : public ::testing::Test {
protected:
    // The profile must hold port 3 and its device path before h.start(); the Connect test checks
    // that exactly this path is opened and Set Defaults checks that the port box still shows 3.
    void SetUp() override {
        // Port 3 is a pseudo-terminal path configured in the profile.
        QSettings ini(h.profile.path(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Kelo Config/Comm Port"), 3);
        ini.setValue(QStringLiteral("Kelo Config/Port 3"), QStringLiteral("/tmp/kelo-test-pty"));
        // sync() puts the values into the file on disk before the window is started, instead of
        // leaving them only in this QSettings object.
        ini.sync();
        h.start();
    }

    void click(int id) { h.widget<QAbstractButton>(id)->click(); }

    // Declared before h, so it exists before the window starts and, members being destroyed in
    // reverse order, outlives the window.
    ModalAnswerer answerer;
    WindowHarness h;
};

TEST_F(HandlersTest, ConnectOpensTheDeviceOfThePortNumberAndTheTickTalksToTheMachine) {
    // A machine that answers every command; its status byte has BattOk and SysOk on.
    h.port->responder = [](const std::vector<uint8_t>& frame) {
        // Every reply is 12 bytes with byte 2 echoing the command code of the frame.
        std::vector<uint8_t> reply(12, 0);
        reply[2] = frame[2];
        // Only the status poll, code 1, gets 0x81 in byte 7: the checks below read this as BattOk
        // and SysOk on while Ready stays off.
        if (frame[2] == 1)
            reply[7] = 0x81;
        return reply;
    };
    click(ctl::ConnectButton);
    EXPECT_EQ(h.port->openedName, QStringLiteral("/tmp/kelo-test-pty"));
    EXPECT_TRUE(h.dlg->session().engine().isConnected());
    EXPECT_EQ(h.widget<QPushButton>(ctl::ConnectButton)->text(), QStringLiteral("Close"));
    EXPECT_TRUE(answerer.seen.empty());

    // The window's own 120 ms timer drives the exchange: the first status poll goes out on
    // the next tick and its reply is read two ticks later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.dlg->controls().isChecked(ctl::SysOk); }, 3000));
    // Checked after the wait, since BattOk comes from the same status reply as SysOk.
    EXPECT_TRUE(h.dlg->controls().isChecked(ctl::BattOk));
    EXPECT_FALSE(h.dlg->controls().isChecked(ctl::Ready));
    ASSERT_FALSE(h.port->codesWritten().empty());
    // The first code sent on the link is the status poll.
    EXPECT_EQ(h.port->codesWritten().front(), 1);

    // Close asks first; Cancel keeps the link.
    answerer.answers = {QMessageBox::Cancel};
    // The answerer gives its first queued answer, Cancel, to the confirmation box, so the port
    // must stay open.
    click(ctl::ConnectButton);
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("Confirm \n Close Port"));
    EXPECT_EQ(answerer.seen[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_TRUE(h.port->isOpen());
    click(ctl::ConnectButton);  // OK this time
    EXPECT_FALSE(h.port->isOpen());
    EXPECT_EQ(h.widget<QPushButton>(ctl::ConnectButton)->text(), QStringLiteral("Connect"));
    EXPECT_EQ(h.widget<QLabel>(ctl::StatusLine)->text(), QStringLiteral("STATUS: Link is stopped"));
}

TEST_F(HandlersTest, FailedConnectShowsAWarningWithOkOnly) {
    h.port->openSucceeds = false;
    h.port->openError = QStringLiteral("/tmp/kelo-test-pty is in use by another program");
    click(ctl::ConnectButton);
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_TRUE(answerer.seen[0].text.startsWith(QStringLiteral("Port open failed")));
    EXPECT_EQ(answerer.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Ostravel KELO Configuration v2.0"));
    EXPECT_FALSE(h.dlg->session().engine().isConnected());
    EXPECT_EQ(h.widget<QPushButton>(ctl::ConnectButton)->text(), QStringLiteral("Connect"));
}

TEST_F(HandlersTest, WriteAndReadRefuseWithoutALink) {
    click(ctl::WriteButton);
    click(ctl::ReadButton);
    EXPECT_EQ(answerer.texts(), (QStringList{QStringLiteral("Error \nNo port open"),
                                             QStringLiteral("Error \nNo port open")}));
    // A refused click queues nothing.
    EXPECT_EQ(h.dlg->session().stack().GetCount(), 0);
}

TEST_F(HandlersTest, WriteAndReadQueueTheirBatchesWhenConnected) {
    click(ctl::ConnectButton);
    // Connect queues codes of its own; they are cleared so that only Write's batch is compared.
    h.dlg->session().stack().Clear();
    click(ctl::WriteButton);
    EXPECT_EQ(stackCodes(h.dlg->session().stack()),
              (std::vector<int>{4, 8, 10, 12, 13, 3, 9, 11, 7, 1}));
    EXPECT_TRUE(h.dlg->session().engine().isWriteBusy());
    // Write leaves writeBusy set; it is cleared by hand so that Read is clicked on a link whose
    // write has finished.
    h.dlg->session().engine().stateForTesting().writeBusy = false;
    click(ctl::ReadButton);
    // Read's batch is the last five codes of Write's batch, in the same order.
    EXPECT_EQ(stackCodes(h.dlg->session().stack()), (std::vector<int>{13, 3, 9, 11, 7}));
}

TEST_F(HandlersTest, SetDefaultsPutsTheSettingsControlsBack) {
    ControlTable& c = h.dlg->controls();
    c.setComboIndex(ctl::AuxInMode, 0);
    c.setComboIndex(ctl::TrigRelayMode, 1);
    c.setChecked(ctl::VoltageApplied, false);
    c.setChecked(ctl::AuxOutLatching, true);
    c.setText(ctl::RunTime, QStringLiteral("30"));
    // The stored value is changed as well as the box, so the check below shows that the default
    // replaces both, not just the text.
    h.dlg->session().settings().values.runSeconds = 30;
    click(ctl::SetDefaultsButton);
    EXPECT_EQ(c.comboIndex(ctl::AuxInMode), 1);
    EXPECT_EQ(c.comboIndex(ctl::TrigRelayMode), 0);
    EXPECT_TRUE(c.isChecked(ctl::VoltageApplied));
    EXPECT_FALSE(c.isChecked(ctl::AuxOutLatching));
    EXPECT_EQ(c.text(ctl::RunTime), QStringLiteral("10"));
    // Set Defaults covers the settings controls only.
    EXPECT_EQ(c.text(ctl::PortNumber), QStringLiteral("3")) << "the port number stays";
    EXPECT_TRUE(answerer.seen.empty());
}

TEST_F(HandlersTest, EventButtonsQueueAndClear) {
    ControlTable& c = h.dlg->controls();
    c.addListLine(ctl::EventList, QStringLiteral("one"));
    c.addListLine(ctl::EventList, QStringLiteral("two"));
    h.dlg->session().stack().Push(17);

    click(ctl::ClearEventsButton);
    EXPECT_EQ(c.listCount(ctl::EventList), 0);
    EXPECT_EQ(h.dlg->session().stack().GetCount(), 1) << "Clear leaves the queue alone";

    c.addListLine(ctl::EventList, QStringLiteral("three"));
    // A non-zero address, 600, shows that Get All starts its read again from address 0.
    h.dlg->session().engine().stateForTesting().getAllAddress = 600;
    click(ctl::GetAllButton);
    EXPECT_EQ(c.listCount(ctl::EventList), 0);
    EXPECT_EQ(h.dlg->session().engine().getAllAddress(), 0);
    // Get All's 21 lies on top of the 17 pushed before Clear, which Clear left alone.
    EXPECT_EQ(stackCodes(h.dlg->session().stack()), (std::vector<int>{21, 17}));

    click(ctl::SetDateButton);
    click(ctl::SetServiceButton);
    // The two clicks leave 14 on top of 16, and nothing else is queued.
    EXPECT_EQ(stackCodes(h.dlg->session().stack()), (std::vector<int>{14, 16}));
}

TEST_F(HandlersTest, SaveWritesTheEventListToTheChosenFile) {
    ControlTable& c = h.dlg->controls();
    c.addListLine(ctl::EventList, QStringLiteral("Event = Input Change at           03/05/10"));
    c.addListLine(ctl::EventList, QStringLiteral("***Inputs = smoke off,"));
    c.addListLine(ctl::EventList, QStringLiteral("Event = System Set at"));

    h.savePath = h.path(QStringLiteral("events.txt"));
    click(ctl::SaveEventsButton);
    EXPECT_EQ(h.saveDialogs, 1);
    // A line starting with "***" is joined to the line before it with ten spaces instead of
    // starting a new line; every written line ends with CR LF.
    EXPECT_EQ(readFile(h.savePath),
              QByteArray("Event = Input Change at           03/05/10          ***Inputs = smoke "
                         "off,\r\nEvent = System Set at\r\n"));
    EXPECT_TRUE(answerer.seen.empty()) << "nothing is shown on success";
}

TEST_F(HandlersTest, CancelledSaveDialogsWriteNothing) {
    h.savePath.clear();
    click(ctl::SaveEventsButton);
    click(ctl::SaveAllButton);
    // Each button shows its dialog even when the dialog is cancelled.
    EXPECT_EQ(h.saveDialogs, 2);
    EXPECT_TRUE(answerer.seen.empty());
    // Only the profile written by SetUp is in the folder: neither save created a file.
    EXPECT_EQ(QDir(h.dir.path()).entryList(QDir::Files), (QStringList{"profile.ini"}));
}

TEST_F(HandlersTest, FailedSavesAreReportedWithThePath) {
    // The folder does not exist, so opening the file fails for both saves.
    h.savePath = h.path(QStringLiteral("no-such-folder/file.txt"));
    click(ctl::SaveEventsButton);
    click(ctl::SaveAllButton);
    ASSERT_EQ(answerer.seen.size(), 2u);
    for (const auto& seen : answerer.seen) {
        // Both failure messages name the path that could not be written.
        EXPECT_TRUE(seen.text.contains(QStringLiteral("no-such-folder")))
            << seen.text.toStdString();
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
    }
}

TEST_F(HandlersTest, SaveAllWritesTheSettingsReport) {
    h.savePath = h.path(QStringLiteral("report.txt"));
    click(ctl::SaveAllButton);
    const QByteArray report = readFile(h.savePath);
    // Only the start and end of the report are checked here.
    EXPECT_TRUE(
        report.startsWith("KELO CONFIGURATION SETTINGS\r\n***************************\r\n"
                          "Machine Name = Insert Name Here\r\nMachine Address = 2\r\n"))
        << report.toStdString();
    EXPECT_TRUE(report.endsWith("Trig Relay = Smoke Active  N/C  Non Latching\r\n"))
        << report.toStdString();
}

TEST_F(HandlersTest, HelpOpensTheManualInTheCurrentFolderOrShowsTheFolder) {
    // The current folder at the click holds the manual (only a real document is opened).
    const auto folder = h.enterWithManual();

    click(ctl::HelpButton);
    // With the shell succeeding, the manual is the only thing opened.
    ASSERT_EQ(h.shell.opened.size(), 1);
    EXPECT_EQ(h.shell.opened[0], QDir::currentPath() + QStringLiteral("/kelo manual.pdf"));
    EXPECT_TRUE(answerer.seen.empty());

    h.shell.succeeds = false;
    h.shell.opened.clear();
    click(ctl::HelpButton);
    EXPECT_EQ(answerer.texts(), (QStringList{"Help files not found !\n Navigate to find"}));
    // After a failed open, Help opens the current folder as a second entry, after the failed
    // attempt on the manual.
    ASSERT_EQ(h.shell.opened.size(), 2);
    EXPECT_EQ(h.shell.opened[1], QDir::currentPath());
}

TEST_F(HandlersTest, PortNumberBoxRunsItsRuleForTypingOnly) {
    auto* box = h.widget<QLineEdit>(ctl::PortNumber);
    // Text the program writes is no user edit: no rule, no message.
    h.dlg->controls().setText(ctl::PortNumber, QStringLiteral("12"));
    EXPECT_TRUE(answerer.seen.empty());
    EXPECT_EQ(box->text(), QStringLiteral("12"));

    // Typing 1 then 2: the 1 is taken, the 2 makes 12, which is refused and reset to 2.
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_1);
    // The single digit 1 is in range and goes into the settings at once.
    EXPECT_EQ(h.dlg->session().settings().values.portNumber, 1);
    QTest::keyClick(box, Qt::Key_2);
    EXPECT_EQ(answerer.texts(), (QStringList{"Enter an integer between 1 and 9."}));
    // 12 is refused and both the setting and the box become 2.
    EXPECT_EQ(h.dlg->session().settings().values.portNumber, 2);
    EXPECT_EQ(box->text(), QStringLiteral("2"));
}

TEST_F(HandlersTest, AddressBoxRunsItsRuleForUserEditsOnly) {
    auto* box = h.widget<QLineEdit>(ctl::MachineAddress);
    h.dlg->controls().setText(ctl::MachineAddress, QStringLiteral("99"));
    EXPECT_TRUE(answerer.seen.empty());
    EXPECT_EQ(box->text(), QStringLiteral("99"));

    // A user edit (the box is hidden, so it stands in for one).
    emit box->textEdited(box->text());
    EXPECT_EQ(answerer.texts(), (QStringList{"Enter an integer between 1 and 16."}));
    // 99 is refused, and both the setting and the box return to 2.
    EXPECT_EQ(h.dlg->session().settings().values.address, 2);
    EXPECT_EQ(box->text(), QStringLiteral("2"));
}

TEST_F(HandlersTest, CalibrateIsReadAtConnect) {
    // Calibrate is ticked before Connect, so Connect sees it checked and queues code 24.
    h.widget<QCheckBox>(ctl::Calibrate)->click();
    click(ctl::ConnectButton);
    std::vector<int> codes = stackCodes(h.dlg->session().stack());
    // Connect queues code 24 five times when Calibrate is ticked.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 24), 5);
}

}  // namespace
}  // namespace kelo::test
