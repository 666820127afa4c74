#include "app/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <algorithm>

namespace kelo {

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

IndicatorLight::IndicatorLight(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent) {
    setAutoExclusive(false);  // several lights are on at once
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The window gives the description, in its language.
}

StableLabel::StableLabel(const QString& text, QString sample, QWidget* parent)
    : QLabel(text, parent), m_sample(std::move(sample)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void StableLabel::setSample(QString sample) {
    m_sample = std::move(sample);
    updateGeometry();
}

QSize StableLabel::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(m_sample) + m.left() + m.right() + 2 * margin(),
            fm.height() + m.top() + m.bottom() + 2 * margin()};
}

// Sizes every row as the widest line seen and one line high: with uniform item sizes the
// view asks for one size per layout instead of measuring every row.
class EventListView::LineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(std::max(size.width(), widest));
        return size;
    }
    // Takes in the width of one line.
    void measure(const QStyleOptionViewItem& option, const QModelIndex& index) {
        widest = std::max(widest, QStyledItemDelegate::sizeHint(option, index).width());
    }
    int widest = 0;
};

EventListView::EventListView(QWidget* parent)
    : QListWidget(parent), m_delegate(new LineDelegate(this)) {
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    // Several lines can be selected to copy them.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QString EventListView::copiedText() const {
    // Rows in list order, whatever order they were selected in; all rows when none is.
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    if (rows.isEmpty()) {
        for (int row = 0; row < count(); ++row)
            lines.append(item(row)->text());
    } else {
        for (const QModelIndex& index : rows)
            lines.append(item(index.row())->text());
    }
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

void EventListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(copiedText());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

int EventListView::widestLine() const {
    return m_delegate->widest;
}

void EventListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = start; row <= end; ++row)
        m_delegate->measure(option, model()->index(row, 0, parent));
    QListWidget::rowsInserted(parent, start, end);
}

void EventListView::reset() {
    m_delegate->widest = 0;
    QListWidget::reset();
}

}  // namespace kelo
