// PDF values: reading numerals and names, the array that doubles as the operand stack, building
// dictionaries from the stack, and the text each value writes.
#include "PDFArray.h"
#include "PDFConstant.h"
#include "PDFDictionary.h"
#include "PDFException.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFString.h"
#include "PDFXref.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The line feed passed in stands for the byte before the value. It already separates, so no space
// is put in front and the tests see the value's own text alone.
QByteArray written(const PDFObject& object)
{
    QByteArray text;
    object.appendToData(text, '\n');
    return text;
}

// Entries go in from bottom to top when the array serves as a stack, so the last one listed is the
// first to be popped.
Ref<PDFArray> arrayOf(std::initializer_list<Ref<PDFObject>> objects)
{
    Ref<PDFArray> array = makeRef<PDFArray>();
    for (const Ref<PDFObject>& object : objects)
        array->addObject(object);
    return array;
}

Ref<PDFObject> number(int32_t value) { return makeRef<PDFNumber>(value); }

// Gives the name of the PDFException thrown, or a null string when nothing is thrown, which no
// expected name equals. Exceptions of other types pass through.
template <typename Function>
QString exceptionNameOf(Function function)
{
    try {
        function();
    } catch (const PDFException& exception) {
        return exception.name();
    }
    return {};
}

} // namespace

// The result is 0 for an integer and 1 for a real, but both outputs are filled either way: "-2.7"
// gives -2, cut toward zero, along with -2.7.
TEST(PDFNumber, ReadsNumeralsAsIntegersOrReals)
{
    struct Case {
        const char* text;
        int type;
        int32_t integer;
        float real;
        // How far the offset moves, which is where a caller reads on: "12abc" leaves "abc", and a
        // lone sign still counts as one byte read.
        int consumed;
    } cases[] = {
        {"5", 0, 5, 5, 1},
        {"5.0", 1, 5, 5, 3},
        {"-.5", 1, 0, -0.5f, 3},
        {"+", 0, 0, 0, 1},
        {".", 1, 0, 0, 1},
        {"1.5e2", 1, 150, 150, 5},
        {"3e2", 0, 3, 3, 1}, // the exponent is read only after a point
        {"-2.7", 1, -2, -2.7f, 4},
        {"12abc", 0, 12, 12, 2},
        // Digits past the 32-bit range saturate rather than wrap.
        {"99999999999", 0, std::numeric_limits<int32_t>::max(), float(std::numeric_limits<int32_t>::max()), 11},
        {"-99999999999", 0, -std::numeric_limits<int32_t>::max(), -float(std::numeric_limits<int32_t>::max()), 12},
        {"1.0e99999", 1, std::numeric_limits<int32_t>::max(), std::numeric_limits<float>::max(), 9},
    };
    for (const Case& c : cases) {
        const QByteArray bytes(c.text);
        uint32_t offset = 0;
        // None of the cases expects -1, so an output that is left unwritten fails.
        int32_t integer = -1;
        float real = -1;
        EXPECT_EQ(scanNumber(bytes.constData(), &offset, uint32_t(bytes.size()), &integer, &real), c.type) << c.text;
        EXPECT_EQ(integer, c.integer) << c.text;
        EXPECT_FLOAT_EQ(real, c.real) << c.text;
        EXPECT_EQ(offset, uint32_t(c.consumed)) << c.text;
    }
}

// The integer has to stay at its limit for the remaining digits. Taken as one whole number, the
// fraction's digits would pass the largest float after some 39 of them, yet the result must still
// be a third.
TEST(PDFNumber, AHundredThousandDigitsSaturateAndStopAtTheEnd)
{
    const QByteArray integer(100000, '7');
    const QByteArray real = "0." + QByteArray(100000, '3');
    uint32_t offset = 0;
    int32_t value = 0;
    float floatValue = 0;
    // The end offset stops the reader inside the data, not the data's end.
    EXPECT_EQ(scanNumber(integer.constData(), &offset, uint32_t(integer.size()), &value, &floatValue), 0);
    EXPECT_EQ(value, std::numeric_limits<int32_t>::max());
    // The offset is both input and output and now stands at 100000, so it has to go back to 0
    // before other data is read.
    offset = 0;
    EXPECT_EQ(scanNumber(real.constData(), &offset, uint32_t(real.size()), &value, &floatValue), 1);
    EXPECT_FLOAT_EQ(floatValue, 1.0f / 3);
    EXPECT_EQ(offset, uint32_t(real.size()));
}

