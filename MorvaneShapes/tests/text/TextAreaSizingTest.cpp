// How large a text area's text needs to be, and how it fits its bounds to it.
#include "CanvasTestSupport.h"
#include "TextAreaTestSupport.h"

#include "text/MouseTipTextSize.h"

#include "AppKit/Font.h"
#include "KytoAppKit/KAMouseTipWindow.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>

using namespace TextAreaTest;

namespace {

// Sets the resizing flow before the caller adds contents, so the first string set already moves
// the text's bounds and sends a notice. With the default flow of textGraphic() neither happens.
Ref<TextGraphic> fittingGraphic(bool wraps)
{
    Ref<TextGraphic> g = textGraphic();
    g->position()->setTextFlow(TextArea::FlowResizeGraphic);
    g->position()->setAutoWrap(wraps);
    return g;
}

// The font's own measure of the word, rounded up to whole points. The tests add 10 to it, 5 of
// padding on each side, and allow 1 point of difference from the layout.
qreal widthOf(const QString& word, const Font& f)
{
    return std::ceil(f.widthOfString(word));
}

} // namespace

TEST(TextAreaSizing, AnEmptyTextNeedsItsMinimumPlusThePaddings)
{
    Ref<TextGraphic> g = textGraphic();
    // Width 2 + 5 + 5 = 12 and height 12 + 5 + 5 = 22: the minimum size checked next, with padding
    // on all four sides. The 100 points offered do not widen an empty text.
    EXPECT_EQ(g->text->requiredSize(100), QSizeF(12, 22));
    EXPECT_EQ(g->text->minSize(), QSizeF(2, 12));
    EXPECT_EQ(looseText()->requiredSize(100), QSizeF(12, 12)) << "no graphic: no vertical padding";
}

TEST(TextAreaSizing, ALineCountsItsOwnWidthWhateverItsAlignment)
{
    const Font helvetica = Font::fontWithName(QStringLiteral("Helvetica"), 12);
    for (NSTextAlignment alignment : {NSLeftTextAlignment, NSCenterTextAlignment, NSRightTextAlignment}) {
        SCOPED_TRACE(int(alignment));
        Ref<TextGraphic> g = textGraphic();
        // Without a width limit a centred or right-aligned line could stand far from the left.
        // Reporting its right edge would then count the empty space before it.
        g->position()->setAutoWrap(false);
        Text* text = g->text.get();
        text->setContents(AttributedString(QStringLiteral("Organisation"), {{NSFontAttributeName, QVariant::fromValue(helvetica)},
                                                                           {NSParagraphStyleAttributeName, paragraph(alignment)}}));
        text->setBounds(QRectF(0, 0, 40, 40));
        // At the bounds' width an unwrapped text is laid out without limit.
        const QSizeF size = text->requiredSize(40);
        EXPECT_NEAR(size.width(), widthOf(QStringLiteral("Organisation"), helvetica) + 10, 1);
    }
}

TEST(TextAreaSizing, AnIndentedLineReportsItsRightEdge)
{
    const Font helvetica = Font::fontWithName(QStringLiteral("Helvetica"), 12);
    // Each call builds a graphic of its own, so the second measurement owes nothing to the first.
    // The 300 points leave room for the word and its indent on one line.
    const auto sizeWithIndent = [&](qreal indent) {
        Ref<TextGraphic> g = textGraphic();
        g->text->setContents(AttributedString(QStringLiteral("Indented"), {{NSFontAttributeName, QVariant::fromValue(helvetica)},
                                                                          {NSParagraphStyleAttributeName, paragraph(NSLeftTextAlignment, indent)}}));
        g->text->setBounds(QRectF(0, 0, 300, 40));
        return g->text->realSize().width();
    };
    const qreal plain = sizeWithIndent(0);
    EXPECT_NEAR(plain, widthOf(QStringLiteral("Indented"), helvetica) + 10, 1);
    // An indent is space the line needs, unlike the slack in front of a centred line, so its 20
    // points are added to the width.
    EXPECT_NEAR(sizeWithIndent(20), plain + 20, 1);
}

