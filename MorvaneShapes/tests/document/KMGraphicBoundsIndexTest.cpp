// The canvas's bounds index answers what a scan of every graphic's drawing bounds answers, after
// each kind of edit that moves, grows or shrinks what a graphic draws, and after edits of the
// graphics array.
#include "CanvasTestSupport.h"

#include "graphics/Connection.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/AttributedString.h"

#include <QColor>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace CanvasTest;

namespace {

// The reference answer, found without the index. Indexes come out ascending, and the tests compare
// whole vectors, so the index has to answer in that order too. It calls drawingBounds() on every
// graphic, which measures texts still unmeasured, so a test that looks at stale measures does so
// before it scans.
std::vector<qsizetype> boundsIndexScan(KMModel& canvas, const QRectF& rect)
{
    std::vector<qsizetype> found;
    for (qsizetype i = 0; i < canvas.graphicCount(); ++i)
        if (canvas.graphicAtIndex(i)->drawingBounds().intersects(rect))
            found.push_back(i);
    return found;
}

Ref<ShapedGraphic> boundsIndexShape(const QRectF& bounds)
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->reallySetBounds(bounds);
    return shape;
}

} // namespace

TEST(KMGraphicBoundsIndex, FindsWhatAScanFindsAfterEveryKindOfEdit)
{
    CanvasFixture f;
    KMModel& canvas = *f.canvas;
    // A field of shapes spread over many cells, some at negative coordinates.
    for (int row = -2; row < 12; ++row)
        for (int column = -2; column < 12; ++column)
            canvas.addGraphicToFirstVisibleUnlockedLayer(boundsIndexShape(QRectF(column * 70.0, row * 70.0, 40, 30)));
    // The line below is connected at the centres of these two shapes, (1000 + 20, 100 + 20) and
    // (1300 + 20, 100 + 20). Moving b later must therefore change what the line draws, though
    // nobody edits the line itself.
    Ref<ShapedGraphic> a = boundsIndexShape({1000, 100, 40, 40});
    Ref<ShapedGraphic> b = boundsIndexShape({1300, 100, 40, 40});
    canvas.addGraphicToFirstVisibleUnlockedLayer(a);
    canvas.addGraphicToFirstVisibleUnlockedLayer(b);
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    line->addPoint({1020, 120});
    line->addPoint({1320, 120});
    line->setTail(a->newConnectionAtPoint({1020, 120}, 0));
    line->setHead(b->newConnectionAtPoint({1320, 120}, 0));
    canvas.addGraphicToFirstVisibleUnlockedLayer(line);
    // Kept in a variable so that a later edit can move it from inside the group, which changes the
    // group's bounds without a call on the group.
    Ref<ShapedGraphic> member = boundsIndexShape({1000, 600, 30, 30});
    Ref<Group> group = Group::groupGraphics({member.get(), boundsIndexShape({1100, 600, 30, 30}).get()});
    canvas.addGraphicToFirstVisibleUnlockedLayer(group);
    // The shape the edits below change: one of the field's.
    Graphic* first = canvas.graphicAtIndex(canvas.graphicCount() - 20);

    // Besides plain areas these hold edge cases. QRectF::intersects finds nothing for the
    // rectangle of no size, and reads the one with negative sizes as 310 to 400 on both axes. The
    // one from -1e9 to 1e9 covers far more than the shapes do, which a walk over every cell it
    // spans could not afford.
    const QList<QRectF> queries{{0, 0, 100, 100},       {-200, -200, 150, 150}, {950, 50, 500, 200},
                                {990, 590, 300, 100},   {2000, 2000, 50, 50},   {300, 300, 0, 0},
                                {400, 400, -90, -90},   {-1e9, -1e9, 2e9, 2e9}, {0, 0, 5000, 5000}};
    struct Edit {
        const char* name;
        std::function<void()> apply;
    };
    // The edits run in this order on one canvas and add up: the shape is turned after it has grown
    // to 900 by 700, and the indexes used near the end count the graphics left by the insertion
    // and removals before them.
    const std::vector<Edit> edits{
        {"nothing", [] {}},
        {"a shape moved", [&] { first->moveBy(500, 20); }},
        {"a shape grown across cells", [&] { first->reallySetBounds({-300, -300, 900, 700}); }},
        {"a shape turned", [&] { first->setRotation(45); }},
        {"a shadow moved far", [&] { first->style()->shadowStyle()->setShadowVector({400, 400}); }},
        {"a connected shape moved: its line follows", [&] { b->moveBy(0, 800); }},
        {"a member of a group moved", [&] { member->moveBy(-700, 300); }},
        {"a graphic larger than the grid holds", [&] { first->reallySetBounds({-50000, -50000, 100000, 100000}); }},
        {"a graphic inserted", [&] { canvas.addGraphicToFirstVisibleUnlockedLayer(boundsIndexShape({10, 10, 500, 500})); }},
        {"a graphic moved to the back", [&] { canvas.moveGraphicToIndex(canvas.graphicAtIndex(0), canvas.graphicCount() - 1); }},
        {"a graphic removed", [&] { canvas.removeGraphicAtIndex(3); }},
        {"a removed graphic's bounds dropped", [&] {
             // Holds the graphic past its removal, so that it can still be moved below.
             Ref<Graphic> gone(canvas.graphicAtIndex(5));
             canvas.removeGraphic(gone.get());
             // Asked between the removal and the move, so the index has already answered without
             // the graphic when the graphic moves. That late move must not bring it back or
             // disturb the others.
             canvas.graphicIndexesInRect({0, 0, 10, 10});
             gone->moveBy(10, 10);
         }},
        {"a shape moved to where nothing was", [&] { canvas.graphicAtIndex(7)->moveBy(3000, 3000); }},
    };
    for (const Edit& edit : edits) {
        // The answer given just before the edit must not be given again after it; one asked twice
        // in a row is the same.
        const QRectF& last = queries.last();
        canvas.graphicIndexesInRect(last);
        edit.apply();
        // The rectangle asked just before the edit comes first, so an answer kept from then would
        // show at once. With the nine queries that makes ten rectangles, each asked twice, after
        // every edit.
        for (const QRectF& rect : QList<QRectF>{last} + queries)
            for (int time = 0; time < 2; ++time)
                EXPECT_EQ(canvas.graphicIndexesInRect(rect), boundsIndexScan(canvas, rect))
                    << edit.name << " " << rect.x() << "," << rect.y() << " time " << time;
    }
}

