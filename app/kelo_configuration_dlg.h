#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/control_table.h"
#include "app/ports_dialog.h"
#include "app/qt_language.h"
#include "link/millis_clock.h"
#include "link/serial_port.h"
#include "protocol/clock_service.h"
#include "reports/help.h"

class QAction;
class QBoxLayout;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kelo {

class IPortEnumerator;
class MachineSession;
class PortAssignments;
class Profile;
class TextTable;

// What the window talks to. Every member left empty gets the real one; tests put in a
// fake port, a fake shell, a canned save path, a profile and a text table of their own.
struct MainWindowEnvironment {
    std::unique_ptr<ISerialPort> port;             // null: the serial port of the PC
    IMillisClock* clock = nullptr;                 // null: the platform's steady clock
    IShell* shell = nullptr;                       // null: the desktop shell
    std::function<QString(QWidget*)> askSavePath;  // empty: the save-file dialog
    Profile* profile = nullptr;                    // null: the per-user profile
    TextTable* texts = nullptr;                    // null: TextTable::instance()
    WallClock now;                                 // empty: the PC's clock
    std::function<bool(QTimer&)> startTimer;       // empty: start it; false if refused
    IPortEnumerator* ports = nullptr;              // null: the system's serial devices
};

// The main window: every control of the window, bound by control id to the subsystems that
// fill and read them, the exchange tick, and the window's life from start-up to exit.
class CKeloConfigurationDlg final : public QDialog {
    Q_OBJECT
public:
    using Environment = MainWindowEnvironment;

    // "Ostravel KELO Configuration v2.0", with the organisation and the version.
    static QString windowTitle();

    explicit CKeloConfigurationDlg(Environment env = {}, QWidget* parent = nullptr);
    ~CKeloConfigurationDlg() override;

    ControlTable& controls() { return m_controls; }
    QWidget* control(int id) const { return m_controls.widget(id); }
    MachineSession& session() { return *m_session; }
    TextTable& texts() { return *m_texts; }
    Profile& profile() { return *m_profile; }
    ISerialPort& port() { return *m_port; }
    const QTimer& exchangeTimer() const { return m_exchangeTimer; }
    PortsDialog* portsDialog() const { return m_portsDialog; }
    const QtLanguage& qtLanguage() const { return m_qtLanguage; }

    // Handlers, one per window event; each hands the work to its subsystem.
    void OnExchangeTick();
    void OnConnect();
    void OnPortNumberChanged();
    void OnAddressChanged();
    void OnWrite();
    void OnRead();
    void OnSetDefaults();
    void OnGetAll();
    void OnClearEvents();
    void OnSaveEvents();
    void OnSaveAll();
    void OnHelp();
    void OnSetDate();
    void OnSetService();
    void OnLanguageChanged(int index);
    void OnAbout();
    void OnPorts();
    void UpdateConnectCaption();

public slots:
    // Exit (also Enter) and cancel (Escape, the close button) both ask before closing.
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class ControlMaker;
    // The controls: one function per group box, then the handlers connected to them.
    void buildControls();
    QGroupBox* buildUsbGroup(ControlMaker& make);
    QGroupBox* buildStatusGroup(ControlMaker& make);
    QGroupBox* buildTransferGroup(ControlMaker& make);
    QGroupBox* buildCalibrationGroup(ControlMaker& make);
    QGroupBox* buildTimersGroup(ControlMaker& make);
    QGroupBox* buildPolarityGroup(ControlMaker& make);
    QGroupBox* buildPowerSaveGroup(ControlMaker& make);
    QGroupBox* buildMachineIdGroup(ControlMaker& make);
    QGroupBox* buildTrigRelayGroup(ControlMaker& make);
    QGroupBox* buildMainFaultGroup(ControlMaker& make);
    QGroupBox* buildAuxOutGroup(ControlMaker& make);
    QGroupBox* buildAuxInGroup(ControlMaker& make);
    QGroupBox* buildEventsGroup(ControlMaker& make);
    QGroupBox* buildDateServiceGroup(ControlMaker& make);
    QGroupBox* buildRemoteGroup(ControlMaker& make);
    QBoxLayout* buildButtonRow(ControlMaker& make);
    void connectHandlers();
    void OnInitDialog();
    void OnDestroy();
    bool confirmExit();
    void showPortDevice();
    void refreshAccessibleNames();
    // The window's texts that no control id names, in the current language.
    void applyOwnTexts();
    void fitConnectButton();
    void keepOnScreen();

    // Real implementations for the members of Environment that were left empty.
    std::unique_ptr<IMillisClock> m_ownClock;
    std::unique_ptr<IShell> m_ownShell;
    std::unique_ptr<Profile> m_ownProfile;
    std::unique_ptr<IPortEnumerator> m_ownPorts;

    std::unique_ptr<ISerialPort> m_port;
    IMillisClock* m_clock;
    IShell* m_shell;
    Profile* m_profile;
    TextTable* m_texts;
    std::function<QString(QWidget*)> m_askSavePath;
    std::function<bool(QTimer&)> m_startTimer;

    ControlTable m_controls;
    std::unique_ptr<MachineSession> m_session;
    QTimer m_exchangeTimer;
    bool m_firstShown = false;
    QSize m_builtInSize;
    QLabel* m_portDevice = nullptr;
    QLabel* m_portLabel = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QAction* m_aboutAction = nullptr;
    QtLanguage m_qtLanguage;
    IPortEnumerator* m_ports;
    std::unique_ptr<PortAssignments> m_portAssignments;
    QPointer<PortsDialog> m_portsDialog;
};

}  // namespace kelo
