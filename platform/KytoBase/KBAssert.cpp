/*
 * Builds and throws the exceptions for programming errors; the free functions all throw through
 * KBRaise, and the two class-level helpers differ only in how they word the reason.
 */
#include "KytoBase/KBAssert.h"

const QString NSInvalidArgumentException = QStringLiteral("NSInvalidArgumentException");
const QString NSInternalInconsistencyException = QStringLiteral("NSInternalInconsistencyException");
const QString NSRangeException = QStringLiteral("NSRangeException");
const QString KBAssertionFailedException = QStringLiteral("KBAssertionFailedException");

// toStdString() gives UTF-8 and reason() decodes UTF-8, so non-ASCII text survives the trip
// through std::logic_error.
KBException::KBException(QString name, const QString& reason)
    : std::logic_error(reason.toStdString()), m_name(std::move(name))
{
}

void KBRaise(const QString& name, const QString& reason)
{
    throw KBException(name, reason);
}

void KBRequestConcreteImplementation(const char* className, const char* operation)
{
    // Class "Shape" and operation "draw" give the reason "Shape must implement draw".
    KBRaise(NSInternalInconsistencyException,
            QStringLiteral("%1 must implement %2").arg(QLatin1String(className), QLatin1String(operation)));
}

void KBRejectUnusedImplementation(const char* className, const char* operation)
{
    KBRaise(NSInternalInconsistencyException,
            QStringLiteral("%1 does not support %2").arg(QLatin1String(className), QLatin1String(operation)));
}
