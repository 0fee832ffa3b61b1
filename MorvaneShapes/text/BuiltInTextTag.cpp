/*
 * Keeps the three constructor values and looks the menu name up at each call.
 */
#include "text/BuiltInTextTag.h"

#include <utility>

BuiltInTextTag::BuiltInTextTag(QString tagString, QString nameKey, float order)
    : m_tagString(std::move(tagString)), m_nameKey(std::move(nameKey)), m_order(order)
{
}

QString BuiltInTextTag::name() const
{
    return TextTagLocalizedString(m_nameKey);
}
