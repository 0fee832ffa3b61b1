// The tokenizer: objects read up to a terminator, content streams run through a drawer's
// operator table with each argument code, inline images, and hostile text that must end in
// bounded time with a clear failure.
#include "PDFArray.h"
#include "PDFConstant.h"
#include "PDFDictionary.h"
#include "PDFDrawerNameForAbbreviationDictionary.h"
#include "PDFException.h"
#include "PDFInlineImageStream.h"
#include "PDFName.h"
#include "PDFParser.h"
#include "PDFParserDispatchTable.h"
#include "PDFParserDrawer.h"
#include "PDFString.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Numbers print through floatValue, so integers and reals compare in one notation: .5 gives "0.5"
// and 20 gives "20". Other objects give their stringValue. A null Ref gives "none", which keeps an
// empty stack slot apart from an object whose text is empty.
QString textOf(const Ref<PDFObject>& object)
{
    if (object && object->objectType() == PDFObject::NumberKind)
        return QString::number(object->floatValue());
    return object ? object->stringValue() : QStringLiteral("none");
}

// Writes down every call it gets, as "operator operands".
class RecordingDrawer : public PDFParserDrawer {
public:
    // The pointer is kept without ownership for beginImage and imageData, which call back into the
    // parser in the middle of a run. It must be set before the first operator executes; the
    // expected calls therefore start with "setParser", then "begin".
    void setParser(PDFParser* parser) override
    {
        m_parser = parser;
        calls << QStringLiteral("setParser");
    }
    void beginDrawing() override { calls << QStringLiteral("begin"); }
    void endDrawing() override { calls << QStringLiteral("end"); }
    // No registration in table() names scn, yet the case "/P0 scn" expects its operand here, so
    // the parser reaches this method through the drawer interface and not through the dispatch
    // table.
    void setPatternFill(const Ref<PDFObject>& pattern) override { calls << QStringLiteral("scn ") + textOf(pattern); }
    const PDFParserDispatchTable* parserDispatchTable() const override { return table(); }

    void save() { calls << QStringLiteral("q"); }
    void setGray(float gray) { calls << QStringLiteral("g %1").arg(gray); }
    void moveTo(float x, float y) { calls << QStringLiteral("m %1 %2").arg(x).arg(y); }
    void setRGB(float r, float g, float b) { calls << QStringLiteral("RG %1 %2 %3").arg(r).arg(g).arg(b); }
    void rectangle(float x, float y, float w, float h) { calls << QStringLiteral("re %1 %2 %3 %4").arg(x).arg(y).arg(w).arg(h); }
    void concat(float a, float b, float c, float d, float e, float f)
    {
        calls << QStringLiteral("cm %1 %2 %3 %4 %5 %6").arg(a).arg(b).arg(c).arg(d).arg(e).arg(f);
    }
    void setRenderingMode(int32_t mode) { calls << QStringLiteral("Tr %1").arg(mode); }
    void showText(const Ref<PDFObject>& text) { calls << QStringLiteral("Tj ") + textOf(text); }
    void setFont(const Ref<PDFObject>& font, float size) { calls << QStringLiteral("Tf %1 %2").arg(textOf(font)).arg(size); }
    void quote(float word, float character, const Ref<PDFObject>& text)
    {
        calls << QStringLiteral("\" %1 %2 %3").arg(word).arg(character).arg(textOf(text));
    }
    // The mark separates the image's keys and values from operands already on the stack. From here
    // until imageData, names are read through the abbreviation table, so /W arrives as Width.
    // Nothing is recorded here, which is why BI has no entry in the expected calls.
    void beginImage()
    {
        m_parser->pushMark();
        m_parser->setNameTranslationDictionary(PDFDrawerNameForAbbreviationDictionary());
    }
    void imageData()
    {
        // The translation has to be dropped before parsing goes on, or a name after the image
        // would be changed too: the inline image test expects a later /W to stay "W".
        m_parser->setNameTranslationDictionary({});
        // If reading the image data throws, image stays null and "image" is not recorded, because
        // both depend on this call returning.
        image = m_parser->parseInlineImageStream();
        calls << QStringLiteral("image");
    }