TEST(KMGraphicBoundsIndex, BoundsThatAreNotNumbersMeetNothingAndBreakNothing)
{
    CanvasFixture f;
    f.canvas->addGraphicToFirstVisibleUnlockedLayer(boundsIndexShape({0, 0, 40, 40}));
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const qreal infinity = std::numeric_limits<qreal>::infinity();
    // The expected answer comes from the scan, so the test asks for agreement and not for a fixed
    // result, whatever QRectF makes of such edges. The last rectangle has a right edge of
    // -infinity + infinity, which is not a number either.
    for (const QRectF& rect : {QRectF(nan, 0, 10, 10), QRectF(0, 0, infinity, infinity), QRectF(-infinity, -infinity, infinity, infinity)})
        EXPECT_EQ(f.canvas->graphicIndexesInRect(rect), boundsIndexScan(*f.canvas, rect));
}

namespace {

const QString kLongText = QStringLiteral("A text far longer than its narrow shape can hold, wrapped to many lines that reach past "
                                         "the shape above and below it, or running on to either side of it unwrapped.");

Ref<ShapedGraphic> shapeWithText(const QRectF& bounds, const QString& text)
{
    Ref<ShapedGraphic> shape = boundsIndexShape(bounds);
    shape->textArea()->setContents(text);
    return shape;
}

} // namespace

