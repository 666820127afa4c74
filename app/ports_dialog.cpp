/*
 * Builds and runs the Ports dialog: a list of the serial devices found, a list of what each port
 * number opens, and a number chooser with Use and Default buttons. The PortWatcher runs only
 * between showEvent and hideEvent, and hands each fresh device list to applyList, which passes it
 * to PortAssignments and refills the lists. The number combo box and the numbers list follow each
 * other both ways, since row r of each is number kFirstPort + r. Use and Default change
 * PortAssignments, then tell the window through onChosen or onChanged.
 */
#include "app/ports_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/widgets.h"
#include "link/port_assignments.h"
#include "link/port_naming.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

// Drops every '&', so accessible names carry no mnemonic marker; a literal "&&" loses both
// characters.
QString withoutMnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}

// A flat list with one row selected at a time and one column per header; `name` becomes its
// accessible name, the same text as the label above it.
QTreeWidget* makeList(QWidget* parent, const QStringList& headers, const QString& name) {
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(int(headers.size()));
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Columns as wide as their texts; a scroll bar rather than cut paths.
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(false);
    list->setAccessibleName(name);
    return list;
}

}  // namespace

// The watcher is built here with a callback into applyList, but it starts only in showEvent, so
// every widget made in the body exists before any device list arrives.
PortsDialog::PortsDialog(PortAssignments& assignments, const IPortEnumerator& enumerator,
                         const TextTable& texts, std::function<void(int)> onChosen,
                         std::function<void()> onChanged, QWidget* parent)
    : QDialog(parent),
      m_assignments(assignments),
      m_texts(texts),
      m_onChosen(std::move(onChosen)),
      m_onChanged(std::move(onChanged)),
      m_watcher(enumerator, this,
                [this](std::vector<SerialDeviceInfo> list) { applyList(std::move(list)); }) {
    setObjectName(QStringLiteral("portsDialog"));
    setWindowTitle(texts.text(txt::PortsTitle));

    const QString devicesTitle = texts.text(txt::PortsDevicesLabel);
    auto* devicesLabel = new QLabel(devicesTitle, this);
    devicesLabel->setTextFormat(Qt::PlainText);
    m_devices =
        makeList(this,
                 {texts.text(txt::PortsColumnDevice), texts.text(txt::PortsColumnDescription),
                  texts.text(txt::PortsColumnManufacturer), texts.text(txt::PortsColumnSerial),
                  texts.text(txt::PortsColumnUsbId), texts.text(txt::PortsColumnStablePath)},
                 devicesTitle);
    m_devices->setObjectName(QStringLiteral("portsDevices"));
    devicesLabel->setBuddy(m_devices);

    const QString numbersTitle = texts.text(txt::PortsNumbersLabel);
    auto* numbersLabel = new QLabel(numbersTitle, this);
    numbersLabel->setTextFormat(Qt::PlainText);
    m_numbers =
        makeList(this, {texts.text(txt::PortsColumnNumber), texts.text(txt::PortsColumnOpens)},
                 numbersTitle);
    m_numbers->setObjectName(QStringLiteral("portsNumbers"));
    numbersLabel->setBuddy(m_numbers);
    const QString numberText = texts.text(txt::PortsNumberChoice);
    auto* numberLabel = new QLabel(numberText, this);
    numberLabel->setTextFormat(Qt::PlainText);
    m_number = new QComboBox(this);
    m_number->setObjectName(QStringLiteral("portsNumber"));
    // For a label text of "&Number:" the accessible name becomes "Number".
    m_number->setAccessibleName(withoutMnemonic(numberText).remove(QLatin1Char(':')));
    numberLabel->setBuddy(m_number);
    // Item data is the number itself, so findData and currentData work by number rather than by
    // row.
    for (int n = PortAssignments::kFirstPort; n <= PortAssignments::kLastPort; ++n) {
#ifdef Q_OS_WIN
        m_number->addItem(comPortName(n), n);
#else
        m_number->addItem(QString::number(n), n);
#endif
    }
    // Each button's accessible name is its caption without the mnemonic '&'.
    auto button = [this](const txt::TextId& id, const char* name) {
        auto* b = new QPushButton(m_texts.text(id), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(withoutMnemonic(b->text()));
        return b;
    };
    m_use = button(txt::PortsUseButton, "portsUse");
    m_default = button(txt::PortsDefaultButton, "portsDefault");
    auto* close = button(txt::PortsCloseButton, "portsClose");
    // Enter assigns the selected device to the current number.
    m_use->setDefault(true);
#ifdef Q_OS_WIN
    m_default->setVisible(false);  // COM1..COM9 are what they are; nothing to undo
#endif

    auto* choice = new QHBoxLayout;
    choice->addWidget(numberLabel);
    choice->addWidget(m_number);
    choice->addWidget(m_use);
    choice->addWidget(m_default);
    choice->addStretch(1);
    choice->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(devicesLabel);
    layout->addWidget(m_devices, 2);
    layout->addWidget(numbersLabel);
    layout->addWidget(m_numbers, 1);
    layout->addLayout(choice);

    setTabOrder(m_devices, m_numbers);
    setTabOrder(m_numbers, m_number);
    setTabOrder(m_number, m_use);
    setTabOrder(m_use, m_default);
    setTabOrder(m_default, close);

    connect(m_use, &QPushButton::clicked, this, &PortsDialog::onUse);
    connect(m_default, &QPushButton::clicked, this, &PortsDialog::onDefault);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_devices, &QTreeWidget::itemSelectionChanged, this, &PortsDialog::updateButtons);
    // A row picked in the numbers list moves the combo box to that number; the combo box's handler
    // then makes the same row current, which is already current, so the round trip stops there.
    connect(m_numbers, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr)
            setCurrentNumber(item->data(0, Qt::UserRole).toInt());
    });
    // Row r of the combo box and row r of the numbers list hold the same number, both being filled
    // upward from kFirstPort; Default's state depends on the number, so the buttons are updated.
    connect(m_number, &QComboBox::currentIndexChanged, this, [this] {
        const int row = m_number->currentIndex();
        if (row >= 0 && row < m_numbers->topLevelItemCount())
            m_numbers->setCurrentItem(m_numbers->topLevelItem(row));
        updateButtons();
    });

    // The combo box is at its first item by now, so fillDevices preselects whatever device that
    // number reaches.
    fillDevices();
    fillNumbers();
    updateButtons();
    // Room for a few adapters, and all nine numbers without scrolling.
    const int row = m_numbers->sizeHintForRow(0);
    // fillNumbers has already run, so row 0 exists to measure; the device list borrows that row
    // height because it may be empty.
    m_devices->setMinimumHeight(m_devices->header()->sizeHint().height() + 5 * row +
                                2 * m_devices->frameWidth());
    m_numbers->setMinimumHeight(m_numbers->header()->sizeHint().height() +
                                (PortAssignments::kLastPort + 1) * row +
                                2 * m_numbers->frameWidth());
}

