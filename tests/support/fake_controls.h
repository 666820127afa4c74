#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <deque>
#include <set>

#include "controls/control_access.h"

namespace kelo::test {

// IControlAccess on plain maps. Every id exists unless restrict() limits them. Message boxes
// are recorded; confirm() answers from a queue (OK when the queue is empty).
class FakeControls : public IControlAccess {
public:
    struct Combo {
        QStringList items;
        int index = -1;
        QString editText;
    };

    bool hasControl(int id) const override;
    void setText(int id, const QString& text) override;
    QString text(int id) const override;
    void setChecked(int id, bool checked) override { checked_[id] = checked; }
    bool isChecked(int id) const override { return checked_.value(id, false); }
    void setProgress(int id, int position) override { progress_[id] = position; }
    int progress(int id) const override { return progress_.value(id, 0); }
    int comboIndex(int id) const override { return combos_.value(id).index; }
    void setComboIndex(int id, int index) override;
    int comboCount(int id) const override { return int(combos_.value(id).items.size()); }
    void clearCombo(int id) override;
    void addComboItem(int id, const QString& item) override;
    void addListLine(int id, const QString& line) override { lists_[id].append(line); }
    void clearList(int id) override;
    int listCount(int id) const override { return int(lists_.value(id).size()); }
    QString listLine(int id, int row) const override { return lists_.value(id).value(row); }
    void setListTopRow(int id, int row) override { listTop_[id] = row; }
    void replaceListLines(int id, int first, int count, const QStringList& lines) override;
    void setVisible(int id, bool visible) override { visible_[id] = visible; }
    void setEnabled(int id, bool enabled) override { enabled_[id] = enabled; }
    bool isEnabled(int id) const override { return enabled_.value(id, true); }
    void setToolTip(int id, const QString& text) override { toolTips_[id] = text; }
    QString comboItemText(int id, int index) const override {
        return combos_.value(id).items.value(index);
    }
    void focusAndSelectAll(int id) override { focused.push_back(id); }
    void showWarning(const QString& text) override { warnings.push_back(text); }
    bool confirm(const QString& text) override;

    // Test helpers.
    void setComboItems(int id, const QStringList& items, int index);
    QStringList comboItems(int id) const { return combos_.value(id).items; }
    QStringList listLines(int id) const { return lists_.value(id); }
    int listTopRow(int id) const { return listTop_.value(id, 0); }
    bool isVisible(int id) const { return visible_.value(id, true); }
    QString toolTip(int id) const { return toolTips_.value(id); }
    void restrict(std::set<int> ids) { only_ = std::move(ids); }
    // The text every setText call wrote, in order, per id.
    QStringList textHistory(int id) const { return history_.value(id); }

    std::vector<QString> warnings;
    std::vector<QString> confirmations;
    std::deque<bool> confirmAnswers;
    std::vector<int> focused;

private:
    QMap<int, QString> texts_;
    QMap<int, QStringList> history_;
    QMap<int, bool> checked_;
    QMap<int, int> progress_;
    QMap<int, Combo> combos_;
    QMap<int, QStringList> lists_;
    QMap<int, int> listTop_;
    QMap<int, bool> visible_;
    QMap<int, bool> enabled_;
    QMap<int, QString> toolTips_;
    std::set<int> only_;
};

}  // namespace kelo::test
