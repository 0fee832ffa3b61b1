/*
 * Defines the damage names and builds an exception that keeps name and reason apart for error(),
 * while what() gives them joined.
 */
#include "PDFException.h"

const QString PDFCorruptException = QStringLiteral("PDF Corrupt");
const QString PDFDataGarbledException = QStringLiteral("PDF Data Garbled");
const QString PDFPageCorruptException = QStringLiteral("PDF Page Corrupt");
const QString PDFBoundsCheckException = QStringLiteral("BoundsCheck Failed");

// For example, "PDF Corrupt" and "no trailer" make what() read "PDF Corrupt: no trailer".
PDFException::PDFException(const QString& name, const QString& reason)
    : std::runtime_error((name + QStringLiteral(": ") + reason).toStdString()), m_name(name), m_reason(reason)
{
}

KMError PDFException::error() const
{
    // Code 2 is the model's "file cannot be read" code.
    return KMError(KMErrorDomain, 2, m_name, m_reason);
}
