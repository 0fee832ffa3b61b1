// The text area's drawing, hit tests, run export and legacy picture output.
#include "LogCapture.h"
#include "TextDrawingTestSupport.h"

#include "AppKit/Color.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextAttributeValues.h"
#include "Foundation/MacRomanEncoding.h"
#include "Graphics/PictReader.h"
#include "Graphics/QuickDraw.h"
#include "geometry/KMGeometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace PaintTest;
using namespace TextAreaTest;
using namespace TextDrawingTest;

namespace TextAreaDrawingTestDetail {

AttributedString helloAt(qreal size, NSTextAlignment alignment = NSLeftTextAlignment)
{
    return AttributedString(QStringLiteral("Hello"), styled(QStringLiteral("Helvetica"), size, alignment));
}

// The shifts a probe view counted while the text drew itself at scale.
int drawProbe(TextArea* text, double scale, const std::function<void(ProbeView&)>& prepare = {})
{
    // The image is nothing more than a surface for the painter. Its pixels are not looked at, and
    // the result is the count taken from the view before view, painter and image go out of scope.
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    ProbeView view(&painter, scale);
    // An empty std::function throws when called, so the default is tested before use. A given one
    // runs before the drawing, which lets a test set the view's editing state first.
    if (prepare)
        prepare(view);
    text->drawInView(&view);
    return view.shifts;
}

} // namespace TextAreaDrawingTestDetail

using namespace TextAreaDrawingTestDetail;

TEST(TextAreaDrawing, TextLessThanOneDevicePixelHighIsNotDrawn)
{
    Ref<DrawnText> g = drawnText(QRectF(0, 0, 200, 40), helloAt(12));
    const qreal height = g->text->textBounds().height();
    // The scales below are derived from the measured height, so the test does not depend on font
    // metrics. For a height of 14, 0.9 / 14 makes the text 0.9 device pixels high and draws
    // nothing, while 1.0 / 14 makes it one pixel high and draws it.
    ASSERT_GT(height, 1);
    EXPECT_EQ(drawProbe(g->text.get(), 0.9 / height), 0);
    EXPECT_EQ(drawProbe(g->text.get(), 1.0 / height), 1);

    // Empty contents draw nothing even at full scale, where the height limit for small text is not
    // what stops them.
    Ref<DrawnText> empty = drawnText(QRectF(0, 0, 200, 40), AttributedString());
    EXPECT_EQ(drawProbe(empty->text.get(), 1), 0);
    g->text->drawInView(nullptr); // no view: nothing, and no crash
}

TEST(TextAreaDrawing, TheTextBeingEditedInAViewIsLeftToItsEditor)
{
    Ref<DrawnText> g = drawnText(QRectF(0, 0, 200, 40), helloAt(12));
    Ref<DrawnText> other = drawnText(QRectF(0, 0, 200, 40), helloAt(12));
    // The first and third probes name the same graphic in editing and differ in editor alone. With
    // g's own text as the editor the drawing is skipped, and with the text of the other graphic it
    // goes ahead. The middle probe leaves both fields as a new view has them.
    EXPECT_EQ(drawProbe(g->text.get(), 1, [&](ProbeView& v) { v.editing = g.get(); v.editor = g->text.get(); }), 0);
    EXPECT_EQ(drawProbe(g->text.get(), 1), 1) << "another view draws it";
    EXPECT_EQ(drawProbe(g->text.get(), 1, [&](ProbeView& v) { v.editing = g.get(); v.editor = other->text.get(); }), 1)
        << "the view's editor serves another text";
}

namespace TextAreaDrawingTestDetail {

// An attachment whose drawing fails.
class FailingAttachment : public BoxAttachment {
public:
    FailingAttachment() : BoxAttachment(QSizeF(10, 10)) {}
    // The message given here must come back at the end of the line the test finds in the log.
    void drawWithFrame(QPainter*, const QRectF&) const override { throw std::logic_error("cannot draw"); }
};

} // namespace TextAreaDrawingTestDetail

