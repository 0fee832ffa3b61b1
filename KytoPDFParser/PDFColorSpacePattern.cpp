/*
 * Reads the Pattern and Separation spaces, building their nested space one level deeper through
 * the shared factory.
 */
#include "PDFColorSpacePattern.h"

#include "PDFArray.h"
#include "PDFDictionary.h"

bool PDFColorSpacePattern::initFromArray(PDFArray* array, int depth)
{
    if (array && array->count() == 2)
        m_base = PDFColorSpace::resourceName(QString(), array->objectAtIndex(1).get(), depth + 1);
    // Any array is accepted, since a pattern space may do without a base.
    return true;
}

int PDFColorSpacePattern::numberOfComponents() const
{
    // An uncoloured pattern takes the components of its base; without one the count is 1.
    return m_base ? m_base->numberOfComponents() : 1;
}

PDFColorSpaceSeparation::~PDFColorSpaceSeparation() = default;

bool PDFColorSpaceSeparation::initFromArray(PDFArray* array, int depth)
{
    if (!array || array->count() != 4)
        return false;
    const Ref<PDFObject> name = array->objectAtIndex(1);
    m_name = Ref<PDFObject>(name ? name->realObject() : nullptr);
    // Only the entry count is checked, so base, name and function dictionary can each be null
    // afterwards.
    m_base = PDFColorSpace::resourceName(QString(), array->objectAtIndex(2).get(), depth + 1);
    const Ref<PDFObject> function = array->objectAtIndex(3);
    m_functionDictionary = Ref<PDFDictionary>(function ? function->dictionary() : nullptr);
    return true;
}
