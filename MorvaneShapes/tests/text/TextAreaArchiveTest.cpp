// The text dictionary of a graphic: which text forms are written, how they are read back, and the
// text-position settings that travel with them.
#include "TestSupport.h"
#include "CanvasTestSupport.h"
#include "TextAreaTestSupport.h"

#include "archiving/PropertyListImportContext.h"
#include "styles/TextPositionStyleElement.h"

#include "AppKit/AttributedStringArchive.h"
#include "AppKit/Color.h"
#include "AppKit/TextAttributeValues.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace CanvasTest;
using namespace TextAreaTest;

namespace TextAreaArchiveTestDetail {

// The base of each text made by coloured(): font and alignment are the same throughout, so colour
// is what tells the runs apart.
const TextAttributes kHelvetica{{NSFontAttributeName, font(QStringLiteral("Helvetica"), 14)},
                                {NSParagraphStyleAttributeName, paragraph(NSCenterTextAlignment)}};

AttributedString coloured(const QString& text, const QList<std::pair<NSRange, Color>>& colours)
{
    // Characters outside the listed ranges get no colour attribute at all, which is not the same
    // as being black; an empty list leaves the whole text without one.
    AttributedString s(text, kHelvetica);
    for (const auto& [range, colour] : colours)
        s.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(colour), range);
    return s;
}

// A graphic on a canvas of the fixture, holding contents.
Ref<TextGraphic> onCanvas(CanvasFixture& f, const AttributedString& contents)
{
    Ref<TextGraphic> g = textGraphic();
    f.canvas->addGraphicToLayerIndex(g, 0);
    // Empty contents are not handed over, so readBack() starts from a text whose contents were
    // never set.
    if (contents.length() > 0)
        g->text->setContents(contents);
    return g;
}

// The optional matters to callers: comparing an empty one with a Color is false, so a character
// without colour never passes for a coloured one.
std::optional<Color> colourAt(TextArea* text, qsizetype index)
{
    return colorAttribute(text->contents()->attributeAtIndex(NSForegroundColorAttributeName, index));
}

// The dictionary read into a new graphic on a canvas, through a file's import context.
Ref<TextGraphic> readBack(CanvasFixture& f, const QVariantMap& dictionary, qint32 version = 6)
{
    Ref<TextGraphic> g = onCanvas(f, AttributedString());
    const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    context->setLoadingVersion(version);
    // The loading flag is on just while the dictionary is read, so callers get the text back in
    // its ordinary state.
    g->text->setIsLoading(true);
    g->text->loadPropertyListRepresentation(dictionary, context.get());
    g->text->setIsLoading(false);
    return g;
}

} // namespace TextAreaArchiveTestDetail

using namespace TextAreaArchiveTestDetail;

TEST(TextAreaArchive, AnEmptyTextWithDefaultSettingsWritesNothing)
{
    CanvasFixture f;
    Ref<TextGraphic> g = onCanvas(f, AttributedString());
    // On a canvas, a centred alignment is not enough to make an empty text write anything.
    g->text->_setHorizontalAlignment(TextArea::AlignCenter);
    EXPECT_TRUE(g->text->propertyListRepresentation().isEmpty());

    // Off a canvas there is no undo manager: the alignment is always written.
    Ref<TextGraphic> loose = textGraphic();
    loose->text->_setHorizontalAlignment(TextArea::AlignCenter);
    // Align holds the style code, 1 for centred. The exact comparison also shows that neither a
    // text form nor a padding is written.
    EXPECT_EQ(loose->text->propertyListRepresentation(), (QVariantMap{{QStringLiteral("Align"), qint64(1)}}));
}

