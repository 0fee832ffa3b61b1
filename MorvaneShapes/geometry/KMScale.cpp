/*
 * Keeps a drawing scale as two sides, a paper length and the display length it stands for, and
 * converts lengths in points to unit text. From the two sides recalculateScaleFactor derives the
 * points per display unit and the representative fraction, so it has to run after a side changes.
 * The setters that change a side through the undo path first call saveState, then assign, then
 * recalculate, which in turn informs the delegate and posts the notification. Text comes in
 * through KMScaleParse and goes out through unitString. Unit data, abbreviation lookups, the
 * screen factor and registered ruler units are shared by all scales.
 */
#include "geometry/KMScale.h"

#include "geometry/KMScaleGrammar.h"
#include "geometry/KMScaleServices.h"
#include "KytoFoundation/Ref.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QScreen>
#include <QSet>
#include <QVariant>

#include <cmath>
#include <limits>

const QString UnitChangeNotification = QStringLiteral("UnitChangeNotification");

namespace KMScaleDetail {

constexpr double kPointsPerInch = 72.0;
constexpr double kPointsPerMillimeter = kPointsPerInch / 25.4;
constexpr double kMillimetersPerAstronomicalUnit = 1.495978707e14;
constexpr double kMinimumRepresentativeFraction = 1e-10;
constexpr float kSmallestEditingStep = 0.125f;   // points, for unitStringForValue(v, editing)
constexpr float kMaximumRulerConversion = 10000; // points per ruler unit

// smaller, larger and paperUnit are unit codes, with 0 in the first two meaning none. Following
// smaller must end at 0, as in yards, feet, inches, because smallestValue and unitString recurse
// along it.
struct UnitRow {
    const char* name;         // nullptr: the unit has no name
    const char* abbreviation; // UTF-8, with its leading space where it has one
    double pointsPerUnit;
    bool scaled;              // multiplied by the screen factor
    bool localizable;
    int smaller;
    int larger;
    int paperUnit;
};

// Indexed by unit code; row 0 stands for every unknown code.
const UnitRow kUnitTable[] = {
    {nullptr, "?", 1, false, true, 0, 0, 1},
    {"inches (in)", " in", 72, true, true, 0, 4, 1},
    {"decimal inches (in)", " in", 72, true, true, 0, 0, 1},
    {"inches (\")", "\"", 72, true, true, 0, 5, 1},
    {"feet (ft)", " ft", 864, true, true, 1, 6, 1},
    {"feet (')", "'", 864, true, true, 3, 0, 1},
    {"yards (yd)", " yd", 2592, true, true, 4, 0, 1},
    {"miles (mi)", " mi", 4561920, true, true, 0, 0, 1},
    {"pixels (px)", " px", 1, false, true, 0, 0, 9},
    {"points (pt)", " pt", 1, true, true, 0, 0, 9},
    {"picas (p)", "p", 12, true, true, 11, 0, 9},
    {nullptr, "", 1, true, false, 0, 10, 9},
    {"millimeters (mm)", " mm", kPointsPerMillimeter, true, true, 0, 0, 13},
    {"centimeters (cm)", " cm", kPointsPerMillimeter * 10, true, true, 0, 0, 13},
    {"meters (m)", " m", kPointsPerMillimeter * 1000, true, true, 0, 0, 13},
    {"kilometers (km)", " km", kPointsPerMillimeter * 1000000, true, true, 0, 0, 13},
    {nullptr, "?", 1, false, true, 0, 0, 1},
    {nullptr, " \xC3\x85", kPointsPerMillimeter * 1e-7, true, false, 0, 0, 1},
    {nullptr, " au", kPointsPerMillimeter * kMillimetersPerAstronomicalUnit, true, true, 0, 0, 1},
    {nullptr, " cubit", 1296, true, true, 0, 0, 1},
};
// Must stay the index of the last row in kUnitTable, since row() relies on it for its bounds
// check.
constexpr int kLastUnit = 19;
constexpr int kLastTypedUnit = 15; // abbreviations of codes 1 to 15 are typed back

const UnitRow& row(int units)
{
    return units >= 1 && units <= kLastUnit ? kUnitTable[units] : kUnitTable[0];
}

// One instance serves the whole process. The screen factor and abbreviations are read from the
// services once, on first use; rulerUnits grows as scales register theirs.
struct ClassTables {
    float screenFactor = 1;
    QHash<QString, int> localizedAbbreviations;
    QHash<QString, int> englishAbbreviations;
    QHash<QString, KMRulerUnit> rulerUnits;
};

// Keys are trimmed and lower-cased. Where two units share an abbreviation the higher code replaces
// the lower one, as the English "in" of codes 1 and 2 does.
QHash<QString, int> abbreviationTable(bool localized, const char* aliasResource,
                                      const char* warning)
{
    QHash<QString, int> table;
    for (int units = 1; units <= kLastTypedUnit; ++units)
        table.insert(KMScale::abbreviationForUnits(units, localized).trimmed().toLower(), units);
    // Aliases go in last because each entry finds its unit through the abbreviations already in
    // the table. Without a usable list the plain abbreviations still work.
    const QVariant aliases = KMScaleServices::aliasResource(QLatin1String(aliasResource));
    if (aliases.typeId() != QMetaType::QVariantList)
        qWarning().noquote() << warning;
    else
        KMScale::addUnitAliases(table, aliases);
    return table;
}

ClassTables& tables()
{
    // Nothing run in this initialiser may call tables() again, as re-entering the initialisation
    // of a static is undefined. That rules out scaleFactorForUnits, which needs the screen factor;
    // the screen factor is therefore worked out from arguments.
    static ClassTables* instance = [] {
        auto* t = new ClassTables;
        t->screenFactor = KMScale::screenFactorFromDefaults(
            KMScaleServices::boolDefault(QStringLiteral("UseMainScreenDPI")),
            KMScaleServices::objectDefault(QStringLiteral("UseSpecificDPI")),
            KMScaleServices::mainScreenDPI());
        t->localizedAbbreviations = abbreviationTable(
            true, "UnitAliases", "Warning: Unable to load unit aliases file.");
        t->englishAbbreviations = abbreviationTable(
            false, "USUnitAliases", "Warning: Unable to load us unit aliases file.");
        return t;
    }();
    return *instance;
}

// A float converted to int without undefined behaviour: saturated, NaN as 0.
int toInt(double value)
{
    // Tested first because comparisons with NaN are false, which would let it reach the cast.
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

// Decimals shown for a precision (steps per unit): one per factor of 10, then one per halving.
int decimalDigits(float precision)
{
    constexpr int kMaximumDigits = 15;
    if (!std::isfinite(precision))
        return kMaximumDigits;
    // A precision of 100 gives 2 digits; 8 gives 3 by three halvings; 72 gives one for the factor
    // of 10 and three halvings from 7.2, so 4. A precision of 1 or less gives none.
    int digits = 0;
    float t = precision;
    for (; t >= 10 && digits < kMaximumDigits; t /= 10)
        ++digits;
    for (; t > 1 && digits < kMaximumDigits; t /= 2)
        ++digits;
    return digits;
}

// The smallest step a unit shows, in that unit: s points (1 when s is 0), or through the chain of
// smaller units.
float smallestValue(int units, float smallest)
{
    // With a screen factor of 1 and a step of one point, inches give 1/72. Feet divide that by the
    // 12 inches in a foot and give 1/864.
    const int smaller = KMScale::smallerUnitsForUnits(units);
    if (smaller)
        return smallestValue(smaller, smallest)
            / (KMScale::scaleFactorForUnits(units) / KMScale::scaleFactorForUnits(smaller));
    return 1.0f / KMScale::scaleFactorForUnits(units) * (smallest == 0 ? 1.0f : smallest);
}

struct RulerCycles {
    QList<double> up;
    QList<double> down;
};

// Up factors are above 1 and down factors below 1. The down factors lead to a natural subdivision:
// for feet 0.5, 0.5 and 1/3 multiply to 1/12, an inch, and for centimetres 0.5 and 0.2 to a
// millimetre.
RulerCycles rulerCycles(int displayUnits)
{
    switch (displayUnits) {
    case 2: case 12: case 13: return {{10}, {0.5, 0.2}};
    case 4: case 5: return {{5, 2, 10}, {0.5, 0.5, 1.0 / 3}};
    case 6: return {{10}, {1.0 / 3, 0.5, 0.5, 1.0 / 3}};
    case 7: return {{5, 2, 10}, {0.5, 0.5, 0.005}};
    case 8: case 9: return {{10}, {0.5}};
    case 10: return {{10}, {0.5, 0.5, 1.0 / 3}};
    case 14: case 15: return {{5, 2, 10}, {0.5, 0.2, 0.001}};
    default: return {{2}, {0.5}};
    }
}

} // namespace KMScaleDetail

// --- class level ---

QString KMScale::defaultScaleKey()
{
    return QStringLiteral("KMDefaultScale");
}

// Empty for a unit without a name, which includes unknown codes.
QString KMScale::nameForUnits(int units)
{
    const auto& r = KMScaleDetail::row(units);
    if (!r.name)
        return {};
    return KMScaleServices::localizedString(QString::fromUtf8(r.name));
}

QString KMScale::abbreviationForUnits(int units, bool localized)
{
    const auto& r = KMScaleDetail::row(units);
    const QString english = QString::fromUtf8(r.abbreviation);
    if (!localized || !r.localizable || english.isEmpty())
        return english;
    return KMScaleServices::localizedString(english);
}

// The text is lower-cased but not trimmed, while the table's keys are trimmed, so callers must
// strip surrounding spaces. An unknown abbreviation gives 0.
int KMScale::unitsForAbbreviation(const QString& abbreviation, bool localized)
{
    const auto& t = KMScaleDetail::tables();
    const auto& table = localized ? t.localizedAbbreviations : t.englishAbbreviations;
    return table.value(abbreviation.toLower(), 0);
}

int KMScale::smallerUnitsForUnits(int units)
{
    return KMScaleDetail::row(units).smaller;
}

int KMScale::largerUnitsForUnits(int units)
{
    return KMScaleDetail::row(units).larger;
}

// Points per unit on this screen. With a screen factor of 1.25 an inch is 90, while a pixel stays
// 1 because its row is not scaled.
float KMScale::scaleFactorForUnits(int units)
{
    const auto& r = KMScaleDetail::row(units);
    const float points = float(r.pointsPerUnit);
    return r.scaled ? points * screenFactor() : points;
}

// Zero, negative fractions and NaN all fail this comparison.
bool KMScale::validateRepresentativeFraction(float fraction)
{
    return double(fraction) >= KMScaleDetail::kMinimumRepresentativeFraction;
}

bool KMScale::validateScaleString(const QString& string)
{
    const QString noScale = KMScaleServices::localizedString(QStringLiteral("No scale"));
    const QString reset = KMScaleServices::localizedString(QStringLiteral("Reset Scale"));
    // These two command words are accepted ahead of the grammar, as setScaleString does in its
    // localised form, so that checking and setting agree on them.
    if (string.compare(noScale, Qt::CaseInsensitive) == 0
        || string.compare(reset, Qt::CaseInsensitive) == 0)
        return true;
    return KMScaleParse(nullptr, string);
}

float KMScale::screenFactor()
{
    return KMScaleDetail::tables().screenFactor;
}

float KMScale::screenFactorFromDefaults(bool useMainScreenDPI, const QVariant& specificDPI,
                                        qreal mainScreenDPI)
{
    // The main screen takes precedence over a specific DPI: 144 gives a factor of 2. The specific
    // value counts only when stored as a string, "96" giving about 1.33; otherwise the factor is
    // 1.
    if (useMainScreenDPI)
        return mainScreenDPI > 0 ? float(mainScreenDPI / KMScaleDetail::kPointsPerInch) : 1.0f;
    if (specificDPI.typeId() == QMetaType::QString) {
        // A DPI of 0, a negative one or text that is no number would scale every length to
        // nothing or worse; such a default counts as unset.
        const float dpi = specificDPI.toString().trimmed().toFloat();
        if (std::isfinite(dpi) && dpi > 0)
            return dpi / float(KMScaleDetail::kPointsPerInch);
    }
    return 1.0f;
}

float KMScale::setScreenFactorForTesting(float factor)
{
    // Returns the previous factor so that a test can put it back. Existing scales keep their
    // derived values until they are next recalculated.
    return std::exchange(KMScaleDetail::tables().screenFactor, factor);
}

void KMScale::addUnitAliases(QHash<QString, int>& table, const QVariant& aliasList)
{
    for (const QVariant& entry : aliasList.toList()) {
        const QVariantMap map = entry.toMap();
        const QString unit = map.value(QStringLiteral("unit")).toString().trimmed().toLower();
        const int units = table.value(unit, 0);
        // An entry whose unit is not in the table is skipped. An alias added by an earlier entry
        // may itself name the unit of a later one, and an alias equal to an existing key replaces
        // it.
        if (units == 0)
            continue;
        for (const QVariant& alias : map.value(QStringLiteral("aliases")).toList()) {
            if (alias.typeId() == QMetaType::QString)
                table.insert(alias.toString().trimmed().toLower(), units);
        }
    }
}

std::optional<KMRulerUnit> KMScale::registeredRulerUnit(const QString& name)
{
    // Finds only units that rulerUnits() has registered before, under the name it returned.
    const auto& units = KMScaleDetail::tables().rulerUnits;
    const auto it = units.constFind(name);
    if (it == units.constEnd())
        return std::nullopt;
    return *it;
}

// --- the scale ---

KMScale::KMScale()
{
    // While this is set, setScaleString takes over a stored scale without switching the scale on,
    // and no change notification goes out.
    m_disableNotifications = true;
    // The default units first, so that a stored default without units («1:100») or one that no
    // longer parses leaves a usable scale.
    setDefaultUnits();
    const QString defaultScale = KMScaleServices::preferenceString(defaultScaleKey());
    if (!defaultScale.isEmpty())
        setScaleString(defaultScale);
    m_disableNotifications = false;
}

KMScale::~KMScale() = default;

void KMScale::setDefaultUnits()
{
    const QString ruler = KMScaleServices::objectDefault(QStringLiteral("MorvaneRulerUnits")).toString();
    int units = Points;
    if (ruler == QLatin1String("Inches"))
        units = Inches;
    else if (ruler == QLatin1String("Centimeters"))
        units = Centimeters;
    else if (ruler == QLatin1String("Picas"))
        units = Picas;
    m_displayUnits = m_paperUnits = units;
    // Equal units and numbers on both sides make the representative fraction 1, whichever unit was
    // chosen.
    m_displayNumber = m_paperNumber = 1;
    recalculateScaleFactor();
}

void KMScale::restrictPaperUnit()
{
    struct Rule { int from; int to; double factor; };
    static const Rule kRules[] = {
        {2, 1, 1}, {3, 1, 1}, {4, 1, 12}, {5, 3, 12}, {6, 1, 36}, {7, 1, 63360},
        {12, 13, 0.1}, {14, 13, 100}, {15, 13, 100000}, {17, 13, 1e-8},
        {18, 13, 1.49597871e13}, {19, 1, 18},
    };
    if (m_paperUnits == Pixels) {
        m_paperUnits = Points;
        m_paperNumber *= screenFactor();
        return;
    }
    // Moves the paper side to inches or centimetres with its length kept: 2 yards become 72
    // inches. At most one rule applies per call, so 2 of the feet written with ' become 24 of the
    // inches written with ".
    for (const Rule& rule : kRules) {
        if (m_paperUnits == rule.from) {
            m_paperUnits = rule.to;
            m_paperNumber = float(m_paperNumber * rule.factor);
            return;
        }
    }
}

void KMScale::recalculateScaleFactor(bool tellDelegate)
{
    // Has to come first, since it may replace the paper unit and number used below. For 1 in = 10
    // ft at screen factor 1 the scale factor is then 7.2 points per foot and the fraction 10 * 864
    // / 72 = 120.
    restrictPaperUnit();
    const float oldFraction = m_representativeFraction;
    const float paperPoints = scaleFactorForUnits(m_paperUnits);
    m_scaleFactor = paperPoints * m_paperNumber / m_displayNumber;
    m_representativeFraction =
        m_displayNumber * scaleFactorForUnits(m_displayUnits) / (m_paperNumber * paperPoints);
    // The proportion is old over new: going from 1:60 to 1:120 reports 0.5. Undo passes
    // tellDelegate as false and skips this call, but the notification below still goes out.
    if (tellDelegate && m_delegate
        && (oldFraction != m_representativeFraction || std::isnan(m_representativeFraction)))
        m_delegate->scaleFactorChangedByProportion(this, oldFraction / m_representativeFraction);
    // Posted even when the fraction is unchanged, since the units may have changed.
    if (!m_disableNotifications && m_delegate)
        postUnitChange();
}

void KMScale::postUnitChange()
{
    KMScaleServices::postNotification(UnitChangeNotification, this);
}

void KMScale::setDisplay(float displayNumber, int displayUnits, float paperNumber, int paperUnits)
{
    // Returning here keeps an unchanged scale from adding an undo step.
    if (displayNumber == m_displayNumber && displayUnits == m_displayUnits
        && paperNumber == m_paperNumber && paperUnits == m_paperUnits)
        return;
    // A scale given without units on either side, such as 1:100, takes the current paper unit for
    // both.
    if (displayUnits == 0 && paperUnits == 0)
        displayUnits = paperUnits = m_paperUnits;
    saveState();
    m_displayNumber = displayNumber;
    m_displayUnits = displayUnits;
    m_paperNumber = paperNumber;
    m_paperUnits = paperUnits;
    recalculateScaleFactor();
}

void KMScale::setRepresentativeFraction(float fraction)
{
    fraction = std::fabs(fraction);
    if (fraction == m_representativeFraction || !validateRepresentativeFraction(fraction))
        return;
    saveState();
    // Only the display side moves. At 1 in = 10 ft the fraction is 120, so asking for 240 gives 1
    // in = 20 ft.
    m_displayNumber = fraction / m_representativeFraction * m_displayNumber;
    recalculateScaleFactor();
}

void KMScale::setRepresentativeFractionUnits(int units)
{
    if (units == m_displayUnits)
        return;
    saveState();
    // These are the units restrictPaperUnit leaves alone or swaps without touching the number, so
    // they can stand on both sides with the numbers kept.
    const auto keepsUnitsTogether = [](int u) {
        return u == 1 || u == 2 || u == 3 || u == 9 || u == 10 || u == 11 || u == 13;
    };
    if (m_displayUnits == m_paperUnits && keepsUnitsTogether(units)) {
        m_displayUnits = m_paperUnits = units;
    } else {
        // When display and paper belong to the same family and the new unit does not, the paper
        // unit moves along: changing feet over inches to metres puts centimetres on paper.
        const int oldPaperForDisplay = paperUnitForDisplayUnit(m_displayUnits);
        if (oldPaperForDisplay == paperUnitForDisplayUnit(m_paperUnits)
            && oldPaperForDisplay != paperUnitForDisplayUnit(units))
            m_paperUnits = paperUnitForDisplayUnit(units);
        m_displayUnits = units;
        const float f = m_representativeFraction;
        const float displayPoints = scaleFactorForUnits(m_displayUnits);
        const float paperPoints = scaleFactorForUnits(m_paperUnits);
        const float p = displayPoints / (f * paperPoints);
        const float d = f * paperPoints / displayPoints;
        // p and d are reciprocals, so taking the larger gives one side 1 and the other at least 1.
        // At fraction 120 with metres over centimetres p is 0.83 and d is 1.2, which yields 1 cm =
        // 1.2 m.
        if (p > d) {
            m_paperNumber = p;
            m_displayNumber = 1;
        } else {
            m_paperNumber = 1;
            m_displayNumber = d;
        }
    }
    recalculateScaleFactor();
}

void KMScale::setPaperUnitsAndRetainFraction(int units)
{
    if (units == m_paperUnits)
        return;
    saveState();
    // With the same unit on both sides the fraction is just the ratio of the numbers, so both
    // units can change together.
    if (m_displayUnits == m_paperUnits) {
        m_displayUnits = m_paperUnits = units;
    } else {
        const float f = m_representativeFraction;
        m_paperUnits = units;
        m_paperNumber = 1;
        // Solves the fraction for the display number with 1 on paper: 1 in = 10 ft changed to
        // centimetres becomes 1 cm = about 3.94 ft.
        m_displayNumber = f * scaleFactorForUnits(units) / scaleFactorForUnits(m_displayUnits);
    }
    recalculateScaleFactor();
}

void KMScale::setScaleEnabled(bool enabled)
{
    if (enabled == m_scaleEnabled)
        return;
    // The undo action calls this same method with the old value, which registers the opposite
    // action and so provides redo.
    if (m_delegate) {
        const bool old = m_scaleEnabled;
        Ref<KMScale> self(this);
        KMScaleServices::registerUndo(m_delegate->undoManagerForScale(this), this,
                                      [self, old] { self->setScaleEnabled(old); });
    }
    m_scaleEnabled = enabled;
    if (m_delegate)
        postUnitChange();
}

bool KMScale::setScaleString(const QString& string, bool localized)
{
    const auto text = [localized](const char* english) {
        const QString s = QString::fromLatin1(english);
        return localized ? KMScaleServices::localizedString(s) : s;
    };
    if (string.compare(text("No scale"), Qt::CaseInsensitive) == 0
        || string.compare(text("Reset Scale"), Qt::CaseInsensitive) == 0) {
        setScaleEnabled(false);
        m_displayNumber = m_paperNumber = 1;
        m_displayUnits = m_paperUnits;
        recalculateScaleFactor();
        return true;
    }
    const bool accepted = KMScaleParse(this, string, localized);
    // Typing a valid scale switches it on, except during construction. Rejected text leaves the
    // enabled flag alone.
    if (accepted && !m_disableNotifications)
        setScaleEnabled(true);
    return accepted;
}

// Must be called before the fields change, as it captures their present values for undo. Without a
// delegate there is no undo manager to register with.
void KMScale::saveState()
{
    if (!m_delegate)
        return;
    const float displayNumber = m_displayNumber, paperNumber = m_paperNumber;
    const int displayUnits = m_displayUnits, paperUnits = m_paperUnits;
    Ref<KMScale> self(this);
    KMScaleServices::registerUndo(m_delegate->undoManagerForScale(this), this, [=] {
        self->restoreDisplay(displayNumber, displayUnits, paperNumber, paperUnits);
    });
}

void KMScale::restoreDisplay(float displayNumber, int displayUnits, float paperNumber,
                             int paperUnits)
{
    // Saving again while undoing records the state being left, which makes redo possible.
    saveState();
    m_displayNumber = displayNumber;
    m_displayUnits = displayUnits;
    m_paperNumber = paperNumber;
    m_paperUnits = paperUnits;
    recalculateScaleFactor(false);
}

int KMScale::paperUnitForDisplayUnit(int units) const
{
    return KMScaleDetail::row(units).paperUnit;
}

QString KMScale::sideString(float number, int units, bool forEditing, bool localized) const
{
    // The number is multiplied by the scale factor only because unitString divides by it again;
    // what remains is the side's own number, shown in steps of one point.
    return unitString(number * m_scaleFactor, units, 0, forEditing, localized, m_scaleFactor);
}

QString KMScale::nonLocalizedScaleString() const
{
    return QStringLiteral("%1 = %2").arg(sideString(m_paperNumber, m_paperUnits, false, false),
                                         sideString(m_displayNumber, m_displayUnits, false, false));
}

QString KMScale::enabledScaleString() const
{
    // The scale's text whether or not it is enabled, which rulerUnits needs for its names.
    return QStringLiteral("%1 = %2").arg(sideString(m_paperNumber, m_paperUnits, true, true),
                                         sideString(m_displayNumber, m_displayUnits, true, true));
}

QString KMScale::scaleString() const
{
    if (m_scaleEnabled)
        return enabledScaleString();
    return KMScaleServices::localizedString(QStringLiteral("No scale"));
}

QString KMScale::unitString(float value, int units, float smallest, bool forEditing,
                            bool localized, float scaleFactor) const
{
    using namespace KMScaleDetail;
    // Negative values are formatted as positive ones behind a minus sign, because the floor calls
    // below would round them the wrong way and each part of a compound length would carry its own
    // sign.
    if (value < 0)
        return QLatin1Char('-') + unitString(-value, units, smallest, forEditing, localized, scaleFactor);

    // The precision comes from the paper unit, not from the unit being written. With inches on
    // paper, one-point steps and screen factor 1 it is 72 steps.
    const float paperSmallest = smallestValue(m_paperUnits, smallest);
    const float precision = 1.0f / paperSmallest;
    const QString abbreviation = abbreviationForUnits(units, localized);

    // Writes whole units and passes the rest to the smaller unit. At 7.2 points per foot 39.6
    // points are 5.5 feet: whole is 5, the rest of 3.6 points becomes 43.2 in inches, and editing
    // text reads 5 ft 6 in.
    if (const int smaller = smallerUnitsForUnits(units)) {
        const float m = smallestValue(units, smallest);
        const float r = std::roundf(value / scaleFactor / m);
        // The extra half step keeps float error from dropping a length just under a whole unit to
        // the one below. Whole may then exceed the value slightly, hence the lower bound of 0 on
        // the rest.
        const float whole = std::floor(r * m + 0.5f * m);
        const float rest = std::max(0.0f, value - scaleFactor * whole);
        const float restInSmaller =
            rest * scaleFactorForUnits(units) / scaleFactorForUnits(smaller);
        const QString head = QString::number(toInt(whole)) + abbreviation;
        if (restInSmaller == 0)
            return head;
        const QString tail = unitString(restInSmaller, smaller, smallest, forEditing, localized,
                                              scaleFactor);
        if (whole == 0)
            return tail;
        // The gap follows the smaller unit's own style, giving 5 ft 6 in but 5'6".
        const bool spaced = abbreviationForUnits(smaller, localized).startsWith(QLatin1Char(' '));
        return head + (spaced ? QStringLiteral(" ") : QString()) + tail;
    }

    if (units == Inches || units == InchMark) {
        const float x = value / scaleFactor;
        const float m = smallestValue(units, smallest);
        const double whole = std::floor(double(std::roundf(x / m)) * double(m));
        int denominator = std::max(0, toInt(std::floor(precision)));
        // Rounding can put whole just above x, so a negative numerator is held at 0.
        int numerator = std::max(0, toInt(std::round(float(denominator * (x - whole)))));
        if (forEditing) {
            // Rounding can also fill the fraction completely; 2 72/72 is written as 3.
            if (numerator == denominator)
                return QString::number(toInt(whole + 1)) + abbreviation;
            if (numerator == 0)
                return QString::number(toInt(whole)) + abbreviation;
            // Reduces by small primes until none divides both: 54/72 goes through 27/36 and 9/12
            // to 3/4, so 2.75 inches reads 2 3/4 in. Outside editing it stays 2 54/72 in.
            for (bool reduced = true; reduced;) {
                reduced = false;
                for (int p : {2, 3, 5, 7}) {
                    if (numerator % p == 0 && denominator % p == 0) {
                        numerator /= p;
                        denominator /= p;
                        reduced = true;
                    }
                }
            }
        }
        if (whole == 0)
            return QStringLiteral("%1/%2%3").arg(numerator).arg(denominator).arg(abbreviation);
        return QStringLiteral("%1 %2/%3%4")
            .arg(toInt(whole))
            .arg(numerator)
            .arg(denominator)
            .arg(abbreviation);
    }

    const int digits = decimalDigits(precision);
    QString text = QString::number(double(value / scaleFactor), 'f', digits);
    // Zeros are stripped only when there are decimals, since otherwise 100 would shrink to 1. For
    // editing, 2.500 becomes 2.5.
    if (forEditing && digits > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // The locale's separator goes in last because the trimming above looks for a plain point.
    if (localized) {
        const QString separator = QLocale().decimalPoint();
        text.replace(QLatin1Char('.'), separator);
    }
    return text + abbreviation;
}

QString KMScale::unitStringForValue(float value, bool forEditing) const
{
    // The value is in points of the drawing: at 7.2 points per foot, 36 reads 5 ft. This form
    // fixes the smallest step at an eighth of a point.
    return unitString(value, m_displayUnits, KMScaleDetail::kSmallestEditingStep, forEditing,
                      true, m_scaleFactor);
}

QString KMScale::unitStringForValue(float value, float smallestPossible, bool forEditing) const
{
    return unitString(value, m_displayUnits, smallestPossible, forEditing, true, m_scaleFactor);
}

QString KMScale::paperUnitStringForValue(float value, float smallestPossible,
                                         bool forEditing) const
{
    // Formats as if the canvas were drawn at the paper unit's own size.
    return unitString(value, m_paperUnits, smallestPossible, forEditing, true,
                      scaleFactorForUnits(m_paperUnits));
}

QString KMScale::rulerUnits() const
{
    using namespace KMScaleDetail;
    QString name = enabledScaleString();
    // Decimal inches share their abbreviation with inches but use other cycles, so the suffix
    // keeps the two from sharing a registration.
    if (m_displayUnits == DecimalInches)
        name += QStringLiteral("-d");
    auto& registered = tables().rulerUnits;
    if (registered.contains(name))
        return name;
    RulerCycles cycles = rulerCycles(m_displayUnits);
    float factor = m_scaleFactor;
    // Very large units are capped and get cycles of their own: a mile at full size would be
    // 4561920 points and is registered with 10000.
    if (factor > kMaximumRulerConversion) {
        factor = kMaximumRulerConversion;
        cycles = {{10}, {0.0001}};
    }
    registered.insert(name, KMRulerUnit{name, abbreviationForUnits(m_displayUnits), factor,
                                        cycles.up, cycles.down});
    return name;
}

QVariantMap KMScale::debugDictionary() const
{
    QVariantMap d = KFObject::debugDictionary();
    d.insert(QStringLiteral("scale"), nonLocalizedScaleString());
    d.insert(QStringLiteral("scaleEnabled"), m_scaleEnabled);
    return d;
}
