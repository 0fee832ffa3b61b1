#pragma once
// Programming errors: raised as exceptions derived from std::logic_error, carrying the
// exception name the caller can test (for example "NSInvalidArgumentException").
#include <QString>
#include <stdexcept>

class KBException : public std::logic_error {
public:
    KBException(QString name, const QString& reason);
    const QString& name() const { return m_name; }
    QString reason() const { return QString::fromUtf8(what()); }

private:
    QString m_name;
};

extern const QString NSInvalidArgumentException;
extern const QString NSInternalInconsistencyException;
extern const QString NSRangeException;
extern const QString KBAssertionFailedException;

// Raises name with reason.
[[noreturn]] void KBRaise(const QString& name, const QString& reason);

// A subclass was asked for an operation it must provide and does not.
[[noreturn]] void KBRequestConcreteImplementation(const char* className, const char* operation);

// A class was asked for an operation it deliberately does not support.
[[noreturn]] void KBRejectUnusedImplementation(const char* className, const char* operation);

// Raising assertions: active in every build, because callers rely on the raise.
#define KBASSERT(cond)                                                                         \
    do {                                                                                       \
        if (!(cond))                                                                           \
            KBRaise(KBAssertionFailedException,                                                \
                    QStringLiteral("Assertion failed: %1 (%2:%3)")                             \
                        .arg(QLatin1String(#cond), QLatin1String(__FILE__)).arg(__LINE__));    \
    } while (0)

#define KBASSERT_NOT_REACHED(reason) KBRaise(KBAssertionFailedException, QStringLiteral(reason))
