#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <deque>
#include <set>
#include <vector>

#include "controls/control_model.h"

namespace kelo::test {

// The in-memory control model with what tests look at besides: every id exists unless
// restrict() limits them, message boxes and focus changes are recorded, confirm() answers from
// a queue (OK when the queue is empty), and every text set is kept per id.
class FakeControls : public ControlModel {
public:
    bool hasControl(int id) const override;
    void setText(int id, const QString& text) override;
    void focusAndSelectAll(int id) override { focused.push_back(id); }
    void showWarning(const QString& text) override { warnings.push_back(text); }
    bool confirm(const QString& text) override;

    void restrict(std::set<int> ids) { only_ = std::move(ids); }
    // The text every setText call wrote, in order, per id.
    QStringList textHistory(int id) const { return history_.value(id); }

    std::vector<QString> warnings;
    std::vector<QString> confirmations;
    std::deque<bool> confirmAnswers;
    std::vector<int> focused;

private:
    QMap<int, QStringList> history_;
    std::set<int> only_;
};

}  // namespace kelo::test