// drawingReach() answers for a text not yet laid out, without laying it out, and may be larger
// than what is drawn; drawingBounds() measures the text. So the reach is taken first, the measure
// is checked to be still stale, and only then do the bounds give the true extent that the reach
// has to contain.
TEST(KMGraphicBoundsIndex, AChangedTextsReachHoldsWhatItDrawsOnceMeasured)
{
    struct Case {
        const char* name;
        // 0, 1 and 2 are the top, middle and bottom placements of the first three cases.
        qint32 placement;
        bool wrap;
        qint32 alignment;
        float rotation;
        bool shadow;
    };
    const Case cases[] = {
        {"top", 0, true, TextArea::AlignLeft, 0, false},
        {"middle", 1, true, TextArea::AlignLeft, 0, false},
        {"bottom", 2, true, TextArea::AlignLeft, 0, false},
        {"unwrapped, centred", 1, false, TextArea::AlignCenter, 0, false},
        {"unwrapped, to the right", 1, false, TextArea::AlignRight, 0, false},
        {"turned, with a shadow", 1, true, TextArea::AlignLeft, 30, true},
    };
    for (const Case& c : cases) {
        CanvasFixture f;
        Ref<ShapedGraphic> shape = shapeWithText({300, 300, 40, 20}, QStringLiteral("short"));
        f.canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
        shape->setTextPlacement(c.placement);
        shape->setAutoWrap(c.wrap);
        shape->textArea()->setHorizontalAlignment(c.alignment);
        shape->setRotation(c.rotation);
        if (c.shadow)
            shape->style()->shadowStyle()->setShadowVector({25, 40});
        // Measures the short text first, so the change below has to make an existing measure stale
        // rather than find none.
        shape->drawingBounds();
        // Changed in a batch, as Replace All changes texts: announced without a measure.
        f.canvas->accumulateGraphicChanges();
        shape->textArea()->setContents(kLongText);
        f.canvas->flushGraphicChanges();
        // Without a stale measure the reach would simply be the bounds, and the containment below
        // would prove nothing.
        ASSERT_TRUE(shape->textArea()->isMeasureStale()) << c.name;
        const QRectF reach = shape->drawingReach();
        EXPECT_TRUE(shape->textArea()->isMeasureStale()) << c.name << ": the reach laid the text out";
        const QRectF drawn = shape->drawingBounds();
        EXPECT_TRUE(drawn.height() > 40) << c.name << ": the text does not reach past its shape";
        EXPECT_TRUE(reach.contains(drawn)) << c.name;
        // The estimate is dropped as soon as a measure exists: equality is asked for here, where
        // containment was enough before.
        EXPECT_EQ(shape->drawingReach(), drawn) << c.name << ": once measured, the reach is the bounds";
    }
}

// The index may skip the layout of a text whose reach cannot meet the query, but has to measure
// one that might. The far column shows the first half and the last near shape the second.
TEST(KMGraphicBoundsIndex, ChangedTextsAreMeasuredOnlyWhereAQueryMayShowThem)
{
    CanvasFixture f;
    KMModel& canvas = *f.canvas;
    // Two columns of shapes far apart, their texts changed in one batch to overflow them.
    std::vector<Ref<ShapedGraphic>> near;
    std::vector<Ref<ShapedGraphic>> far;
    for (int row = 0; row < 8; ++row) {
        near.push_back(shapeWithText({0, row * 60.0, 40, 20}, QStringLiteral("near")));
        far.push_back(shapeWithText({3000, row * 60.0, 40, 20}, QStringLiteral("far")));
        canvas.addGraphicToFirstVisibleUnlockedLayer(near.back());
        canvas.addGraphicToFirstVisibleUnlockedLayer(far.back());
    }
    // Spans x from -100 to 200 and y from -100 to 500, so it holds the whole near column, whose
    // last shape ends at 420 + 20 = 440. The far column starts at x = 3000.
    const QRectF nearColumn(-100, -100, 300, 600);
    // Asked before the batch, so the index has answered for the short texts and has to notice that
    // they changed.
    canvas.graphicIndexesInRect(nearColumn);
    canvas.accumulateGraphicChanges();
    for (const auto* column : {&near, &far})
        for (const Ref<ShapedGraphic>& shape : *column)
            shape->textArea()->setContents(kLongText);
    canvas.flushGraphicChanges();

    // Below the last shape of the near column, where only its overflowing text reaches.
    const QRectF belowNear(0, 7 * 60.0 + 25, 40, 10);
    const std::vector<qsizetype> found = canvas.graphicIndexesInRect(belowNear);
    // Checked before the scan further down, because the scan measures every text and would make
    // this fail whatever the index did.
    for (const Ref<ShapedGraphic>& shape : far)
        EXPECT_TRUE(shape->textArea()->isMeasureStale()) << "a text the query cannot meet was laid out";
    EXPECT_FALSE(near.back()->textArea()->isMeasureStale());
    EXPECT_EQ(found, boundsIndexScan(canvas, belowNear));
    // Two empty answers would agree as well, so the overflow has to be found for the comparison to
    // mean anything.
    EXPECT_FALSE(found.empty());
    // By now the scan has measured all the texts. These queries check that the index follows the
    // measured bounds, for each column and then for both together.
    for (const QRectF& rect : {nearColumn, QRectF(2900, -500, 300, 1500), QRectF(-1000, -1000, 5000, 3000)})
        EXPECT_EQ(canvas.graphicIndexesInRect(rect), boundsIndexScan(canvas, rect)) << rect.x();
}