    // The table belongs to the class and not to one drawer: its methods are wrapped member
    // pointers, so the same table serves any RecordingDrawer the parser is given.
    static PDFParserDispatchTable* table()
    {
        using T = PDFParserDispatchTable;
        // Built once, on first use, and held by this static Ref, so the raw pointer handed out
        // below stays valid between tests.
        static const Ref<T> table = [] {
            Ref<T> t = makeRef<T>(QHash<QString, T::Method>{
                {QStringLiteral("save"), T::method(&RecordingDrawer::save)},
                {QStringLiteral("setGray:"), T::method(&RecordingDrawer::setGray)},
                {QStringLiteral("moveTo::"), T::method(&RecordingDrawer::moveTo)},
                {QStringLiteral("setRGB:::"), T::method(&RecordingDrawer::setRGB)},
                {QStringLiteral("rectangle::::"), T::method(&RecordingDrawer::rectangle)},
                {QStringLiteral("concat::::::"), T::method(&RecordingDrawer::concat)},
                {QStringLiteral("setRenderingMode:"), T::method(&RecordingDrawer::setRenderingMode)},
                {QStringLiteral("showText:"), T::method(&RecordingDrawer::showText)},
                {QStringLiteral("setFont:size:"), T::method(&RecordingDrawer::setFont)},
                {QStringLiteral("quote:::"), T::method(&RecordingDrawer::quote)},
                {QStringLiteral("beginImage"), T::method(&RecordingDrawer::beginImage)},
                {QStringLiteral("imageData"), T::method(&RecordingDrawer::imageData)},
            });
            // The code tells the parser which operands to take, and it has to match the method's
            // parameters: 0 to 4 are that many floats, 5 is six floats, 6 an integer, 7 an object,
            // 8 an object and a float, 9 two floats and an object. Only 0 to 4 equal the number of
            // operands.
            const struct {
                const char* method;
                const char* op;
                int code;
            } registrations[] = {
                {"save", "q", 0}, {"setGray:", "g", 1}, {"moveTo::", "m", 2}, {"setRGB:::", "RG", 3},
                {"rectangle::::", "re", 4}, {"concat::::::", "cm", 5}, {"setRenderingMode:", "Tr", 6},
                {"showText:", "Tj", 7}, {"setFont:size:", "Tf", 8}, {"quote:::", "\"", 9},
                {"beginImage", "BI", 0}, {"imageData", "ID", 0},
                // Refused, and the cells stay as they were.
                {"save", "abc", 0}, {"noSuchMethod", "x", 0}, {"setGray:", "G", 2}, {"save", "", 0},
            };
            // The last four registrations have, in turn, a three-letter operator, a method missing
            // from the hash, a code for two floats on a method taking one, and an empty operator.
            // The case "1 G" checks the third: G must stay on the stack with its operand.
            for (const auto& r : registrations)
                t->registerMethodName(QLatin1String(r.method), QLatin1String(r.op), r.code);
            return t;
        }();
        return table.get();
    }

    QStringList calls;
    Ref<PDFInlineImageStream> image;

private:
    PDFParser* m_parser = nullptr;
};

struct ContentRun {
    QStringList calls;
    QStringList stack; // what is left, as text
    // Holds the exception's name; empty means that the parse finished.
    QString failure;
};

// Runs content through a new drawer and parser and returns what can be compared as text. The
// default terminator does not occur in the contents tested here, so these parses end where the
// text ends.
ContentRun run(const QByteArray& content, const QByteArray& terminator = "EOF")
{
    ContentRun result;
    // Declared before the parser so that it is destroyed after it; the parser is given this
    // address for the whole run.
    RecordingDrawer drawer;
    PDFParser parser(content);
    try {
        // The stack comes back by reference from the parser, so its entries are turned into text
        // while the parser still exists.
        PDFArray& stack = parser.parseUpToString(terminator, &drawer);
        for (uint32_t i = 0; i < stack.count(); ++i) {
            const Ref<PDFObject> object = stack.objectAtIndex(i);
            result.stack << textOf(object);
        }
    } catch (const PDFException& exception) {
        // A parse that throws skips the loop above, so result.stack is empty whenever the parse
        // itself fails.
        result.failure = exception.name();
    }
    // Taken after the catch so that a failed run still shows which calls were made before the
    // failure.
    result.calls = drawer.calls;
    return result;
}

// Parses without a drawer, so words such as obj have no operator to call and are left on the stack
// for the test to inspect.
PDFArray& parsed(PDFParser& parser, const QByteArray& terminator) { return parser.parseUpToString(terminator); }

} // namespace

