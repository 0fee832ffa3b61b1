/*
 * Both functions forward to NonFatalErrors::localizedText: localized passes an empty argument
 * list, format the caller's arguments.
 */
#include "styles/StyleText.h"

#include "archiving/NonFatalErrors.h"

namespace StyleText {

QString localized(const QString& key)
{
    return NonFatalErrors::localizedText(key, {});
}

QString format(const QString& key, const QStringList& arguments)
{
    return NonFatalErrors::localizedText(key, arguments);
}

} // namespace StyleText
