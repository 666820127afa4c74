#include "app/control_table.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>

#include "app/widgets.h"
#include "controls/control_ids.h"

namespace kelo {

namespace {

// The full caption of a control whose shown caption was shortened, and whether the tooltip
// holding it was put there by setText.
constexpr char kFullCaption[] = "kelo_fullCaption";
constexpr char kCaptionTip[] = "kelo_captionTip";

// `text` cut to `limit`, with "…" where something was left out.
QString fittedCaption(const QString& text, const QFontMetrics& fm,
                      const ControlTable::CaptionLimit& limit) {
    const int width = limit.chars * fm.averageCharWidth();
    QStringList lines = text.split(QLatin1Char('\n'));
    const bool tooManyLines = lines.size() > limit.lines;
    if (tooManyLines)
        lines.resize(limit.lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString& line = lines[i];
        if (tooManyLines && i == lines.size() - 1)
            line += QChar(0x2026);
        line = fm.elidedText(line, Qt::ElideRight, width, Qt::TextShowMnemonic);
    }
    return lines.join(QLatin1Char('\n'));
}

// The caption as shown; the full caption goes to the tooltip when it had to be shortened.
QString showCaption(QWidget* w, const QString& text, const ControlTable::CaptionLimit& limit) {
    QString shown = fittedCaption(text, w->fontMetrics(), limit);
    const bool cut = shown != text;
    w->setProperty(kFullCaption, cut ? QVariant(text) : QVariant());
    if (cut) {
        w->setToolTip(plainToolTip(text));
        w->setProperty(kCaptionTip, true);
    } else if (w->property(kCaptionTip).toBool()) {
        w->setToolTip(QString());
        w->setProperty(kCaptionTip, QVariant());
    }
    return shown;
}

QString fullCaption(const QWidget* w, const QString& shown) {
    const QVariant full = w->property(kFullCaption);
    return full.isValid() ? full.toString() : shown;
}

}  // namespace

void ControlTable::add(int id, QWidget* widget) {
    Q_ASSERT(widget != nullptr);
    Q_ASSERT(!m_widgets.contains(id));
    m_widgets.insert(id, widget);
    // Texts come from texts.txt and the machine: a label shows them as they are, never as
    // markup (a font size or an image in a caption would take the window with it).
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setTextFormat(Qt::PlainText);
    // The box is as wide as its minimum contents length, whatever the length of its items.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void ControlTable::setCaptionLimit(const CaptionLimit& limit) {
    m_captionLimit = limit;
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        if (hasCaption(it.key()) && qobject_cast<StableLabel*>(it.value()) == nullptr)
            setText(it.key(), text(it.key()));
    }
}

bool ControlTable::hasCaption(int id) const {
    // The Write result tells what the machine was found to hold: texts.txt never writes it.
    if (id == ctl::WriteResult)
        return false;
    QWidget* w = widget(id);
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->pixmap().isNull();
    return qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QGroupBox*>(w) != nullptr;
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
        group->setTitle(showCaption(group, text, m_captionLimit));
    } else if (auto* stable = qobject_cast<StableLabel*>(w)) {
        stable->setText(text);  // its size never follows its text
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(showCaption(label, text, m_captionLimit));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(showCaption(button, text, m_captionLimit));
    }
}

QString ControlTable::text(int id) const {
    QWidget* w = widget(id);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return fullCaption(group, group->title());
    if (auto* label = qobject_cast<QLabel*>(w))
        return fullCaption(label, label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return fullCaption(button, button->text());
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

void ControlTable::replaceListLines(int id, int first, int count, const QStringList& lines) {
    auto* list = get<QListWidget>(id);
    if (list == nullptr)
        return;
    first = qBound(0, first, list->count());
    count = qBound(0, count, list->count() - first);
    // One removal of the whole range: the view hears of it once, not once per line.
    if (count > 0)
        list->model()->removeRows(first, count);
    for (qsizetype i = 0; i < lines.size(); ++i)
        list->insertItem(first + int(i), lines.at(i));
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
