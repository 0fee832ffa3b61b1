#pragma once
// The drawing scale of a canvas, written "paper side = display side" («1 in = 10 ft»), and at
// class level the system's table of length units: names, abbreviations, points per unit, the
// related units of mixed notation and the tables that turn typed abbreviations into unit codes.
#include "KytoFoundation/KFObject.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class QVariant;

class KMScale;
class UndoManager;

// Name of the notification posted (object: the scale) whenever a scale's numbers, units or
// enabled state change.
extern const QString UnitChangeNotification;

// What a scale asks of the canvas that owns it.
class KMScaleDelegate {
public:
    virtual ~KMScaleDelegate() = default;
    // The undo manager that records edits of this scale; null records nothing.
    virtual UndoManager* undoManagerForScale(KMScale* scale) = 0;
    // The representative fraction changed: the canvas rescales its graphics by proportion
    // (old fraction / new fraction) when it uses the scale.
    virtual void scaleFactorChangedByProportion(KMScale* scale, float proportion) = 0;
};

// A ruler unit made for a scale: what a ruler needs to draw ticks and labels in it.
struct KMRulerUnit {
    QString name;
    QString abbreviation;
    float unitToPointsConversionFactor = 1;
    QList<double> stepUpCycle;
    QList<double> stepDownCycle;
};

class KMScale : public KFObject {
public:
    // Unit codes of the unit table.
    enum Units : int {
        NoUnits = 0,
        Inches = 1,
        DecimalInches = 2,
        InchMark = 3,
        Feet = 4,
        FootMark = 5,
        Yards = 6,
        Miles = 7,
        Pixels = 8,
        Points = 9,
        Picas = 10,
        PicaPoints = 11,
        Millimeters = 12,
        Centimeters = 13,
        Meters = 14,
        Kilometers = 15,
        Angstroms = 17,
        AstronomicalUnits = 18,
        Cubits = 19,
    };

    KMScale();
    ~KMScale() override;

    // --- class level: the unit table ---

    static QString defaultScaleKey();
    static QString nameForUnits(int units);
    static QString abbreviationForUnits(int units, bool localized);
    static QString abbreviationForUnits(int units) { return abbreviationForUnits(units, true); }
    // The code of the lower-cased abbreviation in the localized or the English table; 0 when
    // unknown. Which table is read is the caller's choice for each call.
    static int unitsForAbbreviation(const QString& abbreviation, bool localized = true);
    static int smallerUnitsForUnits(int units);
    static int largerUnitsForUnits(int units);
    // Points per unit, multiplied by the screen factor except for pixels and unknown codes.
    static float scaleFactorForUnits(int units);
    static bool validateRepresentativeFraction(float fraction);
    // Whether the text is "No scale", "Reset Scale" or a scale the grammar accepts; changes
    // nothing.
    static bool validateScaleString(const QString& string);

    // The process-wide factor applied to points per unit (1 unless the user defaults ask for the
    // screen's resolution or a given one). Fixed on first use.
    static float screenFactor();
    // The screen factor the user defaults give: "UseMainScreenDPI" (with the screen's dots per
    // inch, 0 when unknown) first, then "UseSpecificDPI" when it holds a positive number.
    static float screenFactorFromDefaults(bool useMainScreenDPI, const QVariant& specificDPI,
                                          qreal mainScreenDPI);
    // Tests only: replaces the process-wide screen factor; returns the previous one.
    static float setScreenFactorForTesting(float factor);

    // Adds the aliases of an alias list (an array of {"unit", "aliases"} dictionaries) to an
    // abbreviation table; entries whose unit is not in the table are skipped.
    static void addUnitAliases(QHash<QString, int>& table, const QVariant& aliasList);
    // The ruler unit registered under name, when one was made in this process.
    static std::optional<KMRulerUnit> registeredRulerUnit(const QString& name);

    // --- the scale ---

    void setDelegate(KMScaleDelegate* delegate) { m_delegate = delegate; }
    KMScaleDelegate* delegate() const { return m_delegate; }

    float scaleFactor() const { return m_scaleFactor; }
    float representativeFraction() const { return m_representativeFraction; }
    float displayNumber() const { return m_displayNumber; }
    float paperNumber() const { return m_paperNumber; }
    int displayUnits() const { return m_displayUnits; }
    int paperUnits() const { return m_paperUnits; }
    bool scaleEnabled() const { return m_scaleEnabled; }

    void setDisplay(float displayNumber, int displayUnits, float paperNumber, int paperUnits);
    void setRepresentativeFraction(float fraction);
    void setRepresentativeFractionUnits(int units);
    void setPaperUnitsAndRetainFraction(int units);
    void setScaleEnabled(bool enabled);
    // Reads a scale string; localized chooses the localized (YES) or English unit names and
    // "No scale" texts for this call only. Answers whether the text was accepted.
    bool setScaleString(const QString& string, bool localized);
    bool setScaleString(const QString& string) { return setScaleString(string, true); }

    void saveState();
    void restoreDisplay(float displayNumber, int displayUnits, float paperNumber, int paperUnits);

    int paperUnitForDisplayUnit(int units) const;

    QString nonLocalizedScaleString() const;
    QString enabledScaleString() const;
    QString scaleString() const;

    // Lengths given in canvas points, as text in the display unit (or the paper unit).
    QString unitStringForValue(float value, bool forEditing) const;
    QString unitStringForValue(float value, float smallestPossible, bool forEditing) const;
    QString paperUnitStringForValue(float value, float smallestPossible, bool forEditing) const;

    QString rulerUnits() const;

    QVariantMap debugDictionary() const override;

private:
    void recalculateScaleFactor(bool tellDelegate = true);
    void restrictPaperUnit();
    void postUnitChange();
    void setDefaultUnits();
    // value in canvas points, shown in units at scaleFactor canvas points per display unit.
    QString unitString(float value, int units, float smallest, bool forEditing, bool localized,
                       float scaleFactor) const;
    QString sideString(float number, int units, bool forEditing, bool localized) const;

    float m_scaleFactor = 0;
    float m_representativeFraction = 0;
    float m_displayNumber = 0;
    float m_paperNumber = 0;
    int m_displayUnits = 0;
    int m_paperUnits = 0;
    KMScaleDelegate* m_delegate = nullptr;
    bool m_disableNotifications = false;
    bool m_scaleEnabled = false;
};
