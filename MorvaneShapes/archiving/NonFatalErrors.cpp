/*
 * Turns a string-table key and its arguments into a KMError, by way of the filled-in text and the
 * user info.
 */
#include "archiving/NonFatalErrors.h"

#include "MorvaneShapes.h"

#include "KytoFoundation/KFLocalizedString.h"

namespace NonFatalErrors {

QString localizedText(const QString& key, const QStringList& arguments)
{
    const QString format = KFLocalizedString(key, QString(), MorvaneShapesBundleIdentifier);
    QString text;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // Either placeholder takes the next argument: "%d of %@" with only "3" gives "3 of %@",
        // and surplus arguments are dropped. Inserted text is not scanned again.
        if (c == u'%' && i + 1 < format.size()
            && (format[i + 1] == u'd' || format[i + 1] == u'@') && next < arguments.size()) {
            text += arguments[next++];
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

QVariantMap userInfoWithText(const QString& text)
{
    return {{NSLocalizedDescriptionKey, text}, {NSLocalizedFailureReasonErrorKey, text}};
}

KMError error(int code, const QString& key, const QStringList& arguments)
{
    return KMError::withUserInfo(KMErrorDomain, code, userInfoWithText(localizedText(key, arguments)));
}

} // namespace NonFatalErrors