TEST(TextAreaSizing, EachParagraphIsMeasuredByItsOwnAlignment)
{
    // A centred paragraph, then an indented one: the indented line still reports its right edge.
    const Font helvetica = Font::fontWithName(QStringLiteral("Helvetica"), 12);
    const QVariant f = QVariant::fromValue(helvetica);
    AttributedString contents(QStringLiteral("Centred\n"), {{NSFontAttributeName, f}, {NSParagraphStyleAttributeName, paragraph(NSCenterTextAlignment)}});
    contents.appendAttributedString(AttributedString(QStringLiteral("Indented"), {{NSFontAttributeName, f},
                                                                                 {NSParagraphStyleAttributeName, paragraph(NSLeftTextAlignment, 20)}}));
    Ref<TextGraphic> g = textGraphic();
    g->text->setContents(contents);
    g->text->setBounds(QRectF(0, 0, 300, 40));
    // In a layout 300 - 10 = 290 points wide the centred word ends past the middle, beyond the end
    // of the indented one. Counting its right edge would give a larger width than the one expected
    // here.
    EXPECT_NEAR(g->text->realSize().width(), widthOf(QStringLiteral("Indented"), helvetica) + 20 + 10, 1);
}

TEST(TextAreaSizing, AWrappingTextIsLaidOutAtTheBoundsLessThePadding)
{
    Ref<TextGraphic> g = textGraphic();
    Text* text = g->text.get();
    text->setContents(QStringLiteral("many words that cannot stand on one line of ninety points"));
    text->setBounds(QRectF(0, 0, 100, 40));
    EXPECT_LE(text->realSize().width(), 100);
    EXPECT_GT(text->realSize().width(), 60);
    EXPECT_GT(text->realSize().height(), 3 * 12);
    // The lines are held against the 90 points of the layout, 100 less 5 on each side, while
    // realSize() includes the padding and may reach 100.
    EXPECT_LE(text->actualRectUsed().right(), 90);
}

TEST(TextAreaSizing, ATextTallerThanAnyCanvasIsLaidOutAgainInATallerContainer)
{
    Ref<TextGraphic> g = textGraphic();
    Text* text = g->text.get();
    text->setContents(AttributedString(QStringLiteral("Big"), {{NSFontAttributeName, font("Helvetica", 8000)}}));
    EXPECT_EQ(text->maxSize(), QSizeF(5000, 5000)) << "a graphic on no canvas";
    // A line at 8000 points is higher than the 5000 of the largest container, so one layout could
    // not place it. The height above 5000 shows the taller second one.
    const QSizeF size = text->requiredSize(20000);
    EXPECT_GT(size.height(), 5000);
    EXPECT_GT(size.width(), 100);
}

TEST(TextAreaSizing, TheCanvasBoundsTheLayout)
{
    CanvasTest::CanvasFixture f;
    f.canvas->setCanvasSize(QSizeF(300, 200));
    Ref<TextGraphic> g = textGraphic();
    f.canvas->addGraphicToLayerIndex(g, 0);
    g->text->setBounds(QRectF(0, 0, 100, 500));
    // Each dimension is chosen by itself: the width is the larger of 300 and 100 - 10 = 90, the
    // height the larger of 200 and 500 - 10 = 490.
    EXPECT_EQ(g->text->maxSize(), QSizeF(300, 490)) << "the larger of the canvas and the bounds less the paddings";
}

