/*
 * Converts between lengths in canvas points and text in a drawing scale's units, by two separate
 * round trips. The main one writes text with the scale's unit strings and reads it back through
 * the distance grammar and pointsForValue; arrow keys and the check before editing ends use the
 * same grammar. The other, setPointValue with pointsForText, handles a plain number with an
 * optional unit name and reads it with a pattern, so it takes no expressions. Both depend on the
 * field's scale, and without one a bare number counts as points.
 */
#include "inspectors/UnitTextField.h"

#include "geometry/KMScale.h"
#include "geometry/KMScaleGrammar.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace UnitTextFieldDetail {

constexpr int kSignificantDigits = 6;

// Canvas points per display unit; a scale not yet set up counts as points.
double pointsPerDisplayUnit(const KMScale* scale)
{
    // Zero, negative, NaN and infinite factors also fall back to 1, so callers can divide by the
    // result.
    return scale && scale->scaleFactor() > 0 && std::isfinite(scale->scaleFactor()) ? double(scale->scaleFactor()) : 1.0;
}

std::optional<double> readNumber(const QString& text)
{
    bool ok = false;
    // The user's locale goes first: in a German locale "1,5" is 1.5, while "12.5" fails there and
    // is then read by C rules.
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    // Words such as "inf" and "nan" can parse as doubles, hence the test for a finite value.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A distance typed in the field's grammar, with its unit (units: the default on entry).
std::optional<double> parseDistance(const QString& text, int* units)
{
    double value = 0;
    if (!KMDistanceParseQuietly(&value, units, text, true, false) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace UnitTextFieldDetail

using namespace UnitTextFieldDetail;

UnitTextField::UnitTextField(QWidget* parent) : KMAbstractTextField(parent)
{
    setAlignment(Qt::AlignRight);
}

// Defined here, where KMScale is a complete type; the header only declares it, and m_scale gives
// up its reference on destruction.
UnitTextField::~UnitTextField() = default;

// The text shown is left alone, so the same digits are read in the new scale's units until
// setFloatValue writes them again.
void UnitTextField::setScale(KMScale* scale) { m_scale = scale; }

void UnitTextField::setUsePaperUnits(bool use)
{
    m_usePaperUnits = use;
    // This replaces a precision set earlier, and turning paper units off does not bring it back,
    // so call setPrecision afterwards.
    if (use)
        m_precision = kPaperPrecision;
}

int UnitTextField::defaultUnits() const
{
    if (!m_scale)
        return KMScale::Points;
    return m_usePaperUnits ? m_scale->paperUnits() : m_scale->displayUnits();
}

double UnitTextField::pointsForValue(double value, int units) const
{
    // With a unit of 72 points and a fraction of 0.5, a value of 2 gives 2 * 72 / 0.5 = 288 canvas
    // points; with paper units it stays 144.
    double points = value * KMScale::scaleFactorForUnits(units);
    // A scale not yet set up has no fraction: lengths are then the canvas's own.
    if (!m_usePaperUnits && m_scale && m_scale->representativeFraction() > 0)
        points /= m_scale->representativeFraction();
    return points;
}

void UnitTextField::setFloatValue(float points)
{
    if (!m_scale) {
        setStringValue(QString());
        return;
    }
    setStringValue(m_usePaperUnits ? m_scale->paperUnitStringForValue(points, m_precision, true)
                                   : m_scale->unitStringForValue(points, m_precision, true));
}

float UnitTextField::floatValueForString(const QString& text) const
{
    int units = defaultUnits();
    const std::optional<double> value = parseDistance(text, &units);
    return value ? float(pointsForValue(*value, units)) : 0.0f;
}

bool UnitTextField::textShouldEndEditing()
{
    if (!KMAbstractTextField::textShouldEndEditing())
        return false;
    const QString typed = text().trimmed();
    // A percentage must be above zero whatever the negative and zero settings say; one that fails
    // goes on to the distance test.
    if (m_allowPercentages && typed.endsWith(QLatin1Char('%'))) {
        if (const std::optional<double> percent = readNumber(typed.chopped(1).trimmed()); percent && *percent > 0)
            return true;
    }
    int units = m_scale ? m_scale->displayUnits() : int(KMScale::Points);
    const std::optional<double> value = parseDistance(typed, &units);
    if (value && (m_allowNegatives || *value >= 0) && (m_allowZero || *value != 0))
        return true;
    beep();
    return false;
}

int UnitTextField::stepForCommand(Command command)
{
    switch (command) {
    case Command::MoveUp:
        return 1;
    case Command::MoveUpAndModifySelection:
        return 10;
    case Command::MoveDown:
        return -1;
    case Command::MoveDownAndModifySelection:
        return -10;
    }
    return 0;
}

bool UnitTextField::textViewDoCommandBySelector(Command command)
{
    const int step = stepForCommand(command);
    if (!step)
        return KMAbstractTextField::textViewDoCommandBySelector(command);
    // "--" stands for several different values: there is no one value to step from.
    if (text() == QLatin1String("--")) {
        beep();
        return true;
    }
    // The grammar does the sum: Shift and down on "12" gives "(12)-10". The brackets keep a typed
    // expression whole, and abs keeps the sign from being written twice.
    const QString expression = QStringLiteral("(%1)%2%3").arg(text(), step > 0 ? QStringLiteral("+") : QStringLiteral("-"),
                                                              QString::number(std::abs(step)));
    int units = m_scale ? m_scale->displayUnits() : int(KMScale::Points);
    const std::optional<double> value = parseDistance(expression, &units);
    if (!value) {
        beep();
        return true;
    }
    const double points = pointsForValue(*value, units);
    // The limits apply to the result: with zero disallowed, a step from 1 to 0 beeps and leaves
    // the text as it was. Returning true still marks the command as handled.
    if ((points < 0 && !m_allowNegatives) || (points == 0 && !m_allowZero)) {
        beep();
        return true;
    }
    // The new text goes in before the action, so a receiver reading the field gets the stepped
    // value.
    setFloatValue(float(points));
    sendAction();
    return true;
}

void UnitTextField::setPointValue(double points)
{
    const KMScale* scale = m_scale.get();
    const int units = scale ? scale->displayUnits() : int(KMScale::Points);
    // Six significant digits are kept: 100 points at 72 per unit shows as 1.38889, which reads
    // back close to 100 but not exactly.
    const QString number = QLocale().toString(points / pointsPerDisplayUnit(scale), 'g', kSignificantDigits);
    setStringValue(number + KMScale::abbreviationForUnits(units));
}

std::optional<double> UnitTextField::pointValue() const { return pointsForText(text(), m_scale.get()); }

std::optional<double> UnitTextField::pointsForText(const QString& text, const KMScale* scale)
{
    // A number, then an optional unit name: "12", "12.5 mm", "3in".
    static const QRegularExpression pattern(QStringLiteral("^\\s*([-+]?[0-9.,]+(?:[eE][-+]?[0-9]+)?)\\s*([^0-9\\s].*?)?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<double> number = readNumber(match.captured(1));
    if (!number)
        return std::nullopt;
    const double perUnit = pointsPerDisplayUnit(scale);
    const QString unitName = match.captured(2).trimmed().toLower();
    const int displayUnits = scale ? scale->displayUnits() : int(KMScale::Points);
    if (unitName.isEmpty())
        return *number * perUnit;
    // The name is tried with the flag on, then off; 0 from both means an unknown unit, and the
    // whole text is refused rather than read as display units.
    int units = KMScale::unitsForAbbreviation(unitName, true);
    if (!units)
        units = KMScale::unitsForAbbreviation(unitName, false);
    if (!units)
        return std::nullopt;
    if (units == displayUnits)
        return *number * perUnit;
    // Another unit: convert through the units' sizes into display units first.
    const double displayFactor = KMScale::scaleFactorForUnits(displayUnits);
    if (!(displayFactor > 0))
        return std::nullopt;
    // For 10 of a 36-point unit, a 72-point display unit and 144 canvas points per display unit:
    // 10 * 36 / 72 * 144 = 720.
    return *number * KMScale::scaleFactorForUnits(units) / displayFactor * perUnit;
}
