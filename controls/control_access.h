#pragma once

#include <QString>
#include <QStringList>

#include "controls/control_ids.h"

namespace kelo {

// The window's operations on its controls, addressed by control id (see control_ids.h).
// The main window implements it with Qt widgets; tests use FakeControls. Every subsystem
// that touches a control does so through this interface, so none of them needs a widget.
//
// Calls naming an id that the implementation does not have are ignored (getters return
// empty text, false, 0 or -1).
class IControlAccess {
public:
    virtual ~IControlAccess() = default;

    virtual bool hasControl(int id) const = 0;
    // A control whose text is a caption (static text, button, check box, status indicator,
    // group box), which texts.txt may retitle; not one whose text is data. The window tells by
    // the kind of its widget; this default by the control table of the main window.
    virtual bool hasCaption(int id) const { return hasControl(id) && ctl::hasCaption(id); }

    // Caption of a button, check box, group box or static text; content of an edit box;
    // edit-field text of a combo box.
    virtual void setText(int id, const QString& text) = 0;
    virtual QString text(int id) const = 0;

    // Check boxes and status indicators.
    virtual void setChecked(int id, bool checked) = 0;
    virtual bool isChecked(int id) const = 0;

    // Progress bars (range 0..100).
    virtual void setProgress(int id, int position) = 0;
    virtual int progress(int id) const = 0;

    // Combo boxes. An index outside 0..count-1 leaves the combo with no selection and an
    // empty edit-field text.
    virtual int comboIndex(int id) const = 0;
    virtual void setComboIndex(int id, int index) = 0;
    virtual int comboCount(int id) const = 0;
    virtual void clearCombo(int id) = 0;
    virtual void addComboItem(int id, const QString& item) = 0;

    // The event list box.
    virtual void addListLine(int id, const QString& line) = 0;
    virtual void clearList(int id) = 0;
    virtual int listCount(int id) const = 0;
    virtual QString listLine(int id, int row) const = 0;
    // Scrolls so that `row` is the first visible line, as far as the scroll range allows.
    virtual void setListTopRow(int id, int row) = 0;
    // Replaces the `count` lines from row `first` on by `lines` (a range beyond the list is cut
    // to it). This default rebuilds the whole list; a list of its own does it in place.
    virtual void replaceListLines(int id, int first, int count, const QStringList& lines) {
        QStringList all;
        for (int row = 0; row < listCount(id); ++row)
            all.append(listLine(id, row));
        first = qBound(0, first, int(all.size()));
        all.remove(first, qBound(0, count, int(all.size()) - first));
        for (qsizetype i = 0; i < lines.size(); ++i)
            all.insert(first + i, lines.at(i));
        clearList(id);
        for (const QString& line : all)
            addListLine(id, line);
    }

    // Visibility, for our own additions (the Get All progress label).
    virtual void setVisible(int id, bool visible) = 0;

    // Greyed or not: a value that is not live (an old status light, an old clock reading) is
    // shown disabled. Implementations without the notion ignore it.
    virtual void setEnabled(int /*id*/, bool /*enabled*/) {}
    virtual bool isEnabled(int /*id*/) const { return true; }
    // The tooltip of a control.
    virtual void setToolTip(int /*id*/, const QString& /*text*/) {}
    // The text of item `index` of a combo box; empty when there is no such item.
    virtual QString comboItemText(int /*id*/, int /*index*/) const { return {}; }

    // Keyboard focus to an edit box and select its whole text.
    virtual void focusAndSelectAll(int id) = 0;

    // Message boxes. `text` may contain line feeds, shown as line breaks.
    virtual void showWarning(const QString& text) = 0;  // warning box with OK
    virtual bool confirm(const QString& text) = 0;      // OK and Cancel; true on OK
};

}  // namespace kelo
