#include "app/kelo_configuration_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/ports_dialog.h"
#include "app/qt_shell.h"
#include "app/widgets.h"
#include "controls/control_ids.h"
#include "files/save_folder.h"
#include "link/millis_clock.h"
#include "link/port_assignments.h"
#include "link/port_enumerator.h"
#include "link/port_naming.h"
#include "link/profile.h"
#include "link/qt_serial_port.h"
#include "protocol/machine_session.h"
#include "protocol/settings_commands.h"
#include "reports/help.h"
#include "reports/settings_report.h"
#include "texts/data_paths.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

constexpr Qt::WindowFlags kWindowFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The option combo boxes and the list text that refills each, in the order of refilling.
constexpr std::pair<int, int> kOptionCombos[] = {
    {ctl::TrigRelayMode, txt::TrigRelayModes.id},
    {ctl::MainFaultMode, txt::MainFaultModes.id},
    {ctl::AuxInMode, txt::AuxInModes.id},
    {ctl::AuxOutMode, txt::AuxOutModes.id},
};

QString defaultSavePath(QWidget* parent) {
    // No proposed name, no filter; the dialog asks before replacing an existing file. It
    // starts where the user can write: an installed program may run in a read-only folder.
    return QFileDialog::getSaveFileName(parent, QString(), saveDialogFolder());
}

bool defaultStartTimer(QTimer& timer) {
    timer.start();
    return timer.isActive();
}

QString stripMnemonic(QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?=[^&])")));
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}  // namespace

CKeloConfigurationDlg::CKeloConfigurationDlg(Environment env, QWidget* parent)
    : QDialog(parent, kWindowFlags), m_controls(this) {
    if (!env.port)
        env.port = std::make_unique<QtSerialPortDevice>();
    if (env.clock == nullptr) {
        m_ownClock = std::make_unique<SteadyMillisClock>();
        env.clock = m_ownClock.get();
    }
    if (env.shell == nullptr) {
        m_ownShell = std::make_unique<QtShell>();
        env.shell = m_ownShell.get();
    }
    if (env.profile == nullptr) {
        m_ownProfile = std::make_unique<Profile>();
        env.profile = m_ownProfile.get();
    }
    m_port = std::move(env.port);
    m_clock = env.clock;
    m_shell = env.shell;
    m_profile = env.profile;
    // The text table reads the language header of texts.txt when it is created.
    m_texts = env.texts != nullptr ? env.texts : &TextTable::instance();
    m_askSavePath = env.askSavePath ? std::move(env.askSavePath) : defaultSavePath;
    m_startTimer = env.startTimer ? std::move(env.startTimer) : defaultStartTimer;
    if (env.ports == nullptr) {
        m_ownPorts = std::make_unique<QtPortEnumerator>();
        env.ports = m_ownPorts.get();
    }
    m_ports = env.ports;
    m_portAssignments = std::make_unique<PortAssignments>(*m_profile, *m_texts);

    m_session = std::make_unique<MachineSession>(*m_port, *m_clock, m_controls, *m_texts,
                                                 env.now ? std::move(env.now) : systemUtcNow);
    // "Port open failed" for a missing device names the adapters that are there.
    m_session->engine().openFailureHint = [this](const QString& device) {
        m_portAssignments->setDevices(m_ports->availablePorts());
        return m_portAssignments->openFailureHint(device);
    };

    setWindowTitle(QString::fromLatin1(kWindowTitle));
    buildControls();

    m_exchangeTimer.setTimerType(Qt::PreciseTimer);
    m_exchangeTimer.setInterval(ExchangeEngine::kTickMs);
    connect(&m_exchangeTimer, &QTimer::timeout, this, &CKeloConfigurationDlg::OnExchangeTick);

    OnInitDialog();
}

CKeloConfigurationDlg::~CKeloConfigurationDlg() {
    OnDestroy();
}

// ---------------------------------------------------------------------------------------------
// The controls and their arrangement.