TEST(TextAreaArchive, RTFCarriesPlainColoursAndTheArchiveTheRest)
{
    const Color red = Color::colorWithCalibratedRed(1, 0, 0);
    const Color halfBlue = Color::colorWithCalibratedRed(0, 0, 1, 0.5);
    // This green is given without an alpha, yet it needs the archive too, because it is a device
    // colour and not a calibrated one.
    const Color deviceGreen = Color::colorWithDeviceRed(0, 0.5, 0);
    struct Case {
        const char* what;
        AttributedString text;
        bool rtf;
        bool archive;
    };
    // Text is expected in all four cases. RTFD joins it where RTF alone would not bring the colour
    // back exactly: for an alpha of 0.5 and for a device colour.
    const Case cases[] = {
        {"black and red", coloured(QStringLiteral("black red"), {{{6, 3}, red}}), true, false},
        {"grey", coloured(QStringLiteral("grey"), {{{0, 4}, Color::colorWithCalibratedWhite(0.5)}}), true, false},
        {"half-transparent blue", coloured(QStringLiteral("red blue"), {{{0, 3}, red}, {{4, 4}, halfBlue}}), true, true},
        {"device green", coloured(QStringLiteral("green"), {{{0, 5}, deviceGreen}}), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasFixture f;
        Ref<TextGraphic> g = onCanvas(f, c.text);
        // The answer is wider than the method's name: it is also true for the device green, and it
        // agrees with whether the archive gets written.
        EXPECT_EQ(g->text->containsTransparentText(), c.archive);
        const QVariantMap written = g->text->propertyListRepresentation();
        EXPECT_EQ(written.contains(QStringLiteral("Text")), c.rtf);
        EXPECT_EQ(written.contains(QStringLiteral("RTFD")), c.archive);
        // The RTF is stored as a string, not as bytes; a reader that expects data under this key
        // would miss it.
        EXPECT_EQ(written.value(QStringLiteral("Text")).metaType(), QMetaType::fromType<QString>());

        Ref<TextGraphic> back = readBack(f, written);
        ASSERT_EQ(back->text->contents()->string(), c.text.string());
        // Each run reported for the source is compared at its first character with what came back,
        // so a colour that was merely close would fail.
        c.text.enumerateAttribute(NSForegroundColorAttributeName, {0, c.text.length()}, [&](const QVariant& v, NSRange r, bool*) {
            EXPECT_EQ(colourAt(back->text.get(), r.location), colorAttribute(v)) << "exactly, at " << r.location;
        });
        EXPECT_EQ(fontAttribute(back->text->contents()->attributesAtIndex(0)).fontName(), QStringLiteral("Helvetica"));
    }
    CanvasFixture f;
    EXPECT_FALSE(onCanvas(f, AttributedString())->text->containsTransparentText());
}

TEST(TextAreaArchive, AnAttachmentTravelsInTheArchiveAlone)
{
    CanvasFixture f;
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    // The encoded bytes are kept for the comparison below: the archive has to return the same file
    // contents, not just an image that looks alike.
    const QByteArray png = TestSupport::pngData(dot);
    AttributedString text(QStringLiteral("see "), kHelvetica);
    text.appendAttributedString(attributedStringWithAttachment(makeRef<TextAttachment>(QStringLiteral("dot.png"), png)));
    Ref<TextGraphic> g = onCanvas(f, text);
    const QVariantMap written = g->text->propertyListRepresentation();
    // With an attachment the RTF is dropped altogether, unlike the colour cases above, where both
    // forms are written side by side.
    EXPECT_FALSE(written.contains(QStringLiteral("Text")));
    ASSERT_TRUE(written.contains(QStringLiteral("RTFD")));

    Ref<TextGraphic> back = readBack(f, written);
    // Four characters of "see " plus the one character that stands for the attachment, which
    // therefore sits at index 4.
    ASSERT_EQ(back->text->contentsLength(), 5);
    const auto attachment = back->text->contents()->attributeAtIndex(NSAttachmentAttributeName, 4).value<Ref<TextAttachment>>();
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->contents(), png);
    EXPECT_EQ(attachment->image().size(), QSize(4, 4));
}

