#pragma once
// One page of a parsed PDF: its dictionary, the number of the object that holds it, and the
// page-tree node it inherits attributes from.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

class PDFDictionary;
class PDFObject;
class PDFStorage;
class PDFXref;

class PDFPage : public KFObject {
public:
    PDFPage(const Ref<PDFDictionary>& dictionary, uint32_t objectNumber, const Ref<PDFDictionary>& parent);
    ~PDFPage() override;

    PDFDictionary* pageDictionary() const { return m_dictionary.get(); }
    uint32_t objectNumber() const { return m_objectNumber; }
    // The page's own value of the key, else the nearest ancestor's (for the inheritable keys).
    PDFObject* inheritedObjectForKey(const QString& key) const;
    // A reference to page n (from 1) of the storage, or null.
    static Ref<PDFXref> xrefForPage(int page, const PDFStorage& storage);

private:
    Ref<PDFDictionary> m_dictionary;
    uint32_t m_objectNumber;
    // The attributes the page's ancestors hand down, nearest first.
    Ref<PDFDictionary> m_inherited;
};
