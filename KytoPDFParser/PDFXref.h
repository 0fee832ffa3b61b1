#pragma once
// An indirect reference "n g R": answers for the object it refers to, read from the file the
// first time it is asked for. References made for an update hold their object from the start.
#include "PDFObject.h"

#include <memory>

class PDFArray;
class PDFCrossReferenceTable;

class PDFXref final : public PDFObject {
public:
    // A reference read from a file; resolved through the file's table.
    PDFXref(uint32_t number, uint32_t generation, std::shared_ptr<const PDFCrossReferenceTable> table);
    // A reference to an object of an update, known from the start.
    PDFXref(uint32_t number, const Ref<PDFObject>& object);
    // "n g R" as the parser leaves it: pops the generation, then the object number.
    static Ref<PDFXref> createFromStack(PDFArray& stack, std::shared_ptr<const PDFCrossReferenceTable> table);

    int32_t objectType() const override { return ReferenceKind; }
    uint32_t objectNumber() const override { return m_number; }
    uint32_t generationNumber() const override { return m_generation; }
    PDFObject* realObject() override;
    int32_t intValue() const override;
    float floatValue() const override;
    QString stringValue() const override;
    PDFDictionary* dictionary() override;
    PDFArray* array() override;
    PDFObject* objectForKey(const QString& key) const override;
    Ref<PDFObject> objectAtIndex(uint32_t index) override;
    QByteArray data() override;
    QByteArray unpackedData() override;
    QVariantMap debugDictionary() const override;
    int appendToData(QByteArray& data, int after) const override;

private:
    PDFObject* resolved() const;

    uint32_t m_number;
    uint32_t m_generation = 0;
    std::shared_ptr<const PDFCrossReferenceTable> m_table;
    mutable Ref<PDFObject> m_object;
    mutable bool m_triedToResolve = false;
};
