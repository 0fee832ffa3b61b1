/*
 * Reads an Indexed space and turns a pixel value into a colour of its base space. initFromArray
 * fills the base, highest index and table; colorForPDFColor then scales the value to an entry,
 * reads its bytes and lets the base convert the result.
 */
#include "PDFColorSpaceIndexed.h"

#include "PDFArray.h"

#include <QVariantMap>

bool PDFColorSpaceIndexed::initFromArray(PDFArray* array, int depth)
{
    if (!array || array->count() != 4)
        return false;
    // A base that cannot be made does not fail the space; its colours are then none. The raised
    // depth is what stops a space that nests in itself.
    m_base = PDFColorSpace::resourceName(QString(), array->objectAtIndex(1).get(), depth + 1);
    const Ref<PDFObject> high = array->objectAtIndex(2);
    // Limited to 255, the highest index a byte can pick; a missing entry counts as 0.
    m_hiValue = high ? uint32_t(qBound(0, high->intValue(), 255)) : 0;
    const Ref<PDFObject> table = array->objectAtIndex(3);
    PDFObject* lookup = table ? table->realObject() : nullptr;
    if (lookup)
        m_lookupData = lookup->objectType() == PDFObject::StreamKind ? lookup->unpackedData() : lookup->data();
    return true;
}

PDFColor PDFColorSpaceIndexed::basePDFColorForEntry(uint32_t index) const
{
    PDFColor result;
    result.space = m_base.get();
    if (!m_base)
        return result;
    // PDFColor has room for four components, so a base reporting more is cut to four.
    const int n = qBound(0, m_base->numberOfComponents(), 4);
    // With three components, entry 2 takes bytes 6 to 8, so the table must hold at least 9.
    const qsizetype start = qsizetype(index) * n;
    if (start + n > m_lookupData.size()) {
        // Black in the base space: no ink but black in CMYK, zero light elsewhere.
        if (n == 4)
            result.components[3] = 1;
        return result;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(m_lookupData.constData()) + start;
    for (int i = 0; i < n; ++i)
        result.components[i] = float(bytes[i]) / 255.0f;
    return result;
}

PDFColor PDFColorSpaceIndexed::basePDFColorWithPixelValue(quint8 value) const
{
    // Multiplying before dividing keeps the fraction until the end: with a hiValue of 15, value
    // 128 gives 1920 / 255, entry 7, and 255 gives entry 15.
    return basePDFColorForEntry(uint32_t(value) * m_hiValue / 255u);
}

std::optional<Color> PDFColorSpaceIndexed::colorForPDFColor(const PDFColor& color) const
{
    if (!m_base)
        return std::nullopt;
    const auto value = quint8(int(color.components[0]) & 0xFF);
    return m_base->colorForPDFColor(basePDFColorWithPixelValue(value));
}

QColorSpace PDFColorSpaceIndexed::coreGraphicsColorSpace() const
{
    return m_base ? m_base->coreGraphicsColorSpace() : QColorSpace();
}
