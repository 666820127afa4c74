// The main window as built: every control with its id, kind, group, caption and start-up
// state; what is hidden; the status lights; accessibility; fixed size and a clean layout.

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <set>

#include "tests/app/app_test_support.h"

namespace kelo::test {
namespace {

// One row per control; the test below also requires the window's id list to hold exactly these
// ids, no more and no fewer.
struct ControlCase {
    int id;
    const char* kind;  // Qt class the widget must inherit
    int group;         // group box holding it, 0 when none
    const char* text;  // caption or content right after start-up without texts.txt
    // Expected isVisible() once the window is shown; false rows are the controls that stay hidden
    // even when asked to show.
    bool shown;
};

// The whole control table. Texts are those after start-up: the status and service lines have
// been emptied, the edit boxes hold the defaults and the port number of a first run.
const ControlCase kControls[] = {
    {ctl::TimersGroup, "QGroupBox", 0, "TIMERS", true},
    {ctl::RetrigTime, "QLineEdit", ctl::TimersGroup, "0", true},
    {ctl::BackStopTime, "QLineEdit", ctl::TimersGroup, "15", true},
    {ctl::RunTime, "QLineEdit", ctl::TimersGroup, "10", true},
    {ctl::RetrigLabel, "QLabel", ctl::TimersGroup, "Retrig (s)", true},
    {ctl::BackStopLabel, "QLabel", ctl::TimersGroup, "Bk'Stop(m)", true},
    {ctl::RunLabel, "QLabel", ctl::TimersGroup, "Run (s)", true},
    {ctl::UsbGroup, "QGroupBox", 0, "USB", true},
    {ctl::PortNumber, "QLineEdit", ctl::UsbGroup, "0", true},
    {ctl::ConnectButton, "QPushButton", ctl::UsbGroup, "Connect", true},
    {ctl::PortsButton, "QPushButton", ctl::UsbGroup, "Ports...", true},
    {ctl::StatusGroup, "QGroupBox", 0, "STATUS", true},
    {ctl::BattOk, "QRadioButton", ctl::StatusGroup, "BattOk", true},
    {ctl::MainsOk, "QRadioButton", ctl::StatusGroup, "MainsOk", true},
    {ctl::Ready, "QRadioButton", ctl::StatusGroup, "Ready", true},
    {ctl::Heat, "QRadioButton", ctl::StatusGroup, "Heat", true},
    {ctl::HtError, "QRadioButton", ctl::StatusGroup, "HtError", true},
    {ctl::LowOk, "QRadioButton", ctl::StatusGroup, "LowOk", true},
    {ctl::FluidOk, "QRadioButton", ctl::StatusGroup, "FluidOk", true},
    {ctl::SysOk, "QRadioButton", ctl::StatusGroup, "SysOk", true},
    {ctl::StatusLine, "QLabel", ctl::StatusGroup, "", true},
    {ctl::UploadDownloadGroup, "QGroupBox", 0, "UPLOAD/DOWNLOAD", true},
    {ctl::WriteButton, "QPushButton", ctl::UploadDownloadGroup, "Write", true},
    {ctl::ReadButton, "QPushButton", ctl::UploadDownloadGroup, "Read", true},
    {ctl::TransferProgress, "QProgressBar", ctl::UploadDownloadGroup, "", true},
    {ctl::WriteResult, "QLabel", ctl::UploadDownloadGroup, "", true},
    {ctl::InputPolarityGroup, "QGroupBox", 0, "INPUT POLARITY", true},
    {ctl::VoltageApplied, "QCheckBox", ctl::InputPolarityGroup, "Voltage Applied", true},
    {ctl::PowerSaveGroup, "QGroupBox", 0, "POWER SAVE", true},
    {ctl::PowerSaveOn, "QCheckBox", ctl::PowerSaveGroup, "Power Save On", true},
    {ctl::FluidCalibrationGroup, "QGroupBox", 0, "FLUID CALIBRATION", true},
    {ctl::Calibrate, "QCheckBox", ctl::FluidCalibrationGroup, "Calibrate", true},
    {ctl::CalibrationProgress, "QProgressBar", ctl::FluidCalibrationGroup, "", true},
    {ctl::EventsGroup, "QGroupBox", 0, "EVENTS", true},
    {ctl::GetAllButton, "QPushButton", ctl::EventsGroup, "Get All", true},
    {ctl::ClearEventsButton, "QPushButton", ctl::EventsGroup, "Clear", true},
    {ctl::SaveEventsButton, "QPushButton", ctl::EventsGroup, "Save", true},
    {ctl::EventList, "QListWidget", ctl::EventsGroup, "", true},
    {ctl::GetAllProgress, "QLabel", ctl::EventsGroup, "", false},
    {ctl::DateServiceGroup, "QGroupBox", 0, "DATE/SERVICE TIMER", true},
    {ctl::SetDateButton, "QPushButton", ctl::DateServiceGroup, "Set Date", true},
    {ctl::SetServiceButton, "QPushButton", ctl::DateServiceGroup, "Set Service", true},
    {ctl::ClockLine, "QLabel", ctl::DateServiceGroup, "Local Time", true},
    {ctl::DateFormatHint, "QLabel", ctl::DateServiceGroup, "(MM/DD/YY)", true},
    {ctl::ServiceLine, "QLabel", ctl::DateServiceGroup, "", true},
    {ctl::MachineIdGroup, "QGroupBox", 0, "MACHINE ID", true},
    {ctl::AddressLabel, "QLabel", ctl::MachineIdGroup, "Address", true},
    {ctl::AuxInGroup, "QGroupBox", 0, "AUX IN", true},
    {ctl::AuxInMode, "QComboBox", ctl::AuxInGroup, "SAI", true},
    {ctl::TrigRelayGroup, "QGroupBox", 0, "TRIG RELAY", true},
    {ctl::TrigRelayMode, "QComboBox", ctl::TrigRelayGroup, "Smoke Active", true},
    {ctl::TrigRelayNormallyClosed, "QCheckBox", ctl::TrigRelayGroup, "N/C", true},
    {ctl::TrigRelayLatching, "QCheckBox", ctl::TrigRelayGroup, "Latching", true},
    {ctl::MainFaultGroup, "QGroupBox", 0, "MAIN FAULT", true},
    {ctl::MainFaultMode, "QComboBox", ctl::MainFaultGroup, "No Mains", true},
    {ctl::MainFaultNormallyClosed, "QCheckBox", ctl::MainFaultGroup, "N/C", true},
    {ctl::MainFaultLatching, "QCheckBox", ctl::MainFaultGroup, "Latching", true},
    {ctl::FaultSuppressGroup, "QGroupBox", ctl::MainFaultGroup, "FAULT SUPPRESS", true},
    {ctl::FaultSuppressOn, "QCheckBox", ctl::FaultSuppressGroup, "On", true},
    {ctl::AuxOutGroup, "QGroupBox", 0, "AUX OUT", true},
    {ctl::AuxOutMode, "QComboBox", ctl::AuxOutGroup, "MainsOk", true},
    {ctl::AuxOutNormallyClosed, "QCheckBox", ctl::AuxOutGroup, "N/C", true},
    {ctl::AuxOutLatching, "QCheckBox", ctl::AuxOutGroup, "Latching", true},
    {ctl::Language, "QComboBox", 0, "", true},
    {ctl::LanguageLabel, "QLabel", 0, "Language", true},
    {ctl::SaveAllButton, "QPushButton", 0, "Save All", true},
    {ctl::HelpButton, "QPushButton", 0, "Help", true},
    {ctl::SetDefaultsButton, "QPushButton", 0, "Set Defaults", true},
    {ctl::Exit, "QPushButton", 0, "Exit", true},
    {ctl::MachineAddress, "QLineEdit", 0, "2", false},
    {ctl::MachineName, "QLineEdit", 0, "", false},
    {ctl::RemoteGroup, "QGroupBox", 0, "REMOTE", false},
    {ctl::RemoteSelector, "QComboBox", ctl::RemoteGroup, "", false},
    {ctl::MonitorButton, "QPushButton", ctl::RemoteGroup, "Monitor", false},
    {ctl::Picture, "QLabel", 0, "", false},
};

// Each test starts from a first-run window that is shown and exposed, so visibility and geometry
// are real.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.start();
        h.dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.dlg.get()));
    }
    ModalAnswerer answerer;
    WindowHarness h;
};