TEST(TextAreaSizing, MinimumHeightIsTheTallestRun)
{
    Ref<Text> text = looseText();
    AttributedString runs(QStringLiteral("plain "));
    runs.appendAttributedString(AttributedString(QStringLiteral("big"), {{NSFontAttributeName, font("Helvetica", 30)}}));
    // The runs cover characters 0 to 5, 6 to 8 and, for the picture, the single character 9. The
    // ranges below each take in one run more.
    runs.appendAttributedString(picture(8, 50));
    text->setContents(runs);
    EXPECT_EQ(text->_minimumHeightForRange({0, 6}), 4) << "a run without font counts nothing";
    const Font big = Font::fontWithName(QStringLiteral("Helvetica"), 30);
    // The descender is negative, so rounding it down and the ascender up leaves enough height for
    // both.
    EXPECT_EQ(text->_minimumHeightForRange({0, 9}), std::ceil(big.ascender()) - std::floor(big.descender()));
    EXPECT_EQ(text->_minimumHeightForRange({0, 10}), 50);
    EXPECT_EQ(text->minSize(), QSizeF(2, 50));
}

TEST(TextAreaSizing, DuringTheSizeNoticeEverySizeAskedIsTheOneJustStored)
{
    Ref<TextGraphic> g = fittingGraphic(true);
    Text* text = g->text.get();
    text->setBounds(QRectF(0, 0, 120, 20));
    text->setContents(QStringLiteral("two\nlines"));
    ASSERT_FALSE(g->notices.isEmpty());
    const SizeNotice notice = g->notices.last();
    // Fresh layouts at 50 and at 900 could give two different sizes. While the notice runs both
    // answers are the stored size, so a graphic that asks again gets the numbers it was told
    // about.
    EXPECT_EQ(notice.sizeAskedAt50, text->realSize());
    EXPECT_EQ(notice.sizeAskedAt900, text->realSize());
    EXPECT_EQ(notice.textBounds, QRectF(0, 0, 120, text->realSize().height())) << "a wrapping text keeps its width";
    // 12 less the paddings of 10 leaves the minimum width of 2, so the answer is 12 again.
    EXPECT_EQ(text->requiredSize(12).width(), 12) << "after the notice sizes are measured again";
}

