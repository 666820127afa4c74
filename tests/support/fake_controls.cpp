#include "tests/support/fake_controls.h"

namespace kelo::test {

bool FakeControls::hasControl(int id) const {
    return only_.empty() || only_.count(id) != 0;
}

void FakeControls::setText(int id, const QString& text) {
    // Combo edit texts are not part of the history, as before the model took over.
    if (!isCombo(id))
        history_[id].append(text);
    ControlModel::setText(id, text);
}

bool FakeControls::confirm(const QString& text) {
    confirmations.push_back(text);
    if (confirmAnswers.empty())
        return true;
    bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

}  // namespace kelo::test