// Walks the table once: each id must exist, inherit its kind, sit inside its group and the window,
// show its text and have the expected visibility.
TEST_F(MainWindowTest, EveryControlExistsWithItsKindGroupTextAndVisibility) {
    std::set<int> expected;
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.id);
        expected.insert(c.id);
        QWidget* w = h.dlg->control(c.id);
        ASSERT_NE(w, nullptr);
        // inherits() goes by meta-object class names, so a subclass of the listed Qt class also
        // passes.
        EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
        if (c.group != 0) {
            // isAncestorOf accepts nested groups too, as with FAULT SUPPRESS inside MAIN FAULT.
            EXPECT_TRUE(h.dlg->control(c.group)->isAncestorOf(w));
        }
        // Progress bars and the event list are left out of the text check.
        if (!QLatin1String(c.kind).startsWith(QLatin1String("QProgressBar")) &&
            !QLatin1String(c.kind).startsWith(QLatin1String("QListWidget"))) {
            EXPECT_EQ(h.dlg->controls().text(c.id), QString::fromLatin1(c.text));
        }
        // isVisible needs every ancestor shown, which SetUp did for the window.
        EXPECT_EQ(w->isVisible(), c.shown);
        EXPECT_TRUE(h.dlg->isAncestorOf(w));
    }
    const QList<int> ids = h.dlg->controls().ids();
    // Comparing as sets makes an id missing from the table, or an extra one, fail; a duplicate in
    // ids() would not.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), expected);
    // The Monitor button in the hidden remote group is also disabled.
    EXPECT_FALSE(h.widget<QPushButton>(ctl::MonitorButton)->isEnabled());
}

