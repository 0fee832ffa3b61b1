#pragma once
// The spaces that give no colour of their own: Pattern (with an optional base space for
// uncoloured patterns) and Separation (a colourant with an alternate space and a tint transform
// that is held, not evaluated).
#include "PDFColorSpace.h"

class PDFColorSpacePattern final : public PDFColorSpace {
public:
    using PDFColorSpace::PDFColorSpace;
    // [/Pattern base] has a base; the bare name and any other array have none.
    bool initFromArray(PDFArray* array, int depth) override;
    int numberOfComponents() const override;
    QColorSpace coreGraphicsColorSpace() const override { return {}; }
    QString familyName() const override { return QStringLiteral("Pattern"); }
    PDFColorSpace* base() const { return m_base.get(); }

private:
    Ref<PDFColorSpace> m_base;
};

class PDFColorSpaceSeparation final : public PDFColorSpace {
public:
    using PDFColorSpace::PDFColorSpace;
    ~PDFColorSpaceSeparation() override;
    // [/Separation name alternate tintTransform]: exactly four entries.
    bool initFromArray(PDFArray* array, int depth) override;
    int numberOfComponents() const override { return 1; }
    QColorSpace coreGraphicsColorSpace() const override { return {}; }
    QString familyName() const override { return QStringLiteral("Separation"); }
    PDFObject* name() const { return m_name.get(); }
    PDFColorSpace* base() const { return m_base.get(); }
    PDFDictionary* functionDictionary() const { return m_functionDictionary.get(); }

private:
    Ref<PDFObject> m_name;
    Ref<PDFColorSpace> m_base;
    Ref<PDFDictionary> m_functionDictionary;
};
