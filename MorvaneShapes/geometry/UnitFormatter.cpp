#include "geometry/UnitFormatter.h"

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
    return isPartialStringValid(input, nullptr, nullptr) ? Intermediate : Invalid;
}
