#include "app/kelo_configuration_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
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
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/ports_dialog.h"
#include "app/qt_shell.h"
#include "app/widgets.h"
#include "controls/control_ids.h"
#include "files/save_folder.h"
#include "kelo_version.h"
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
    // The text table reads the language header of texts.txt when it is created.
    m_texts = env.texts != nullptr ? env.texts : &TextTable::instance();
    if (!env.port)
        env.port = std::make_unique<QtSerialPortDevice>(m_texts);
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

    setWindowTitle(windowTitle());
    buildControls();
    ensurePolished();  // sizes as they will be shown
    layout()->activate();
    m_builtInSize = sizeHint();  // with the built-in captions

    m_exchangeTimer.setTimerType(Qt::PreciseTimer);
    m_exchangeTimer.setInterval(ExchangeEngine::kTickMs);
    connect(&m_exchangeTimer, &QTimer::timeout, this, &CKeloConfigurationDlg::OnExchangeTick);

    OnInitDialog();
}

QString CKeloConfigurationDlg::windowTitle() {
    return QStringLiteral("%1 KELO Configuration v%2")
        .arg(QLatin1String(kOrganisationName), QLatin1String(kVersion));
}

CKeloConfigurationDlg::~CKeloConfigurationDlg() {
    OnDestroy();
}

// ---------------------------------------------------------------------------------------------
// The controls and their arrangement.

// Makes the controls of the window: each one named after its control id and entered in the
// control table, with the sizes the window's layout relies on.
class CKeloConfigurationDlg::ControlMaker {
public:
    explicit ControlMaker(CKeloConfigurationDlg& dlg)
        : m_dlg(dlg), m_fm(dlg.fontMetrics()), m_charWidth(m_fm.averageCharWidth()) {}

    template <class Widget>
    Widget* named(int id, Widget* widget) {
        widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
        m_dlg.m_controls.add(id, widget);
        return widget;
    }
    QGroupBox* group(int id, const char* title) {
        return named(id, new QGroupBox(QString::fromLatin1(title), &m_dlg));
    }
    QPushButton* button(int id, const char* caption) {
        return named(id, new QPushButton(QString::fromLatin1(caption), &m_dlg));
    }
    QCheckBox* check(int id, const char* caption) {
        return named(id, new QCheckBox(QString::fromLatin1(caption), &m_dlg));
    }
    QLabel* label(int id, const char* text) {
        return named(id, new QLabel(QString::fromLatin1(text), &m_dlg));
    }
    StableLabel* stableLabel(int id, const char* text, const char* sample) {
        return named(
            id, new StableLabel(QString::fromLatin1(text), QString::fromLatin1(sample), &m_dlg));
    }
    QLineEdit* edit(int id, int chars) {
        auto* e = named(id, new QLineEdit(&m_dlg));
        e->setFixedWidth(qMax(m_charWidth * chars + 2 * m_fm.horizontalAdvance(QLatin1Char(' ')),
                              e->minimumSizeHint().width()));
        return e;
    }
    QComboBox* combo(int id, const QStringList& items) {
        auto* c = named(id, new QComboBox(&m_dlg));
        c->setEditable(true);
        // Typed text must never become an item: the item index is what the machine gets.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(items);
        // The option boxes line up whatever their items, and keep their width whatever
        // texts.txt holds: wide enough for the longest item of the shipped languages.
        c->setMinimumContentsLength(16);
        return c;
    }
    QProgressBar* progress(int id) {
        auto* bar = named(id, new QProgressBar(&m_dlg));
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);  // the bar shows elapsed time, not a percentage
        bar->setMinimumWidth(m_charWidth * 14);
        return bar;
    }
    IndicatorLight* indicator(int id, const char* caption) {
        return named(id, new IndicatorLight(QString::fromLatin1(caption), &m_dlg));
    }
    // A relay output: its function, N/C and Latching, in a column that the caller may extend.
    QVBoxLayout* relayGroup(QGroupBox* g, int comboId, const QStringList& items, int ncId,
                            int latchId) {
        auto* box = new QVBoxLayout(g);
        box->addWidget(combo(comboId, items));
        box->addWidget(check(ncId, "N/C"));
        box->addWidget(check(latchId, "Latching"));
        return box;
    }
    int lineHeight() const { return m_fm.height(); }

