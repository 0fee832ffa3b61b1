#pragma once
// A space of table entries over a base space: a colour's one component picks an entry of the
// lookup table, whose bytes are the base colour's components.
#include "PDFColorSpace.h"

#include <QByteArray>

class PDFColorSpaceIndexed final : public PDFColorSpace {
public:
    using PDFColorSpace::PDFColorSpace;
    // [/Indexed base hival lookup]: exactly four entries.
    bool initFromArray(PDFArray* array, int depth) override;
    int numberOfComponents() const override { return 1; }
    std::optional<Color> colorForPDFColor(const PDFColor& color) const override;
    QColorSpace coreGraphicsColorSpace() const override;
    QString familyName() const override { return QStringLiteral("Indexed"); }

    // The base colour of a pixel value: entry floor(v × hiValue / 255), the byte scaled to the
    // table's highest index. An entry the table does not hold in full gives black.
    PDFColor basePDFColorWithPixelValue(quint8 value) const;
    // The base colour of table entry index, black past the table.
    PDFColor basePDFColorForEntry(uint32_t index) const;

    PDFColorSpace* base() const { return m_base.get(); }
    uint32_t hiValue() const { return m_hiValue; }
    const QByteArray& lookupData() const { return m_lookupData; }

private:
    Ref<PDFColorSpace> m_base;
    uint32_t m_hiValue = 0;
    QByteArray m_lookupData;
};
