#include "PDFCrossReferenceTable.h"

#include "PDFTokenizer.h"

Ref<PDFObject> PDFCrossReferenceTable::readObject(uint32_t number) const
{
    const auto found = m_offsets.constFind(number);
    if (found == m_offsets.cend() || *found < 0 || *found >= m_data.size())
        return {};
    PDFTokenizer tokenizer(m_data, qsizetype(*found), m_self.lock());
    const std::optional<qint64> objectNumber = tokenizer.readUnsigned();
    const std::optional<qint64> generation = tokenizer.readUnsigned();
    if (!objectNumber || *objectNumber != qint64(number) || !generation || tokenizer.readKeyword() != "obj")
        return {};
    return tokenizer.readObject();
}
