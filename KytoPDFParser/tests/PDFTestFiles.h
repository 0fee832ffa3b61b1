#pragma once
// Small PDF files made in the tests, and objects parsed from PDF text.
#include "PDFArray.h"
#include "PDFParser.h"
#include "PDFStorage.h"

#include <QByteArray>
#include <QList>

namespace PDFTestFiles {

// A hand-made PDF whose objects 1 to n sit where its one table says, written in the order of
// their indexes in fileOrder (by number when empty). The trailer holds Size and Root 1 0 R, then
// extra.
inline QByteArray handMadePDF(const QList<QByteArray>& objects, const QByteArray& trailerExtra = {}, QList<int> fileOrder = {})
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

inline Ref<PDFStorage> opened(const QByteArray& pdf)
{
    Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
    storage->processData();
    return storage;
}

// The one direct object written in text (no references).
inline Ref<PDFObject> parsedObject(const QByteArray& text)
{
    PDFParser parser(text + " KytoEnd");
    return parser.parseUpToString("KytoEnd").lastObject();
}

// A stream object with its dictionary and bytes, written as a file would hold it.
inline QByteArray streamObject(const QByteArray& dictionaryEntries, const QByteArray& bytes)
{
    return "<< " + dictionaryEntries + " /Length " + QByteArray::number(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
}

} // namespace PDFTestFiles