// A failure while drawing ends that text's drawing with a message; the painter, the pool and the
// drawing lock are left as they were, so the next text draws.
TEST(TextAreaDrawing, AFailureInsideDrawingIsLoggedAndLeavesEverythingUsable)
{
    AttributedString failing = helloAt(12);
    failing.appendAttributedString(attributedStringWithAttachment(makeRef<FailingAttachment>()));
    Ref<DrawnText> bad = drawnText(QRectF(0, 0, 200, 40), failing);
    Ref<DrawnText> good = drawnText(QRectF(0, 0, 200, 40), helloAt(12));
    // Counted before the failing draw for comparison afterwards. The check below takes the larger
    // of this count and 1, so a pool that was empty here must still hold a layout manager once the
    // draw has failed.
    const qsizetype idle = TextArea::pooledLayoutManagerCount();
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // A transform other than the identity lets the check tell a painter that was restored from one
    // that was merely reset.
    painter.translate(3, 4);
    ProbeView view(&painter, 1);
    // Capturing starts after both texts are built, so the count of exactly one line covers the
    // failing draw and nothing from the setup.
    LogCapture capture;
    bad->text->drawInView(&view);
    EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(3, 4));
    EXPECT_GE(TextArea::pooledLayoutManagerCount(), std::max<qsizetype>(idle, 1));
    // This has to be an assertion that stops the test, because the next lines take first() of the
    // list, which must not be empty.
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().startsWith(QStringLiteral("Exception in [TextArea of ")));
    EXPECT_TRUE(capture.lines().first().endsWith(QStringLiteral(" drawInView:]: cannot draw")));
    good->text->drawInView(&view);
    // Both texts drew in the same view, so the count adds up: one shift from the failing text,
    // made before its attachment threw, and one from the good text.
    EXPECT_EQ(view.shifts, 2);
}

// Image-cache workers draw texts on several threads at once; each picture comes out as when
// drawn alone.
TEST(TextAreaDrawing, TextsDrawnOnSeveralThreadsAtOnceMatchTheirDrawingAlone)
{
    constexpr int kThreads = 4;
    std::vector<Ref<DrawnText>> texts;
    // Each text has its own words and its own rotation (0, 20, 40 and 60 degrees), so a layout or
    // transform that strayed from one thread to another would show up as a different picture.
    for (int i = 0; i < kThreads; ++i)
        texts.push_back(drawnText(QRectF(0, 0, 120, 50),
                                  AttributedString(QStringLiteral("thread %1").arg(i), styled(QStringLiteral("Helvetica"), 14)),
                                  float(i * 20)));
    const auto picture = [&](int i) {
        return paint(QSize(120, 50), 1.0, [&](KMAbstractDrawingView& view) { texts[i]->drawInView(&view); });
    };
    // The reference pictures are made one after the other on this thread, before any worker
    // starts.
    std::vector<QImage> alone;
    for (int i = 0; i < kThreads; ++i)
        alone.push_back(picture(i));
    // Sized up front so that each worker assigns to its own element and the vector is not resized
    // while they run. That is why the workers need no lock around it.
    std::vector<QImage> together(kThreads);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing its own i while the threads
    // are already running.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Ten rounds keep the threads drawing side by side for longer. Each round overwrites
            // the picture before it, so the comparison sees the last one.
            for (int round = 0; round < 10; ++round)
                together[i] = picture(i);
        });
    // Joining makes the workers' pictures visible to this thread, and it must come before the
    // vector of threads is destroyed, since destroying a joinable std::thread ends the program.
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(together[i], alone[i]) << i;
}

// One text drawn from several threads at once right after its size changed: the measure it owes
// is taken once, by whichever thread draws first, and every picture uses it.
TEST(TextAreaDrawing, ATextWhoseMeasureIsOwedDrawsAlikeOnSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 100;
    Ref<DrawnText> g = drawnText(QRectF(0, 0, 120, 60),
                                 AttributedString(QStringLiteral("The quick brown fox jumps over"), styled(QStringLiteral("Helvetica"), 14)));
    g->position()->setVerticalPlacement(1); // centred: the measured height places the lines
    // The two sizes differ in width alone, 120 against 70, which changes where the lines wrap and
    // so the height that centring uses.
    const QRectF sizes[] = {QRectF(0, 0, 120, 60), QRectF(0, 0, 70, 60)};
    const auto picture = [&] { return paint(QSize(120, 60), 1.0, [&](KMAbstractDrawingView& view) { g->text->drawInView(&view); }); };
    // Filled in the order of sizes, so that round % 2 picks both the size and the picture
    // belonging to it.
    std::vector<QImage> alone;
    for (const QRectF& size : sizes) {
        g->text->setBounds(size);
        alone.push_back(picture());
    }
    // If the two sizes gave the same picture, a thread drawing with an outdated measure would go
    // unnoticed.
    ASSERT_NE(alone[0], alone[1]);
    // Mismatches are added up rather than reported one by one, so a failure gives a single number
    // out of 400, which is 4 threads times 100 rounds.
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The size changes in every round, the first included: the loop above ended with the 70
        // wide size and round 0 sets 120. No worker is running at this point, as the previous
        // round's threads have been joined.
        g->text->setBounds(sizes[round % 2]); // the measure is owed again
        std::vector<QImage> together(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { together[size_t(i)] = picture(); });
        for (std::thread& t : threads)
            t.join();
        for (const QImage& image : together)
            wrong += image != alone[size_t(round % 2)];
    }
    EXPECT_EQ(wrong, 0) << "of " << kThreads * kRounds;
}