// A number the combo box does not hold is ignored; a match moves the combo box, whose handler then
// updates the numbers list and the buttons.
void PortsDialog::setCurrentNumber(int number) {
    const int row = m_number->findData(number);
    if (row >= 0)
        m_number->setCurrentIndex(row);
}

// Returns 0 when the combo box has no current item.
int PortsDialog::currentNumber() const {
    return m_number->currentData().toInt();
}

// The dialog is sized after the base show, and only then is the watcher started; hideEvent stops
// it, so devices are polled only while the dialog is visible.
void PortsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    growToFitDevices();
    m_watcher.start();
}

// Only ever grows the dialog. For six columns wanting 120, 200, 90, 80, 70 and 160 pixels, the
// width is 720 plus the frames, the scroll bar and the margins; on a screen 1920 pixels wide it is
// capped at 1728.
void PortsDialog::growToFitDevices() {
    // Wide enough for every column of the device list, as far as the screen allows; beyond
    // that the list scrolls.
    int width = 2 * m_devices->frameWidth() + m_devices->verticalScrollBar()->sizeHint().width();
    // QTreeView makes sizeHintForColumn protected; calling it through the base class, where it is
    // public, still reaches the tree's own measure.
    const auto* view = static_cast<const QAbstractItemView*>(m_devices);
    for (int c = 0; c < m_devices->columnCount(); ++c)
        width += qMax(m_devices->header()->sectionSizeHint(c), view->sizeHintForColumn(c));
    const QMargins margins = layout()->contentsMargins();
    width += margins.left() + margins.right();
    // With no screen known, the width is not capped.
    if (const QScreen* s = screen())
        width = qMin(width, s->availableGeometry().width() * 9 / 10);
    if (width > this->width())
        resize(width, height());
}

// The watcher stops before the base hide, so no list is delivered to a hidden dialog.
void PortsDialog::hideEvent(QHideEvent* event) {
    m_watcher.stop();
    QDialog::hideEvent(event);
}

