/*
 * Provides two spin boxes and a helper for the editor's forms. CorrectingSpinBox is an integer box
 * that accepts partial input while typing and turns any typed number into an in-range value
 * instead of rejecting it. CorrectionSpinBox is a one-decimal box whose accepted keys, text
 * normalisation and stepping all come from the compiler's sensor functions. remeasureLists makes
 * every combo box on a page recompute its size.
 */
#include "fields.h"

#include "compiler/sensors.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace lv::editor {

CorrectingSpinBox::CorrectingSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    // With keyboard tracking off, the value changes only on Enter or when the box loses focus, not
    // on every keystroke.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setAccelerated(true);
}

QValidator::State CorrectingSpinBox::validate(QString& text, int&) const
{
    // An optional minus sign and at most nine digits, so the text always fits in an int:
    // 999,999,999 is below 2^31-1.
    static const QRegularExpression number(QStringLiteral("^\\s*-?\\d{0,9}\\s*$"));
    QString bare = text;
    if (!prefix().isEmpty() && bare.startsWith(prefix()))
        bare.remove(0, prefix().size());
    if (!suffix().isEmpty() && bare.endsWith(suffix()))
        bare.chop(suffix().size());
    // Returning Invalid rejects the keystroke outright.
    if (!number.match(bare).hasMatch())
        return QValidator::Invalid;
    bare = bare.trimmed();
    // An empty field or a lone minus sign is Intermediate, so typing can go on; values outside the
    // range are still Acceptable and are clamped later.
    if (bare.isEmpty() || bare == QLatin1String("-"))
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void CorrectingSpinBox::fixup(QString& text) const
{
    // Empty: the minimum.
    text = textFromValue(minimum());
}

int CorrectingSpinBox::valueFromText(const QString& text) const
{
    QString bare = text;
    if (!prefix().isEmpty() && bare.startsWith(prefix()))
        bare.remove(0, prefix().size());
    if (!suffix().isEmpty() && bare.endsWith(suffix()))
        bare.chop(suffix().size());
    bool ok = false;
    // A failed parse gives the minimum.
    const qlonglong value = bare.trimmed().toLongLong(&ok);
    if (!ok)
        return minimum();
    // Out-of-range numbers are clamped, not rejected: with a range of 0 to 100, typing 250 gives
    // 100.
    return static_cast<int>(std::clamp<qlonglong>(value, minimum(), maximum()));
}

CorrectionSpinBox::CorrectionSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // The point is the box's own key, whatever the language.
    setLocale(QLocale::c());
    setDecimals(1);
    setRange(-compiler::kMaxCorrection, compiler::kMaxCorrection);
    setSingleStep(0.1);
}

QValidator::State CorrectionSpinBox::validate(QString& text, int&) const
{
    for (const QChar c : text)
        if (!compiler::acceptCorrectionKey(c))
            return QValidator::Invalid;
    bool ok = false;
    // Text with only allowed keys that does not yet parse, such as a lone sign, stays
    // Intermediate.
    text.toDouble(&ok);
    return ok ? QValidator::Acceptable : QValidator::Intermediate;
}

void CorrectionSpinBox::fixup(QString& text) const
{
    text = compiler::normaliseCorrectionText(text);
}

double CorrectionSpinBox::valueFromText(const QString& text) const
{
    return compiler::normaliseCorrectionText(text).toDouble();
}

void CorrectionSpinBox::stepBy(int steps)
{
    double v = value();
    // Each unit step goes through stepCorrection in turn: stepBy(3) calls it three times with +1.
    for (int i = 0; i < std::abs(steps); ++i)
        v = compiler::stepCorrection(v, steps > 0 ? 1 : -1);
    setValue(v);
}

void CorrectionSpinBox::keyPressEvent(QKeyEvent* event)
{
    // Keys the box does not take are dropped before they reach the text;
    // navigation and editing keys pass.
    const QString text = event->text();
    // Only a single printable character is filtered, so Backspace, arrows and shortcuts, which
    // have no printable text, always pass.
    if (text.size() == 1 && text[0].isPrint() && !compiler::acceptCorrectionKey(text[0])) {
        event->ignore();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void remeasureLists(QWidget* page)
{
    // Sending StyleChange synchronously makes each combo box recompute its size hint, and
    // updateGeometry then tells the layout about the new size.
    for (QComboBox* list : page->findChildren<QComboBox*>()) {
        QEvent change(QEvent::StyleChange);
        QCoreApplication::sendEvent(list, &change);
        list->updateGeometry();
    }
}

} // namespace lv::editor
