#include "PDFCrossReferenceTable.h"

#include "PDFArray.h"
#include "PDFException.h"
#include "PDFParser.h"

#include <QDebug>

namespace PDFCrossReferenceTableDetail {

// Objects read while reading another (a stream's Length) nest at most this deep.
constexpr int kMaxReadDepth = 16;

} // namespace PDFCrossReferenceTableDetail

Ref<PDFObject> PDFCrossReferenceTable::readObject(uint32_t number) const
{
    const auto found = m_offsets.constFind(number);
    if (found == m_offsets.cend() || *found < 0 || *found >= m_data.size() || *found > qint64(UINT32_MAX))
        return {};
    // An object whose reading needs itself (a stream whose Length refers to its own object)
    // cannot be read.
    if (m_reading.contains(number) || m_reading.size() >= PDFCrossReferenceTableDetail::kMaxReadDepth)
        return {};
    m_reading.insert(number);
    Ref<PDFObject> object;
    try {
        Ref<PDFParser> parser = makeRef<PDFParser>(m_data, uint32_t(*found), m_self.lock());
        PDFArray& stack = parser->parseUpToString("endobj");
        if (stack.count() >= 4 && stack.intAtIndex(0) == int64_t(number) && stack.objectAtIndex(2)->isEqualToString(QStringLiteral("obj")))
            object = stack.objectAtIndex(3);
    } catch (const PDFException& exception) {
        qWarning().noquote() << QStringLiteral("Object %1 of the PDF cannot be read: %2: %3").arg(number).arg(exception.name(), exception.reason());
    }
    m_reading.remove(number);
    return object;
}
