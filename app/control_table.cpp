#include "app/control_table.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>

#include "controls/control_ids.h"

namespace kelo {

void ControlTable::add(int id, QWidget* widget) {
    Q_ASSERT(widget != nullptr);
    Q_ASSERT(!m_widgets.contains(id));
    m_widgets.insert(id, widget);
}

bool ControlTable::isNeverShown(int id) {
    switch (id) {
        case ctl::MachineAddress:
        case ctl::MachineName:
        case ctl::RemoteGroup:
        case ctl::RemoteSelector:
        case ctl::MonitorButton:
        case ctl::Picture:
            return true;
        default:
            return false;
    }
}

void ControlTable::setText(int id, const QString& text) {
    QWidget* w = widget(id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) {
            combo->setEditText(text);
        } else {
            combo->setCurrentText(text);
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // QLineEdit::setText never emits textEdited, so the window's user-edit handlers
        // (connected to textEdited) do not run for text the program writes.
        edit->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    }
}

QString ControlTable::text(int id) const {
    QWidget* w = widget(id);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->title();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return {};
}

void ControlTable::setChecked(int id, bool checked) {
    if (auto* button = get<QAbstractButton>(id))
        button->setChecked(checked);
}

bool ControlTable::isChecked(int id) const {
    auto* button = get<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void ControlTable::setProgress(int id, int position) {
    if (auto* bar = get<QProgressBar>(id)) {
        // QProgressBar ignores values outside its range; a progress control clamps them.
        bar->setValue(qBound(bar->minimum(), position, bar->maximum()));
    }
}

int ControlTable::progress(int id) const {
    auto* bar = get<QProgressBar>(id);
    if (bar == nullptr)
        return 0;
    return qMax(bar->value(), bar->minimum());  // a reset bar reports minimum - 1
}

int ControlTable::comboIndex(int id) const {
    auto* combo = get<QComboBox>(id);
    if (combo == nullptr)
        return -1;
    // Typing into an editable combo leaves Qt's index where it was, so the box would show the
    // typed text while the old item is sent. What is sent is what the box shows: the item
    // whose text it is, or no item.
    if (combo->isEditable() && combo->currentText() != combo->itemText(combo->currentIndex()))
        return combo->findText(combo->currentText(), Qt::MatchExactly);
    return combo->currentIndex();
}

QString ControlTable::comboItemText(int id, int index) const {
    auto* combo = get<QComboBox>(id);
    return combo != nullptr && index >= 0 ? combo->itemText(index) : QString();
}

void ControlTable::setComboIndex(int id, int index) {
    auto* combo = get<QComboBox>(id);
    if (combo == nullptr)
        return;
    if (index >= 0 && index < combo->count()) {
        combo->setCurrentIndex(index);
        if (combo->isEditable())
            combo->setEditText(combo->itemText(index));
    } else {
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->clearEditText();
    }
}

int ControlTable::comboCount(int id) const {
    auto* combo = get<QComboBox>(id);
    return combo != nullptr ? combo->count() : 0;
}

void ControlTable::clearCombo(int id) {
    auto* combo = get<QComboBox>(id);
    if (combo == nullptr)
        return;
    combo->clear();
    if (combo->isEditable())
        combo->clearEditText();
}

void ControlTable::addComboItem(int id, const QString& item) {
    auto* combo = get<QComboBox>(id);
    if (combo == nullptr)
        return;
    // Adding an item selects nothing: QComboBox would select the first item of an empty
    // list on its own, which would change what the settings send.
    const int index = combo->currentIndex();
    const QString editText = combo->currentText();
    combo->addItem(item);
    if (index < 0 && combo->currentIndex() >= 0) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(editText);
    }
}

void ControlTable::addListLine(int id, const QString& line) {
    if (auto* list = get<QListWidget>(id))
        list->addItem(line);
}

void ControlTable::clearList(int id) {
    if (auto* list = get<QListWidget>(id))
        list->clear();
}

int ControlTable::listCount(int id) const {
    auto* list = get<QListWidget>(id);
    return list != nullptr ? list->count() : 0;
}

QString ControlTable::listLine(int id, int row) const {
    auto* list = get<QListWidget>(id);
    if (list == nullptr)
        return {};
    QListWidgetItem* item = list->item(row);
    return item != nullptr ? item->text() : QString();
}

void ControlTable::setListTopRow(int id, int row) {
    auto* list = get<QListWidget>(id);
    if (list == nullptr || list->count() == 0)
        return;
    QListWidgetItem* item = list->item(qBound(0, row, list->count() - 1));
    list->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void ControlTable::setVisible(int id, bool visible) {
    if (isNeverShown(id))
        return;
    if (QWidget* w = widget(id))
        w->setVisible(visible);
}

void ControlTable::setEnabled(int id, bool enabled) {
    if (QWidget* w = widget(id))
        w->setEnabled(enabled);
}

bool ControlTable::isEnabled(int id) const {
    QWidget* w = widget(id);
    return w == nullptr || w->isEnabled();
}

void ControlTable::setToolTip(int id, const QString& text) {
    if (QWidget* w = widget(id))
        w->setToolTip(text);
}

void ControlTable::focusAndSelectAll(int id) {
    if (auto* edit = get<QLineEdit>(id)) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}

QString ControlTable::title() const {
    return m_owner != nullptr ? m_owner->window()->windowTitle() : QString();
}

void ControlTable::showWarning(const QString& text) {
    // exec() runs an event loop, so the exchange tick keeps going while the box is open.
    QMessageBox box(QMessageBox::Warning, title(), text, QMessageBox::Ok, m_owner);
    box.setTextFormat(Qt::PlainText);  // texts.txt may hold '<'; line feeds stay line breaks
    box.exec();
}

bool ControlTable::confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Ok | QMessageBox::Cancel,
                    m_owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

}  // namespace kelo