private:
    CKeloConfigurationDlg& m_dlg;
    const QFontMetrics m_fm;
    const int m_charWidth;
};

void CKeloConfigurationDlg::buildControls() {
    ControlMaker make(*this);
    // Made in this order, which is also the order of the Tab key.
    QGroupBox* usb = buildUsbGroup(make);
    QGroupBox* status = buildStatusGroup(make);
    QGroupBox* transfer = buildTransferGroup(make);
    QGroupBox* calibration = buildCalibrationGroup(make);
    QGroupBox* timers = buildTimersGroup(make);
    QGroupBox* polarity = buildPolarityGroup(make);
    QGroupBox* powerSave = buildPowerSaveGroup(make);
    QGroupBox* machineId = buildMachineIdGroup(make);
    QGroupBox* trigRelay = buildTrigRelayGroup(make);
    QGroupBox* mainFault = buildMainFaultGroup(make);
    QGroupBox* auxOut = buildAuxOutGroup(make);
    QGroupBox* auxIn = buildAuxInGroup(make);
    QGroupBox* events = buildEventsGroup(make);
    QGroupBox* dateService = buildDateServiceGroup(make);
    QGroupBox* remote = buildRemoteGroup(make);
    QBoxLayout* buttonRow = buildButtonRow(make);

    // The link and its status first, then the settings side by side, then the events beside
    // the clock, then the window's buttons.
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

    auto* window = new QVBoxLayout(this);
    window->addLayout(top);
    window->addLayout(settings);
    window->addLayout(bottom, 1);
    window->addLayout(buttonRow);
    // Fixed size: the window takes the size its contents need and cannot be resized.
    window->setSizeConstraint(QLayout::SetFixedSize);

    connectHandlers();
}

