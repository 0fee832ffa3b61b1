#pragma once
// Looking inside the PDFs a test wrote, through the installed qpdf and pdftoppm.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace TestSupport {

// pdf rewritten by qpdf with its streams uncompressed; empty when qpdf is missing or fails.
// Scratch files go into folder.
QByteArray uncompressedPDF(const QByteArray& pdf, const QString& folder);
// pdf's first page drawn by pdftoppm at dotsPerInch; null when pdftoppm is missing or fails.
QImage renderedPDF(const QByteArray& pdf, int dotsPerInch, const QString& folder);

} // namespace TestSupport
