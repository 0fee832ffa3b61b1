#pragma once
// The data of an inline image of a content stream, between the operators ID and EI.
#include "PDFStream.h"

class PDFInlineImageStream final : public PDFStream {
public:
    // Pops the image dictionary off stack and reads the data from offset (just after ID, one
    // white-space byte skipped) up to the line break before an EI that stands alone: followed
    // by white space and then a graphic character, or by nothing but white space to the end.
    // Leaves offset after EI; none when no such EI is found.
    static Ref<PDFInlineImageStream> createWithData(const QByteArray& data, uint32_t& offset, PDFArray& stack);

private:
    PDFInlineImageStream(const Ref<PDFDictionary>& dictionary, const QByteArray& bytes) : PDFStream(dictionary, bytes, true) {}
};
