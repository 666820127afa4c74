/*
 * Holds every control's state in maps keyed by id, with combo boxes kept apart so that their text
 * is the edit field. setComboIndex keeps index and edit text in step, and setComboItems relies on
 * it after replacing the items.
 */
#include "controls/control_model.h"

namespace kelo {

bool ControlModel::hasControl(int /*id*/) const {
    return true;
}

void ControlModel::setText(int id, const QString& text) {
    // A combo box's text is its edit field, as in the window.
    if (m_combos.contains(id)) {
        m_combos[id].editText = text;
        return;
    }
    m_texts[id] = text;
}

QString ControlModel::text(int id) const {
    if (m_combos.contains(id))
        return m_combos.value(id).editText;
    return m_texts.value(id);
}

void ControlModel::setComboIndex(int id, int index) {
    // operator[] creates the combo when absent, so from here on setText and text treat this id as
    // a combo.
    Combo& c = m_combos[id];
    if (index >= 0 && index < c.items.size()) {
        c.index = index;
        c.editText = c.items.at(index);
    } else {
        c.index = -1;
        c.editText.clear();
    }
}

void ControlModel::clearCombo(int id) {
    Combo& c = m_combos[id];
    c.items.clear();
    c.index = -1;
    c.editText.clear();
}

void ControlModel::addComboItem(int id, const QString& item) {
    m_combos[id].items.append(item);
}

void ControlModel::clearList(int id) {
    m_lists[id].clear();
    // A cleared list scrolls back to its first row.
    m_listTop[id] = 0;
}

void ControlModel::setComboItems(int id, const QStringList& items, int index) {
    m_combos[id].items = items;
    setComboIndex(id, index);
}

void ControlModel::replaceListLines(int id, int first, int count, const QStringList& lines) {
    QStringList& list = m_lists[id];
    // Example: with 3 lines, first 5 becomes 3, count is cut to 0, and the new lines are appended
    // at the end.
    first = qBound(0, first, int(list.size()));
    list.remove(first, qBound(0, count, int(list.size()) - first));
    for (qsizetype i = 0; i < lines.size(); ++i)
        list.insert(first + i, lines.at(i));
}

}  // namespace kelo
