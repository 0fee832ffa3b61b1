// The content-stream interpreter on any bytes, as a page's drawing runs it: every character it
// hands to the drawing hook is counted, corrupt content ends in the library's exception, and
// neither the characters shown nor the saved states outnumber the content's bytes.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "PDFDrawer.h"
#include "PDFException.h"
#include "PDFPageLays.h"
#include "PDFParser.h"

namespace {

class GlyphCountingDrawer : public PDFDrawer {
public:
    explicit GlyphCountingDrawer(PDFPageLays* lays) : PDFDrawer(nullptr, lays) {}
    void drawCharacter(uchar, const QTransform& textMatrix) override
    {
        ++glyphs;
        FUZZ_CHECK(textMatrix.isAffine(), "a text matrix stays affine");
    }
    qint64 glyphs = 0;
};

} // namespace

int fuzzPDFInterpreter(const uint8_t* data, size_t size)
{
    const QByteArray content = fuzzBytes(data, size) + "\nKytoPDFEndString\n";
    const Ref<PDFPageLays> lays = makeRef<PDFPageLays>();
    const Ref<GlyphCountingDrawer> drawer = makeRef<GlyphCountingDrawer>(lays.get());
    PDFParser parser(content);
    try {
        parser.parseUpToString("KytoPDFEndString", drawer.get());
    } catch (const PDFException& exception) {
        FUZZ_CHECK(!exception.name().isEmpty() && !exception.reason().isEmpty(), "a failure says what and why");
    }
    FUZZ_CHECK(drawer->glyphs <= qint64(size), "every character shown stands for a byte of a string");
    FUZZ_CHECK(drawer->savedStateCount() <= qsizetype(size), "every saved state stands for a q");
    return 0;
}
