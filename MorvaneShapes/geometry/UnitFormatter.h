#pragma once
// Screens what is typed, keystroke by keystroke, into the text fields that take lengths with
// units: an entry must hold something numeric (a digit, sign, percent sign, point or comma);
// unit names and spaces may stand beside it. The final reading of the entry is the distance
// grammar's.
#include <QString>
#include <QValidator>

class UnitFormatter : public QValidator {
    Q_OBJECT
public:
    explicit UnitFormatter(QObject* parent = nullptr);

    // YES to accept the partial entry; the out parameters are never set.
    bool isPartialStringValid(const QString& partialString, QString* newEditingString,
                              QString* errorDescription) const;

    // Entries that pass the screening are Intermediate: only the grammar can call them done.
    State validate(QString& input, int& position) const override;
};
