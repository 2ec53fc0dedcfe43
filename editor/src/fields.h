#pragma once

// Editors the property pages share.

#include <QDoubleSpinBox>
#include <QSpinBox>

namespace lv::editor {

// A spin box that takes any whole number typed and corrects it in place to
// its range (500 in a box that ends at 64 becomes 64; an emptied box its
// minimum), instead of refusing the keys that would leave the range. It
// reports a value when the edit is finished, not at every key.
class CorrectingSpinBox : public QSpinBox {
public:
    explicit CorrectingSpinBox(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    int valueFromText(const QString& text) const override;
};

// The correction of a sensor reading, -5.0 to 5.0 in tenths: only digits,
// the signs, the point and Backspace can be typed, and a value beyond 5
// becomes 5.0 (the compiler's rule for the correction box).
class CorrectionSpinBox : public QDoubleSpinBox {
public:
    explicit CorrectionSpinBox(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    double valueFromText(const QString& text) const override;
    void stepBy(int steps) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// After a page's lists were filled anew (another language), they measure
// their entries again: a list keeps the smallest width it measured once
// until its style changes, and the page would be laid out for the old
// entries.
void remeasureLists(QWidget* page);

} // namespace lv::editor