TEST(TextAreaDrawing, ClippingFlowHidesTheGlyphsOutsideTheOutline)
{
    // The image of 180 by 80 leaves 60 pixels free to the left and right of these bounds and 20
    // above and below, which gives overflowing glyphs room to be seen.
    const QRectF bounds(60, 20, 60, 40);
    // One pixel more on each side, from (59, 19) and 62 by 42 in size, so antialiased edges on the
    // outline do not count as ink outside it.
    const QRect inside = QRectF(bounds).adjusted(-1, -1, 1, 1).toAlignedRect();
    for (const qint32 flow : {TextArea::FlowOverflow, TextArea::FlowClip}) {
        SCOPED_TRACE(flow);
        // The last argument turns wrapping off, so the eight letters stay on one line, and
        // centring lets that line stick out on both sides.
        Ref<DrawnText> g = drawnText(bounds, AttributedString(QStringLiteral("WWWWWWWW"), styled(QStringLiteral("Helvetica"), 18, NSCenterTextAlignment)),
                                     0, flow, false);
        const QImage image = paint(QSize(180, 80), 1.0, [&](KMAbstractDrawingView& view) { g->drawInView(&view); });
        // A clip that hid the whole text would also leave no ink outside, so some ink has to be
        // there first.
        ASSERT_FALSE(inkBox(image).isEmpty());
        // The overflow case shows that the line really is too wide for the bounds. Without it,
        // finding no ink outside in the clip case would prove nothing.
        if (flow == TextArea::FlowClip)
            EXPECT_EQ(inkOutside(image, inside), 0);
        else
            EXPECT_GT(inkOutside(image, inside), 100);
    }
}

TEST(TextAreaDrawing, ATurnedGraphicTurnsItsTextAboutTheCentreOfItsBounds)
{
    const QRectF bounds(40, 80, 120, 40);
    // The centre is (40 + 60, 80 + 20) = (100, 100), which is also the middle of the 200 by 200
    // image, so the text has the same room around it when turned.
    const QPointF centre = bounds.center();
    const auto inkOf = [&](float rotation) {
        Ref<DrawnText> g = drawnText(bounds, AttributedString(QStringLiteral("MMMMMM"), styled(QStringLiteral("Helvetica"), 18, NSCenterTextAlignment)),
                                     rotation);
        // The text position's rotation is set to 0, so that the turn seen in the picture comes
        // from the rotation given to the graphic.
        g->position()->setRotation(0);
        return inkBox(paint(QSize(200, 200), 1.0, [&](KMAbstractDrawingView& view) { g->drawInView(&view); }));
    };
    const QRect level = inkOf(0);
    const QRect turned = inkOf(90);
    ASSERT_FALSE(level.isEmpty());
    // A quarter turn swaps width and height. The tolerance of two pixels allows for antialiased
    // edges that fall differently on the pixel grid.
    EXPECT_NEAR(turned.width(), level.height(), 2);
    EXPECT_NEAR(turned.height(), level.width(), 2);
    // The ink's centre need not be the centre of the bounds, so the expected place is found by
    // turning it about that centre. Ink centred 3 pixels below (100, 100) has to end up 3 pixels
    // to one side of it.
    const QPointF expected = KMRotatePointByDegreesAboutCenter(QRectF(level).center(), 90, centre);
    EXPECT_NEAR(QRectF(turned).center().x(), expected.x(), 1.5);
    EXPECT_NEAR(QRectF(turned).center().y(), expected.y(), 1.5);
}