namespace {

AttributedString attributed(const QString& text, const TextAttributes& attributes = {})
{
    return AttributedString(text, attributes);
}

QVariant fontValue(const char* name, qreal size)
{
    return QVariant::fromValue(Font::fontWithName(QString::fromLatin1(name), size));
}

// Texts of every kind a reach is bounded for, or falls back from: each set as a shape's text.
struct ReachText {
    const char* name;
    // Builds the text anew at each call, so one entry can serve many shapes.
    std::function<AttributedString()> make;
};

// The order matters to AreTheSameWhetherTheTextsWereMeasuredOrNot, which picks texts by index
// modulo the length of this list, and the names "a word" and "two words" are looked up there.
// Adding or moving an entry changes which shape gets which text.
std::vector<ReachText> reachTexts()
{
    // Each of these settings makes the text taller than its font alone would, so a height bound
    // taken from the font would fall short.
    ParagraphStyle spaced;
    spaced.setLineHeightMultiple(2);
    spaced.setParagraphSpacing(10);
    spaced.setParagraphSpacingBefore(6);
    spaced.setMinimumLineHeight(30);
    spaced.setLineSpacing(4);
    ParagraphStyle hyphenated;
    hyphenated.setHyphenationFactor(1);
    ParagraphStyle indented;
    indented.setFirstLineHeadIndent(24);
    indented.setHeadIndent(8);
    indented.setTailIndent(-12);
    return {
        {"a word", [] { return attributed(QStringLiteral("Shape")); }},
        {"two words", [] { return attributed(QStringLiteral("Shape 999")); }},
        // Words about as wide as the lines: some fit, some break inside.
        {"words of the line's width", [] { return attributed(QStringLiteral("Shapes Rectangle WWWW mmmmm Www iiiiiiiiiiiii ABCDEFG")); }},
        {"wide glyphs", [] { return attributed(QStringLiteral("WWW MMM @@@ ÆÆÆ WMW")); }},
        {"slanted words", [] {
             AttributedString text(QStringLiteral("ffff jjjj fff Wave AVAV Toy"), {{NSFontAttributeName, fontValue("Times-Italic", 14)}});
             // Ranges are a location and a length: {10, 9} covers characters 10 to 18, "fff Wave "
             // with its last space, so the font changes between words and never inside one.
             text.addAttribute(NSFontAttributeName, fontValue("Helvetica-BoldOblique", 18), {10, 9});
             return text;
         }},
        {"spaces that hold words together", [] { return attributed(QStringLiteral("  lead ( open ) a, b ! c 'd' e  f ¿ g 1 2 3")); }},
        {"a kerned word", [] {
             AttributedString text(QStringLiteral("Shape Shape Shape"));
             // Characters 6 to 10, the middle word alone, so the same word stands in the text both
             // kerned and unkerned.
             text.addAttribute(NSKernAttributeName, 6.0, {6, 5});
             return text;
         }},
        {"indented paragraphs", [indented] {
             return attributed(QStringLiteral("Shape 999 Shape\nBox 7 Box 8"), {{NSParagraphStyleAttributeName, QVariant::fromValue(indented)}});
         }},
        {"paragraphs and a final separator",
         [] { return attributed(QStringLiteral("one\ntwo\n\nthree\r\nfour\rfive\n")); }},
        {"a long text", [] { return attributed(kLongText); }},
        {"accented Latin", [] { return attributed(QStringLiteral("Caf\u00e9 cr\u00e8me \u00e0 la fran\u00e7aise \u00d7 2")); }},
        {"rich runs", [] {
             AttributedString text(QStringLiteral("small LARGE coloured kerned"), {{NSFontAttributeName, fontValue("Helvetica", 12)}});
             // The three ranges cover one word each: LARGE from 6, coloured from 12 and kerned
             // from 21. The spaces between them keep the base font.
             text.addAttribute(NSFontAttributeName, fontValue("Times-Bold", 30), {6, 5});
             text.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(QColor(Qt::red)), {12, 8});
             text.addAttribute(NSKernAttributeName, 3.0, {21, 6});
             return text;
         }},
        {"spaced paragraphs", [spaced] {
             return attributed(QStringLiteral("first line\nsecond\nthird paragraph runs on"),
                               {{NSParagraphStyleAttributeName, QVariant::fromValue(spaced)}});
         }},
        {"hyphenated", [hyphenated] {
             return attributed(QStringLiteral("Extraordinarily incomprehensible internationalisation"),
                               {{NSParagraphStyleAttributeName, QVariant::fromValue(hyphenated)}});
         }},
        {"a raised run", [] {
             AttributedString text(QStringLiteral("E = mc2"));
             // Character 6 is the final 2, which is raised above the line.
             text.addAttribute(NSSuperscriptAttributeName, 2, {6, 1});
             return text;
         }},
        {"other scripts", [] { return attributed(QStringLiteral("\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u6f22\u5b57 \u0639\u0631\u0628\u064a")); }},
        {"a tab", [] { return attributed(QStringLiteral("a\tb")); }},
    };
}

} // namespace

