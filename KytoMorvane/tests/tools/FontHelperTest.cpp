// The font commands on whole graphics and the font manager's view of the selection: what the
// graphics' texts push into the font manager (fonts, mixed flags, alignment, kerning, colour),
// Copy Font and Paste Font through the font pasteboard with their undo step, and the check marks
// of Underline and Outline.
#include "CanvasViewTestSupport.h"

#include "tools/FontHelper.h"
#include "tools/KMFontManager.h"

#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/FontPasteboard.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

Font fontNamed(const char* name, qreal size = 12)
{
    return Font::fontWithName(QString::fromLatin1(name), size);
}

// The font goes in last, so it replaces a font entry that the extra attributes might carry.
TextAttributes fontHelperAttributes(const Font& font, const QVariantMap& more = {})
{
    TextAttributes attributes = more;
    attributes.insert(NSFontAttributeName, QVariant::fromValue(font));
    return attributes;
}

// A canvas of shapes whose texts are given; the font manager starts from its empty state.
struct FontHelperCanvas {
    ViewFixture f;
    // Shapes are 80 wide and start 90 apart, at x 20, 110, 200 and so on, so they never overlap.
    ShapedGraphic* add(const QString& text, const TextAttributes& attributes = {})
    {
        ShapedGraphic* shape = f.add(rectangle(QRectF(20 + 90 * count++, 20, 80, 40)));
        UndoManager* undo = shape->undoManager();
        // Filling in the text is setup, not a user's step. Registration is off just around it and
        // must be switched on again, since the tests read undo names and undo the commands that
        // follow.
        undo->disableUndoRegistration();
        shape->textArea()->setContents(AttributedString(text, attributes));
        undo->enableUndoRegistration();
        return shape;
    }
    int count = 0;
};

// Reads the font from the stored text itself, so a test sees what a command did to the characters
// and not what the font manager shows.
Font fontOf(ShapedGraphic* shape, qsizetype index = 0)
{
    return fontAttribute(shape->textArea()->contents()->attributesAtIndex(index));
}

} // namespace

TEST(FontHelper, TheFontManagerShowsTheFirstFontAndWhetherTheGraphicsMixFonts)
{
    FontHelperCanvas c;
    const Font helvetica = fontNamed("Helvetica");
    ShapedGraphic* plainA = c.add(QStringLiteral("one"), fontHelperAttributes(helvetica));
    ShapedGraphic* plainB = c.add(QStringLiteral("two"), fontHelperAttributes(helvetica));
    ShapedGraphic* times = c.add(QStringLiteral("three"), fontHelperAttributes(fontNamed("Times-Roman")));
    ShapedGraphic* bare = c.add(QString()); // no text, no default font information
    // The order of the graphics matters. A graphic without a font counts as a difference once a
    // font has been found, but is passed over when it comes first: {plainA, bare} is mixed, {bare,
    // plainA} is not.
    const struct {
        const char* name;
        QList<Graphic*> graphics;
        QString font; // empty: none
        bool multiple;
    } cases[] = {
        {"same fonts", {plainA, plainB}, QStringLiteral("Helvetica"), false},
        {"two fonts", {plainA, times}, QStringLiteral("Helvetica"), true},
        {"text first, then no font", {plainA, bare}, QStringLiteral("Helvetica"), true},
        {"no font first, then text", {bare, plainA}, QStringLiteral("Helvetica"), false},
    };
    // The manager is shared, so every row starts from the state the previous one left. The last
    // row follows two mixed ones and so also checks that the flag is cleared again.
    KMFontManager& fonts = KMFontManager::sharedFontManager();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FontHelper::fontHelper().updateFontManagerForGraphics(row.graphics);
        EXPECT_EQ(fonts.selectedFont().fontName(), row.font);
        EXPECT_EQ(fonts.isMultiple(), row.multiple);
    }
}

TEST(FontHelper, NoGraphicsAndEmptyTextsPushOnlyWhatTheyHave)
{
    FontHelperCanvas c;
    KMFontManager& fonts = KMFontManager::sharedFontManager();
    int alignmentPosts = 0;
    int kerningPosts = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The handlers capture the local counters by reference, so the observer has to be removed
    // before this test returns.
    center.addObserver(&c, KMAlignmentDidChangeNotification, nullptr, [&](const Notification&) { ++alignmentPosts; });
    center.addObserver(&c, KMKerningDidChangeNotification, nullptr, [&](const Notification&) { ++kerningPosts; });

    // Values that differ from the empty state, so that the update with no graphics has something
    // to clear or, for the line spacing, something to leave alone.
    fonts.setInterLineSpacing(5, false);
    fonts.setAlignment(2, true);
    fonts.setKerningStates({1.5});
    // The setters above may have posted already; counting starts at the update itself.
    alignmentPosts = kerningPosts = 0;
    FontHelper::fontHelper().updateFontManagerForGraphics({});
    EXPECT_TRUE(fonts.selectedFont().isNull());
    EXPECT_FALSE(fonts.isMultiple());
    EXPECT_EQ(fonts.interLineSpacing(), 5) << "no paragraph style found: the spacing stays";
    EXPECT_EQ(fonts.alignment(), 0u);
    EXPECT_FALSE(fonts.isAlignmentMultiple());
    EXPECT_TRUE(fonts.kerningStates().empty());
    EXPECT_FALSE(fonts.fontColor().has_value());
    EXPECT_EQ(alignmentPosts, 1);
    EXPECT_EQ(kerningPosts, 1);
    FontHelper::fontHelper().updateFontManagerForGraphics({});
    EXPECT_EQ(alignmentPosts, 1) << "the same state twice posts once";
    EXPECT_EQ(kerningPosts, 1);

    // An empty text gives its alignment and nothing else; a kerned text its kerning values.
    ShapedGraphic* empty = c.add(QString());
    // An empty text has no characters to carry a paragraph style, so the alignment is set on the
    // text area.
    empty->textArea()->setHorizontalAlignment(TextArea::AlignRight);
    ShapedGraphic* kerned = c.add(QStringLiteral("kern"),
                                  fontHelperAttributes(fontNamed("Helvetica"), {{NSKernAttributeName, 2.0},
                                                                                {NSForegroundColorAttributeName, QVariant::fromValue(Color::redColor())}}));
    FontHelper::fontHelper().updateFontManagerForGraphics({empty, kerned});
    // The empty text adds no kerning value of its own, not even a zero, so 2.0 stands alone.
    EXPECT_EQ(fonts.kerningStates(), (KMFontManager::KerningStates{2.0}));
    EXPECT_EQ(fonts.fontColor(), std::optional<Color>(Color::redColor()));
    FontHelper::fontHelper().updateFontManagerForGraphics({empty});
    // The text area's own alignment constant arrives in the manager as the matching AppKit one,
    // held as an unsigned number.
    EXPECT_EQ(fonts.alignment(), unsigned(NSRightTextAlignment));
    center.removeObserver(&c);
}

