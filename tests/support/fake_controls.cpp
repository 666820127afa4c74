#include "tests/support/fake_controls.h"

namespace kelo::test {

bool FakeControls::hasControl(int id) const {
    return only_.empty() || only_.count(id) != 0;
}

void FakeControls::setText(int id, const QString& text) {
    if (combos_.contains(id)) {
        combos_[id].editText = text;
        return;
    }
    texts_[id] = text;
    history_[id].append(text);
}

QString FakeControls::text(int id) const {
    if (combos_.contains(id))
        return combos_.value(id).editText;
    return texts_.value(id);
}

void FakeControls::setComboIndex(int id, int index) {
    Combo& c = combos_[id];
    if (index >= 0 && index < c.items.size()) {
        c.index = index;
        c.editText = c.items.at(index);
    } else {
        c.index = -1;
        c.editText.clear();
    }
}

void FakeControls::clearCombo(int id) {
    Combo& c = combos_[id];
    c.items.clear();
    c.index = -1;
    c.editText.clear();
}

void FakeControls::addComboItem(int id, const QString& item) {
    combos_[id].items.append(item);
}

void FakeControls::clearList(int id) {
    lists_[id].clear();
    listTop_[id] = 0;
}

void FakeControls::replaceListLines(int id, int first, int count, const QStringList& lines) {
    QStringList& list = lists_[id];
    first = qBound(0, first, int(list.size()));
    list.remove(first, qBound(0, count, int(list.size()) - first));
    for (qsizetype i = 0; i < lines.size(); ++i)
        list.insert(first + i, lines.at(i));
}

bool FakeControls::confirm(const QString& text) {
    confirmations.push_back(text);
    if (confirmAnswers.empty())
        return true;
    bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

void FakeControls::setComboItems(int id, const QStringList& items, int index) {
    Combo& c = combos_[id];
    c.items = items;
    setComboIndex(id, index);
}

}  // namespace kelo::test
