#pragma once
// A PDF dictionary from key (the name without its solidus) to value. Values stay as read: an
// indirect reference is followed only when asked.
#include "PDFObject.h"

#include <QMap>

class PDFDictionary final : public PDFObject {
public:
    using Entries = QMap<QString, Ref<PDFObject>>;
    PDFDictionary() = default;
    explicit PDFDictionary(const Entries& entries) : m_entries(entries) {}

    int32_t objectType() const override { return DictionaryKind; }
    PDFDictionary* dictionary() override { return this; }
    int appendToData(QByteArray& data, int after) const override;

    const Entries& entries() const { return m_entries; }
    // The stored value (a reference is not followed), or null.
    PDFObject* objectForKey(const QString& key) const;
    // The value with a reference followed, or null.
    PDFObject* resolvedObjectForKey(const QString& key) const;
    void setObject(const QString& key, const Ref<PDFObject>& object);
    void removeObject(const QString& key) { m_entries.remove(key); }

private:
    Entries m_entries;
};
