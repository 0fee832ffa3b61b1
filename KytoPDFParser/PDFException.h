#pragma once
// The one exception of the library: corrupt input raises it with a name saying which kind of
// damage it met ("PDF Corrupt", "PDF Data Garbled", "PDF Page Corrupt", "BoundsCheck Failed")
// and a formatted reason. The library's entry points catch it and hand the caller a KMError, so
// a file never ends the program.
#include "Foundation/KMError.h"

#include <QString>

#include <stdexcept>

extern const QString PDFCorruptException;
extern const QString PDFDataGarbledException;
extern const QString PDFPageCorruptException;
extern const QString PDFBoundsCheckException;

class PDFException : public std::runtime_error {
public:
    PDFException(const QString& name, const QString& reason);

    const QString& name() const { return m_name; }
    const QString& reason() const { return m_reason; }
    // The failure as the user meets it: the name as description, the reason as failure reason.
    KMError error() const;

    [[noreturn]] static void raise(const QString& name, const QString& reason) { throw PDFException(name, reason); }

private:
    QString m_name;
    QString m_reason;
};
