/*
 * Reads a number from the start of free text and guards what may be left in the field. Typed text
 * passes through leadingNumber both when editing ends and when an arrow key steps the value. A
 * result outside the bounds is refused with a beep, not clamped.
 */
#include "inspectors/KMTextField.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {
constexpr int kTextFieldShownDigits = 7; // a float's worth of digits
} // namespace

KMTextField::KMTextField(QWidget* parent) : KMAbstractTextField(parent) {}

double KMTextField::leadingNumber(const QString& text)
{
    // Leading blanks, a sign, digits with one decimal point and an exponent: "12", "-.5", "1e3 pt".
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    // The C locale fixes the point as decimal sign, so "1,5" reads as 1. A number too large for a
    // double, such as "1e999", gives 0.
    const double value = QLocale::c().toDouble(match.captured(0).trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0;
}

double KMTextField::doubleValue() const { return leadingNumber(text()); }

void KMTextField::setDoubleValue(double value)
{
    // Numbers with more than seven whole digits switch to an exponent: 12345678 shows as
    // 1.234568e+07, which leadingNumber can read back.
    setStringValue(QString::number(value, 'g', kTextFieldShownDigits));
}

bool KMTextField::textShouldEndEditing()
{
    if (!KMAbstractTextField::textShouldEndEditing())
        return false;
    const QString typed = text().trimmed();
    const double value = leadingNumber(typed);
    // Text without a number also reads as 0, so a zero is believed only if the text starts with
    // "0" or ".": "0 pt" passes, "abc" is refused.
    const bool refused = !isWithinBounds(value) || typed.isEmpty()
        || (value == 0 && !typed.startsWith(QLatin1Char('.')) && !typed.startsWith(QLatin1Char('0')));
    if (refused) {
        beep();
        return false;
    }
    return true;
}

bool KMTextField::textViewDoCommandBySelector(Command command)
{
    double step = 0;
    switch (command) {
    case Command::MoveUp:
        step = 1;
        break;
    case Command::MoveUpAndModifySelection:
        step = 10;
        break;
    case Command::MoveDown:
        step = -1;
        break;
    case Command::MoveDownAndModifySelection:
        step = -10;
        break;
    }
    const double value = doubleValue() + step;
    // With a maximum of 100, a step of 10 from 95 leaves 95 in place. The command still counts as
    // handled.
    if (!isWithinBounds(value)) {
        beep();
        return true;
    }
    setDoubleValue(value);
    sendAction();
    return true;
}
