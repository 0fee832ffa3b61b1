#pragma once
// Screens what is typed, keystroke by keystroke, into the text fields that take lengths with
// units: an entry must hold something numeric (a digit, sign, percent sign, point or comma);
// unit names and spaces may stand beside it. An entry is done (Acceptable, so a line edit
// reports it) when the distance grammar reads it whole.
#include <QString>
#include <QValidator>

class UnitFormatter : public QValidator {
    Q_OBJECT
public:
    explicit UnitFormatter(QObject* parent = nullptr);

    // YES to accept the partial entry; the out parameters are never set.
    bool isPartialStringValid(const QString& partialString, QString* newEditingString,
                              QString* errorDescription) const;

    // Invalid when the screening refuses the entry; Acceptable when it is a complete distance
    // ("12 in", "5 ft 3 1/2 in"); Intermediate otherwise.
    State validate(QString& input, int& position) const override;

    // The unit of a bare number ("12"); 0, the default, leaves bare numbers incomplete.
    void setDefaultUnits(int units) { m_defaultUnits = units; }
    int defaultUnits() const { return m_defaultUnits; }

private:
    int m_defaultUnits = 0;
};
