// The PDF tokenizer on any bytes, as a page's content stream runs through it: every operator
// call is counted, corrupt text ends in the library's exception, and the operand stack never
// holds more entries than the text has bytes.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "PDFArray.h"
#include "PDFDrawerNameForAbbreviationDictionary.h"
#include "PDFException.h"
#include "PDFInlineImageStream.h"
#include "PDFParser.h"
#include "PDFParserDispatchTable.h"
#include "PDFParserDrawer.h"

namespace {

// Receives the operators the parser meets: the table maps an operator to a method, and the count
// methods only add to calls. They differ in nothing but their parameter lists, so operands are
// taken in ten different shapes.
class CountingDrawer : public PDFParserDrawer {
public:
    void setParser(PDFParser* parser) override { m_parser = parser; }
    const PDFParserDispatchTable* parserDispatchTable() const override { return table(); }

    void count() { ++calls; }
    void count1(float) { ++calls; }
    void count2(float, float) { ++calls; }
    void count3(float, float, float) { ++calls; }
    void count4(float, float, float, float) { ++calls; }
    void count5(float, float, float, float, float, float) { ++calls; }
    void count6(int32_t) { ++calls; }
    void count7(const Ref<PDFObject>&) { ++calls; }
    void count8(const Ref<PDFObject>&, float) { ++calls; }
    void count9(float, float, const Ref<PDFObject>&) { ++calls; }
    // BI and ID do not add to calls. The mark goes on the stack before the image's keys and
    // values, dividing them from operands already there, and the dictionary lets the abbreviated
    // names be translated.
    void beginImage()
    {
        m_parser->pushMark();
        m_parser->setNameTranslationDictionary(PDFDrawerNameForAbbreviationDictionary());
    }
    void imageData()
    {
        // Translation ends before the data is parsed, so names later in the content are left as
        // they are. Unpacking then runs the image's own filters on the fuzzed bytes.
        m_parser->setNameTranslationDictionary({});
        m_parser->parseInlineImageStream()->unpack();
    }

    static const PDFParserDispatchTable* table()
    {
        using T = PDFParserDispatchTable;
        // Built once and shared by all drawers; the static reference keeps the table alive, so the
        // raw pointer returned stays valid between runs.
        static const Ref<T> table = [] {
            Ref<T> t = makeRef<T>(QHash<QString, T::Method>{
                {QStringLiteral("c0"), T::method(&CountingDrawer::count)}, {QStringLiteral("c1"), T::method(&CountingDrawer::count1)},
                {QStringLiteral("c2"), T::method(&CountingDrawer::count2)}, {QStringLiteral("c3"), T::method(&CountingDrawer::count3)},
                {QStringLiteral("c4"), T::method(&CountingDrawer::count4)}, {QStringLiteral("c5"), T::method(&CountingDrawer::count5)},
                {QStringLiteral("c6"), T::method(&CountingDrawer::count6)}, {QStringLiteral("c7"), T::method(&CountingDrawer::count7)},
                {QStringLiteral("c8"), T::method(&CountingDrawer::count8)}, {QStringLiteral("c9"), T::method(&CountingDrawer::count9)},
                {QStringLiteral("BI"), T::method(&CountingDrawer::beginImage)}, {QStringLiteral("ID"), T::method(&CountingDrawer::imageData)},
            });
            // For the count methods the code repeats the digit in the method's name and is not an
            // operand count: 5 goes with six floats, 6 with one integer.
            const struct {
                const char* method;
                const char* op;
                int code;
            } operators[] = {
                {"c0", "q", 0}, {"c0", "Q", 0}, {"c0", "h", 0}, {"c0", "n", 0}, {"c0", "f", 0}, {"c0", "S", 0}, {"c0", "BT", 0},
                {"c0", "ET", 0}, {"c1", "g", 1}, {"c1", "w", 1}, {"c2", "m", 2}, {"c2", "l", 2}, {"c2", "Td", 2},
                {"c3", "rg", 3}, {"c3", "RG", 3}, {"c4", "re", 4}, {"c5", "cm", 5}, {"c5", "c", 5}, {"c5", "Tm", 5},
                {"c6", "Tr", 6}, {"c6", "j", 6}, {"c7", "Tj", 7}, {"c7", "TJ", 7}, {"c7", "Do", 7}, {"c7", "gs", 7},
                {"c8", "Tf", 8}, {"c9", "\"", 9}, {"c7", "'", 7}, {"BI", "BI", 0}, {"ID", "ID", 0},
            };
            for (const auto& o : operators)
                t->registerMethodName(QLatin1String(o.method), QLatin1String(o.op), o.code);
            return t;
        }();
        return table.get();
    }

    qint64 calls = 0;

private:
    // Used by beginImage and imageData, so setParser has to run before either of them.
    PDFParser* m_parser = nullptr;
};

} // namespace

int fuzzPDFContent(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    CountingDrawer drawer;
    PDFParser parser(bytes);
    // Only the library's exception is caught; one of another type, such as a failure handler may
    // throw from the checks inside, passes through.
    try {
        PDFArray& stack = parser.parseUpToString("endstream", &drawer);
        // Both bounds are checked only when parsing returns normally. As an example, "1 0 0 rg" is
        // eight bytes and makes one call with three operands, well below either bound.
        FUZZ_CHECK(stack.count() <= uint32_t(size), "every operand stands for at least one byte");
        FUZZ_CHECK(drawer.calls <= qint64(size), "every operator call stands for at least one byte");
    } catch (const PDFException& exception) {
        FUZZ_CHECK(!exception.name().isEmpty() && !exception.reason().isEmpty(), "a failure says what and why");
    }
    // The same bytes as an object, with streams, references and all keywords.
    try {
        // A fresh parser starts again at the first byte, wherever the first one stopped. No drawer
        // is passed, and an exception is an accepted end.
        PDFParser objectParser(bytes);
        objectParser.parseUpToString("endobj");
    } catch (const PDFException&) {
    }
    // Content that was refused also returns 0, so inputs that only raise may stay in the corpus.
    return 0;
}