// Sets each of the 17 texts in each of the 12 shapes and checks two sides: what is drawn lies
// within both reaches, and the core lies within what is drawn. A reach too small would make the
// index miss a graphic; a core too large would claim ground that nothing covers.
TEST(KMGraphicBoundsIndex, AChangedTextsReachHoldsEveryKindOfText)
{
    struct Shape {
        QRectF bounds;
        qint32 placement;
        bool wrap;
        float rotation;
        quint32 verticalPadding;
    };
    // Three shapes are 8 high with a padding of 12, more than their whole height, so the padding
    // leaves the text no room inside. The turned ones check that the bounds hold for a rotated
    // text as well.
    const Shape shapes[] = {
        {{300, 300, 60, 40}, 1, true, 0, 0},  {{300, 300, 60, 40}, 0, true, 0, 0},   {{300, 300, 60, 40}, 2, true, 0, 0},
        {{300, 300, 40, 20}, 1, true, 30, 0}, {{300, 300, 200, 120}, 2, true, 75, 0}, {{300, 300, 40, 8}, 0, true, 0, 12},
        {{300, 300, 40, 8}, 1, true, 0, 12},  {{300, 300, 40, 8}, 2, true, 0, 12},   {{300, 300, 60, 40}, 1, false, 0, 0},
        {{300, 300, 60, 40}, 1, true, 0, 5},  {{300, 300, 60, 40}, 2, true, 0, 5},   {{300, 300, 90, 30}, 0, true, 0, 5},
    };
    for (const ReachText& text : reachTexts()) {
        for (const Shape& s : shapes) {
            CanvasFixture f;
            Ref<ShapedGraphic> shape = boundsIndexShape(s.bounds);
            shape->setTextPlacement(s.placement);
            shape->setAutoWrap(s.wrap);
            shape->setRotation(s.rotation);
            shape->textArea()->setVerticalPadding(s.verticalPadding);
            shape->textArea()->setContents(text.make());
            f.canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
            const std::string where = std::string(text.name) + " in " + std::to_string(int(s.bounds.width())) + "x"
                + std::to_string(int(s.bounds.height())) + " placed " + std::to_string(s.placement) + " turned "
                + std::to_string(int(s.rotation)) + (s.wrap ? "" : " unwrapped");
            // The text was set and nothing has asked for bounds yet. If it were measured already,
            // the reaches below would not be estimates.
            ASSERT_TRUE(shape->textArea()->isMeasureStale()) << where;
            QRectF reach;
            QRectF core;
            ASSERT_TRUE(shape->closeDrawingReachAndCore(&reach, &core)) << where;
            // Both reaches have to be taken before drawingBounds(), which measures the text and
            // ends the estimate.
            const QRectF coarse = shape->drawingReach();
            ASSERT_TRUE(shape->textArea()->isMeasureStale()) << where << ": the reach laid the text out";
            const QRectF drawn = shape->drawingBounds();
            EXPECT_TRUE(reach.contains(drawn)) << where;
            EXPECT_TRUE(coarse.contains(drawn)) << where;
            EXPECT_TRUE(drawn.contains(core)) << where;
        }
    }
}

