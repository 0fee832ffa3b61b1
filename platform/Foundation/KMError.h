#pragma once
// A failure a user can meet: domain, code, localized description, failure reason and user info.
// Returned or collected, never thrown; a null KMError (isNull()) means no error.
#include <QString>
#include <QVariantMap>

// The one error domain of the application, the document-model library and the import plug-ins.
extern const QString KMErrorDomain;

// User-info keys of an error's texts, under the platform's own key strings.
extern const QString NSLocalizedDescriptionKey;
extern const QString NSLocalizedFailureReasonErrorKey;
// What the user may do about the failure, shown below it.
extern const QString NSLocalizedRecoverySuggestionErrorKey;
// User-info keys naming the location an error is about.
extern const QString NSURLErrorKey;
extern const QString NSFilePathErrorKey;

// The platform's domain of file and document errors, with the codes the system reports.
extern const QString NSCocoaErrorDomain;
enum NSCocoaErrorCode {
    NSFileNoSuchFileError = 4,
    NSFileReadNoPermissionError = 257,
    NSFileReadUnsupportedSchemeError = 262,
    NSFileWriteUnknownError = 512,
    NSFileWriteUnsupportedSchemeError = 518,
    NSUserCancelledError = 3072,
};

class KMError {
public:
    KMError() = default;
    KMError(QString domain, int code, QString localizedDescription, QString failureReason = {},
            QVariantMap userInfo = {});

    // An error whose texts are taken from its user info (the two keys above); the user info is
    // kept whole.
    static KMError withUserInfo(const QString& domain, int code, const QVariantMap& userInfo);

    bool isNull() const { return m_domain.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& localizedDescription() const { return m_description; }
    const QString& localizedFailureReason() const { return m_failureReason; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariantMap& info) { m_userInfo = info; }

    // "description: reason" (or just the description), for logs and alerts.
    QString displayString() const;

    bool operator==(const KMError& other) const = default;

private:
    QString m_domain;
    int m_code = 0;
    QString m_description;
    QString m_failureReason;
    QVariantMap m_userInfo;
};

// Stores err into *out when out is not null; returns false so callers can `return setError(...)`.
inline bool setError(KMError* out, const KMError& err)
{
    if (out)
        *out = err;
    return false;
}