// Start-up state comes only from the settings defaults: lists, check boxes, lights, bars and the
// engine all show that nothing was read from a machine.
TEST_F(MainWindowTest, StartsWithTheSettingsDefaultsAndNothingFromTheMachine) {
    struct ComboCase {
        int id;
        QStringList items;
        int index;
    };
    // Without texts.txt the Language box has no items and index -1; the other lists hold built-in
    // items, e.g. AUX IN starts on its second item, SAI.
    const ComboCase combos[] = {
        {ctl::AuxInMode, {"Panic", "SAI"}, 1},
        {ctl::TrigRelayMode, {"Smoke Active", "BackStop"}, 0},
        {ctl::MainFaultMode, {"No Mains", "Normal"}, 0},
        {ctl::AuxOutMode, {"MainsOk", "BackStop"}, 0},
        {ctl::Language, {}, -1},
    };
    for (const ComboCase& c : combos) {
        SCOPED_TRACE(c.id);
        auto* combo = h.widget<QComboBox>(c.id);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(combo->currentIndex(), c.index);
        EXPECT_TRUE(combo->isEditable());
        // Typed text must never become an item: the index is what goes to the machine.
        EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
    }

    // QAbstractButton covers both the check boxes and the radio-button status lights.
    const std::pair<int, bool> checks[] = {
        {ctl::VoltageApplied, true},
        {ctl::PowerSaveOn, false},
        {ctl::MainFaultNormallyClosed, true},
        {ctl::MainFaultLatching, false},
        {ctl::TrigRelayNormallyClosed, true},
        {ctl::TrigRelayLatching, false},
        {ctl::AuxOutNormallyClosed, true},
        {ctl::AuxOutLatching, false},
        {ctl::FaultSuppressOn, false},
        {ctl::Calibrate, false},
        {ctl::BattOk, false},
        {ctl::MainsOk, false},
        {ctl::Ready, false},
        {ctl::Heat, false},
        {ctl::HtError, false},
        {ctl::LowOk, false},
        {ctl::FluidOk, false},
        {ctl::SysOk, false},
    };
    for (const auto& [id, on] : checks) {
        EXPECT_EQ(h.widget<QAbstractButton>(id)->isChecked(), on) << id;
    }

    // Both bars run from 0 to 100 and start empty.
    for (int id : {ctl::TransferProgress, ctl::CalibrationProgress}) {
        auto* bar = h.widget<QProgressBar>(id);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(bar->value(), 0);
    }
    EXPECT_EQ(h.widget<QListWidget>(ctl::EventList)->count(), 0);

    // The held name exists before the window, as the report prints it.
    EXPECT_EQ(h.dlg->session().settings().heldName, QStringLiteral("Insert Name Here"));
    // The service base time is the PC's time at start-up; nothing is queued.
    EXPECT_EQ(h.dlg->session().clock().serviceBaseTime, h.now);
    // No queued requests, the first poll still pending, no link and no bytes written to the port.
    EXPECT_EQ(h.dlg->session().stack().GetCount(), 0);
    EXPECT_TRUE(h.dlg->session().engine().stateForTesting().firstPoll);
    EXPECT_FALSE(h.dlg->session().engine().isConnected());
    EXPECT_TRUE(h.port->log.empty()) << "nothing is sent before Connect";
}