TEST(KMDrawingBounds, AreTheSameWhetherTheTextsWereMeasuredOrNot)
{
    // A field of shapes with every kind of text, turned, shadowed and overflowing here and
    // there, laid twice: on one canvas every text is measured first, on the other none.
    const std::vector<ReachText> texts = reachTexts();
    // Builds the same field on whichever canvas it is given: everything about a shape follows from
    // its place, so shapes with the same index on the two canvases are twins.
    const auto field = [&texts](KMModel& canvas) {
        std::vector<Ref<ShapedGraphic>> shapes;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                // Placement, turn, shadow and text repeat every 3, 7, 11 and 17 shapes. These
                // periods share no factor, so the features keep meeting in new combinations. Shape
                // 21, for example, is placed 0, turned, without a shadow, and has text 21 - 17 =
                // 4.
                const int i = row * 8 + column;
                Ref<ShapedGraphic> shape = boundsIndexShape({column * 70.0 + 0.25, row * 50.0 + 0.5, 60, 40});
                shape->setTextPlacement(i % 3);
                if (i % 7 == 0)
                    shape->setRotation(20);
                if (i % 11 == 0)
                    shape->style()->shadowStyle()->setShadowVector({4, 6});
                shape->textArea()->setContents(texts[std::size_t(i) % texts.size()].make());
                canvas.addGraphicToFirstVisibleUnlockedLayer(shape);
                shapes.push_back(shape);
            }
        return shapes;
    };
    CanvasFixture measured;
    CanvasFixture unmeasured;
    const std::vector<Ref<ShapedGraphic>> first = field(*measured.canvas);
    const std::vector<Ref<ShapedGraphic>> second = field(*unmeasured.canvas);
    for (const Ref<ShapedGraphic>& shape : first)
        shape->drawingBounds();
    const auto graphics = [](const std::vector<Ref<ShapedGraphic>>& shapes) {
        QList<Graphic*> all;
        for (const Ref<ShapedGraphic>& shape : shapes)
            all.append(shape.get());
        return all;
    };
    // Each text of the first row or column overflowing outwards, in turn: the bounds follow it.
    for (const QString& overflow : {QString(), QString(kLongText)}) {
        // The first pass compares the fields as laid. The second puts the long text into shape 3,
        // in the top row, on both canvases, and measures it on the first canvas only.
        if (!overflow.isEmpty()) {
            first[3]->textArea()->setContents(overflow);
            second[3]->textArea()->setContents(overflow);
            first[3]->drawingBounds();
        }
        EXPECT_EQ(KMModel::nonIntegralDrawingBoundsForGraphics(graphics(second)),
                  KMModel::nonIntegralDrawingBoundsForGraphics(graphics(first)));
        EXPECT_EQ(KMModel::drawingBoundsForGraphics(graphics(second)), KMModel::drawingBoundsForGraphics(graphics(first)));
    }
    // The short texts inside the field stayed as they were: lying within their shapes, they
    // needed no layout.
    int inside = 0;
    for (int row = 1; row < 7; ++row)
        for (int column = 1; column < 7; ++column) {
            // With 17 texts the single word falls on 17, 34 and 51 and the two words on 18, 35 and
            // 52 within this inner 6 by 6 block, so six shapes are checked. The outer ring is left
            // out, since a text there may decide the field's bounds and need its layout.
            const int i = row * 8 + column;
            const std::string name = texts[std::size_t(i) % texts.size()].name;
            if (name != "a word" && name != "two words")
                continue;
            EXPECT_TRUE(second[std::size_t(i)]->textArea()->isMeasureStale()) << i;
            ++inside;
        }
    // Fails if no short text was met, for instance after a renaming in reachTexts(), when the loop
    // would check nothing.
    EXPECT_GT(inside, 0);
}

