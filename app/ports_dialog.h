#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "link/port_watcher.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace kelo {

class PortAssignments;
class TextTable;

// The Ports dialog: the serial devices present, what each port number 1..9 opens, and the
// choice of a device for a number. It binds widgets only; PortAssignments decides. While it
// is open the device list is read again about once a second, off the window's thread.
class PortsDialog final : public QDialog {
    Q_OBJECT
public:
    // `onChosen(n)`: port number n was pointed at a device (the window selects n).
    // `onChanged()`: what some number opens, or whether it is present, may have changed.
    PortsDialog(PortAssignments& assignments, const IPortEnumerator& enumerator,
                const TextTable& texts, std::function<void(int)> onChosen,
                std::function<void()> onChanged, QWidget* parent = nullptr);

    // The number the dialog works on; the window's port number when it opens.
    void setCurrentNumber(int number);
    int currentNumber() const;

    QTreeWidget* deviceList() const { return m_devices; }
    QTreeWidget* numberList() const { return m_numbers; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyList(std::vector<SerialDeviceInfo> devices);
    void fillDevices();
    void fillNumbers();
    void updateButtons();
    void growToFitDevices();
    void onUse();
    void onDefault();
    int selectedDevice() const;

    PortAssignments& m_assignments;
    const TextTable& m_texts;
    std::function<void(int)> m_onChosen;
    std::function<void()> m_onChanged;
    QTreeWidget* m_devices = nullptr;
    QTreeWidget* m_numbers = nullptr;
    QComboBox* m_number = nullptr;
    QPushButton* m_use = nullptr;
    QPushButton* m_default = nullptr;
    PortWatcher m_watcher;  // last: stopped and waited for before the widgets go
};

}  // namespace kelo