// The title, a fixed size whose minimum equals its maximum, no minimize or maximize hint, and Exit
// as the default button that Enter presses.
TEST_F(MainWindowTest, WindowIsFixedSizeWithTitleIconAndExitAsDefault) {
    EXPECT_EQ(h.dlg->windowTitle(), QStringLiteral("Ostravel KELO Configuration v2.0"));
    EXPECT_FALSE(h.dlg->windowIcon().isNull());
    EXPECT_EQ(h.dlg->layout()->sizeConstraint(), QLayout::SetFixedSize);
    EXPECT_EQ(h.dlg->minimumSize(), h.dlg->maximumSize());
    const Qt::WindowFlags flags = h.dlg->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(h.widget<QPushButton>(ctl::Exit)->isDefault());

    // Both scroll bars always shown and no sorting, so lines stay in the order added.
    auto* list = h.widget<QListWidget>(ctl::EventList);
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(list->isSortingEnabled());

    // The exchange timer is already running after start-up, every 120 ms with precise timing.
    EXPECT_TRUE(h.dlg->exchangeTimer().isActive());
    EXPECT_EQ(h.dlg->exchangeTimer().interval(), 120);
    EXPECT_EQ(h.dlg->exchangeTimer().timerType(), Qt::PreciseTimer);
}

TEST_F(MainWindowTest, TextsThatChangeKeepTheWindowSize) {
    // The status line, the clock, the service line, the Connect caption and the download
    // label change while the program runs; a fixed-size window must not jump with them.
    const QSize before = h.dlg->size();
    // Every changing text is set to a long sample before the size is compared.
    ControlTable& controls = h.dlg->controls();
    controls.setText(ctl::StatusLine, QStringLiteral("STATUS: Link is stopped"));
    controls.setText(ctl::ClockLine, QStringLiteral("Time:12/31/99 23:59:59"));
    controls.setText(ctl::ServiceLine, QStringLiteral("Next due 12/31/99"));
    controls.setText(ctl::ConnectButton, QStringLiteral("Close"));
    controls.setText(ctl::GetAllProgress, QStringLiteral("Records received: 1360 of 1360"));
    controls.setVisible(ctl::GetAllProgress, true);
    controls.setProgress(ctl::TransferProgress, 55);
    controls.addListLine(ctl::EventList, QStringLiteral("Event = System Set at"));
    // A 200-character line checks that a wide list entry does not widen the window.
    controls.addListLine(ctl::EventList, QString(200, QLatin1Char('x')));
    // Processing events and activating the layout lets any resize happen before the comparison.
    QApplication::processEvents();
    h.dlg->layout()->activate();
    EXPECT_EQ(h.dlg->size(), before);
    // GetAllProgress starts hidden; shown here, it must fit without a resize.
    EXPECT_TRUE(h.widget(ctl::GetAllProgress)->isVisible());
}

// Six controls that start hidden ignore setVisible(true).
TEST_F(MainWindowTest, NeverShownControlsStayHiddenWhenAskedToShow) {
    for (int id : {ctl::MachineAddress, ctl::MachineName, ctl::RemoteGroup, ctl::RemoteSelector,
                   ctl::MonitorButton, ctl::Picture}) {
        h.dlg->controls().setVisible(id, true);
        EXPECT_FALSE(h.widget(id)->isVisible()) << id;
    }
    // Their values still move: the address and name boxes take text while hidden.
    h.dlg->controls().setText(ctl::MachineName, QStringLiteral("KELO 7"));
    EXPECT_EQ(h.dlg->controls().text(ctl::MachineName), QStringLiteral("KELO 7"));
}