TEST(TextAreaSizing, GrowingAroundTheAnchor)
{
    struct Case {
        const char* name;
        NSTextAlignment alignment;
        bool keep;
        qreal expectedX;
    };
    // A 50-point box with paddings of 5 grows a 40-point text at x 100 to 60 points.
    const Case cases[] = {
        {"centred, keeping the centre", NSCenterTextAlignment, true, 90},
        {"centred, keeping the left edge", NSCenterTextAlignment, false, 100},
        {"right, keeping the right edge", NSRightTextAlignment, true, 80},
        {"left", NSLeftTextAlignment, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<TextGraphic> g = fittingGraphic(false);
        Text* text = g->text.get();
        text->setIsLoading(true);
        text->setContents(picture(50, 10, {{NSParagraphStyleAttributeName, paragraph(c.alignment)}}));
        text->setBounds(QRectF(100, 10, 40, 30));
        text->setIsLoading(false); // fits once, keeping the left edge
        // The fit at the end of loading has already widened the bounds, so they go back to 40
        // points and its notice is dropped. Only the explicit call below is counted.
        text->setBounds(QRectF(100, 10, 40, 30));
        g->notices.clear();
        text->resizeIfNeededAndKeepOrigin(c.keep);
        ASSERT_EQ(g->notices.size(), 1);
        EXPECT_EQ(text->bounds().width(), 60);
        // Centre: 100 + 20 = 120, less half of 60, gives 90. Right: the edge at 140 less 60 gives
        // 80. The other two cases keep x at 100.
        EXPECT_EQ(text->bounds().x(), c.expectedX);
        EXPECT_EQ(text->bounds().y(), 10) << "the top edge stays";
    }
}

TEST(TextAreaSizing, ARightToLeftTextGrowsLeftwards)
{
    Ref<TextGraphic> g = fittingGraphic(false);
    Text* text = g->text.get();
    EXPECT_FALSE(text->isRightToLeft());
    text->setIsLoading(true);
    text->setContents(QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05e9\u05dc\u05d5\u05dd"));
    text->setBounds(QRectF(100, 0, 20, 30));
    text->setIsLoading(false);
    EXPECT_TRUE(text->isRightToLeft());
    EXPECT_GT(text->bounds().width(), 20);
    // The right edge starts at 100 + 20 = 120 and is the fixed side, so the added width moves x to
    // the left.
    EXPECT_FLOAT_EQ(text->bounds().right(), 120);

    text->setContents(QString());
    EXPECT_TRUE(text->isRightToLeft()) << "an empty text repeats the last answer";
}

TEST(TextAreaSizing, LoadingBlocksResizingUntilItEnds)
{
    Ref<TextGraphic> g = fittingGraphic(true);
    Text* text = g->text.get();
    text->setIsLoading(true);
    text->setBounds(QRectF(0, 0, 80, 10));
    text->setContents(QStringLiteral("a text of several words\nand two paragraphs"));
    // An explicit request and a bracketed edit of the storage are held back too, not just the
    // setters.
    text->resizeIfNeeded();
    text->contents()->beginEditing();
    text->contents()->replaceCharactersInRange({0, 1}, QStringLiteral("A"));
    text->contents()->endEditing();
    EXPECT_EQ(text->bounds(), QRectF(0, 0, 80, 10));
    EXPECT_TRUE(g->notices.isEmpty());
    EXPECT_EQ(text->realSize(), QSizeF(0, 0)) << "nothing was measured";
    text->setIsLoading(false);
    // However many changes were held back, ending the load fits once. The wrapping text keeps its
    // 80 points and only its height grows.
    EXPECT_EQ(g->notices.size(), 1);
    EXPECT_EQ(text->bounds().width(), 80);
    EXPECT_GT(text->bounds().height(), 30);
}

TEST(TextAreaSizing, OnlyAFittingTextMovesItsBounds)
{
    Ref<TextGraphic> g = textGraphic();
    Text* text = g->text.get();
    text->setBounds(QRectF(0, 0, 30, 10));
    text->setContents(QStringLiteral("a text longer than thirty points"));
    EXPECT_EQ(text->bounds(), QRectF(0, 0, 30, 10));
    EXPECT_TRUE(g->notices.isEmpty());
    // 30 points less the padding leave 20 for the lines, so the text breaks and needs more than
    // the 10 points of height its bounds keep.
    EXPECT_GT(text->realSize().height(), 10) << "the size is still measured";
}

TEST(TextAreaMouseTip, TheTipIsTheWidestLineWithItsMargins)
{
    // The margins add 14 to the width and 6 to the height: 83.2 + 14 = 97.2, rounded up to 98, and
    // 30 + 6 = 36.
    EXPECT_EQ(MouseTipTextSize::tipSize(83.2, 30), QSizeF(98, 36));
    EXPECT_EQ(KAMouseTipWindow::textSizeFunction(), &MouseTipTextSize::sizeOfText) << "installed when the library loads";
    const QSizeF one = MouseTipTextSize::sizeOfText(QStringLiteral("45\u00b0"), QGuiApplication::font());
    const QSizeF two = MouseTipTextSize::sizeOfText(QStringLiteral("x: 12 pt\nwidth: 1200 pt"), QGuiApplication::font());
    EXPECT_GT(one.width(), 14);
    EXPECT_GT(two.width(), one.width());
    // The margin of 6 is taken off before the line height is multiplied and put back after, since
    // it occurs once whatever the number of lines. The factor 1.5 tolerates line spacing that is
    // not exactly double.
    EXPECT_GT(two.height(), 1.5 * (one.height() - 6) + 6);
    EXPECT_EQ(KAMouseTipWindow::tipSizeForTitle(QStringLiteral("45\u00b0")),
              QSize(int(std::ceil(one.width())), int(std::ceil(one.height()))));
}
