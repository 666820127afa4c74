#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include "controls/control_access.h"

namespace kelo {

namespace ctl {
// Controls that only the Qt window adds, numbered after the shared additions. texts.txt can
// retitle them like any other control.
constexpr int LanguageLabel = 1201;  // names the language combo box
}  // namespace ctl

// The main window's controls by control id, and IControlAccess on them. Each operation
// works on the widget kinds that make sense for it and ignores ids it does not know, so a
// subsystem asking for the wrong kind of control changes nothing.
class ControlTable final : public IControlAccess {
public:
    // `owner` parents the message boxes and gives them their title.
    explicit ControlTable(QWidget* owner = nullptr) : m_owner(owner) {}

    void setOwner(QWidget* owner) { m_owner = owner; }
    void add(int id, QWidget* widget);
    QWidget* widget(int id) const { return m_widgets.value(id, nullptr); }
    template <class T>
    T* get(int id) const {
        return qobject_cast<T*>(widget(id));
    }
    QList<int> ids() const { return m_widgets.keys(); }

    // Controls that exist but are never shown, whatever setVisible is asked.
    static bool isNeverShown(int id);

    // How much of a caption is shown: at most `lines` lines, each at most `chars` average
    // characters wide. texts.txt may hold 254 characters per caption, and the window has a
    // fixed size. The default is twice the longest built-in caption, so that translations keep
    // their words; the window asks for less when it would not fit the screen.
    struct CaptionLimit {
        int chars = 24;
        int lines = 2;
    };
    // Takes a new limit and shows every caption again under it.
    void setCaptionLimit(const CaptionLimit& limit);

    bool hasControl(int id) const override { return m_widgets.contains(id); }
    // Labels (but not the picture), buttons, check boxes, indicators and group boxes.
    bool hasCaption(int id) const override;
    // A caption too long for the fixed-size window is shown shortened, with the whole text in
    // its tooltip; text() gives the whole caption back.
    void setText(int id, const QString& text) override;
    QString text(int id) const override;
    void setChecked(int id, bool checked) override;
    bool isChecked(int id) const override;
    void setProgress(int id, int position) override;
    int progress(int id) const override;
    int comboIndex(int id) const override;
    void setComboIndex(int id, int index) override;
    int comboCount(int id) const override;
    void clearCombo(int id) override;
    void addComboItem(int id, const QString& item) override;
    void addListLine(int id, const QString& line) override;
    void clearList(int id) override;
    int listCount(int id) const override;
    QString listLine(int id, int row) const override;
    void setListTopRow(int id, int row) override;
    void replaceListLines(int id, int first, int count, const QStringList& lines) override;
    void setVisible(int id, bool visible) override;
    void setEnabled(int id, bool enabled) override;
    bool isEnabled(int id) const override;
    void setToolTip(int id, const QString& text) override;
    QString comboItemText(int id, int index) const override;
    void focusAndSelectAll(int id) override;
    void showWarning(const QString& text) override;
    bool confirm(const QString& text) override;

private:
    QString title() const;

    QWidget* m_owner;
    QHash<int, QWidget*> m_widgets;
    CaptionLimit m_captionLimit;
};

}  // namespace kelo