// The lights show state but must not react to the user, whether by mouse, click() or animateClick,
// and take no keyboard focus.
TEST_F(MainWindowTest, StatusLightsOnlyChangeWhenTheProgramSetsThem) {
    const int lights[] = {ctl::BattOk,  ctl::MainsOk, ctl::Ready,   ctl::Heat,
                          ctl::HtError, ctl::LowOk,   ctl::FluidOk, ctl::SysOk};
    // Several lights are on at once: they are not exclusive like radio buttons.
    h.dlg->controls().setChecked(ctl::BattOk, true);
    h.dlg->controls().setChecked(ctl::SysOk, true);
    EXPECT_TRUE(h.dlg->controls().isChecked(ctl::BattOk));
    EXPECT_TRUE(h.dlg->controls().isChecked(ctl::SysOk));

    for (int id : lights) {
        SCOPED_TRACE(id);
        auto* light = h.widget<QRadioButton>(id);
        // before holds the state set above: BattOk and SysOk on, the rest off.
        const bool before = light->isChecked();
        QTest::mouseClick(light, Qt::LeftButton);
        light->click();  // what an accessibility "press" does
        light->animateClick();
        // Lets pending events run before the state is checked.
        QTest::qWait(1);
        EXPECT_EQ(light->isChecked(), before);
        EXPECT_EQ(light->focusPolicy(), Qt::NoFocus);
        // Greyed, as nothing is connected: no light shows a live state yet.
        EXPECT_FALSE(light->isEnabled());
    }
}

// What a screen reader says for a control.
QString accessibleName(QWidget* w) {
    // With no accessible interface the name is empty.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface != nullptr ? iface->text(QAccessible::Name) : QString();
}

// The labels a control is "labelled by". On Linux a combo box's name is its current text, so
// the reader says what the box is for from these.
QStringList accessibleLabels(QWidget* w) {
    QStringList names;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (iface == nullptr)
        return names;
    // Each relation pairs the labelling interface with the relation kind; first is the label,
    // whose name is collected.
    for (const auto& relation : iface->relations(QAccessible::Label)) {
        names << relation.first->text(QAccessible::Name);
    }
    return names;
}

// Controls are checked two ways: by the name the accessible interface reports from a caption or
// label, or for value-showing boxes by a set accessible name that the reader gives either as the
// name or through a label relation.
TEST_F(MainWindowTest, ScreenReadersCanNameEveryControl) {
    // Buttons, check boxes, lights and edit boxes: by caption or by their label.
    const std::pair<int, const char*> named[] = {
        {ctl::ConnectButton, "Connect"},
        {ctl::Exit, "Exit"},
        {ctl::GetAllButton, "Get All"},
        {ctl::VoltageApplied, "Voltage Applied"},
        {ctl::Calibrate, "Calibrate"},
        {ctl::BattOk, "BattOk"},
        {ctl::HtError, "HtError"},
        {ctl::RetrigTime, "Retrig (s)"},
        {ctl::BackStopTime, "Bk'Stop(m)"},
        {ctl::RunTime, "Run (s)"},
        {ctl::PortNumber, "COM port number"},
    };
    for (const auto& [id, name] : named) {
        EXPECT_EQ(accessibleName(h.widget(id)), QString::fromLatin1(name)) << id;
    }
    // Boxes that show a value: an accessible name, and where the reader takes the value as
    // the name (combo boxes on Linux), a label relation saying what the box is for.
    const std::pair<int, const char*> labelled[] = {
        {ctl::TrigRelayMode, "TRIG RELAY"},
        {ctl::MainFaultMode, "MAIN FAULT"},
        {ctl::AuxInMode, "AUX IN"},
        {ctl::AuxOutMode, "AUX OUT"},
        {ctl::Language, "Language"},
        {ctl::EventList, "EVENTS"},
        {ctl::TransferProgress, "UPLOAD/DOWNLOAD"},
        {ctl::CalibrationProgress, "FLUID CALIBRATION"},
    };
    for (const auto& [id, name] : labelled) {
        // accessibleName() is the property set on the widget; the helper accessibleName(w) is what
        // the accessible interface reports.
        EXPECT_EQ(h.widget(id)->accessibleName(), QString::fromLatin1(name)) << id;
        const QString said = accessibleName(h.widget(id));
        const QStringList labels = accessibleLabels(h.widget(id));
        // Either route is enough, since combo boxes on Linux report their current text as the
        // name.
        EXPECT_TRUE(said == QLatin1String(name) || labels.contains(QLatin1String(name)))
            << id << ": " << said.toStdString() << " / " << labels.join(',').toStdString();
    }
    // "N/C" and "Latching" appear in three groups: the description says which.
    EXPECT_EQ(h.widget(ctl::AuxOutLatching)->accessibleDescription(), QStringLiteral("AUX OUT"));
    EXPECT_EQ(h.widget(ctl::TrigRelayNormallyClosed)->accessibleDescription(),
              QStringLiteral("TRIG RELAY"));
}