TEST(PDFName, ReadsUpToABreakKeepingNumberSigns)
{
    const QByteArray bytes = "A#20b/next";
    // The name starts right at the offset, without its slash. Reading stops on the "/" at 5 and
    // leaves it unread.
    uint32_t offset = 0;
    EXPECT_EQ(PDFName::createWithBytes(bytes.constData(), offset, uint32_t(bytes.size()))->stringValue(), QStringLiteral("A#20b"));
    EXPECT_EQ(offset, 5u);
    // On a break the name is empty and the offset stays put, so a caller has to step over the
    // slash itself or it would never advance.
    EXPECT_EQ(PDFName::createWithBytes(bytes.constData(), offset, uint32_t(bytes.size()))->stringValue(), QString());
    EXPECT_EQ(offset, 5u);
    for (const char c : QByteArray("\t\n\v\f\r %()<>[]{}/"))
        EXPECT_TRUE(PDFName::isBreak(uchar(c))) << int(c);
    // The literal's closing zero is not part of the QByteArray above, so zero is checked on its
    // own: it doesn't end a name.
    EXPECT_FALSE(PDFName::isBreak(0));
    EXPECT_FALSE(PDFName::isBreak('#'));
}

TEST(PDFArray, HoldsNumbersInlineAndConvertsThemOnRead)
{
    Ref<PDFArray> array = makeRef<PDFArray>();
    // Kept so that the object read back can be compared with the one put in.
    const Ref<PDFObject> five = number(5);
    array->addObject(five);
    array->addFloat(2.7f);
    array->addFloat(-2.7f);
    array->addObject(makeRef<PDFXref>(3u, 0u, nullptr));
    // Reals are cut toward zero, not rounded: 2.7 gives 2 and -2.7 gives -2.
    EXPECT_EQ(array->intAtIndex(1), 2);
    EXPECT_EQ(array->intAtIndex(2), -2);
    // An object entry is not followed, even to a number.
    EXPECT_EQ(array->intAtIndex(3), 0);
    EXPECT_EQ(array->floatAtIndex(0), 5.0f);
    const Ref<PDFObject> read = array->objectAtIndex(0);
    // The array kept the number's value, not the object, so reading makes a new one. Callers can't
    // rely on getting the same object back.
    EXPECT_NE(read, five);
    EXPECT_EQ(read->intValue(), 5);
    EXPECT_EQ(array->objectAtIndex(1)->objectType(), PDFObject::NumberKind);
    // Popping removes the entry even when it has no number to give, so the next pop reaches -2.7
    // and two of the four entries remain.
    EXPECT_EQ(array->popInt(), 0); // the reference, released
    EXPECT_FLOAT_EQ(array->popFloat(), -2.7f);
    EXPECT_EQ(array->count(), 2u);
}

TEST(PDFArray, IndexesPastTheEndFailTheBoundsCheck)
{
    Ref<PDFArray> array = arrayOf({number(1)});
    // Index 1 is the first one past a single entry. The empty arrays show that popping or looking
    // at the top fails in the same way as a wrong index.
    const std::function<void()> failures[] = {
        [&] { array->objectAtIndex(1); },
        [&] { array->intAtIndex(7); },
        [] { makeRef<PDFArray>()->pop(); },
        [] { makeRef<PDFArray>()->popInt(); },
        [] { makeRef<PDFArray>()->lastObject(); },
    };
    for (const auto& failure : failures)
        EXPECT_EQ(exceptionNameOf(failure), QStringLiteral("BoundsCheck Failed"));
    try {
        array->objectAtIndex(4);
    } catch (const PDFException& exception) {
        // The reason gives the array's length and the index asked for.
        EXPECT_EQ(exception.reason(), QStringLiteral("Array length 1 indexed by 4!"));
    }
}

TEST(PDFArray, BuildsFromTheStackAboveTheTopmostMark)
{
    Ref<PDFArray> stack = arrayOf({number(1), Ref<PDFObject>(PDFConstant::mark()), number(2), Ref<PDFObject>(PDFConstant::mark()),
                                   number(3), PDFName::nameWithString(QStringLiteral("x"))});
    // Takes the entries above the upper mark in their original order, and removes them and the
    // mark: 1, the lower mark and 2 stay behind.
    Ref<PDFArray> top = PDFArray::createFromArray(*stack);
    ASSERT_TRUE(top);
    EXPECT_EQ(written(*top), "[3 /x ]");
    EXPECT_EQ(stack->count(), 3u);
    Ref<PDFArray> next = PDFArray::createFromArray(*stack);
    EXPECT_EQ(written(*next), "[2]");
    // With no mark left the result is null and the 1 stays on the stack. The dictionary's builder
    // throws in that case.
    EXPECT_FALSE(PDFArray::createFromArray(*stack));
    EXPECT_EQ(stack->count(), 1u);
}

