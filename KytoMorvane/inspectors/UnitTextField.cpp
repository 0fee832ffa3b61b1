#include "inspectors/UnitTextField.h"

#include "geometry/KMScale.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace UnitTextFieldDetail {

constexpr int kSignificantDigits = 6;

// Canvas points per display unit; a scale not yet set up counts as points.
double pointsPerDisplayUnit(const KMScale* scale)
{
    return scale && scale->scaleFactor() > 0 && std::isfinite(scale->scaleFactor()) ? double(scale->scaleFactor()) : 1.0;
}

std::optional<double> readNumber(const QString& text)
{
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace UnitTextFieldDetail

using namespace UnitTextFieldDetail;

UnitTextField::UnitTextField(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight);
}

void UnitTextField::setScale(KMScale* scale) { m_scale = scale; }

void UnitTextField::setPointValue(double points)
{
    const int units = m_scale ? m_scale->displayUnits() : int(KMScale::Points);
    const QString number = QLocale().toString(points / pointsPerDisplayUnit(m_scale), 'g', kSignificantDigits);
    setText(number + KMScale::abbreviationForUnits(units));
    setModified(false);
}

std::optional<double> UnitTextField::pointValue() const { return pointsForText(text(), m_scale); }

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
    return *number * KMScale::scaleFactorForUnits(units) / displayFactor * perUnit;
}
