#include "app/widgets.h"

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
    setAccessibleDescription(QStringLiteral("Status light, set by the machine"));
}

StableLabel::StableLabel(const QString& text, QString sample, QWidget* parent)
    : QLabel(text, parent), m_sample(std::move(sample)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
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
