#pragma once
// PDFs written by hand for the tests: objects 1 to n with the one cross-reference table that
// says where they are.
#include <QByteArray>
#include <QList>

namespace HandMadePDF {

// Objects written in the order of their indexes in fileOrder (by number when empty); the trailer
// holds Size and Root 1 0 R, then extra.
inline QByteArray pdfWithObjects(const QList<QByteArray>& objects, const QByteArray& trailerExtra = {}, QList<int> fileOrder = {})
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets(objects.size());
    for (int i = int(fileOrder.size()); i < objects.size(); ++i)
        fileOrder.append(i);
    for (const int i : fileOrder) {
        offsets[i] = pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R" + trailerExtra + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// An uncompressed content stream object.
inline QByteArray streamObject(const QByteArray& content)
{
    return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

} // namespace HandMadePDF
