/*
 * Passes PDF bytes to outside programs through scratch files with fixed names in the caller's
 * folder, so a later call with the same folder overwrites the files of an earlier one.
 */
#include "PDFTools.h"

#include "TestSupport.h"

#include <QFile>

QByteArray TestSupport::uncompressedPDF(const QByteArray& pdf, const QString& folder)
{
    const QString in = folder + QStringLiteral("/in.pdf"), out = folder + QStringLiteral("/out.pdf");
    if (!writeFile(in, pdf))
        return {};
    const auto result = runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), in, out});
    QFile file(out);
    // Only exit code 0 counts: qpdf exits with 3 when it wrote its output but had warnings, and
    // that gives empty bytes here.
    return result && result->exitCode == 0 && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage TestSupport::renderedPDF(const QByteArray& pdf, int dotsPerInch, const QString& folder)
{
    const QString in = folder + QStringLiteral("/page.pdf"), root = folder + QStringLiteral("/page");
    // An earlier page's picture must not pass for this one's when pdftoppm fails.
    QFile::remove(root + QStringLiteral(".png"));
    if (!writeFile(in, pdf))
        return {};
    // With -singlefile pdftoppm appends only ".png" to root, with no page number. The result needs
    // no check, since a picture that was not written loads as a null image.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), in, root});
    return QImage(root + QStringLiteral(".png"));
}