// Tab walks the controls group by group, in the order the window is read: a group built out
// of turn would send the keyboard user across the window and back.
TEST_F(MainWindowTest, TabWalksTheControlsGroupByGroup) {
    QStringList order;
    QWidget* first = h.widget(ctl::PortNumber);
    QWidget* w = first;
    // Follows nextInFocusChain from the port box round the whole chain, keeping named,
    // tab-focusable, enabled widgets visible to the window; hidden controls, NoFocus lights and
    // the disabled Monitor button drop out, and the 100-entry cap ends a chain that never returns
    // to the start.
    do {
        // The line edit inside an editable combo box has no name of its own.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(h.dlg.get()) && w->isEnabled() &&
            !w->objectName().isEmpty())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first && order.size() < 100);
    // The About button has no control id; the window's buttons made after it follow Exit.
    const int expectedIds[] = {
        ctl::PortNumber,
        ctl::ConnectButton,
        ctl::PortsButton,
        ctl::WriteButton,
        ctl::ReadButton,
        ctl::Calibrate,
        ctl::RetrigTime,
        ctl::BackStopTime,
        ctl::RunTime,
        ctl::VoltageApplied,
        ctl::PowerSaveOn,
        ctl::TrigRelayMode,
        ctl::TrigRelayNormallyClosed,
        ctl::TrigRelayLatching,
        ctl::MainFaultMode,
        ctl::MainFaultNormallyClosed,
        ctl::MainFaultLatching,
        ctl::FaultSuppressOn,
        ctl::AuxOutMode,
        ctl::AuxOutNormallyClosed,
        ctl::AuxOutLatching,
        ctl::AuxInMode,
        ctl::EventList,
        ctl::GetAllButton,
        ctl::ClearEventsButton,
        ctl::SaveEventsButton,
        ctl::SetDateButton,
        ctl::SetServiceButton,
        ctl::Language,
        0,
        ctl::Exit,
        ctl::SetDefaultsButton,
        ctl::SaveAllButton,
        ctl::HelpButton,
    };
    // Expected object names: 0 stands for the About button and any other id becomes ctl_ and the
    // number, so an id of 12 gives ctl_12.
    QStringList expected;
    for (int id : expectedIds)
        expected << (id == 0 ? QStringLiteral("aboutButton") : QStringLiteral("ctl_%1").arg(id));
    EXPECT_EQ(order, expected);
}

TEST_F(MainWindowTest, ChangingTextsAreReadAsTheyStand) {
    // A fixed accessible name would hide the changing text from a screen reader.
    for (int id : {ctl::StatusLine, ctl::ClockLine, ctl::ServiceLine}) {
        SCOPED_TRACE(id);
        QWidget* w = h.widget(id);
        // Each line has no fixed name but a description of what it is; after setText the reader's
        // name is the shown text.
        EXPECT_TRUE(w->accessibleName().isEmpty());
        EXPECT_FALSE(w->accessibleDescription().isEmpty());
        h.dlg->controls().setText(id, QStringLiteral("STATUS: Not connected"));
        EXPECT_EQ(accessibleName(w), QStringLiteral("STATUS: Not connected"));
    }
}

