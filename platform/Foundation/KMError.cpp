#include "Foundation/KMError.h"

const QString KMErrorDomain = QStringLiteral("com.morvane.ErrorDomain");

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