TEST(TextAreaDrawing, HighlightsGlowInTheHighlightColourAroundTheTextAndItsFrame)
{
    Ref<DrawnText> g = drawnText(QRectF(40, 30, 120, 40), helloAt(18, NSCenterTextAlignment));
    const QRectF frame = g->text->frame();
    // Looks for a hue close to the highlight's instead of the exact colour, because a glow fades
    // into the white page and its pixels differ in strength. Greys and black have no saturation
    // and so fail the last condition. One matching pixel in the area is enough.
    const auto hasHighlightNear = [](const QImage& image, const QRect& area) {
        const QColor highlight = Graphic::highlightColor();
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=
        // in both loops.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c != Qt::white && std::abs(c.hueF() - highlight.hueF()) < 0.05 && c.saturationF() > 0.1)
                    return true;
            }
        return false;
    };
    const QImage glyphs = paint(QSize(200, 100), 1.0, [&](KMAbstractDrawingView& view) { g->text->drawTextHighlightInView(&view); });
    EXPECT_TRUE(hasHighlightNear(glyphs, frame.toAlignedRect()));
    // These are columns 0 to 19, while the graphic's bounds begin at x = 40.
    EXPECT_FALSE(hasHighlightNear(glyphs, QRect(0, 0, 20, 100))) << "the glow stays near the glyphs";
    const QImage border = paint(QSize(200, 100), 1.0, [&](KMAbstractDrawingView& view) { g->text->drawTextBorderHighlightInView(&view); });
    // The area covers columns 38 to 42 and so lies across the left edge at x = 40. The one on the
    // next check, columns 80 to 119 and rows 45 to 54, lies well within the frame.
    EXPECT_TRUE(hasHighlightNear(border, QRect(38, 28, 5, 44))) << "along the left edge of the frame";
    EXPECT_FALSE(hasHighlightNear(border, QRect(80, 45, 40, 10))) << "the inside stays clear";
}