void CKeloConfigurationDlg::buildControls() {
    const QFontMetrics fm = fontMetrics();
    const int charWidth = fm.averageCharWidth();

    auto named = [this](int id, auto* widget) {
        widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
        m_controls.add(id, widget);
        return widget;
    };
    auto group = [&](int id, const char* title) {
        return named(id, new QGroupBox(QString::fromLatin1(title), this));
    };
    auto button = [&](int id, const char* caption) {
        return named(id, new QPushButton(QString::fromLatin1(caption), this));
    };
    auto check = [&](int id, const char* caption) {
        return named(id, new QCheckBox(QString::fromLatin1(caption), this));
    };
    auto label = [&](int id, const char* text) {
        return named(id, new QLabel(QString::fromLatin1(text), this));
    };
    auto stableLabel = [&](int id, const char* text, const char* sample) {
        return named(id,
                     new StableLabel(QString::fromLatin1(text), QString::fromLatin1(sample), this));
    };
    auto edit = [&](int id, int chars) {
        auto* e = named(id, new QLineEdit(this));
        e->setFixedWidth(qMax(charWidth * chars + 2 * fm.horizontalAdvance(QLatin1Char(' ')),
                              e->minimumSizeHint().width()));
        return e;
    };
    auto combo = [&](int id, const QStringList& items) {
        auto* c = named(id, new QComboBox(this));
        c->setEditable(true);
        // Typed text must never become an item: the item index is what the machine gets.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(items);
        c->setMinimumContentsLength(12);  // the option boxes line up whatever their items
        return c;
    };
    auto progress = [&](int id) {
        auto* bar = named(id, new QProgressBar(this));
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);  // the bar shows elapsed time, not a percentage
        bar->setMinimumWidth(charWidth * 14);
        return bar;
    };
    auto indicator = [&](int id, const char* caption) {
        return named(id, new IndicatorLight(QString::fromLatin1(caption), this));
    };

    // --- USB: the link.
    auto* usb = group(ctl::UsbGroup, "USB");
    auto* portLabel = new QLabel(QStringLiteral("COM"), this);
    auto* port = edit(ctl::PortNumber, 3);
    portLabel->setBuddy(port);
    m_portDevice =
        new StableLabel(QString(), QStringLiteral("\u2192 /dev/ttyUSB0 \u00b7 not present"), this);
    m_portDevice->setObjectName(QStringLiteral("portDevice"));
    auto* connectButton = button(ctl::ConnectButton, "Connect");
    auto* portsButton = button(ctl::PortsButton, "Ports...");
    {
        auto* grid = new QGridLayout(usb);
        grid->addWidget(portLabel, 0, 0);
        grid->addWidget(port, 0, 1);
        grid->addWidget(m_portDevice, 0, 2);
        grid->addWidget(connectButton, 1, 0, 1, 2);
        grid->addWidget(portsButton, 1, 2, Qt::AlignLeft);
        grid->setColumnStretch(2, 1);
        grid->setRowStretch(2, 1);
    }

    // --- STATUS: the eight lights and the status line.
    auto* status = group(ctl::StatusGroup, "STATUS");
    {
        auto* grid = new QGridLayout(status);
        const std::pair<int, const char*> lights[] = {
            {ctl::BattOk, "BattOk"},   {ctl::MainsOk, "MainsOk"}, {ctl::Ready, "Ready"},
            {ctl::Heat, "Heat"},       {ctl::HtError, "HtError"}, {ctl::LowOk, "LowOk"},
            {ctl::FluidOk, "FluidOk"}, {ctl::SysOk, "SysOk"},
        };
        for (int i = 0; i < 8; ++i) {
            grid->addWidget(indicator(lights[i].first, lights[i].second), i / 4, i % 4);
        }
        auto* line = stableLabel(ctl::StatusLine, "CURRENT STATUS:- Not Connected",
                                 "CURRENT STATUS:- Not Connected (12345678)");
        line->setAccessibleDescription(QStringLiteral("Link status"));
        grid->addWidget(line, 2, 0, 1, 4);
    }

    // --- UPLOAD/DOWNLOAD: Write and Read.
    auto* transfer = group(ctl::UploadDownloadGroup, "UPLOAD/DOWNLOAD");
    {
        auto* grid = new QGridLayout(transfer);
        grid->addWidget(button(ctl::WriteButton, "Write"), 0, 0);
        grid->addWidget(button(ctl::ReadButton, "Read"), 0, 1);
        grid->addWidget(progress(ctl::TransferProgress), 1, 0, 1, 2);
        grid->setRowStretch(2, 1);
    }

    // --- FLUID CALIBRATION.
    auto* calibration = group(ctl::FluidCalibrationGroup, "FLUID CALIBRATION");
    {
        auto* box = new QVBoxLayout(calibration);
        box->addWidget(check(ctl::Calibrate, "Calibrate"));
        box->addWidget(progress(ctl::CalibrationProgress));
        box->addStretch(1);
    }

    // --- TIMERS.
    auto* timers = group(ctl::TimersGroup, "TIMERS");
    {
        auto* form = new QFormLayout(timers);
        const std::tuple<int, const char*, int> rows[] = {
            {ctl::RetrigLabel, "Retrig (s)", ctl::RetrigTime},
            {ctl::BackStopLabel, "Bk'Stop(m)", ctl::BackStopTime},
            {ctl::RunLabel, "Run (s)", ctl::RunTime},
        };
        for (const auto& [labelId, caption, editId] : rows) {
            auto* l = label(labelId, caption);
            auto* e = edit(editId, 5);
            l->setBuddy(e);
            form->addRow(l, e);
        }
    }

    // --- INPUT POLARITY, POWER SAVE, MACHINE ID.
    auto* polarity = group(ctl::InputPolarityGroup, "INPUT POLARITY");
    (new QVBoxLayout(polarity))->addWidget(check(ctl::VoltageApplied, "Voltage Applied"));
    auto* powerSave = group(ctl::PowerSaveGroup, "POWER SAVE");
    (new QVBoxLayout(powerSave))->addWidget(check(ctl::PowerSaveOn, "Power Save On"));
    auto* machineId = group(ctl::MachineIdGroup, "MACHINE ID");
    {
        // The address and the name travel to the machine and into the report, but their
        // boxes are never shown.
        auto* grid = new QGridLayout(machineId);
        auto* addressLabel = label(ctl::AddressLabel, "Address");
        auto* address = edit(ctl::MachineAddress, 3);
        address->setAccessibleName(QStringLiteral("Machine address"));
        auto* name = named(ctl::MachineName, new QLineEdit(this));
        name->setAccessibleName(QStringLiteral("Machine name"));
        address->setVisible(false);
        name->setVisible(false);
        grid->addWidget(addressLabel, 0, 0);
        grid->addWidget(address, 0, 1);
        grid->addWidget(name, 1, 0, 1, 2);
    }

    // --- The relay outputs and the AUX input.
    auto relayGroup = [&](int groupId, const char* title, int comboId, const QStringList& items,
                          int ncId, int latchId) {
        auto* g = group(groupId, title);
        auto* box = new QVBoxLayout(g);
        box->addWidget(combo(comboId, items));
        box->addWidget(check(ncId, "N/C"));
        box->addWidget(check(latchId, "Latching"));
        return std::make_pair(g, box);
    };
    auto [trigRelay, trigBox] =
        relayGroup(ctl::TrigRelayGroup, "TRIG RELAY", ctl::TrigRelayMode,
                   {QStringLiteral("Smoke Active"), QStringLiteral("BackStop")},
                   ctl::TrigRelayNormallyClosed, ctl::TrigRelayLatching);
    trigBox->addStretch(1);
    auto [mainFault, mainBox] = relayGroup(ctl::MainFaultGroup, "MAIN FAULT", ctl::MainFaultMode,
                                           {QStringLiteral("No Mains"), QStringLiteral("Normal")},
                                           ctl::MainFaultNormallyClosed, ctl::MainFaultLatching);
    {
        auto* suppress = group(ctl::FaultSuppressGroup, "FAULT SUPPRESS");
        (new QVBoxLayout(suppress))->addWidget(check(ctl::FaultSuppressOn, "On"));
        mainBox->addWidget(suppress);
        mainBox->addStretch(1);
    }
    auto [auxOut, auxOutBox] = relayGroup(ctl::AuxOutGroup, "AUX OUT", ctl::AuxOutMode,
                                          {QStringLiteral("MainsOk"), QStringLiteral("BackStop")},
                                          ctl::AuxOutNormallyClosed, ctl::AuxOutLatching);
    auxOutBox->addStretch(1);
    auto* auxIn = group(ctl::AuxInGroup, "AUX IN");
    {
        auto* box = new QVBoxLayout(auxIn);
        box->addWidget(combo(ctl::AuxInMode, {QStringLiteral("Panic"), QStringLiteral("SAI")}));
        box->addStretch(1);
    }

    // --- EVENTS.
    auto* events = group(ctl::EventsGroup, "EVENTS");
    {
        auto* list = named(ctl::EventList, new EventListView(this));
        list->setSortingEnabled(false);  // lines stay in the order they arrive
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Long detail lines scroll sideways rather than being cut off with an ellipsis.
        list->setTextElideMode(Qt::ElideNone);
        // A fixed-pitch font lines up the times behind the event labels.
        list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        const QFontMetrics listFm(list->font());
        list->setMinimumSize(listFm.averageCharWidth() * 62, listFm.height() * 10);

        auto* downloaded = stableLabel(ctl::GetAllProgress, "", "Records received: 1360 of 1360");
        downloaded->setAccessibleDescription(QStringLiteral("Download progress"));
        QSizePolicy keep = downloaded->sizePolicy();
        keep.setRetainSizeWhenHidden(true);  // appearing must not resize the window
        downloaded->setSizePolicy(keep);
        downloaded->setVisible(false);

        auto* buttons = new QVBoxLayout;
        buttons->addWidget(button(ctl::GetAllButton, "Get All"));
        buttons->addWidget(button(ctl::ClearEventsButton, "Clear"));
        buttons->addWidget(button(ctl::SaveEventsButton, "Save"));
        buttons->addStretch(1);

        auto* grid = new QGridLayout(events);
        grid->addWidget(list, 0, 0);
        grid->addLayout(buttons, 0, 1);
        grid->addWidget(downloaded, 1, 0, 1, 2);
        grid->setColumnStretch(0, 1);
    }

    // --- DATE/SERVICE TIMER.
    auto* dateService = group(ctl::DateServiceGroup, "DATE/SERVICE TIMER");
    {
        auto* box = new QVBoxLayout(dateService);
        auto* clockLine = stableLabel(ctl::ClockLine, "Local Time", "Time:12/31/70 23:59:59 ");
        clockLine->setAccessibleDescription(QStringLiteral("Machine clock"));
        box->addWidget(clockLine);
        box->addWidget(label(ctl::DateFormatHint, "(MM/DD/YY)"));
        box->addSpacing(fm.height() / 2);
        auto* serviceLine =
            stableLabel(ctl::ServiceLine, "xx Days to next service", "xx Days to next service ");
        serviceLine->setAccessibleDescription(QStringLiteral("Next service"));
        box->addWidget(serviceLine);
        box->addStretch(1);
        box->addWidget(button(ctl::SetDateButton, "Set Date"));
        box->addWidget(button(ctl::SetServiceButton, "Set Service"));
    }

    // --- Never shown: the REMOTE group and the picture.
    auto* remote = group(ctl::RemoteGroup, "REMOTE");
    {
        auto* box = new QHBoxLayout(remote);
        auto* selector = named(ctl::RemoteSelector, new QComboBox(this));
        selector->setAccessibleName(QStringLiteral("Remote unit"));
        auto* monitor = button(ctl::MonitorButton, "Monitor");
        monitor->setEnabled(false);
        box->addWidget(selector);
        box->addWidget(monitor);
        remote->setVisible(false);
    }
    auto* picture = named(ctl::Picture, new QLabel(this));
    picture->setPixmap(drawAppIcon(64));
    picture->setAttribute(Qt::WA_TranslucentBackground);
    picture->setVisible(false);

    // --- The window's own buttons and the language.
    auto* languageLabel = label(ctl::LanguageLabel, "Language");
    auto* language = combo(ctl::Language, {});
    languageLabel->setBuddy(language);
    language->setAccessibleName(QStringLiteral("Language"));
    auto* about = new QPushButton(QStringLiteral("About..."), this);
    about->setObjectName(QStringLiteral("aboutButton"));
    about->setAccessibleName(stripMnemonic(QString::fromLatin1(kAboutMenuText)));
    connect(about, &QPushButton::clicked, this, &CKeloConfigurationDlg::OnAbout);
    auto* exitButton = button(ctl::Exit, "Exit");
    exitButton->setDefault(true);

    // --- Arrangement: the link and its status first, then the settings side by side, then
    // the events beside the clock, then the window's buttons.
    auto* top = new QHBoxLayout;
    top->addWidget(usb);
    top->addWidget(status, 1);
    top->addWidget(transfer);
    top->addWidget(calibration);

    auto* smallGroups = new QVBoxLayout;
    smallGroups->addWidget(polarity);
    smallGroups->addWidget(powerSave);
    smallGroups->addWidget(machineId);
    smallGroups->addStretch(1);
    auto* settings = new QHBoxLayout;
    settings->addWidget(timers);
    settings->addLayout(smallGroups);
    settings->addWidget(trigRelay, 1);
    settings->addWidget(mainFault, 1);
    settings->addWidget(auxOut, 1);
    settings->addWidget(auxIn, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(events, 1);
    bottom->addWidget(dateService);
    bottom->addWidget(remote);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(languageLabel);
    buttonRow->addWidget(language);
    buttonRow->addWidget(picture);
    buttonRow->addStretch(1);
    buttonRow->addWidget(button(ctl::SetDefaultsButton, "Set Defaults"));
    buttonRow->addWidget(button(ctl::SaveAllButton, "Save All"));
    buttonRow->addWidget(button(ctl::HelpButton, "Help"));
    buttonRow->addWidget(about);
    buttonRow->addWidget(exitButton);

    auto* window = new QVBoxLayout(this);
    window->addLayout(top);
    window->addLayout(settings);
    window->addLayout(bottom, 1);
    window->addLayout(buttonRow);
    // Fixed size: the window takes the size its contents need and cannot be resized.
    window->setSizeConstraint(QLayout::SetFixedSize);

    // --- Events of the controls.
    auto clicked = [this](int id, void (CKeloConfigurationDlg::*handler)()) {
        connect(m_controls.get<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    clicked(ctl::Exit, &CKeloConfigurationDlg::accept);
    clicked(ctl::ConnectButton, &CKeloConfigurationDlg::OnConnect);
    clicked(ctl::PortsButton, &CKeloConfigurationDlg::OnPorts);
    clicked(ctl::WriteButton, &CKeloConfigurationDlg::OnWrite);
    clicked(ctl::ReadButton, &CKeloConfigurationDlg::OnRead);
    clicked(ctl::SetDefaultsButton, &CKeloConfigurationDlg::OnSetDefaults);
    clicked(ctl::GetAllButton, &CKeloConfigurationDlg::OnGetAll);
    clicked(ctl::ClearEventsButton, &CKeloConfigurationDlg::OnClearEvents);
    clicked(ctl::SaveEventsButton, &CKeloConfigurationDlg::OnSaveEvents);
    clicked(ctl::SaveAllButton, &CKeloConfigurationDlg::OnSaveAll);
    clicked(ctl::HelpButton, &CKeloConfigurationDlg::OnHelp);
    clicked(ctl::SetDateButton, &CKeloConfigurationDlg::OnSetDate);
    clicked(ctl::SetServiceButton, &CKeloConfigurationDlg::OnSetService);
    // textEdited fires for the user's typing only, never for text the program sets.
    connect(port, &QLineEdit::textEdited, this, &CKeloConfigurationDlg::OnPortNumberChanged);
    connect(port, &QLineEdit::textChanged, this, &CKeloConfigurationDlg::showPortDevice);
    connect(m_controls.get<QLineEdit>(ctl::MachineAddress), &QLineEdit::textEdited, this,
            &CKeloConfigurationDlg::OnAddressChanged);
    // activated fires for the user's choice only, not when the program selects an item.
    connect(language, &QComboBox::activated, this, &CKeloConfigurationDlg::OnLanguageChanged);

    // The About entry, where the window menu would have it: the window's context menu.
    auto* aboutAction = new QAction(QString::fromLatin1(kAboutMenuText), this);
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    connect(aboutAction, &QAction::triggered, this, &CKeloConfigurationDlg::OnAbout);
    addAction(aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle.

void CKeloConfigurationDlg::OnInitDialog() {
    MachineSettingsRecord& settings = m_session->settings();

    // 1. The members into the controls (address 2, retrig 0, run 10, port 2, back-stop 15).
    settings.showInControls();
    // 2. The About entry is in place (buildControls). 3. The icon.
    setWindowIcon(appIcon());

    // 4. Languages, captions and the option combo boxes.
    m_texts->loadLanguages(&m_controls, ctl::Language);
    m_firstShown = false;
    m_texts->applyLanguage(m_controls, m_texts->currentLanguage());
    for (const auto& [comboId, listId] : kOptionCombos) {
        fillComboFromText(m_controls, *m_texts, comboId, listId);
    }

    // 5. No port is open. 6., 8. and 9. The machine name (text 104, else empty), the combo box
    // selections and the check boxes, as Set Defaults shows them.
    settings.showDefaultControls();
    m_controls.setComboIndex(ctl::Language, 0);

    // 7. The status line: text 184, else empty.
    m_controls.setText(ctl::StatusLine, m_texts->text(txt::StartStatus));

    // 10. The port number from the profile (0 on a first run), then all members shown again.
    settings.values.portNumber = m_profile->readInt(QString::fromLatin1(kProfileSection),
                                                    QString::fromLatin1(kCommPortKey), 0);
    settings.showInControls();
    showPortDevice();

    // 11. and 12. Service base time now; service line text 138, else empty.
    m_session->clock().initialise();

    // 13. The monitor starts afresh; nothing is queued.
    m_session->engine().resetMonitor();
    m_session->stack().Clear();

    // 14. The exchange tick.
    if (!m_startTimer(m_exchangeTimer)) {
        m_controls.showWarning(m_texts->text(txt::NoTimers));
    }

    refreshAccessibleNames();
    fitConnectButton();
    // 15. The default control gets the focus when the window is shown.
}

void CKeloConfigurationDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_firstShown) {
        m_controls.setComboIndex(ctl::Language, m_texts->currentLanguage());
        m_firstShown = true;
    }
}

bool CKeloConfigurationDlg::confirmExit() {
    return m_controls.confirm(m_texts->text(txt::ConfirmExit));
}

void CKeloConfigurationDlg::accept() {
    if (confirmExit())
        QDialog::accept();
}

void CKeloConfigurationDlg::reject() {
    if (confirmExit())
        QDialog::reject();
}

void CKeloConfigurationDlg::closeEvent(QCloseEvent* event) {
    if (!isVisible()) {  // already ended by a confirmed exit
        event->accept();
        return;
    }
    event->ignore();  // reject() hides the window itself once the user has confirmed
    reject();
}

void CKeloConfigurationDlg::OnDestroy() {
    // The port is closed before its number is stored; then the tick stops.
    if (m_session->engine().isConnected() || m_port->isOpen())
        m_session->engine().disconnect();
    const QString section = QString::fromLatin1(kProfileSection);
    const QString key = QString::fromLatin1(kCommPortKey);
    const int portNumber = m_session->settings().values.portNumber;
    // Read before the write: after a failed write the profile may answer with the lost value.
    const int storedBefore = m_profile->readInt(section, key, 0);
    const bool stored = m_profile->writeInt(section, key, portNumber);
    m_exchangeTimer.stop();
    // A number that could not be stored is lost at the next start, unless the profile gives
    // it anyway: only then is the user told, once the tick has stopped.
    if (!stored && storedBefore != portNumber) {
        m_controls.showWarning(
            m_texts->text(txt::PortNotStored)
                .arg(QString::number(portNumber), QDir::toNativeSeparators(m_profile->path())));
    }
}

// ---------------------------------------------------------------------------------------------
// Handlers.

void CKeloConfigurationDlg::OnExchangeTick() {
    m_session->OnExchangeTick();
}

void CKeloConfigurationDlg::OnConnect() {
    const int number = m_session->settings().values.portNumber;
    m_session->engine().OnConnect(deviceNameForPort(number, *m_profile));
}

void CKeloConfigurationDlg::OnPortNumberChanged() {
    if (m_session->settings().isUpdatingControls())
        return;
    m_session->settings().OnPortNumberChanged();
    showPortDevice();
}

void CKeloConfigurationDlg::OnAddressChanged() {
    if (m_session->settings().isUpdatingControls())
        return;
    m_session->settings().OnAddressChanged();
}

void CKeloConfigurationDlg::OnWrite() {
    kelo::OnWrite(m_session->engine(), m_session->settings(), m_controls, *m_texts);
}

void CKeloConfigurationDlg::OnRead() {
    kelo::OnRead(m_session->engine(), m_controls, *m_texts);
}

void CKeloConfigurationDlg::OnSetDefaults() {
    kelo::OnSetDefaults(m_session->settings(), m_controls, *m_texts);
}

void CKeloConfigurationDlg::OnGetAll() {
    m_session->events().OnGetAll();
}

void CKeloConfigurationDlg::OnClearEvents() {
    m_session->events().OnClearEvents();
}

void CKeloConfigurationDlg::OnSaveEvents() {
    m_session->events().OnSaveEvents(m_askSavePath(this));
}

void CKeloConfigurationDlg::OnSaveAll() {
    const MachineSettingsRecord& settings = m_session->settings();
    kelo::OnSaveAll(m_controls, *m_texts, settings.values, settings.heldName, m_askSavePath(this));
}

void CKeloConfigurationDlg::OnHelp() {
    kelo::OnHelp(m_controls, *m_texts, *m_shell, QDir::currentPath(), installedDataDir());
}

void CKeloConfigurationDlg::OnSetDate() {
    m_session->clock().OnSetDate(m_session->stack());
}

void CKeloConfigurationDlg::OnSetService() {
    m_session->clock().OnSetService(m_session->stack());
}

void CKeloConfigurationDlg::OnLanguageChanged(int index) {
    m_texts->applyLanguage(m_controls, index);
    for (const auto& [comboId, listId] : kOptionCombos) {
        fillComboFromText(m_controls, *m_texts, comboId, listId);
    }
    UpdateConnectCaption();
    refreshAccessibleNames();
    fitConnectButton();
}

void CKeloConfigurationDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CKeloConfigurationDlg::OnPorts() {
    if (m_portsDialog == nullptr) {
        auto choose = [this](int number) {
            // As if typed: the box shows the number, and the number is the one Connect uses.
            m_session->settings().values.portNumber = number;
            m_controls.setText(ctl::PortNumber, QString::number(number));
            showPortDevice();
        };
        m_portsDialog = new PortsDialog(
            *m_portAssignments, *m_ports, *m_texts, choose, [this] { showPortDevice(); }, this);
        m_portsDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_portsDialog->setCurrentNumber(m_session->settings().values.portNumber);
    m_portsDialog->show();
    m_portsDialog->raise();
    m_portsDialog->activateWindow();
}

void CKeloConfigurationDlg::UpdateConnectCaption() {
    m_session->engine().UpdateConnectCaption();
}

// ---------------------------------------------------------------------------------------------
// Helpers of our own.

void CKeloConfigurationDlg::showPortDevice() {
    // Which device the port number opens: COMn is a Windows name, the user wants the path.
    const int number = m_session->settings().values.portNumber;
    const QString full = m_portAssignments->deviceLabel(number);
    const int room = m_portDevice->sizeHint().width();
    m_portDevice->setText(m_portDevice->fontMetrics().elidedText(full, Qt::ElideMiddle, room));
    const QString tip = QStringLiteral("%1 opens %2")
                            .arg(comPortName(number), m_portAssignments->openedText(number));
    m_portDevice->setToolTip(tip);
    m_portDevice->setAccessibleDescription(tip);
    if (QWidget* box = control(ctl::PortNumber))
        box->setToolTip(tip);
}

void CKeloConfigurationDlg::refreshAccessibleNames() {
    // Boxes without a label of their own are named after their group, in the current language.
    auto groupTitle = [this](int id) { return stripMnemonic(m_controls.text(id)); };
    const std::pair<int, int> namedByGroup[] = {
        {ctl::TrigRelayMode, ctl::TrigRelayGroup},
        {ctl::MainFaultMode, ctl::MainFaultGroup},
        {ctl::AuxInMode, ctl::AuxInGroup},
        {ctl::AuxOutMode, ctl::AuxOutGroup},
        {ctl::TransferProgress, ctl::UploadDownloadGroup},
        {ctl::CalibrationProgress, ctl::FluidCalibrationGroup},
        {ctl::EventList, ctl::EventsGroup},
    };
    for (const auto& [id, groupId] : namedByGroup) {
        control(id)->setAccessibleName(groupTitle(groupId));
    }
    control(ctl::PortNumber)->setAccessibleName(QStringLiteral("COM port number"));
    // Check boxes with the same caption in several groups ("N/C", "Latching") say which.
    const std::pair<int, int> checkGroups[] = {
        {ctl::TrigRelayNormallyClosed, ctl::TrigRelayGroup},
        {ctl::TrigRelayLatching, ctl::TrigRelayGroup},
        {ctl::MainFaultNormallyClosed, ctl::MainFaultGroup},
        {ctl::MainFaultLatching, ctl::MainFaultGroup},
        {ctl::AuxOutNormallyClosed, ctl::AuxOutGroup},
        {ctl::AuxOutLatching, ctl::AuxOutGroup},
        {ctl::FaultSuppressOn, ctl::FaultSuppressGroup},
    };
    for (const auto& [id, groupId] : checkGroups) {
        control(id)->setAccessibleDescription(groupTitle(groupId));
    }
}

void CKeloConfigurationDlg::fitConnectButton() {
    // The caption switches between Connect and Close; the button keeps the width of the
    // wider one so that the fixed-size window does not change size on every Connect.
    auto* button = m_controls.get<QPushButton>(ctl::ConnectButton);
    const QString connectText = m_texts->text(txt::Connect);
    const QString closeText = m_texts->text(txt::Close);
    const QString current = button->text();
    int width = 0;
    for (const QString& caption : {connectText, closeText, current}) {
        button->setText(caption);
        width = qMax(width, button->sizeHint().width());
    }
    button->setText(current);
    button->setMinimumWidth(width);
}

}  // namespace kelo
