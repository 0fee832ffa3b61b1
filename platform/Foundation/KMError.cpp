/*
 * Defines the shared domain and key strings and how error values are put together: the description
 * and reason are copied out of the user info once, so a later setUserInfo leaves the result of
 * displayString unchanged.
 */
#include "Foundation/KMError.h"

const QString KMErrorDomain = QStringLiteral("com.morvane.ErrorDomain");
const QString NSLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
const QString NSLocalizedFailureReasonErrorKey = QStringLiteral("NSLocalizedFailureReason");
const QString NSLocalizedRecoverySuggestionErrorKey = QStringLiteral("NSLocalizedRecoverySuggestion");
const QString NSURLErrorKey = QStringLiteral("NSURL");
const QString NSFilePathErrorKey = QStringLiteral("NSFilePath");
const QString NSCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");

KMError::KMError(QString domain, int code, QString localizedDescription, QString failureReason,
                 QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(localizedDescription)),
      m_failureReason(std::move(failureReason)), m_userInfo(std::move(userInfo))
{
}

QString KMError::displayString() const
{
    if (m_failureReason.isEmpty())
        return m_description;
    return m_description + QStringLiteral(": ") + m_failureReason;
}

KMError KMError::withUserInfo(const QString& domain, int code, const QVariantMap& userInfo)
{
    // A key missing from userInfo gives an empty text. An empty domain gives an error that
    // isNull() reports as no error, whatever the code and texts say.
    return KMError(domain, code, userInfo.value(NSLocalizedDescriptionKey).toString(),
                   userInfo.value(NSLocalizedFailureReasonErrorKey).toString(), userInfo);
}