// The label beside the box names the device its number maps to; the first-run number 0 has none.
TEST_F(MainWindowTest, PortNumberBoxShowsTheDeviceItOpens) {
    auto* device = h.dlg->findChild<QLabel*>(QStringLiteral("portDevice"));
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->text().contains(QStringLiteral("no device")))
        << device->text().toStdString();

    // Writes the mapping straight into the profile file in INI form, section Kelo Config, key Port
    // 4; sync puts it on disk before the number is typed.
    QSettings ini(h.profile.path(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Kelo Config/Port 4"), QStringLiteral("/tmp/kelo-pty"));
    ini.sync();

    auto* box = h.widget<QLineEdit>(ctl::PortNumber);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("4"));
    // Typing 4 sets the settings number and looks up the mapping for port 4; with no file at that
    // path the tool tip ends in not present, and the label only has to end the same way.
    EXPECT_EQ(h.dlg->session().settings().values.portNumber, 4);
    // No such file: the label says so; the tool tip has the whole text.
    EXPECT_EQ(device->toolTip(), QStringLiteral("COM4 opens /tmp/kelo-pty \u00b7 not present"));
    EXPECT_TRUE(device->text().endsWith(QStringLiteral("not present")));

    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("3"));
    // Port 3 has no entry in the profile, and the tool tip then names /dev/ttyUSB2.
    EXPECT_TRUE(device->toolTip().contains(QStringLiteral("/dev/ttyUSB2")));
}

// The layout stays readable: no two controls overlap, every control lies inside its group
// and inside the window, and none is squeezed below the size its content needs.
class LayoutTest : public ::testing::TestWithParam<int> {};

// The parameter is a point size for the whole application, 0 meaning the default font; the font is
// saved first and set back at the end so later tests get the default.
TEST_P(LayoutTest, ControlsNeitherOverlapNorGetSqueezed) {
    const QFont saved = QApplication::font();
    if (GetParam() > 0) {
        QFont big = saved;
        big.setPointSize(GetParam());
        QApplication::setFont(big);
    }
    // A local harness made after the font change, so the window lays out in that font.
    ModalAnswerer answerer;
    WindowHarness h;
    h.start();
    // Long sample texts are set before the first show, so the layout is sized for them.
    h.dlg->controls().setText(ctl::StatusLine, QStringLiteral("CURRENT STATUS:- Not Connected"));
    h.dlg->controls().setText(ctl::ServiceLine, QStringLiteral("xx Days to next service"));
    h.dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.dlg.get()));

    std::vector<std::pair<int, QRect>> leaves;
    for (int id : h.dlg->controls().ids()) {
        QWidget* w = h.dlg->control(id);
        if (!w->isVisible())
            continue;
        // The control's rectangle in window coordinates, from its top-left mapped to the dialog.
        const QRect rect(w->mapTo(h.dlg.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(h.dlg->rect().contains(rect)) << id;
        // Group boxes contain their children, so they are checked against the window but kept out
        // of the overlap list.
        if (qobject_cast<QGroupBox*>(w) != nullptr)
            continue;
        leaves.emplace_back(id, rect);
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << id;
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << id;
        // A label's contents must be as wide as its text's advance in its own font, or the text
        // would be cut.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_GE(w->contentsRect().width(),
                      label->fontMetrics().horizontalAdvance(label->text()))
                << id << " cuts its text " << label->text().toStdString();
        }
        if (auto* group = qobject_cast<QGroupBox*>(w->parentWidget())) {
            // The group's contents rect leaves out its frame and title and is mapped to window
            // coordinates.
            const QRect inner(group->mapTo(h.dlg.get(), group->contentsRect().topLeft()),
                              group->contentsRect().size());
            EXPECT_TRUE(inner.contains(rect)) << id << " sticks out of its group";
        }
    }
    // Every pair of leaf controls is compared once: n controls give n(n-1)/2 checks, e.g. 45 for
    // 10.
    for (size_t i = 0; i < leaves.size(); ++i) {
        for (size_t j = i + 1; j < leaves.size(); ++j) {
            EXPECT_FALSE(leaves[i].second.intersects(leaves[j].second))
                << leaves[i].first << " overlaps " << leaves[j].first;
        }
    }
    h.destroy();
    QApplication::setFont(saved);
}

// Runs at the default font, at 8 points and at 16 points.
INSTANTIATE_TEST_SUITE_P(FontSizes, LayoutTest, ::testing::Values(0, 8, 16));

}  // namespace
}  // namespace kelo::test