TEST(KMDrawingBounds, AKeptCloseReachGivesWayToEveryChangeOfItsText)
{
    // The middle shape of a field, its unmeasured text lying well within the field, is changed
    // after one bounds pass has kept its close reach: the next pass finds what a pass over a
    // field changed alike, with nothing kept, finds (its text then reaching past the field).
    struct Case {
        const char* name;
        // Applied to the middle shape of both fields, so it may use only the shape it is given.
        std::function<void(ShapedGraphic&)> change;
        QString text = QStringLiteral("Shape 4 Box 7");
    };
    const auto setFont = [](ShapedGraphic& shape) {
        KMTextStorage* text = shape.textArea()->contents();
        // Covers the whole text, so no character keeps the smaller font.
        text->addAttribute(NSFontAttributeName, fontValue("Helvetica", 72), {0, text->length()});
    };
    const Case cases[] = {
        {"set whole", [](ShapedGraphic& shape) { shape.textArea()->setContents(kLongText); }},
        {"edited outside an editing group",
         [](ShapedGraphic& shape) { shape.textArea()->contents()->replaceCharactersInRange({0, 0}, kLongText); }},
        {"edited in an editing group",
         [](ShapedGraphic& shape) {
             KMTextStorage* text = shape.textArea()->contents();
             text->beginEditing();
             // An empty range at 0 inserts the long text in front and keeps the old one behind it.
             text->replaceCharactersInRange({0, 0}, kLongText);
             text->endEditing();
         }},
        {"set in a larger font", setFont},
        // Attributes set by the primitive, outside any editing group, reach no change of the graphic.
        {"set in a larger font outside an editing group",
         [](ShapedGraphic& shape) {
             KMTextStorage* text = shape.textArea()->contents();
             text->setAttributes({{NSFontAttributeName, fontValue("Helvetica", 72)}}, {0, text->length()});
         }},
        {"narrowed", [](ShapedGraphic& shape) { shape.setBounds(QRectF(shape.bounds().topLeft(), QSizeF(6, 40))); }},
        {"moved", [](ShapedGraphic& shape) { shape.moveBy(3.25, -2.5); }},
        {"moved, then set whole",
         [](ShapedGraphic& shape) {
             // The move comes first, so that a kept reach merely shifted along with its shape
             // would still be caught when the text changes after it.
             shape.moveBy(3.25, -2.5);
             shape.textArea()->setContents(kLongText);
         }},
        {"moved, then set in a larger font",
         [setFont](ShapedGraphic& shape) {
             shape.moveBy(-7, 11);
             setFont(shape);
         }},
        {"on a larger canvas", [](ShapedGraphic& shape) { shape.model()->setCanvasSize(QSizeF(5000, 5000)); }},
        // The copy is made again from the canvas, as a view does before drawing it.
        {"shown through a display copy that changed",
         [](ShapedGraphic& shape) {
             // The shape's own contents stay as they are. Only the copy it displays changes, when
             // it is made again after the canvas has got a long title.
             shape.model()->setSheetTitle(kLongText);
             shape.updateDisplayContentsForModel(shape.model());
         },
         QStringLiteral("<%Canvas%>")},
    };
    const auto field = [](KMModel& canvas, const QString& text) {
        QList<Graphic*> all;
        // Three columns by three rows, covering 0 to 200 across and 0 to 140 down. Index 4 is the
        // middle one, from (70, 50) to (130, 90), with neighbours on every side, so its text
        // counts only once it reaches past them.
        for (int i = 0; i < 9; ++i) {
            Ref<ShapedGraphic> shape = shapeWithText({(i % 3) * 70.0, (i / 3) * 50.0, 60, 40}, text);
            canvas.addGraphicToFirstVisibleUnlockedLayer(shape);
            // The list holds plain pointers. The graphics live on through the canvas, so the list
            // is good only as long as its fixture.
            all.append(shape.get());
        }
        return all;
    };
    for (const Case& c : cases) {
        CanvasFixture kept;
        CanvasFixture fresh;
        const QList<Graphic*> first = field(*kept.canvas, c.text);
        const QList<Graphic*> second = field(*fresh.canvas, c.text);
        auto* middle = static_cast<ShapedGraphic*>(first[4]);
        // This pass is what leaves a reach behind on the first canvas. The second canvas gets no
        // such pass before its change, so it has nothing kept that could be out of date.
        KMModel::nonIntegralDrawingBoundsForGraphics(first);
        // Had the pass laid the text out, no estimate would be in use and the case would test
        // nothing.
        ASSERT_TRUE(middle->textArea()->isMeasureStale()) << c.name << ": the text inside the field was laid out";
        c.change(*middle);
        c.change(*static_cast<ShapedGraphic*>(second[4]));
        const QRectF found = KMModel::nonIntegralDrawingBoundsForGraphics(first);
        EXPECT_EQ(found, KMModel::nonIntegralDrawingBoundsForGraphics(second)) << c.name;
        // A third answer, from laying out every text, catches a mistake that both passes share. It
        // comes last because it measures the second field. The rectangle starts null, and united()
        // with a null QRectF gives the other one.
        QRectF measured;
        for (Graphic* g : second)
            measured = measured.united(g->drawingBounds());
        EXPECT_EQ(found, measured) << c.name;
    }
}

