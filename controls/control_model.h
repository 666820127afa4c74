#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "controls/control_access.h"

namespace kelo {

// IControlAccess held in memory: the state of every control by id, no widget. A front end
// without a window (the command-line program) runs a MachineSession on it and reads back what
// the session put there. Every id exists. Warnings are kept in order; confirm() answers with
// confirmAnswer.
class ControlModel : public IControlAccess {
public:
    struct Combo {
        QStringList items;
        int index = -1;
        QString editText;
    };

    bool hasControl(int id) const override;
    void setText(int id, const QString& text) override;
    QString text(int id) const override;
    void setChecked(int id, bool checked) override { m_checked[id] = checked; }
    bool isChecked(int id) const override { return m_checked.value(id, false); }
    void setProgress(int id, int position) override { m_progress[id] = position; }
    int progress(int id) const override { return m_progress.value(id, 0); }
    int comboIndex(int id) const override { return m_combos.value(id).index; }
    void setComboIndex(int id, int index) override;
    int comboCount(int id) const override { return int(m_combos.value(id).items.size()); }
    void clearCombo(int id) override;
    void addComboItem(int id, const QString& item) override;
    void addListLine(int id, const QString& line) override { m_lists[id].append(line); }
    void clearList(int id) override;
    int listCount(int id) const override { return int(m_lists.value(id).size()); }
    QString listLine(int id, int row) const override { return m_lists.value(id).value(row); }
    void setListTopRow(int id, int row) override { m_listTop[id] = row; }
    void replaceListLines(int id, int first, int count, const QStringList& lines) override;
    void setVisible(int id, bool visible) override { m_visible[id] = visible; }
    void setEnabled(int id, bool enabled) override { m_enabled[id] = enabled; }
    bool isEnabled(int id) const override { return m_enabled.value(id, true); }
    void setToolTip(int id, const QString& text) override { m_toolTips[id] = text; }
    QString comboItemText(int id, int index) const override {
        return m_combos.value(id).items.value(index);
    }
    void focusAndSelectAll(int /*id*/) override {}
    void showWarning(const QString& text) override { m_warnings.append(text); }
    bool confirm(const QString& /*text*/) override { return confirmAnswer; }

    // Fills a combo box with items and selects `index`.
    void setComboItems(int id, const QStringList& items, int index);
    QStringList comboItems(int id) const { return m_combos.value(id).items; }
    bool isCombo(int id) const { return m_combos.contains(id); }
    QStringList listLines(int id) const { return m_lists.value(id); }
    int listTopRow(int id) const { return m_listTop.value(id, 0); }
    bool isVisible(int id) const { return m_visible.value(id, true); }
    QString toolTip(int id) const { return m_toolTips.value(id); }
    // The warnings shown so far, oldest first.
    const QStringList& warnings() const { return m_warnings; }
    void clearWarnings() { m_warnings.clear(); }

    bool confirmAnswer = true;

private:
    QMap<int, QString> m_texts;
    QMap<int, bool> m_checked;
    QMap<int, int> m_progress;
    QMap<int, Combo> m_combos;
    QMap<int, QStringList> m_lists;
    QMap<int, int> m_listTop;
    QMap<int, bool> m_visible;
    QMap<int, bool> m_enabled;
    QMap<int, QString> m_toolTips;
    QStringList m_warnings;
};

}  // namespace kelo
