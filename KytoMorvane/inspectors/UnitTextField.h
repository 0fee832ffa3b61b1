#pragma once
// A text field that edits a length in canvas points while showing it in the display unit of a
// canvas's drawing scale, so that the numbers typed are the numbers on the rulers.
#include <QLineEdit>

#include <optional>

class KMScale;

class UnitTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit UnitTextField(QWidget* parent = nullptr);

    // The scale whose display unit is shown; null shows points.
    void setScale(KMScale* scale);
    KMScale* scale() const { return m_scale; }

    // Shows the length (canvas points) in the display unit.
    void setPointValue(double points);
    // The typed text as canvas points: a number in the display unit, optionally followed by the
    // abbreviation of any known unit. None for text that is not a finite length.
    std::optional<double> pointValue() const;
    // The same reading of any text, for a scale (null: points).
    static std::optional<double> pointsForText(const QString& text, const KMScale* scale);

private:
    KMScale* m_scale = nullptr; // not retained: the canvas owns it and outlives the panel
};
