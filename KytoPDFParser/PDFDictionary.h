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
    // Pops value and key pairs off stack down to the topmost mark (which goes too). Pairs come
    // from the top, so of a key written twice the earlier occurrence wins. A key without text
    // raises "PDF Corrupt"; a stack without a mark runs out and raises "BoundsCheck Failed".
    static Ref<PDFDictionary> createFromArray(PDFArray& stack);

    int32_t objectType() const override { return DictionaryKind; }
    PDFDictionary* dictionary() override { return this; }
    int appendToData(QByteArray& data, int after) const override;
    QVariantMap debugDictionary() const override;

    const Entries& entries() const { return m_entries; }
    PDFObject* objectForKey(const QString& key) const override;
    // The value with a reference followed, or null.
    PDFObject* resolvedObjectForKey(const QString& key) const;
    void setObject(const QString& key, const Ref<PDFObject>& object);
    void removeObject(const QString& key) { m_entries.remove(key); }

    // The order keys are written in: Type, then Subtype, then the rest in code-point order.
    static bool sillyComparison(const QString& a, const QString& b);

private:
    Entries m_entries;
};