TEST(TextAreaHitTesting, TheUsedRectangleHitsCoarselyAndOnlyGlyphsHitExactly)
{
    const Font helvetica = Font::fontWithName(QStringLiteral("Helvetica"), 24);
    // One point to try, with the answers expected of both hit tests: coarse for textHitAtPoint,
    // exact for textReallyHitAtPoint.
    struct Case {
        const char* what;
        float rotation;
        QPointF offset; // from the text bounds' origin
        bool coarse;
        bool exact;
    };
    // The offsets come from the font's own widths, so they land on the intended letter whatever
    // its metrics are. If H were 17 wide and e 13, the middle of e would be at 17 + 6.5 = 23.5.
    const qreal h = helvetica.widthOfString(QStringLiteral("H"));
    const qreal e = helvetica.widthOfString(QStringLiteral("e"));
    const qreal word = helvetica.widthOfString(QStringLiteral("Hello"));
    const qreal middle = helvetica.ascender() / 2;
    const Case cases[] = {
        {"in the middle of e", 0, {h + e / 2, middle}, true, true},
        {"right of the last character, inside the padding", 0, {word + 3, middle}, true, false},
        {"above the text", 0, {h + e / 2, -6}, false, false},
        {"far right", 0, {250, middle}, false, false},
        {"in the middle of e, turned", 90, {h + e / 2, middle}, true, true},
        {"right of the last character, turned", 90, {word + 3, middle}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<DrawnText> g = drawnText(QRectF(0, 0, 300, 60), helloAt(24), c.rotation);
        const QRectF frame = g->text->textBounds();
        const QPointF level = frame.topLeft() + c.offset;
        // The point is chosen on the level text and then turned about the graphic's centre, as the
        // drawing is. The turned cases thus aim at the same spots of the text as the level ones
        // and expect the same answers. At rotation 0 the point stays where it is.
        const QPointF point = KMRotatePointByDegreesAboutCenter(level, c.rotation, g->center());
        EXPECT_EQ(g->text->textHitAtPoint(point), c.coarse);
        EXPECT_EQ(g->text->textReallyHitAtPoint(point), c.exact);
    }
    // The point lies inside the graphic's bounds, but there is no glyph to hit.
    EXPECT_FALSE(drawnText(QRectF(0, 0, 300, 60), AttributedString())->text->textReallyHitAtPoint(QPointF(10, 30)));
}

namespace TextAreaDrawingTestDetail {

// What one callback of a run walk was given, copied so that it can be compared after the walk has
// ended and its layout manager has gone back to the pool.
struct HandedRun {
    QString text;
    NSRange characters;
    NSRange glyphs;
    QRectF lineUsedRect;
    TextAttributes attributes;
    QPointF location; // of the first glyph in its line fragment

    // Compares member by member, which lets the test check two whole walks against each other with
    // a single vector comparison.
    bool operator==(const HandedRun&) const = default;
};

// The callback for applyFunctionToRuns. The context must point to a std::vector<HandedRun>, as the
// cast cannot check it. The glyph location is asked for here, while the manager is at hand, and
// the runs are appended in the order they are handed over.
void collectRun(const TextStorage& text, NSRange characters, TextLayoutManager& manager, NSRange glyphs, const QRectF& used,
                const TextAttributes& attributes, void* context)
{
    static_cast<std::vector<HandedRun>*>(context)->push_back({text.string().mid(characters.location, characters.length),
                                                              characters, glyphs, used, attributes,
                                                              manager.locationForGlyphAtIndex(glyphs.location)});
}

// Notes how many layout managers the pool holds while a walk hands a run over.
void noteIdleLayouts(const TextStorage&, NSRange, TextLayoutManager&, NSRange, const QRectF&, const TextAttributes&,
                     void* context)
{
    *static_cast<qsizetype*>(context) = TextArea::pooledLayoutManagerCount();
}

// The runs are returned as copies, so they stay usable although the graphic they came from is
// released on return.
std::vector<HandedRun> runsOf(const AttributedString& contents)
{
    Ref<DrawnText> g = drawnText(QRectF(0, 0, 300, 80), contents);
    std::vector<HandedRun> runs;
    g->text->applyFunctionToRuns(&collectRun, &runs);
    return runs;
}

} // namespace TextAreaDrawingTestDetail

using namespace TextAreaDrawingTestDetail;

TEST(TextAreaRuns, EachPieceOfALineWithOneSetOfAttributesIsHandedOverOnce)
{
    const TextAttributes base = styled(QStringLiteral("Helvetica"), 14);
    AttributedString colours(QStringLiteral("ab"), base);
    // Ranges are a location and a length, so {0, 1} is the a and {1, 1} is the b. The two differ
    // in colour alone, which must be enough to split the line into two runs.
    colours.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(Color::redColor()), {0, 1});
    colours.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(Color::blueColor()), {1, 1});
    std::vector<HandedRun> runs = runsOf(colours);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].characters, (NSRange{0, 1}));
    EXPECT_EQ(runs[1].characters, (NSRange{1, 1}));
    EXPECT_EQ(runs[0].glyphs, (NSRange{0, 1}));
    // Both pieces stand on the same line, and each is given the used rectangle of that line, not
    // of its own piece.
    EXPECT_EQ(runs[0].lineUsedRect, runs[1].lineUsedRect);
    EXPECT_EQ(colorAttribute(runs[1].attributes.value(NSForegroundColorAttributeName)), Color::blueColor());

    AttributedString fonts(QStringLiteral("ab"), base);
    fonts.addAttribute(NSFontAttributeName, font(QStringLiteral("Times-Roman"), 20), {1, 1});
    runs = runsOf(fonts);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, QStringLiteral("a"));
    EXPECT_EQ(fontAttribute(runs[1].attributes).fontName(), QStringLiteral("Times-Roman"));

    runs = runsOf(AttributedString(QStringLiteral("one\ntwo"), base));
    ASSERT_EQ(runs.size(), 2u) << "one call per line";
    // The line break belongs to the line it ends: "one" and the break make 4 characters, so the
    // second run starts at 4 and has 3.
    EXPECT_EQ(runs[0].characters, (NSRange{0, 4}));
    EXPECT_EQ(runs[1].characters, (NSRange{4, 3}));
    EXPECT_GT(runs[1].lineUsedRect.y(), runs[0].lineUsedRect.y());
    EXPECT_EQ(runs[0].lineUsedRect.x(), 0) << "relative to the text bounds";

    EXPECT_TRUE(runsOf(AttributedString()).empty());
}