TEST(PDFParser, CallsOperatorsWithTheirArgumentCodes)
{
    // The stack column is what remains after the operators took their operands. In "9 8 7 1 g" the
    // operator takes just the topmost number, leaving 9, 8 and 7. In "2.9 Tr" the integer code
    // cuts the fraction off, giving 2. In "q%note\r\nq" the comment ends at the line break, so the
    // second q still runs.
    struct Case {
        QByteArray content;
        QStringList calls;
        QStringList stack;
    } cases[] = {
        {"1 0 0 1 10 20 cm", {"cm 1 0 0 1 10 20"}, {}},
        {"0.5 g", {"g 0.5"}, {}},
        {"1 2 m", {"m 1 2"}, {}},
        {"0 .5 1 RG", {"RG 0 0.5 1"}, {}},
        {"1 2 3 4 re", {"re 1 2 3 4"}, {}},
        {"7 Tr 2.9 Tr", {"Tr 7", "Tr 2"}, {}},
        {"/F1 12 Tf", {"Tf F1 12"}, {}},
        {"1 2 (x) \"", {"\" 1 2 x"}, {}},
        {"(hi)Tj 5 Tj", {"Tj hi", "Tj 5"}, {}},
        {"q%note\r\nq", {"q", "q"}, {}},
        // Unregistered and three-letter operators stay on the stack with their operands.
        {"5 6 gs 1 G", {}, {"5", "6", "gs", "1", "G"}},
        {"q qq", {"q"}, {"qq"}},
        {"/P0 scn", {"scn P0"}, {}},
        {"9 8 7 1 g", {"g 1"}, {"9", "8", "7"}},
    };
    for (const Case& c : cases) {
        const ContentRun result = run(c.content);
        EXPECT_EQ(result.failure, QString()) << c.content.toStdString();
        // The inner parentheses are required: without them the preprocessor would split the
        // macro's arguments at the commas inside the braces.
        EXPECT_EQ(result.calls, (QStringList{"setParser", "begin"} + c.calls + QStringList{"end"})) << c.content.toStdString();
        EXPECT_EQ(result.stack, c.stack) << c.content.toStdString();
    }
}

TEST(PDFParser, AnOperatorShortOfOperandsFailsTheBoundsCheck)
{
    // The operator m needs two floats and the stack is empty, so the call is refused before moveTo
    // is reached.
    const ContentRun result = run("m");
    EXPECT_EQ(result.failure, QStringLiteral("BoundsCheck Failed"));
    EXPECT_EQ(result.calls, (QStringList{"setParser", "begin"})); // no end after a failure
}

TEST(PDFParser, ReadsAnIndirectObjectUpToItsTerminator)
{
    const QByteArray text = "12 0 obj\n<< /Length 5 /Kids [1 0 R 2 0 R] /Name /N#20x >>\nendobj trailing";
    PDFParser parser(text);
    PDFArray& stack = parsed(parser, "endobj");
    // The four entries are 12, 0, the word obj and the dictionary. Everything between << and >>
    // has been folded into one object, and endobj itself is not pushed.
    ASSERT_EQ(stack.count(), 4u);
    EXPECT_EQ(stack.intAtIndex(0), 12);
    EXPECT_EQ(stack.intAtIndex(1), 0);
    EXPECT_TRUE(stack.objectAtIndex(2)->isEqualToString(QStringLiteral("obj")));
    PDFDictionary* dictionary = stack.objectAtIndex(3)->dictionary();
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->objectForKey(QStringLiteral("Length"))->intValue(), 5);
    PDFArray* kids = dictionary->objectForKey(QStringLiteral("Kids"))->array();
    ASSERT_TRUE(kids);
    // "1 0 R 2 0 R" is six tokens but two references: R takes the two numbers before it, so index
    // 1 is the reference to object 2.
    EXPECT_EQ(kids->objectAtIndex(1)->objectNumber(), 2u);
    // The #20 escape is kept as written and is not turned into a space.
    EXPECT_EQ(dictionary->objectForKey(QStringLiteral("Name"))->stringValue(), QStringLiteral("N#20x"));
    // Scanning stops right behind the terminator, whose length is 6, so " trailing" is left unread
    // and a caller could continue from there.
    EXPECT_EQ(parser.scanOffset(), uint32_t(text.indexOf("endobj") + 6));
}

TEST(PDFParser, KeywordsPushConstantsAndFReplacesThreeOperands)
{
    // Six entries result: true, false, null, one null in place of "1 2 3 F", the string, and the
    // slot from the stray bracket. The string <414> has an odd number of digits; the missing one
    // counts as 0, giving the bytes 41 and 40.
    PDFParser parser("true false null 1 2 3 F <414>] done");
    PDFArray& stack = parsed(parser, "done");
    ASSERT_EQ(stack.count(), 6u);
    EXPECT_EQ(stack.objectAtIndex(0), PDFConstant::trueValue());
    EXPECT_EQ(stack.objectAtIndex(1), PDFConstant::falseValue());
    EXPECT_EQ(stack.objectAtIndex(2), PDFConstant::null());
    EXPECT_EQ(stack.objectAtIndex(3), PDFConstant::null());
    EXPECT_EQ(stack.objectAtIndex(4)->data(), "\x41\x40");
    EXPECT_FALSE(stack.objectAtIndex(5)); // "]" without a mark
}