QGroupBox* CKeloConfigurationDlg::buildUsbGroup(ControlMaker& make) {
    auto* usb = make.group(ctl::UsbGroup, "USB");
    auto* portLabel = new QLabel(m_texts->text(txt::ComLabel), this);
    m_portLabel = portLabel;
    portLabel->setTextFormat(Qt::PlainText);
    auto* port = make.edit(ctl::PortNumber, 3);
    portLabel->setBuddy(port);
    m_portDevice =
        new StableLabel(QString(), QStringLiteral("\u2192 /dev/ttyUSB0 \u00b7 not present"), this);
    // The sample follows the language (applyOwnTexts).
    m_portDevice->setObjectName(QStringLiteral("portDevice"));
    auto* grid = new QGridLayout(usb);
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(port, 0, 1);
    grid->addWidget(m_portDevice, 0, 2);
    grid->addWidget(make.button(ctl::ConnectButton, "Connect"), 1, 0, 1, 2);
    grid->addWidget(make.button(ctl::PortsButton, "Ports..."), 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    return usb;
}

QGroupBox* CKeloConfigurationDlg::buildStatusGroup(ControlMaker& make) {
    // The eight lights and the status line.
    auto* status = make.group(ctl::StatusGroup, "STATUS");
    auto* grid = new QGridLayout(status);
    const std::pair<int, const char*> lights[] = {
        {ctl::BattOk, "BattOk"},   {ctl::MainsOk, "MainsOk"}, {ctl::Ready, "Ready"},
        {ctl::Heat, "Heat"},       {ctl::HtError, "HtError"}, {ctl::LowOk, "LowOk"},
        {ctl::FluidOk, "FluidOk"}, {ctl::SysOk, "SysOk"},
    };
    for (int i = 0; i < 8; ++i)
        grid->addWidget(make.indicator(lights[i].first, lights[i].second), i / 4, i % 4);
    auto* line = make.stableLabel(ctl::StatusLine, "CURRENT STATUS:- Not Connected",
                                  "CURRENT STATUS:- Not Connected (12345678)");
    grid->addWidget(line, 2, 0, 1, 4);
    return status;
}

QGroupBox* CKeloConfigurationDlg::buildTransferGroup(ControlMaker& make) {
    // Write and Read.
    auto* transfer = make.group(ctl::UploadDownloadGroup, "UPLOAD/DOWNLOAD");
    auto* grid = new QGridLayout(transfer);
    grid->addWidget(make.button(ctl::WriteButton, "Write"), 0, 0);
    grid->addWidget(make.button(ctl::ReadButton, "Read"), 0, 1);
    grid->addWidget(make.progress(ctl::TransferProgress), 1, 0, 1, 2);
    // What the check after Write found; empty until a Write has been verified.
    auto* result = make.stableLabel(ctl::WriteResult, "", "Written and verified at 23:59:59");
    result->setAccessibleDescription(QStringLiteral("Result of the last Write"));
    grid->addWidget(result, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return transfer;
}

QGroupBox* CKeloConfigurationDlg::buildCalibrationGroup(ControlMaker& make) {
    auto* calibration = make.group(ctl::FluidCalibrationGroup, "FLUID CALIBRATION");
    auto* box = new QVBoxLayout(calibration);
    box->addWidget(make.check(ctl::Calibrate, "Calibrate"));
    box->addWidget(make.progress(ctl::CalibrationProgress));
    box->addStretch(1);
    return calibration;
}

QGroupBox* CKeloConfigurationDlg::buildTimersGroup(ControlMaker& make) {
    auto* timers = make.group(ctl::TimersGroup, "TIMERS");
    auto* form = new QFormLayout(timers);
    const std::tuple<int, const char*, int> rows[] = {
        {ctl::RetrigLabel, "Retrig (s)", ctl::RetrigTime},
        {ctl::BackStopLabel, "Bk'Stop(m)", ctl::BackStopTime},
        {ctl::RunLabel, "Run (s)", ctl::RunTime},
    };
    for (const auto& [labelId, caption, editId] : rows) {
        auto* l = make.label(labelId, caption);
        auto* e = make.edit(editId, 5);
        l->setBuddy(e);
        form->addRow(l, e);
    }
    return timers;
}

QGroupBox* CKeloConfigurationDlg::buildPolarityGroup(ControlMaker& make) {
    auto* polarity = make.group(ctl::InputPolarityGroup, "INPUT POLARITY");
    (new QVBoxLayout(polarity))->addWidget(make.check(ctl::VoltageApplied, "Voltage Applied"));
    return polarity;
}

QGroupBox* CKeloConfigurationDlg::buildPowerSaveGroup(ControlMaker& make) {
    auto* powerSave = make.group(ctl::PowerSaveGroup, "POWER SAVE");
    (new QVBoxLayout(powerSave))->addWidget(make.check(ctl::PowerSaveOn, "Power Save On"));
    return powerSave;
}

QGroupBox* CKeloConfigurationDlg::buildMachineIdGroup(ControlMaker& make) {
    // The address and the name travel to the machine and into the report, but their boxes
    // are never shown.
    auto* machineId = make.group(ctl::MachineIdGroup, "MACHINE ID");
    auto* grid = new QGridLayout(machineId);
    auto* addressLabel = make.label(ctl::AddressLabel, "Address");
    auto* address = make.edit(ctl::MachineAddress, 3);
    auto* name = make.named(ctl::MachineName, new QLineEdit(this));
    address->setVisible(false);
    name->setVisible(false);
    grid->addWidget(addressLabel, 0, 0);
    grid->addWidget(address, 0, 1);
    grid->addWidget(name, 1, 0, 1, 2);
    return machineId;
}

QGroupBox* CKeloConfigurationDlg::buildTrigRelayGroup(ControlMaker& make) {
    auto* trigRelay = make.group(ctl::TrigRelayGroup, "TRIG RELAY");
    make.relayGroup(trigRelay, ctl::TrigRelayMode,
                    {QStringLiteral("Smoke Active"), QStringLiteral("BackStop")},
                    ctl::TrigRelayNormallyClosed, ctl::TrigRelayLatching)
        ->addStretch(1);
    return trigRelay;
}

QGroupBox* CKeloConfigurationDlg::buildMainFaultGroup(ControlMaker& make) {
    // FAULT SUPPRESS sits inside MAIN FAULT.
    auto* mainFault = make.group(ctl::MainFaultGroup, "MAIN FAULT");
    auto* box = make.relayGroup(mainFault, ctl::MainFaultMode,
                                {QStringLiteral("No Mains"), QStringLiteral("Normal")},
                                ctl::MainFaultNormallyClosed, ctl::MainFaultLatching);
    auto* suppress = make.group(ctl::FaultSuppressGroup, "FAULT SUPPRESS");
    (new QVBoxLayout(suppress))->addWidget(make.check(ctl::FaultSuppressOn, "On"));
    box->addWidget(suppress);
    box->addStretch(1);
    return mainFault;
}

QGroupBox* CKeloConfigurationDlg::buildAuxOutGroup(ControlMaker& make) {
    auto* auxOut = make.group(ctl::AuxOutGroup, "AUX OUT");
    make.relayGroup(auxOut, ctl::AuxOutMode,
                    {QStringLiteral("MainsOk"), QStringLiteral("BackStop")},
                    ctl::AuxOutNormallyClosed, ctl::AuxOutLatching)
        ->addStretch(1);
    return auxOut;
}

QGroupBox* CKeloConfigurationDlg::buildAuxInGroup(ControlMaker& make) {
    auto* auxIn = make.group(ctl::AuxInGroup, "AUX IN");
    auto* box = new QVBoxLayout(auxIn);
    box->addWidget(make.combo(ctl::AuxInMode, {QStringLiteral("Panic"), QStringLiteral("SAI")}));
    box->addStretch(1);
    return auxIn;
}

QGroupBox* CKeloConfigurationDlg::buildEventsGroup(ControlMaker& make) {
    auto* events = make.group(ctl::EventsGroup, "EVENTS");
    auto* list = make.named(ctl::EventList, new EventListView(this));
    list->setSortingEnabled(false);  // lines stay in the order they arrive
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long detail lines scroll sideways rather than being cut off with an ellipsis.
    list->setTextElideMode(Qt::ElideNone);
    // A fixed-pitch font lines up the times behind the event labels.
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics listFm(list->font());
    list->setMinimumSize(listFm.averageCharWidth() * 62, listFm.height() * 10);

    auto* downloaded = make.stableLabel(ctl::GetAllProgress, "", "Records received: 1360 of 1360");
    QSizePolicy keep = downloaded->sizePolicy();
    keep.setRetainSizeWhenHidden(true);  // appearing must not resize the window
    downloaded->setSizePolicy(keep);
    downloaded->setVisible(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(make.button(ctl::GetAllButton, "Get All"));
    buttons->addWidget(make.button(ctl::ClearEventsButton, "Clear"));
    buttons->addWidget(make.button(ctl::SaveEventsButton, "Save"));
    buttons->addStretch(1);

    auto* grid = new QGridLayout(events);
    grid->addWidget(list, 0, 0);
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(downloaded, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    return events;
}

QGroupBox* CKeloConfigurationDlg::buildDateServiceGroup(ControlMaker& make) {
    auto* dateService = make.group(ctl::DateServiceGroup, "DATE/SERVICE TIMER");
    auto* box = new QVBoxLayout(dateService);
    auto* clockLine = make.stableLabel(ctl::ClockLine, "Local Time", "Time:12/31/70 23:59:59 ");
    box->addWidget(clockLine);
    box->addWidget(make.label(ctl::DateFormatHint, "(MM/DD/YY)"));
    box->addSpacing(make.lineHeight() / 2);
    auto* serviceLine =
        make.stableLabel(ctl::ServiceLine, "xx Days to next service", "xx Days to next service ");
    box->addWidget(serviceLine);
    box->addStretch(1);
    box->addWidget(make.button(ctl::SetDateButton, "Set Date"));
    box->addWidget(make.button(ctl::SetServiceButton, "Set Service"));
    return dateService;
}

QGroupBox* CKeloConfigurationDlg::buildRemoteGroup(ControlMaker& make) {
    // Never shown.
    auto* remote = make.group(ctl::RemoteGroup, "REMOTE");
    auto* box = new QHBoxLayout(remote);
    auto* selector = make.named(ctl::RemoteSelector, new QComboBox(this));
    auto* monitor = make.button(ctl::MonitorButton, "Monitor");
    monitor->setEnabled(false);
    box->addWidget(selector);
    box->addWidget(monitor);
    remote->setVisible(false);
    return remote;
}

QBoxLayout* CKeloConfigurationDlg::buildButtonRow(ControlMaker& make) {
    // The picture (never shown), the language and the window's own buttons.
    auto* picture = make.named(ctl::Picture, new QLabel(this));
    picture->setPixmap(drawAppIcon(64));
    picture->setAttribute(Qt::WA_TranslucentBackground);
    picture->setVisible(false);
    auto* languageLabel = make.label(ctl::LanguageLabel, "Language");
    auto* language = make.combo(ctl::Language, {});
    languageLabel->setBuddy(language);
    // Only a choice from the list switches the language: typed text would be matched to an
    // item when the box loses the focus, and the completer would pick one while typing.
    language->lineEdit()->setReadOnly(true);
    language->setCompleter(nullptr);
    m_aboutButton = new QPushButton(m_texts->text(txt::AboutButton), this);
    m_aboutButton->setObjectName(QStringLiteral("aboutButton"));
    auto* exitButton = make.button(ctl::Exit, "Exit");
    exitButton->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(languageLabel);
    row->addWidget(language);
    row->addWidget(picture);
    row->addStretch(1);
    row->addWidget(make.button(ctl::SetDefaultsButton, "Set Defaults"));
    row->addWidget(make.button(ctl::SaveAllButton, "Save All"));
    row->addWidget(make.button(ctl::HelpButton, "Help"));
    row->addWidget(m_aboutButton);
    row->addWidget(exitButton);
    return row;
}

void CKeloConfigurationDlg::connectHandlers() {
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
    // F1 opens the manual, as the Help button does.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &CKeloConfigurationDlg::OnHelp);
    connect(m_aboutButton, &QPushButton::clicked, this, &CKeloConfigurationDlg::OnAbout);
    auto* port = m_controls.get<QLineEdit>(ctl::PortNumber);
    // textEdited fires for the user's typing only, never for text the program sets.
    connect(port, &QLineEdit::textEdited, this, &CKeloConfigurationDlg::OnPortNumberChanged);
    connect(port, &QLineEdit::textChanged, this, &CKeloConfigurationDlg::showPortDevice);
    connect(m_controls.get<QLineEdit>(ctl::MachineAddress), &QLineEdit::textEdited, this,
            &CKeloConfigurationDlg::OnAddressChanged);
    // activated fires for the user's choice only, not when the program selects an item.
    connect(m_controls.get<QComboBox>(ctl::Language), &QComboBox::activated, this,
            &CKeloConfigurationDlg::OnLanguageChanged);

    // The About entry, where the window menu would have it: the window's context menu.
    auto* aboutAction = new QAction(m_texts->text(txt::AboutMenuEntry), this);
    m_aboutAction = aboutAction;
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
    m_qtLanguage.follow(*m_texts);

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

    // Not connected: the STATUS lights, the version and the clock are not live.
    m_session->liveDisplay().show();

    // 13. The monitor starts afresh; nothing is queued.
    m_session->engine().resetMonitor();
    m_session->stack().Clear();

    // 14. The exchange tick.
    if (!m_startTimer(m_exchangeTimer)) {
        m_controls.showWarning(m_texts->text(txt::NoTimers));
    }

    applyOwnTexts();
    keepOnScreen();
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
    m_session->OnConnect(deviceNameForPort(number, *m_profile));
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
    m_session->OnWrite(m_controls, *m_texts);
}

void CKeloConfigurationDlg::OnRead() {
    m_session->OnRead(m_controls, *m_texts);
}

void CKeloConfigurationDlg::OnSetDefaults() {
    kelo::OnSetDefaults(m_session->settings(), m_controls, *m_texts);
    // The system language may now be current for the lookups; Qt's texts go along with them.
    m_qtLanguage.follow(*m_texts);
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
    // The lines that begin with a text of the table (the status line, say "STATUS: Not
    // connected") say it again in the new language, instead of waiting for the next change.
    struct Worded {
        int control;
        std::vector<txt::TextId> texts;  // the first one the line begins with counts
    };
    const Worded lines[] = {
        {ctl::StatusLine,
         {txt::ReplyPrefix, txt::StartStatus, txt::NoReply, txt::NotConnected, txt::LinkStopped}},
        {ctl::ClockLine, {txt::ClockPrefix}},
        {ctl::ServiceLine, {txt::NextServicePrefix}},
    };
    // Per line: the text it begins with, and what follows it (a version, a date).
    std::vector<std::pair<const txt::TextId*, QString>> found;
    for (const Worded& line : lines) {
        const QString shown = m_controls.text(line.control);
        found.emplace_back(nullptr, QString());
        for (const txt::TextId& id : line.texts) {
            QString old;
            if (m_texts->getText(id.id, old) && !old.isEmpty() && shown.startsWith(old)) {
                found.back() = {&id, shown.mid(old.size())};
                break;
            }
        }
    }

    m_texts->applyLanguage(m_controls, index);
    for (const auto& [comboId, listId] : kOptionCombos) {
        fillComboFromText(m_controls, *m_texts, comboId, listId);
    }
    for (size_t i = 0; i < found.size(); ++i) {
        if (const auto& [id, rest] = found[i]; id != nullptr)
            m_controls.setText(lines[i].control, m_texts->text(*id) + rest);
    }
    UpdateConnectCaption();
    m_qtLanguage.follow(*m_texts);
    applyOwnTexts();
    // An open Ports dialog is built anew in the new language.
    if (m_portsDialog != nullptr) {
        const bool shown = m_portsDialog->isVisible();
        delete m_portsDialog.data();
        if (shown)
            OnPorts();
    }
    keepOnScreen();
}

void CKeloConfigurationDlg::OnAbout() {
    CAboutDlg about(*m_texts, this);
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
    const QString tip = m_texts->text(txt::PortDeviceTip)
                            .arg(comPortName(number), m_portAssignments->openedText(number));
    m_portDevice->setToolTip(plainToolTip(tip));
    m_portDevice->setAccessibleDescription(tip);
    if (QWidget* box = control(ctl::PortNumber))
        box->setToolTip(plainToolTip(tip));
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
    control(ctl::PortNumber)->setAccessibleName(m_texts->text(txt::PortNumberName));
    control(ctl::Language)->setAccessibleName(groupTitle(ctl::LanguageLabel));
    control(ctl::MachineAddress)->setAccessibleName(m_texts->text(txt::MachineAddressName));
    control(ctl::MachineName)->setAccessibleName(m_texts->text(txt::MachineNameName));
    control(ctl::RemoteSelector)->setAccessibleName(m_texts->text(txt::RemoteUnitName));
    m_aboutButton->setAccessibleName(stripMnemonic(m_texts->text(txt::AboutMenuEntry)));
    // Texts that change while the program runs are read as they stand; the description says
    // what they are.
    const std::pair<int, txt::TextId> described[] = {
        {ctl::StatusLine, txt::LinkStatusName},
        {ctl::ClockLine, txt::MachineClockName},
        {ctl::ServiceLine, txt::NextServiceName},
        {ctl::GetAllProgress, txt::DownloadProgressName},
    };
    for (const auto& [id, textId] : described) {
        control(id)->setAccessibleDescription(m_texts->text(textId));
    }
    const QString lightDescription = m_texts->text(txt::StatusLightDescription);
    for (int id : {ctl::BattOk, ctl::MainsOk, ctl::Ready, ctl::Heat, ctl::HtError, ctl::LowOk,
                   ctl::FluidOk, ctl::SysOk}) {
        control(id)->setAccessibleDescription(lightDescription);
    }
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

void CKeloConfigurationDlg::applyOwnTexts() {
    m_portLabel->setText(m_texts->text(txt::ComLabel));
    m_aboutButton->setText(m_texts->text(txt::AboutButton));
    m_aboutAction->setText(m_texts->text(txt::AboutMenuEntry));

    // The lines that keep their size are as wide as the widest text they show in this
    // language, so that no translation is cut off.
    // A text beyond a sane length does not widen its line (texts.txt may hold anything): the
    // line then cuts it off at the right.
    auto widest = [](const QFontMetrics& fm, std::initializer_list<QString> texts) {
        constexpr qsizetype kLongestSample = 48;
        QString result;
        for (const QString& text : texts) {
            const QString sample = text.left(kLongestSample);
            if (fm.horizontalAdvance(sample) > fm.horizontalAdvance(result))
                result = sample;
        }
        return result;
    };
    auto sized = [this](int id) { return qobject_cast<StableLabel*>(control(id)); };
    const QFontMetrics fm = fontMetrics();
    const QString version = QStringLiteral("12345678)");
    sized(ctl::StatusLine)
        ->setSample(widest(fm, {QStringLiteral("CURRENT STATUS:- Not Connected (12345678)"),
                                m_texts->text(txt::StartStatus), m_texts->text(txt::NoReply),
                                m_texts->text(txt::NotConnected), m_texts->text(txt::LinkStopped),
                                m_texts->text(txt::ReplyPrefix) + version}));
    sized(ctl::ClockLine)
        ->setSample(
            widest(fm, {m_texts->text(txt::ClockPrefix) + QStringLiteral("12/31/70 23:59:59 "),
                        m_controls.text(ctl::ClockLine) + ' '}));
    sized(ctl::ServiceLine)
        ->setSample(
            widest(fm, {QStringLiteral("xx Days to next service "),
                        m_texts->text(txt::NextServicePrefix) + QStringLiteral("12/31/70 ")}));
    sized(ctl::GetAllProgress)
        ->setSample(widest(fm, {m_texts->text(txt::GetAllProgress).arg(1360).arg(1360),
                                m_texts->text(txt::GetAllProgressAbout).arg(1360).arg(1360),
                                m_controls.text(ctl::GetAllProgress)}));
    sized(ctl::WriteResult)
        ->setSample(
            widest(fm, {m_texts->text(txt::WrittenAndVerified).arg(QStringLiteral("23:59:59")),
                        m_controls.text(ctl::WriteResult)}));
    qobject_cast<StableLabel*>(m_portDevice)
        ->setSample(QStringLiteral("\u2192 /dev/ttyUSB0 \u00b7 ") +
                    m_texts->text(txt::PortsNotPresent));
    refreshAccessibleNames();
    showPortDevice();
}

void CKeloConfigurationDlg::keepOnScreen() {
    // The window has a fixed size that follows its captions: while it would be larger than the
    // screen, and a quarter larger than with its built-in captions, long captions are shortened
    // further, step by step. Captions that fit are never touched.
    static constexpr ControlTable::CaptionLimit kSteps[] = {{24, 2}, {20, 2}, {16, 2},
                                                            {12, 2}, {12, 1}, {8, 1}};
    // A translation may make the window somewhat larger than the built-in texts do.
    QSize room = m_builtInSize * 5 / 4;
    if (const QScreen* screen = this->screen())
        room = room.expandedTo(screen->availableGeometry().size());
    ensurePolished();
    for (const ControlTable::CaptionLimit& step : kSteps) {
        m_controls.setCaptionLimit(step);
        fitConnectButton();
        // The group boxes' layouts hear of their new captions through posted events: taken
        // now, so that the size below is that of the captions as they are.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layout()->activate();
        const QSize needed = sizeHint();
        if (needed.width() <= room.width() && needed.height() <= room.height())
            break;
    }
}

void CKeloConfigurationDlg::fitConnectButton() {
    // The caption switches between Connect and Close; the button keeps the width of the
    // wider one so that the fixed-size window does not change size on every Connect.
    // Measured as the control table shows them, shortened where they are too long.
    auto* button = m_controls.get<QPushButton>(ctl::ConnectButton);
    const QString connectText = m_texts->text(txt::Connect);
    const QString closeText = m_texts->text(txt::Close);
    const QString current = m_controls.text(ctl::ConnectButton);
    int width = 0;
    for (const QString& caption : {connectText, closeText, current}) {
        m_controls.setText(ctl::ConnectButton, caption);
        width = qMax(width, button->sizeHint().width());
    }
    m_controls.setText(ctl::ConnectButton, current);
    button->setMinimumWidth(width);
}

}  // namespace kelo