TEST(TextAreaArchive, TheTextFormsAreReadByTheirRules)
{
    CanvasFixture f;
    const Color halfRed = Color::colorWithCalibratedRed(1, 0, 0, 0.5);
    // This dictionary holds both forms of "abc". Most cases below change one of its keys, so the
    // result shows which form the reader chose.
    const QVariantMap transparent = onCanvas(f, coloured(QStringLiteral("abc"), {{{0, 3}, halfRed}}))->text->propertyListRepresentation();
    const QVariantMap longer = onCanvas(f, coloured(QStringLiteral("abcdef"), {}))->text->propertyListRepresentation();
    const QByteArray dictionaryArchive = archivedDataWithRootObject(QVariant(QVariantMap{{QStringLiteral("k"), 1}}));
    // An archive naming a class the text archive does not know: refused before anything is made.
    QByteArray unknownClass = transparent.value(QStringLiteral("RTFD")).toByteArray();
    // Without this check the replacement could find nothing, and the case would then be testing an
    // intact archive.
    ASSERT_TRUE(unknownClass.contains("NSAttributedString"));
    // Both names are 18 characters long, so any length stored in the archive still fits and the
    // class name is all that is wrong.
    unknownClass.replace("NSAttributedString", "NSDistantObjectXYZ");
    struct Case {
        const char* what;
        QVariantMap dictionary;
        QString text;           // what the contents hold afterwards
        bool translucent;       // whether "abc" came back half red
    };
    // The dictionary is taken by value, so a case can change its copy without touching the one
    // shared by the others.
    const auto with = [](QVariantMap d, const QString& key, const QVariant& value) {
        d.insert(key, value);
        return d;
    };
    // The archive wins when it holds an attributed string and the RTF is unusable or has the same
    // length. Otherwise the RTF is taken: in the first case it has 6 characters against the
    // archive's 3. With neither form usable, the contents stay as they were.
    const Case cases[] = {
        {"lengths differ: the RTF alone", with(transparent, QStringLiteral("Text"), longer.value(QStringLiteral("Text"))),
         QStringLiteral("abcdef"), false},
        {"the archive alone", with(transparent, QStringLiteral("Text"), QVariant()), QStringLiteral("abc"), true},
        {"an archive that is not data", with(transparent, QStringLiteral("RTFD"), QStringLiteral("abc")), QStringLiteral("abc"), false},
        {"an archive of a dictionary", with(transparent, QStringLiteral("RTFD"), dictionaryArchive), QStringLiteral("abc"), false},
        {"an archive of an unknown class", with(transparent, QStringLiteral("RTFD"), unknownClass), QStringLiteral("abc"), false},
        {"text that is not RTF", with(transparent, QStringLiteral("Text"), QStringLiteral("plain words")), QStringLiteral("abc"), true},
        {"neither form", QVariantMap{{QStringLiteral("Text"), 5}}, QStringLiteral("kept"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from "kept" makes a load that changes nothing visible; an empty start could not
        // tell it from a load that cleared the text.
        Ref<TextGraphic> g = onCanvas(f, coloured(QStringLiteral("kept"), {}));
        const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
        g->text->loadPropertyListRepresentation(c.dictionary, context.get());
        EXPECT_EQ(g->text->contents()->string(), c.text);
        // Both forms read "abc", so the string alone cannot tell them apart; the half-transparent
        // red comes back from the archive alone.
        EXPECT_EQ(colourAt(g->text.get(), 0) == halfRed, c.translucent);
    }
}

TEST(TextAreaArchive, TextPositionSettingsAndHyphenationRoundTrip)
{
    CanvasFixture f;
    Ref<TextGraphic> g = onCanvas(f, coloured(QStringLiteral("words"), {}));
    g->text->setPaddingAroundTextInPixels(7);
    // Zero differs from the 5 a new graphic has, so it must be written: a version 6 dictionary
    // without the key reads back as 5.
    g->text->setVerticalPadding(0);
    g->text->_setHorizontalAlignment(TextArea::AlignRight);
    g->text->makeContentsUseHorizontalAlignment();
    g->text->setHyphenationFactor(0.5f);
    const QVariantMap written = g->text->propertyListRepresentation();
    EXPECT_EQ(written.value(QStringLiteral("Pad")), QVariant(qint64(7)));
    EXPECT_EQ(written.value(QStringLiteral("VerticalPad")), QVariant(qint64(0)));
    EXPECT_EQ(written.value(QStringLiteral("Align")), QVariant(qint64(2)));
    EXPECT_EQ(written.value(QStringLiteral("Hyphenation")), QVariant(0.5));

    Ref<TextGraphic> back = readBack(f, written);
    EXPECT_EQ(back->text->paddingAroundTextInPixels(), 7u);
    EXPECT_EQ(back->text->verticalPadding(), 0u);
    EXPECT_EQ(back->text->horizontalAlignment(), TextArea::AlignRight);
    // 0.5 is exact both as a float and as a double, so the trip through the dictionary's double
    // loses nothing and equality is fair.
    EXPECT_EQ(back->text->hyphenationFactor(), 0.5f);
    EXPECT_TRUE(back->text->allowsHyphenation());

    // A hostile padding is held to the element's limits.
    Ref<TextGraphic> hostile = readBack(f, {{QStringLiteral("Pad"), qint64(-3)}, {QStringLiteral("VerticalPad"), qint64(1) << 40}});
    EXPECT_EQ(hostile->text->paddingAroundTextInPixels(), 0u);
    // The value is 2 to the power 40, whose low 32 bits are all zero. Narrowing it before applying
    // the limit would give 0 instead of the maximum.
    EXPECT_EQ(hostile->text->verticalPadding(), quint32(TextPositionStyleElement::kMaxPadding));
}

TEST(TextAreaArchive, OldDocumentsWithoutVerticalPaddingHadNone)
{
    struct Case {
        qint32 version;
        QVariantMap dictionary;
        quint32 verticalPadding;
    };
    // The version matters just when the key is missing: before 6 that means 0, from 6 on it means
    // the usual 5. A stored 3 is taken as it is, even in version 5.
    const Case cases[] = {
        {5, {}, 0},
        {4, {}, 0},
        {6, {}, 5},
        {5, {{QStringLiteral("VerticalPad"), qint64(3)}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CanvasFixture f;
        EXPECT_EQ(readBack(f, c.dictionary, c.version)->text->verticalPadding(), c.verticalPadding);
    }
    // Copies and the clipboard carry no version: the graphic keeps its padding.
    CanvasFixture f;
    Ref<TextGraphic> g = onCanvas(f, AttributedString());
    g->text->loadTextPositionAttributesFromDictionary({}, nullptr);
    EXPECT_EQ(g->text->verticalPadding(), 5u);
}
