#pragma once

#include <QLabel>
#include <QListWidget>
#include <QRadioButton>

namespace kelo {

// `text` as a tooltip that shows it literally: a tooltip is taken as rich text whenever it
// looks like markup, and captions and device names come from outside the program.
QString plainToolTip(const QString& text);

// A STATUS light: looks like a radio button, but only the program sets it. Clicks, keys and
// accessibility "press" actions never change it; screen readers still read its caption and
// its checked state.
class IndicatorLight final : public QRadioButton {
    Q_OBJECT
public:
    explicit IndicatorLight(const QString& caption, QWidget* parent = nullptr);

protected:
    bool hitButton(const QPoint&) const override { return false; }
    void nextCheckState() override {}
};

// A static text whose size does not follow its text: the window has a fixed size, so a
// status line that grew with every new text would make the whole window jump. The size is
// that of `sample` in the current font; longer texts are cut at the right.
class StableLabel final : public QLabel {
    Q_OBJECT
public:
    StableLabel(const QString& text, QString sample, QWidget* parent = nullptr);
    // A new sample, when the texts the label shows change (another language).
    void setSample(QString sample);
    const QString& sample() const { return m_sample; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QString m_sample;
};

// The event list: one text line per row, in the order they come. Every row has the height
// of one line and the width of the widest line added since the list was last cleared, so
// adding a line measures that line only, not the whole list again: the cost of a line stays
// the same however long the list grows. Lines are never elided; the horizontal scroll bar
// reaches the end of the longest one.
class EventListView final : public QListWidget {
    Q_OBJECT
public:
    explicit EventListView(QWidget* parent = nullptr);
    // Width of the widest line seen, in pixels, with the item's margins.
    int widestLine() const;
    // What Ctrl+C puts on the clipboard: the selected lines, all lines when none is selected,
    // each ending in a line break.
    QString copiedText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    class LineDelegate;
    LineDelegate* m_delegate;  // owned by the view (QObject parent)
};

}  // namespace kelo
