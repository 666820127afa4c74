/*
 * Stands in for the window's controls with plain per-kind hashes keyed by control id, so text,
 * check, progress, combo and list state survive between calls without any widgets. Reads of ids
 * never written give defaults: empty text, unchecked, progress 0, combo index -1, empty lists.
 * Warnings are collected in a public list and confirmations always answer yes.
 */
#pragma once

// Controls without widgets for the parts of the benchmark that time the texts and the engine
// alone: every control id exists and holds what was last put into it.

#include <QHash>
#include <QString>
#include <QStringList>

#include "controls/control_access.h"

namespace kelo::bench {

class BenchControls final : public IControlAccess {
public:
    bool hasControl(int) const override { return true; }
    void setText(int id, const QString& text) override {
        // Once an id has a combo entry (made by clearCombo, addComboItem or setComboIndex), its
        // text is the combo's edit text rather than a plain text.
        if (m_combos.contains(id))
            m_combos[id].editText = text;
        else
            m_texts[id] = text;
    }
    QString text(int id) const override {
        return m_combos.contains(id) ? m_combos.value(id).editText : m_texts.value(id);
    }
    void setChecked(int id, bool checked) override { m_checked[id] = checked; }
    bool isChecked(int id) const override { return m_checked.value(id, false); }
    void setProgress(int id, int position) override { m_progress[id] = position; }
    int progress(int id) const override { return m_progress.value(id, 0); }
    int comboIndex(int id) const override { return m_combos.value(id).index; }
    void setComboIndex(int id, int index) override {
        Combo& c = m_combos[id];
        // An index outside the items clears the selection: with 2 items, index 2 gives -1 and
        // empty edit text.
        c.index = index >= 0 && index < c.items.size() ? index : -1;
        c.editText = c.index >= 0 ? c.items.at(c.index) : QString();
    }
    int comboCount(int id) const override { return int(m_combos.value(id).items.size()); }
    void clearCombo(int id) override { m_combos[id] = Combo{}; }
    void addComboItem(int id, const QString& item) override { m_combos[id].items.append(item); }
    void addListLine(int id, const QString& line) override { m_lists[id].append(line); }
    void clearList(int id) override { m_lists[id].clear(); }
    int listCount(int id) const override { return int(m_lists.value(id).size()); }
    QString listLine(int id, int row) const override { return m_lists.value(id).value(row); }
    void setListTopRow(int, int) override {}
    void replaceListLines(int id, int first, int count, const QStringList& lines) override {
        QStringList& list = m_lists[id];
        first = qBound(0, first, int(list.size()));
        list.remove(first, qBound(0, count, int(list.size()) - first));
        for (qsizetype i = 0; i < lines.size(); ++i)
            list.insert(first + i, lines.at(i));
    }
    void setVisible(int, bool) override {}
    void focusAndSelectAll(int) override {}
    void showWarning(const QString& text) override { warnings.append(text); }
    bool confirm(const QString&) override { return true; }

    QStringList warnings;

private:
    struct Combo {
        QStringList items;
        int index = -1;
        QString editText;
    };
    QHash<int, QString> m_texts;
    QHash<int, bool> m_checked;
    QHash<int, int> m_progress;
    QHash<int, Combo> m_combos;
    QHash<int, QStringList> m_lists;
};

}  // namespace kelo::bench
