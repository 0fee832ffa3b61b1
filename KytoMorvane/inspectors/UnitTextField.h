#pragma once
// A text field that edits a length in canvas points while showing it in the units of a canvas's
// drawing scale (its display units, or its paper units), so that the numbers typed are the
// numbers on the rulers. Arrow keys step the value by 1 or (with Shift) 10 display units.
#include "inspectors/KMAbstractTextField.h"

#include "KytoFoundation/Ref.h"

#include <optional>

class KMScale;

class UnitTextField : public KMAbstractTextField {
    Q_OBJECT
public:
    // Smallest steps shown, in the unit shown.
    static constexpr float kDisplayPrecision = 0.125f;
    static constexpr float kPaperPrecision = 1.0f;

    explicit UnitTextField(QWidget* parent = nullptr);
    ~UnitTextField() override;

    // The scale whose units are shown (retained); a field without one shows no text.
    void setScale(KMScale* scale);
    KMScale* scale() const { return m_scale.get(); }
    // Paper units also coarsen the precision to whole paper units.
    void setUsePaperUnits(bool use);
    bool usePaperUnits() const { return m_usePaperUnits; }
    void setPrecision(float precision) { m_precision = precision; }
    float precision() const { return m_precision; }
    void allowNegativeNumbers(bool allow) { m_allowNegatives = allow; }
    void allowZero(bool allow) { m_allowZero = allow; }
    void allowPercentages(bool allow) { m_allowPercentages = allow; }
    bool allowsNegativeNumbers() const { return m_allowNegatives; }
    bool allowsZero() const { return m_allowZero; }
    bool allowsPercentages() const { return m_allowPercentages; }

    // Shows a length in canvas points.
    void setFloatValue(float points);
    // The typed length in canvas points (0 for text that does not parse).
    float floatValue() const { return floatValueForString(text()); }
    float floatValueForString(const QString& text) const;

    bool textShouldEndEditing() override;
    bool textViewDoCommandBySelector(Command command) override;

    // The export panel's reading: points shown with the scale's factor, and none for text that
    // is not a finite length (rather than 0).
    void setPointValue(double points);
    std::optional<double> pointValue() const;
    static std::optional<double> pointsForText(const QString& text, const KMScale* scale);

protected:
    // The default unit of typed numbers: paper units with usePaperUnits, else display units.
    int defaultUnits() const;
    // value (in units) as canvas points: paper units skip the representative fraction.
    double pointsForValue(double value, int units) const;
    // The step of an arrow command: +1, -1, +10, -10 (0 for other commands).
    static int stepForCommand(Command command);

private:
    Ref<KMScale> m_scale;
    float m_precision = kDisplayPrecision;
    bool m_usePaperUnits = false;
    bool m_allowNegatives = true;
    bool m_allowZero = true;
    bool m_allowPercentages = false;
};