TEST(KMDrawingBounds, AReachKeptFromTheContainerGrowsWithTheCanvas)
{
    // A text the line bound gives up on (it holds a tab) reaches as far as its container, which
    // is as tall as the canvas: kept on a small canvas, that reach no longer holds the text once
    // the canvas is larger, where it is laid out taller, past the shapes above and below it.
    QString text;
    // Two hundred lines, each with a tab, so the text is tall and still falls back to the
    // container.
    for (int line = 0; line < 200; ++line)
        text += QStringLiteral("a\tb\n");
    CanvasFixture kept;
    CanvasFixture fresh;
    const auto field = [&text](KMModel& canvas) {
        canvas.setCanvasSize(QSizeF(600, 800));
        QList<Graphic*> all;
        // The outer shapes span from -1000 to 1040 and the canvas is 800 high at first, so a reach
        // limited by that canvas stays between them.
        for (const auto& [y, contents] : {std::pair{-1000.0, QStringLiteral("above")}, {0.0, text}, {1000.0, QStringLiteral("below")}}) {
            Ref<ShapedGraphic> shape = shapeWithText({0, y, 60, 40}, contents);
            canvas.addGraphicToFirstVisibleUnlockedLayer(shape);
            all.append(shape.get());
        }
        return all;
    };
    const QList<Graphic*> first = field(*kept.canvas);
    const QList<Graphic*> second = field(*fresh.canvas);
    const QRectF small = KMModel::nonIntegralDrawingBoundsForGraphics(first);
    ASSERT_TRUE(static_cast<ShapedGraphic*>(first[1])->textArea()->isMeasureStale()) << "the reach within the field was not kept";
    // The height is that of the two outer shapes alone, so the middle text added nothing. Only
    // those two are asked for their bounds here, which leaves the middle one unmeasured for the
    // second half.
    EXPECT_EQ(small.height(), QRectF(first[0]->drawingBounds()).united(first[2]->drawingBounds()).height());
    // Both canvases grow, but only the first has already answered at the small size and can hold a
    // reach from then.
    for (KMModel* canvas : {kept.canvas.get(), fresh.canvas.get()})
        canvas->setCanvasSize(QSizeF(5000, 5000));
    const QRectF large = KMModel::nonIntegralDrawingBoundsForGraphics(first);
    EXPECT_EQ(large, KMModel::nonIntegralDrawingBoundsForGraphics(second));
    // The two canvases could agree while both missed the taller text, so the bounds also have to
    // have grown.
    EXPECT_GT(large.height(), small.height()) << "the text does not reach past the field on the larger canvas";
}
