#pragma once
// An indirect reference "n g R": answers for the object it refers to, read from the file the
// first time it is asked for and kept by the file's entry list. A reference holds that list
// weakly: once its storage is gone it answers nothing.
#include "PDFObject.h"

#include <memory>

class PDFArray;
class PDFCrossReferenceTable;

class PDFXref : public PDFObject {
public:
    // A reference read from a file; resolved through the file's table.
    PDFXref(uint32_t number, uint32_t generation, std::shared_ptr<const PDFCrossReferenceTable> table);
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

protected:
    PDFXref(uint32_t number, uint32_t generation) : m_number(number), m_generation(generation) {}
    // The object referred to, or null; a reference is never the answer (a file could make a
    // chain of them a loop).
    virtual PDFObject* resolved() const;

private:
    uint32_t m_number;
    uint32_t m_generation = 0;
    std::weak_ptr<const PDFCrossReferenceTable> m_table;
};