TEST(PDFArray, RectanglesFromAndToArrays)
{
    // The rectangle grows outward to whole units, 0.5 down to 0 and 10.5 up to 11, and is stored
    // as two corners, not as origin and size.
    EXPECT_EQ(written(*PDFArray::newFromRect(QRectF(0.5, 0.5, 10, 10))), "[0 0 11 11]");
    const Ref<PDFArray> reversed = arrayOf({number(10), number(20), number(0), number(5)});
    // The corners are not put in order: from (10, 20) to (0, 5) the size is -10 by -15, and
    // scaling keeps those signs.
    EXPECT_EQ(reversed->rect(), QRectF(10, 20, -10, -15));
    EXPECT_EQ(reversed->rectScaledBy(QSizeF(2, 3)), QRectF(20, 60, -20, -45));
    // An array too short to hold two corners gives an empty rectangle instead of a failed bounds
    // check.
    EXPECT_EQ(arrayOf({number(1)})->rect(), QRectF());
}

TEST(PDFDictionary, BuildsFromTheStackWithTheEarlierDuplicateWinning)
{
    Ref<PDFArray> stack = arrayOf({Ref<PDFObject>(PDFConstant::mark()), PDFName::nameWithString(QStringLiteral("K")), number(1),
                                   PDFName::nameWithString(QStringLiteral("K")), number(2),
                                   PDFName::nameWithString(QStringLiteral("L")), number(3)});
    Ref<PDFDictionary> dictionary = PDFDictionary::createFromArray(*stack);
    // Of the two values for K, the one deeper in the stack stays.
    EXPECT_EQ(dictionary->objectForKey(QStringLiteral("K"))->intValue(), 1);
    EXPECT_EQ(dictionary->objectForKey(QStringLiteral("L"))->intValue(), 3);
    // The mark is taken off together with the pairs.
    EXPECT_EQ(stack->count(), 0u);

    // Below its value, 5, stands the number 4 where a name is needed, and that counts as corrupt
    // data.
    Ref<PDFArray> numberKey = arrayOf({Ref<PDFObject>(PDFConstant::mark()), number(4), number(5)});
    EXPECT_EQ(exceptionNameOf([&] { PDFDictionary::createFromArray(*numberKey); }), QStringLiteral("PDF Corrupt"));
    // The pair itself is sound, but the stack runs out before a mark is found, so the failure is
    // that of the bounds check.
    Ref<PDFArray> noMark = arrayOf({PDFName::nameWithString(QStringLiteral("K")), number(5)});
    EXPECT_EQ(exceptionNameOf([&] { PDFDictionary::createFromArray(*noMark); }), QStringLiteral("BoundsCheck Failed"));
}

TEST(PDFObject, WritesWithTheSeparatorsTheNeighboursNeed)
{
    // Rect is set before Type, yet Type is written first.
    Ref<PDFDictionary> annotation = makeRef<PDFDictionary>();
    annotation->setObject(QStringLiteral("Rect"), arrayOf({number(1), number(2), number(3), number(4)}));
    annotation->setObject(QStringLiteral("Type"), PDFName::nameWithString(QStringLiteral("Annot")));
    Ref<PDFDictionary> ordered = makeRef<PDFDictionary>();
    // Set in the order Subtype, A, Type, but written as Type, Subtype, A: those two keys lead
    // whatever the order of setting.
    for (const char* key : {"Subtype", "A", "Type"})
        ordered->setObject(QLatin1String(key), Ref<PDFObject>(PDFConstant::null()));
    // Names, constants and references leave a space before the closing bracket, and numbers don't.
    // A whole real is written without its point, so 5.0f reads back as an integer.
    struct Case {
        Ref<PDFObject> value;
        QByteArray text;
    } cases[] = {
        {arrayOf({arrayOf({number(1), number(2)}), arrayOf({number(3), number(4)})}), "[ [1 2][3 4] ]"},
        {arrayOf({Ref<PDFObject>(PDFConstant::trueValue()), Ref<PDFObject>(PDFConstant::null())}), "[true null ]"},
        {arrayOf({makeRef<PDFXref>(3u, 0u, nullptr)}), "[ 3 0 R ]"},
        {makeRef<PDFArray>(), "[ ]"},
        {makeRef<PDFDictionary>(), "<< >>"},
        {annotation, "<</Type /Annot /Rect [1 2 3 4]>>"},
        {ordered, "<</Type null /Subtype null /A null >>"},
        {number(5), "5"},
        {makeRef<PDFNumber>(5.0f), "5"},
        {makeRef<PDFNumber>(-0.5f), "-0.5"},
        {PDFName::nameWithString(QString()), "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(*c.value), c.text);
    // Chained from what stands before: a number after a name needs a space, after "[" none.
    QByteArray text = "[";
    // Each call returns the last byte it wrote, and the next call takes that as the byte before it
    // to decide on a space: after '7' the name gets one.
    EXPECT_EQ(number(7)->appendToData(text, '['), '7');
    EXPECT_EQ(PDFName::appendName(QStringLiteral("N"), text, '7'), 'N');
    EXPECT_EQ(text, "[7 /N");
    EXPECT_EQ(PDFConstant::mark()->stringValue(), QStringLiteral("mark"));
    EXPECT_EQ(PDFConstant::mark()->objectType(), PDFObject::MarkKind);
}
