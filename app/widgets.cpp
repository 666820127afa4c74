#include "app/widgets.h"

namespace kelo {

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

}  // namespace kelo
