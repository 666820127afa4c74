#pragma once

#include <QLabel>
#include <QRadioButton>

namespace kelo {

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
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QString m_sample;
};

}  // namespace kelo