// A writer that measures a text and then walks its runs in one scope has the text laid out once:
// the walk takes over the measure's layout (laid out again where the walk's width differs, and
// replaced by a measure made again after an edit), which goes back to the pool with the scope.
TEST(TextAreaRuns, AWalkAfterAMeasureInOneScopeHandsOverWhatAFreshLayoutDoes)
{
    const TextAttributes base = styled(QStringLiteral("Helvetica"), 12, NSCenterTextAlignment);
    const QString words = QStringLiteral("Several words that wrap over some lines\nand a second paragraph");
    struct Case {
        const char* what;
        QRectF bounds;
        bool wraps;
        bool edits; // between the measure and the walk
    };
    const Case cases[] = {
        {"wrapped lines at the measure's width", QRectF(0, 0, 60, 30), true, false},
        {"unwrapped: measured wider than it is walked", QRectF(0, 0, 60, 30), false, false},
        {"edited between the measure and the walk", QRectF(0, 0, 60, 30), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the seven characters of "Several" with the five of "A few", which shifts the
        // ranges of what follows by two. Cases without an edit leave the text alone.
        const auto edit = [&](TextArea* text) {
            if (c.edits)
                text->contents()->replaceCharactersInRange({0, 7}, QStringLiteral("A few"));
        };
        // The reference goes through the same measure, edit and second measure as the text under
        // test, but without a scope to keep the layout between the steps.
        Ref<DrawnText> fresh = drawnText(c.bounds, AttributedString(words, base), 0, TextArea::FlowOverflow, c.wraps);
        fresh->text->textBounds();
        edit(fresh->text.get());
        fresh->text->textBounds();
        std::vector<HandedRun> expected;
        fresh->text->applyFunctionToRuns(&collectRun, &expected);
        ASSERT_GE(expected.size(), 2u) << "one run per line at least";

        Ref<DrawnText> g = drawnText(c.bounds, AttributedString(words, base), 0, TextArea::FlowOverflow, c.wraps);
        // The text must still owe its measure when the scope opens, or textBounds() would have no
        // layout to make and none to keep.
        ASSERT_TRUE(g->text->isMeasureStale());
        // Taken once the reference text is finished with its layouts. It must be above zero,
        // because the checks below expect one manager to be missing from the pool, and an empty
        // pool has none to lend.
        const qsizetype idle = TextArea::pooledLayoutManagerCount();
        ASSERT_GT(idle, 0);
        std::vector<HandedRun> runs;
        {
            const TextArea::MeasuredLayoutScope scope(g->text.get());
            g->text->textBounds();
            EXPECT_EQ(TextArea::pooledLayoutManagerCount(), idle - 1) << "the measure's layout is kept";
            edit(g->text.get());
            // The edit calls for another measure. The count taken during the walk still has to be
            // idle - 1, so the layout kept from the first measure may not stay out of the pool
            // beside the new one.
            g->text->textBounds();
            g->text->applyFunctionToRuns(&collectRun, &runs);
            // No expected count can be -1, since idle is at least 1, so the check also fails if
            // the callback is not called at all.
            qsizetype idleDuringWalk = -1;
            g->text->applyFunctionToRuns(&noteIdleLayouts, &idleDuringWalk);
            EXPECT_EQ(idleDuringWalk, idle - 1) << "the walk laid nothing out of its own";
        }
        // The scope ended with the block above, so the manager it kept has to be back in the pool
        // by now.
        EXPECT_EQ(TextArea::pooledLayoutManagerCount(), idle);
        EXPECT_EQ(runs, expected);
    }
}

// A writer's measure and run walk are made under the text's drawing lock: an image cache drawing
// the same text on its workers meanwhile waits for the scope to end, and then draws as it does alone.
TEST(TextAreaRuns, AScopeKeepsTheTextsDrawingOnOtherThreadsWaitingUntilItEnds)
{
    Ref<DrawnText> g = drawnText(QRectF(0, 0, 60, 30),
                                 AttributedString(QStringLiteral("Several words that wrap"), styled(QStringLiteral("Helvetica"), 12)));
    const auto picture = [&] { return paint(QSize(60, 30), 1.0, [&](KMAbstractDrawingView& view) { g->text->drawInView(&view); }); };
    const QImage alone = picture();
    // Atomic because this thread reads it while the worker may be writing it. The picture needs no
    // such care, as it is read after the join.
    std::atomic<bool> drawn = false;
    QImage drawnMeanwhile;
    // Declared outside the block because the join has to wait until the scope has ended. Joining
    // within it would hang, with the worker waiting for the lock the scope holds.
    std::thread worker;
    std::vector<HandedRun> runs;
    {
        const TextArea::MeasuredLayoutScope scope(g->text.get());
        g->text->textBounds();
        // Started once the scope is in place, so the drawing finds the lock already taken.
        worker = std::thread([&] {
            drawnMeanwhile = picture();
            drawn = true;
        });
        // Long enough for the drawing to be done many times over, had it not waited.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // An assertion that returned from here would destroy the thread before it was joined and
        // end the program, so this is an expectation that lets the test go on.
        EXPECT_FALSE(drawn) << "drawn while the writer measured and walked the text";
        g->text->applyFunctionToRuns(&collectRun, &runs);
    }
    worker.join();
    EXPECT_TRUE(drawn);
    EXPECT_EQ(drawnMeanwhile, alone);
    EXPECT_FALSE(runs.empty());
}

namespace TextAreaDrawingTestDetail {

// What a played picture drew as text: one line per piece.
class TextLog : public QuickDrawPort {
public:
    // An entry reads like "10,31 Helvetica face 01 size 14 636166": pen position, family, face in
    // two hexadecimal digits, size and the text's bytes. The tests take it apart at the spaces, so
    // the order of the fields matters.
    QStringList log;
    QStringList colours;
    void penSize(QuickDraw::Point) override {}
    void penPattern(const QuickDraw::Pattern&) override {}
    void penMode(int16_t) override {}
    void foreColor(const QuickDraw::RGBColor& c) override
    {
        // The three components in decimal, such as "65535 0 0" for full red.
        colours << QStringLiteral("%1 %2 %3").arg(c.red).arg(c.green).arg(c.blue);
    }
    void backColor(const QuickDraw::RGBColor&) override {}
    void clipRect(const QuickDraw::Rect&) override {}
    void line(QuickDraw::Point, QuickDraw::Point) override {}
    void frameRect(const QuickDraw::Rect&) override {}
    void paintRect(const QuickDraw::Rect&) override {}
    void frameOval(const QuickDraw::Rect&) override {}
    void paintOval(const QuickDraw::Rect&) override {}
    void framePoly(const QuickDraw::Polygon&) override {}
    void paintPoly(const QuickDraw::Polygon&) override {}
    void text(QuickDraw::Point at, const QuickDraw::TextStyle& style, const QByteArray& bytes) override
    {
        // The bytes are logged in hexadecimal, which keeps characters outside ASCII comparable
        // without decoding them.
        log << QStringLiteral("%1,%2 %3 face %4 size %5 %6")
                   .arg(at.h)
                   .arg(at.v)
                   .arg(style.family)
                   .arg(style.face, 2, 16, QLatin1Char('0'))
                   .arg(style.size)
                   .arg(QString::fromLatin1(bytes.toHex()));
    }
};

// Records the text's drawing into a picture and plays that picture back into a TextLog, so the
// tests see what a reader of the picture would get rather than the calls made while recording.
TextLog playQuickdraw(TextArea* text)
{
    QuickDraw::OpenCPicParams params;
    // The far edges are given shifted left by 16 bits, so 200 is passed as 13107200.
    params.srcRect = {0, 0, 200 << 16, 400 << 16};
    // drawQuickdraw() is given no target and draws into the picture that is open, so it must run
    // between opening and closing.
    QuickDraw::PicHandle picture = QuickDraw::OpenCPicture(&params);
    text->drawQuickdraw();
    QuickDraw::ClosePicture();
    TextLog log;
    KMError error;
    // An expectation rather than an assertion, so the picture is released below even when playing
    // it fails. The log holds strings of its own and outlives the picture's data.
    EXPECT_TRUE(PictReader::play(picture->data, log, &error)) << error.displayString().toStdString();
    QuickDraw::KillPicture(picture);
    return log;
}

} // namespace TextAreaDrawingTestDetail

using namespace TextAreaDrawingTestDetail;

TEST(TextAreaQuickDraw, EachRunDrawsAtItsBaselineWithItsFaceSizeAndColour)
{
    struct Case {
        const char* font;
        int underline;
        // The QuickDraw style bits are 1 for bold, 2 for italic and 4 for underline. Underlined
        // oblique is therefore 2 + 4 = 0x06, and with bold added it is 0x07.
        int face;
    };
    const Case cases[] = {
        {"Helvetica", 0, 0x00},
        {"Helvetica-Bold", 0, 0x01},
        {"Helvetica-Oblique", 1, 0x06},
        {"Helvetica-BoldOblique", 1, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        // The fraction shows how the size is made whole: 14.7 has to arrive as 14, where rounding
        // would give 15.
        TextAttributes attributes = styled(QString::fromLatin1(c.font), 14.7);
        attributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(Color::colorWithCalibratedRed(1, 0, 0)));
        if (c.underline)
            attributes.insert(NSUnderlineStyleAttributeName, c.underline);
        // The x of 10.7 serves the same purpose for the pen, which must stand at the integer part
        // of the frame's x.
        Ref<DrawnText> g = drawnText(QRectF(10.7, 20, 300, 60), AttributedString(QStringLiteral("caf\u00e9"), attributes));
        const TextLog log = playQuickdraw(g->text.get());
        ASSERT_EQ(log.log.size(), 1);
        const QRectF frame = g->text->textBounds();
        const QString expected = QStringLiteral("Helvetica face %1 size 14 %2")
                                     .arg(c.face, 2, 16, QLatin1Char('0'))
                                     .arg(QString::fromLatin1(macRomanFromString(QStringLiteral("caf\u00e9")).toHex()));
        // Section 1 onwards leaves out the pen position, which is checked on its own below. The
        // family is plain Helvetica in each case, as bold and oblique are carried by the face.
        EXPECT_EQ(log.log.first().section(' ', 1), expected);
        // The pen stands at the integer parts of the first glyph's baseline position.
        const QString pen = log.log.first().section(' ', 0, 0);
        EXPECT_EQ(pen.section(',', 0, 0).toInt(), int(frame.x()));
        const Font f = Font::fontWithName(QString::fromLatin1(c.font), 14.7);
        // The baseline is taken to lie one ascender below the top of the text bounds. The two
        // units of tolerance cover the dropped fraction and small differences in line layout.
        EXPECT_NEAR(pen.section(',', 1, 1).toInt(), frame.y() + f.ascender(), 2);
        // Comparing the whole list also requires that the colour was set just once.
        EXPECT_EQ(log.colours, QStringList{QStringLiteral("65535 0 0")});
    }
}

TEST(TextAreaQuickDraw, AFamilyQuickDrawDoesNotKnowIsLoggedAndDrawnInFamilyZero)
{
    Ref<DrawnText> g = drawnText(QRectF(0, 0, 300, 60),
                                 AttributedString(QStringLiteral("x"), styled(QStringLiteral("NoSuchFamilyAnywhere"), 12)));
    LogCapture capture;
    const TextLog log = playQuickdraw(g->text.get());
    ASSERT_EQ(log.log.size(), 1);
    // The empty family name stands between two spaces in the entry, which is why the searched text
    // begins with two.
    EXPECT_TRUE(log.log.first().contains(QStringLiteral("  face 00"))) << "family 0 has no name: " << log.log.first().toStdString();
    // The message names the family of the font actually obtained, which may differ from the name
    // asked for, so it is looked up in the same way.
    const QString family = Font::fontWithName(QStringLiteral("NoSuchFamilyAnywhere"), 12).familyName();
    EXPECT_TRUE(capture.lines().contains(QStringLiteral("PICT: Couldn't find font family \"%1\"").arg(family)))
        << capture.lines().join('\n').toStdString();
    EXPECT_TRUE(playQuickdraw(drawnText(QRectF(0, 0, 300, 60), AttributedString())->text.get()).log.isEmpty());
}

TEST(TextAreaEditing, StartingIsHandedToTheView)
{
    Ref<DrawnText> g = drawnText(QRectF(0, 0, 300, 60), helloAt(12));
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    ProbeView view(&painter, 1);
    const QPointF click(12, 30);
    g->text->startEditingWithEvent(&click, &view);
    EXPECT_EQ(view.started, g->text.get());
    EXPECT_EQ(view.clickedAt, click);
    // The same view is used again, still holding the earlier click, so the next check shows that
    // starting without a point clears it.
    g->text->startEditingWithEvent(nullptr, &view);
    EXPECT_FALSE(view.clickedAt.has_value());
    g->text->startEditingWithEvent(nullptr, nullptr); // no view: nothing to edit in
}