// setDevices reports whether the device list changed, and only then is the device list rebuilt and
// the dialog widened. The numbers are refilled and onChanged called on every delivery.
void PortsDialog::applyList(std::vector<SerialDeviceInfo> devices) {
    // Presence of a pseudo-terminal is not in the list: the numbers are refilled every time.
    if (m_assignments.setDevices(std::move(devices))) {
        fillDevices();
        growToFitDevices();
    }
    fillNumbers();
    if (m_onChanged)
        m_onChanged();
}

// The selection is kept by system location, column 0: if /dev/ttyUSB1 was selected and its row
// moves from 0 to 2, it is still selected after the rebuild.
void PortsDialog::fillDevices() {
    // The selection stays on the same device across refreshes.
    const QList<QTreeWidgetItem*> selected = m_devices->selectedItems();
    const QString keep = selected.isEmpty() ? QString() : selected.front()->text(0);
    m_devices->clear();
    const auto& devices = m_assignments.devices();
    for (size_t i = 0; i < devices.size(); ++i) {
        const SerialDeviceInfo& d = devices[i];
        auto* item =
            new QTreeWidgetItem(m_devices, {d.systemLocation, d.description, d.manufacturer,
                                            d.serialNumber, d.usbId(), d.stablePath});
        // The row data is the index into devices(), which is what selectedDevice returns and
        // assign receives.
        item->setData(0, Qt::UserRole, int(i));
        item->setToolTip(0, plainToolTip(PortAssignments::describe(d)));
        if (!keep.isEmpty() && d.systemLocation == keep)
            m_devices->setCurrentItem(item);
    }
    // At first the device that the current number reaches, if any.
    const int reached = m_assignments.entry(currentNumber()).deviceIndex;
    // Only when nothing was kept: rows follow devices() order, so a deviceIndex of i selects row
    // i, and -1 selects nothing.
    if (keep.isEmpty() && reached >= 0)
        m_devices->setCurrentItem(m_devices->topLevelItem(reached));
    updateButtons();
}

// Rows are created on the first call only; later calls rewrite column 1 alone, so the current row
// survives every refresh.
void PortsDialog::fillNumbers() {
    for (int n = PortAssignments::kFirstPort; n <= PortAssignments::kLastPort; ++n) {
        const int row = n - PortAssignments::kFirstPort;
        QTreeWidgetItem* item = m_numbers->topLevelItem(row);
        if (item == nullptr) {
            item = new QTreeWidgetItem(m_numbers);
            item->setData(0, Qt::UserRole, n);
#ifdef Q_OS_WIN
            item->setText(0, comPortName(n));
#else
            item->setText(0, QString::number(n));
#endif
        }
        // Which adapter that is, when it is one of the list.
        const PortAssignments::Entry e = m_assignments.entry(n);
        QString opens = m_assignments.openedText(n);
        if (e.deviceIndex >= 0) {
            const SerialDeviceInfo& d = m_assignments.devices()[size_t(e.deviceIndex)];
            QStringList about;
            for (const QString& part : {d.description, d.serialNumber})
                if (!part.isEmpty())
                    about << part;
            if (!about.isEmpty())
                opens += QStringLiteral(" (") + about.join(QStringLiteral(", ")) + ')';
        }
        item->setText(1, opens);
    }
    // On the first fill no row is current, so the row of the combo box's number is selected.
    if (m_numbers->currentItem() == nullptr && m_number->currentIndex() >= 0)
        m_numbers->setCurrentItem(m_numbers->topLevelItem(m_number->currentIndex()));
    updateButtons();
}

// -1 when no device row is selected.
int PortsDialog::selectedDevice() const {
    const QList<QTreeWidgetItem*> items = m_devices->selectedItems();
    return items.isEmpty() ? -1 : items.front()->data(0, Qt::UserRole).toInt();
}

void PortsDialog::updateButtons() {
    m_use->setEnabled(selectedDevice() >= 0);
    // Default is enabled only when the current number's entry comes from the profile.
    m_default->setEnabled(m_assignments.entry(currentNumber()).fromProfile);
}

// assign returns the number the device now answers to; 0 or less means nothing is refreshed or
// reported. The combo box moves to that number before the refill and before the window hears of
// it.
void PortsDialog::onUse() {
    const int chosen = m_assignments.assign(currentNumber(), selectedDevice());
    if (chosen <= 0)
        return;
    setCurrentNumber(chosen);
    fillNumbers();
    if (m_onChosen)
        m_onChosen(chosen);
}

// If resetToDefault reports nothing reset, nothing is refilled or reported.
void PortsDialog::onDefault() {
    if (!m_assignments.resetToDefault(currentNumber()))
        return;
    fillNumbers();
    if (m_onChanged)
        m_onChanged();
}

}  // namespace kelo
