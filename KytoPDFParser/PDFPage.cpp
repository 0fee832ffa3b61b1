#include "PDFPage.h"

#include "PDFDictionary.h"
#include "PDFStorage.h"
#include "PDFXref.h"

PDFPage::PDFPage(const Ref<PDFDictionary>& dictionary, uint32_t objectNumber, const Ref<PDFDictionary>& parent)
    : m_dictionary(dictionary), m_objectNumber(objectNumber), m_inherited(parent)
{
}

PDFPage::~PDFPage() = default;

PDFObject* PDFPage::inheritedObjectForKey(const QString& key) const
{
    if (PDFObject* own = m_dictionary->objectForKey(key))
        return own;
    return m_inherited ? m_inherited->objectForKey(key) : nullptr;
}

Ref<PDFXref> PDFPage::xrefForPage(int page, const PDFStorage& storage)
{
    if (page < 1 || page > storage.pages().size())
        return {};
    const uint32_t number = storage.pages()[page - 1]->objectNumber();
    if (number == PDFObject::kDirectObjectNumber)
        return {};
    return makeRef<PDFXref>(number, Ref<PDFObject>(storage.pages()[page - 1]->pageDictionary()));
}