TEST(FontHelper, CopyFontAndPasteFontCarryTheFirstFontToEveryTextAsOneUndoStep)
{
    FontHelperCanvas c;
    ShapedGraphic* empty = c.add(QString());
    ShapedGraphic* source = c.add(QStringLiteral("source"), fontHelperAttributes(fontNamed("Courier-Bold", 20)));
    ShapedGraphic* target = c.add(QStringLiteral("target text"), fontHelperAttributes(fontNamed("Helvetica")));
    UndoManager* undo = target->undoManager();
    FontHelper& helper = FontHelper::fontHelper();

    Pasteboard fontBoard = FontPasteboard::fontPasteboard();
    // The font pasteboard outlives a single test, so it is emptied first; otherwise the paste
    // below could succeed with an older font.
    fontBoard.declareTypes({}); // whatever an earlier copy of the process left there
    EXPECT_FALSE(helper.pasteFontToGraphics({target}, undo)) << "nothing on the font pasteboard";
    helper.copyFontFromGraphics({empty});
    EXPECT_TRUE(FontPasteboard::readFont(FontPasteboard::fontPasteboard()).isNull()) << "no text with a font: nothing copied";
    // Neither the refused paste nor the copy may name an undo step.
    EXPECT_TRUE(undo->undoActionName().isEmpty());

    // The empty shape is passed over and the source gives the font, Courier-Bold at 20 points; the
    // target's Helvetica comes later and is ignored.
    helper.copyFontFromGraphics({empty, source, target});
    // An empty shape among the targets does not make the paste fail, as long as the font can go to
    // another one.
    ASSERT_TRUE(helper.pasteFontToGraphics({target, empty}, undo));
    EXPECT_EQ(fontOf(target).fontName(), QStringLiteral("Courier-Bold"));
    // Index 7 is the first letter of the second word in "target text". Together with the check at
    // index 0 it shows that the paste reaches beyond the first character.
    EXPECT_EQ(fontOf(target, 7).pointSize(), 20);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Paste Font"));
    // A single undo has to bring the old font back, which shows that the paste was registered as
    // one step.
    undo->undo();
    EXPECT_EQ(fontOf(target).fontName(), QStringLiteral("Helvetica"));
}

TEST(FontHelper, UnderlineAndOutlineMarksFollowTheFirstTextAndCommandsNameTheirUndo)
{
    FontHelperCanvas c;
    ShapedGraphic* empty = c.add(QString());
    ShapedGraphic* plain = c.add(QStringLiteral("plain"), fontHelperAttributes(fontNamed("Helvetica")));
    ShapedGraphic* underlined = c.add(QStringLiteral("under"), fontHelperAttributes(fontNamed("Helvetica"), {{NSUnderlineStyleAttributeName, 1}}));
    FontHelper& helper = FontHelper::fontHelper();
    // The same shapes are asked about in two orders. The empty one is skipped both times, so the
    // answer changes with whichever text comes next.
    EXPECT_FALSE(helper.isTextUnderlinedForGraphics({empty, plain, underlined})) << "the first text with characters decides";
    EXPECT_TRUE(helper.isTextUnderlinedForGraphics({empty, underlined, plain}));
    EXPECT_FALSE(helper.isTextUnderlinedForGraphics({empty}));

    UndoManager* undo = plain->undoManager();
    // The sender carries the state the menu item shows before the command, so Off asks for the
    // attribute to be switched on.
    FontHelper::CommandSender off(FontChangeSender::State::Off);
    helper.underline(off, {plain}, undo);
    EXPECT_TRUE(helper.isTextUnderlinedForGraphics({plain}));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Set Underline"));
    helper.outline(off, {plain}, undo);
    EXPECT_TRUE(helper.isTextOutlinedForGraphics({plain}));

    // A command that changes nothing (no graphic has text) leaves the previous step's name.
    helper.turnOffKerning({empty}, undo);
    // "Set Outline" is the name left by the last command that did change a text; both calls on the
    // empty shape must keep it.
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Set Outline"));
    helper.underline(off, {empty}, undo);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Set Outline"));

    // Bold through the font manager's command, as the Format menu sends it.
    KMFontManager& fonts = KMFontManager::sharedFontManager();
    // The trait has to be set on the manager before changeFont, because the manager is passed as
    // the sender and is where the command learns what to change.
    fonts.addFontTrait(NSBoldFontMask);
    helper.changeFont(fonts, {plain}, undo);
    EXPECT_EQ(fontOf(plain).fontName(), QStringLiteral("Helvetica-Bold"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Set Font"));
}
