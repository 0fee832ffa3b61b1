#pragma once
// A plain number field kept within a minimum and a maximum, stepped with the arrow keys.
#include "inspectors/KMAbstractTextField.h"

class KMTextField : public KMAbstractTextField {
    Q_OBJECT
public:
    static constexpr float kDefaultBound = 1e9f;

    explicit KMTextField(QWidget* parent = nullptr);

    void setMinimumValue(float minimum) { m_minimumValue = minimum; }
    void setMaximumValue(float maximum) { m_maximumValue = maximum; }
    float minimumValue() const { return m_minimumValue; }
    float maximumValue() const { return m_maximumValue; }

    // The number the text begins with; 0 when it begins with none.
    double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    // Shows value (a whole number without decimals).
    void setDoubleValue(double value);
    void setFloatValue(float value) { setDoubleValue(value); }

    bool textShouldEndEditing() override;
    bool textViewDoCommandBySelector(Command command) override;

    // The number a text begins with, as the field reads it (0 when none).
    static double leadingNumber(const QString& text);

private:
    bool isWithinBounds(double value) const { return value >= m_minimumValue && value <= m_maximumValue; }

    float m_minimumValue = -kDefaultBound;
    float m_maximumValue = kDefaultBound;
};
