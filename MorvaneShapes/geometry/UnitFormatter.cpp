/*
 * Sorts typed text in two stages: a quick screen that refuses text without a numeric character,
 * then the distance grammar, which decides whether the entry is complete. Empty text passes the
 * screen but stays Intermediate, so a field can be cleared while typing.
 */
#include "geometry/UnitFormatter.h"

#include "geometry/KMScaleGrammar.h"

namespace UnitFormatterDetail {

bool isValidCharacter(QChar c)
{
    return c.category() == QChar::Number_DecimalDigit || c == u'-' || c == u'%' || c == u'.'
        || c == u',';
}

} // namespace UnitFormatterDetail

UnitFormatter::UnitFormatter(QObject* parent) : QValidator(parent) {}

bool UnitFormatter::isPartialStringValid(const QString& partialString, QString*, QString*) const
{
    if (partialString.isEmpty())
        return true;
    return std::any_of(partialString.cbegin(), partialString.cend(),
                       UnitFormatterDetail::isValidCharacter);
}

QValidator::State UnitFormatter::validate(QString& input, int&) const
{
    if (!isPartialStringValid(input, nullptr, nullptr))
        return Invalid;
    // The parser takes the unit by pointer, so it is given a copy.
    int units = m_defaultUnits;
    // Partial entries are the rule while typing: their syntax errors are not logged.
    return !input.isEmpty() && KMDistanceParseQuietly(nullptr, &units, input, true, false) ? Acceptable : Intermediate;
}