TEST(PDFParser, InlineImageDictionaryTakesTheFullNames)
{
    RecordingDrawer drawer;
    // Keys and values pass through the same name table: /CS becomes ColorSpace and its value /RGB
    // becomes DeviceRGB, /AHx becomes ASCIIHexDecode, and /I becomes Indexed although it is used
    // as a key here.
    PDFParser parser("q BI /W 10 /H 20 /CS /RGB /BPC 8 /F /AHx /I true /Fl 1 ID\n0a0b>\nEI q /W");
    PDFArray& stack = parser.parseUpToString("EOF", &drawer);
    EXPECT_EQ(drawer.calls, (QStringList{"setParser", "begin", "q", "image", "q", "end"}));
    ASSERT_TRUE(drawer.image);
    EXPECT_EQ(drawer.image->data(), "0a0b>");
    EXPECT_EQ(drawer.image->filterArray(), QStringList{QStringLiteral("ASCIIHexDecode")});
    // unpack applies the filter to the stream's own data, so data() changes from the five
    // characters "0a0b>" to two bytes. The raw form therefore has to be checked before this call.
    EXPECT_TRUE(drawer.image->unpack());
    EXPECT_EQ(drawer.image->data(), "\x0a\x0b");
    PDFDictionary* image = drawer.image->dictionary();
    EXPECT_EQ(image->objectForKey(QStringLiteral("Width"))->intValue(), 10);
    EXPECT_EQ(image->objectForKey(QStringLiteral("Height"))->intValue(), 20);
    EXPECT_EQ(image->objectForKey(QStringLiteral("ColorSpace"))->stringValue(), QStringLiteral("DeviceRGB"));
    EXPECT_EQ(image->objectForKey(QStringLiteral("BitsPerComponent"))->intValue(), 8);
    EXPECT_TRUE(image->objectForKey(QStringLiteral("Indexed")));
    EXPECT_TRUE(image->objectForKey(QStringLiteral("Fl"))); // not an abbreviation of the table
    // After ID names are read as written again.
    ASSERT_EQ(stack.count(), 1u);
    EXPECT_EQ(stack.objectAtIndex(0)->stringValue(), QStringLiteral("W"));
    EXPECT_EQ(PDFDrawerNameForAbbreviationDictionary().size(), 21);

    EXPECT_EQ(run("BI /W 1 ID\nabc EI").failure, QStringLiteral("PDF Page Corrupt"));
}

TEST(PDFParser, HostileTextEndsBoundedWithAClearFailure)
{
    // A flood of stray closing delimiters is stepped over, not read again forever.
    const ContentRun flood = run(QByteArray(200000, ')') + "{}} q");
    EXPECT_EQ(flood.failure, QString());
    EXPECT_EQ(flood.calls, (QStringList{"setParser", "begin", "q", "end"}));
    // The brackets go far beyond kMaxNesting, so the parser must refuse them with an exception
    // instead of nesting on. The next check starts inside a dictionary, where the same limit has
    // to hold.
    EXPECT_EQ(run(QByteArray(100000, '[')).failure, QStringLiteral("PDF Corrupt"));
    EXPECT_EQ(run("<<" + QByteArray(100000, '[')).failure, QStringLiteral("PDF Corrupt"));
    // Exactly kMaxNesting levels are still accepted and close into one outermost array; this pins
    // the limit from its permitted side.
    const ContentRun nested = run(QByteArray(PDFParser::kMaxNesting, '[') + QByteArray(PDFParser::kMaxNesting, ']'));
    EXPECT_EQ(nested.failure, QString());
    EXPECT_EQ(nested.stack.size(), 1);
    const ContentRun digits = run(QByteArray(100000, '9'));
    ASSERT_EQ(digits.stack.size(), 1);
    // A number too large for an integer stops at the largest int32_t. The expected text goes
    // through float because textOf prints floatValue, and a float cannot hold 2147483647 exactly.
    EXPECT_EQ(digits.stack[0], QString::number(float(std::numeric_limits<int32_t>::max())));
    // Truncated strings and a comment at the very end.
    EXPECT_EQ(run("(never closed").failure, QStringLiteral("PDF Data Garbled"));
    EXPECT_EQ(run("<4142").failure, QStringLiteral("PDF Data Garbled"));
    EXPECT_EQ(run("q %").calls, (QStringList{"setParser", "begin", "q", "end"}));
    // A stray >> is an error, unlike a stray ], which merely pushes a null Ref in the keyword test
    // above.
    EXPECT_EQ(run("1 >> 2").failure, QStringLiteral("BoundsCheck Failed"));
}
