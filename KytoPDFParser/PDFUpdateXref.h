#pragma once
// A reference to an object of an incremental update: resolves through the update's records, so
// an object recorded later under the number is the one it answers.
#include "PDFXref.h"

class PDFUpdate;

class PDFUpdateXref final : public PDFXref {
public:
    PDFUpdateXref(PDFUpdate* update, uint32_t number, uint32_t generation);
    ~PDFUpdateXref() override;

    PDFUpdate* update() const { return m_update.get(); }

protected:
    PDFObject* resolved() const override;

private:
    Ref<PDFUpdate> m_update;
};
