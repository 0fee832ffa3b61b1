/*
 * Cuts the raw bytes of an inline image out of a content stream. The image dictionary comes off
 * the given stack, and the end of the data is found by scanning for an EI that looks like an
 * operator and not like image bytes.
 */
#include "PDFInlineImageStream.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFException.h"

namespace PDFInlineImageStreamDetail {

bool isSpace(int c) { return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32; }
bool isLineBreak(int c) { return c == '\n' || c == '\r'; }
bool isGraphic(int c) { return c > 32 && c < 127; }

} // namespace PDFInlineImageStreamDetail

using namespace PDFInlineImageStreamDetail;

Ref<PDFInlineImageStream> PDFInlineImageStream::createWithData(const QByteArray& data, uint32_t& offset, PDFArray& stack)
{
    // Holding the popped reference keeps the raw dictionary pointer valid after the stack has let
    // go of it.
    const Ref<PDFObject> popped = stack.pop();
    PDFDictionary* dictionary = popped ? popped->dictionary() : nullptr;
    if (!dictionary)
        PDFException::raise(PDFPageCorruptException, QStringLiteral("Inline image without dictionary"));
    const auto size = qsizetype(data.size());
    const char* bytes = data.constData();
    // Answers -1 past the end, which no character test accepts, so the look-ahead below needs no
    // bounds checks of its own.
    const auto at = [bytes, size](qsizetype index) { return index < size ? int(uchar(bytes[index])) : -1; };
    qsizetype start = offset;
    if (isSpace(at(start)))
        ++start;
    for (qsizetype p = start; p + 3 <= size; ++p) {
        if (!isLineBreak(at(p)) || at(p + 1) != 'E' || at(p + 2) != 'I')
            continue;
        // The letters EI can turn up by chance in binary data, so what follows must look like
        // content: a line break, "EI Q" passes, while EI followed by byte 0x80 is taken as image
        // data.
        const bool standsAlone = (isSpace(at(p + 3)) && (isGraphic(at(p + 4)) || (isLineBreak(at(p + 4)) && isGraphic(at(p + 5)))));
        // An image closing its content stream: EI and at most two white-space bytes to the end.
        const bool endsData = p + 3 == size || (isSpace(at(p + 3)) && (p + 4 == size || (isSpace(at(p + 4)) && p + 5 == size)));
        if (!standsAlone && !endsData)
            continue;
        offset = uint32_t(p + 3);
        return Ref<PDFInlineImageStream>(new PDFInlineImageStream(Ref<PDFDictionary>(dictionary), data.mid(start, p - start)));
    }
    return {};
}
