#include "inspectors/KMPageUnitTextField.h"

#include "shell/KytoMorvaneBundle.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

KMPageUnitTextField::KMPageUnitTextField(QWidget* parent) : UnitTextField(parent)
{
    allowNegativeNumbers(false);
    allowZero(false);
}

int KMPageUnitTextField::intValue() const
{
    static const QRegularExpression leading(QStringLiteral("^\\s*[-+]?[0-9]+"));
    const QRegularExpressionMatch match = leading.match(text());
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qlonglong value = match.captured(0).trimmed().toLongLong(&ok);
    if (!ok) // more digits than any page count: the nearest representable count
        return match.captured(0).contains(QLatin1Char('-')) ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return int(std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool KMPageUnitTextField::textShouldEndEditing()
{
    if (!m_usePages) {
        // Emptied, the field shows the canvases' size again: its pane puts the value back.
        if (text().trimmed().isEmpty())
            return true;
        // A multiple of the page ("2.5 pages") is no length: the pane that owns the field
        // measures it in that canvas's pages, and refuses a multiple out of range itself.
        if (text().contains(KMLocalizedString(QStringLiteral("page")), Qt::CaseInsensitive))
            return true;
        return UnitTextField::textShouldEndEditing();
    }
    if (intValue() > 0)
        return true;
    beep();
    return false;
}

bool KMPageUnitTextField::textViewDoCommandBySelector(Command command)
{
    if (!m_usePages)
        return UnitTextField::textViewDoCommandBySelector(command);
    const int step = stepForCommand(command);
    if (!step)
        return KMAbstractTextField::textViewDoCommandBySelector(command);
    const int current = intValue();
    qlonglong result = qlonglong(current) + step;
    if (result < 0 && !allowsNegativeNumbers())
        result = allowsZero() ? 0 : 1;
    if (result == 0 && !allowsZero())
        result = 1;
    result = std::min<qlonglong>(result, std::numeric_limits<int>::max());
    if (result == current) {
        beep();
        return true;
    }
    setStringValue(QString::number(result));
    sendAction();
    return true;
}
