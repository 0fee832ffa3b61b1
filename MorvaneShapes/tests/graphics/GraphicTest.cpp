/*
 * Checks the bookkeeping of a graphic: its change counters, the notifications it posts on and off
 * a canvas, its drawing bounds, its identifier, and the filter functions that read change
 * notifications. The notification tests first build the scene, then create a recorder so that
 * setup is not recorded, trigger a change and compare what was posted and in which order. Counters
 * are compared as differences between two snapshots, because a new graphic does not start at zero.
 * The last test posts nothing and passes hand-made notifications to the filters.
 */
#include "CanvasTestSupport.h"
#include "LogCapture.h"

#include "graphics/GraphicsDidChangeFilters.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include <gtest/gtest.h>

#include <limits>

using namespace CanvasTest;

namespace {

// A snapshot of the five change counters. The values are filled in by position here and in the
// tables below, so reordering the fields would silently give the expected numbers another meaning.
// The defaulted comparison is what lets EXPECT_EQ take whole snapshots.
struct Counters {
    int drawing, offset, shadow, shadowOffset, path;
    bool operator==(const Counters&) const = default;
};

Counters countersOf(const Graphic& g)
{
    return {g.drawingChangeCount(), g.offsetChangeCount(), g.shadowChangeCount(),
            g.shadowOffsetChangeCount(), g.pathChangeCount()};
}

Counters minus(Counters a, Counters b)
{
    return {a.drawing - b.drawing, a.offset - b.offset, a.shadow - b.shadow,
            a.shadowOffset - b.shadowOffset, a.path - b.path};
}

// Changes itself while its drawing bounds are computed: such changes only count.
class SelfChangingGraphic : public Graphic {
public:
    QRectF computeDrawingBoundsWithoutShadow() override
    {
        // Reports the change from inside the computation, before the base class does the actual
        // work, so didChange is entered while drawingBounds is still running.
        didChange(GraphicChangedAll);
        return Graphic::computeDrawingBoundsWithoutShadow();
    }
};

// Both elements are added even when they are not to be drawn, so a test can tell an element that
// is switched off from one that is absent. The shadow's offset (4, 6) and fuzziness 2 are fixed
// here, and the expected bounds in the drawing bounds test depend on them.
Ref<MorvaneStyle> styleWith(float lineWidth, int join, bool strokeDraws, bool shadowDraws)
{
    Ref<MorvaneStyle> style = makeRef<MorvaneStyle>();
    Ref<StrokeStyleElement> stroke = makeRef<StrokeStyleElement>();
    stroke->setLineWidth(lineWidth);
    stroke->setLineJoin(join);
    stroke->setDraws(strokeDraws);
    style->addStyleElement(stroke, StrokeElementName);
    Ref<ShadowStyleElement> shadow = makeRef<ShadowStyleElement>();
    shadow->setShadowVector(QPointF(4, 6));
    shadow->setFuzziness(2);
    shadow->setDraws(shadowDraws);
    style->addStyleElement(shadow, ShadowElementName);
    return style;
}

} // namespace

TEST(Graphic, ANewGraphicHasCountedItsFirstBoundsAndAnnouncedNothing)
{
    // The recorder has to exist before the graphic, or anything posted during creation would go
    // unnoticed.
    NotificationRecorder recorder;
    Ref<Graphic> g = Graphic::create<Graphic>();
    EXPECT_TRUE(recorder.posted.empty());
    // These are the amounts that bits 0x1, 0x20 and 0x40 add together in the table of the next
    // test. The parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(countersOf(*g), (Counters{2, 0, 1, 0, 2}));
    EXPECT_EQ(g->bounds(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(g->uniqueID(), 0);
    EXPECT_EQ(g->preferredTextIndex(), -1);
    EXPECT_TRUE(g->allowConnections());
    EXPECT_TRUE(g->gridEdges());
    EXPECT_EQ(g->style(), nullptr); // the base class makes no default style
}

TEST(Graphic, ChangeBitsBumpTheirCounters)
{
    // Each bit adds its own amounts and combinations simply sum: 0x1 and 0x20 both count as
    // drawing changes, so 0x21 adds 2 there, and 0x7f adds 2 to drawing, shadow and path. Bit 0x10
    // touches no counter.
    const struct {
        qint32 bits;
        Counters added;
    } cases[] = {
        {0x0, {0, 0, 0, 0, 0}},  {0x1, {1, 0, 1, 0, 1}},  {0x2, {0, 1, 0, 0, 0}},
        {0x4, {0, 0, 1, 0, 0}},  {0x8, {0, 0, 0, 1, 0}},  {0x10, {0, 0, 0, 0, 0}},
        {0x20, {1, 0, 0, 0, 0}}, {0x40, {0, 0, 0, 0, 1}}, {0x21, {2, 0, 1, 0, 1}},
        {0x3, {1, 1, 1, 0, 1}},  {0x7f, {2, 1, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        Ref<Graphic> g = Graphic::create<Graphic>();
        const Counters before = countersOf(*g);
        g->didChange(c.bits);
        EXPECT_EQ(minus(countersOf(*g), before), c.added) << "bits " << c.bits;
    }
}

TEST(Graphic, AChangeWhileDrawingBoundsAreComputedOnlyCounts)
{
    // Off any canvas, so that nothing else computes the drawing bounds first.
    Ref<SelfChangingGraphic> g = Graphic::create<SelfChangingGraphic>();
    NotificationRecorder recorder;
    const int before = g->drawingChangeCount();
    g->drawingBounds();
    EXPECT_EQ(g->drawingChangeCount(), before + 1);
    EXPECT_TRUE(recorder.posted.empty());
    // The cache computed around the change stays valid.
    g->drawingBounds();
    // A second computation would run the override again and raise the count to before + 2.
    EXPECT_EQ(g->drawingChangeCount(), before + 1);
}

TEST(Graphic, OnACanvasChangesGoToTheCanvasAndDisallowedOnesOnlyInvalidate)
{
    CanvasFixture f;
    Ref<Graphic> g = box("A");
    f.canvas->insertGraphic(g, 0, nullptr);
    NotificationRecorder recorder({GraphicsDidChangeNotification, GraphicsInvalidationNotification,
                                   StructuralChangeNotification});
    g->didChange(GraphicChangedAll);
    // The invalidation comes before the change notice.
    EXPECT_EQ(recorder.names(), QStringList({"GraphicsInvalidated", "GraphicsDidChange"}));
    recorder.clear();
    g->disallowNotifications();
    g->didChange(GraphicChangedStructure | GraphicChangedAll);
    // With notifications disallowed the general change notice is dropped, while the invalidation
    // and the structural notice still go out.
    EXPECT_EQ(recorder.names(), QStringList({"GraphicsInvalidated", "StructuralDidChangeNotification"}));
}

TEST(Graphic, AMoveAnnouncesTheAreaItLeavesAndTheAreaItLandsInOnceEach)
{
    CanvasFixture f;
    Ref<Graphic> g = box("A");
    f.canvas->insertGraphic(g, 0, nullptr);
    // Taken before the move, since afterwards the graphic can only report the area it landed in.
    const QRectF left = g->drawingBounds();
    NotificationRecorder recorder({GraphicsInvalidationNotification});
    g->moveBy(200, 0);
    const QRectF landed = g->drawingBounds();
    // This must be an assertion that stops the test, because the lines below index both entries.
    ASSERT_EQ(recorder.posted.size(), 2u);
    const QRectF first = recorder.posted[0].userInfo.value(DrawingBoundsNotificationKey).toRectF();
    const QRectF second = recorder.posted[1].userInfo.value(DrawingBoundsNotificationKey).toRectF();
    EXPECT_TRUE(first.contains(left));
    // One notification covering both places would pass the contains checks; the two intersects
    // checks rule that out by requiring separate areas.
    EXPECT_FALSE(first.intersects(landed));
    EXPECT_TRUE(second.contains(landed));
    EXPECT_FALSE(second.intersects(left));
}

TEST(Graphic, OffAnyCanvasAChangePostsWithoutAnObject)
{
    Ref<Graphic> g = box("A");
    NotificationRecorder recorder({GraphicsDidChangeNotification});
    g->didChange(GraphicChangedNothingDrawn);
    ASSERT_EQ(recorder.posted.size(), 1u);
    // With no canvas to act as sender, the graphic can be found only through the user info.
    EXPECT_EQ(recorder.posted[0].sender, nullptr);
    EXPECT_EQ(graphicFromUserInfo(recorder.posted[0].userInfo), g.get());
    g->disallowNotifications();
    g->didChange(GraphicChangedAll);
    // Still the one notification from before: off a canvas, a disallowed change posts no change
    // notice.
    EXPECT_EQ(recorder.posted.size(), 1u);
}

TEST(Graphic, WillChangeReachesTheCanvasBeforeTheGroupAndDidChangeTheGroupFirst)
{
    CanvasFixture f;
    const Ref<Graphic> member = box("M");
    const Ref<TestGroup> group = groupOnCanvas(f, member);
    {
        NotificationRecorder recorder({GraphicsInvalidationNotification});
        member->willChange();
        // One call invalidates twice, for the member and then for the group around it.
        ASSERT_EQ(recorder.posted.size(), 2u);
        EXPECT_EQ(graphicFromUserInfo(recorder.posted[0].userInfo), member.get());
        EXPECT_EQ(graphicFromUserInfo(recorder.posted[1].userInfo), group.get());
    }
    NotificationRecorder recorder({GraphicsDidChangeNotification});
    member->didChange(0x21);
    // The group is handed the member's bits unchanged.
    EXPECT_EQ(group->heard, QList<qint32>({0x21}));
    ASSERT_EQ(recorder.posted.size(), 2u);
    // The group's own notice is posted before the member's, the opposite order to willChange
    // above.
    EXPECT_EQ(graphicFromUserInfo(recorder.posted[0].userInfo), group.get());
    EXPECT_EQ(graphicFromUserInfo(recorder.posted[1].userInfo), member.get());
}

TEST(Graphic, DrawingBoundsOutsetForStrokeMiterAndShadow)
{
    const QRectF frame(10, 20, 100, 50);
    // Round and bevel joins push the bounds out by the full line width, 2 or 3, while a mitred
    // line of width 2 needs 8 to leave room for its points. A stroke that does not draw adds
    // nothing. In the shadow case the stroked rectangle, 2 beyond the frame, moves by (4, 6) and
    // grows by 3, so it ends 2 + 4 + 3 = 9 past the right edge and 2 + 6 + 3 = 11 past the bottom;
    // on the left and at the top the stroke reaches further.
    const struct {
        float width;
        int join;
        bool stroke, shadow;
        QRectF withoutShadow, withShadow;
    } cases[] = {
        {2, StrokeStyleElement::kMiterJoin, true, false, frame.adjusted(-8, -8, 8, 8), frame.adjusted(-8, -8, 8, 8)},
        {2, StrokeStyleElement::kRoundJoin, true, false, frame.adjusted(-2, -2, 2, 2), frame.adjusted(-2, -2, 2, 2)},
        {3, StrokeStyleElement::kBevelJoin, true, false, frame.adjusted(-3, -3, 3, 3), frame.adjusted(-3, -3, 3, 3)},
        {2, StrokeStyleElement::kMiterJoin, false, false, frame, frame},
        // Shadow (4, 6) blurred by 2: the offset rectangle grows by 3 and joins the unshadowed one.
        {2, StrokeStyleElement::kRoundJoin, true, true, frame.adjusted(-2, -2, 2, 2), frame.adjusted(-2, -2, 9, 11)},
    };
    for (const auto& c : cases) {
        Ref<Graphic> g = Graphic::create<Graphic>();
        g->reallySetBounds(frame);
        g->setStyle(styleWith(c.width, c.join, c.stroke, c.shadow));
        EXPECT_EQ(g->drawingBoundsWithoutShadow(), c.withoutShadow) << c.width << " " << c.join;
        EXPECT_EQ(g->drawingBounds(), c.withShadow) << c.width << " " << c.join;
    }
}

TEST(Graphic, ReallySetBoundsRefusesNonFiniteValuesAndPullsFarOriginsBack)
{
    Ref<Graphic> g = Graphic::create<Graphic>();
    LogCapture log;
    g->reallySetBounds(QRectF(std::numeric_limits<qreal>::quiet_NaN(), 0, 5, 5));
    // The rectangle is refused as a whole: its valid 5 x 5 size is not taken over either, and the
    // initial bounds stay.
    EXPECT_EQ(g->bounds(), QRectF(0, 0, 1, 1));
    EXPECT_TRUE(log.lines().contains("ERROR SETTING BOUNDS"));
    g->reallySetBounds(QRectF(2000000, 7, 5, 5));
    // Only the far coordinate goes back to 0; y and the size are kept.
    EXPECT_EQ(g->bounds(), QRectF(0, 7, 5, 5));
}

TEST(Graphic, ALayerOfNoCanvasLeavesTheGraphicWithoutIdentifier)
{
    CanvasFixture f;
    Ref<Graphic> g = box("A");
    f.canvas->insertGraphic(g, 0, nullptr);
    // Kept in a local because the graphic loses its identifier below, and the canvas must then be
    // asked for the old one.
    const qint32 id = g->uniqueID();
    EXPECT_NE(id, 0);
    EXPECT_EQ(f.canvas->getGraphicForUniqueID(id), g.get());
    Ref<KMLayer> loose = makeRef<KMLayer>();
    g->setLayer(loose.get());
    EXPECT_EQ(g->uniqueID(), 0);
    EXPECT_EQ(f.canvas->getGraphicForUniqueID(id), nullptr);
    // The layer is declared after the graphic and so is destroyed first; detaching here means the
    // graphic no longer refers to it by then.
    g->setLayer(nullptr);
}

TEST(GraphicsDidChangeFilters, AnswerFromTheObjectFirstThenFromTheNamedGraphics)
{
    CanvasFixture f;
    Ref<KMModel> other = makeRef<KMModel>();
    f.document->addModel(other);
    Ref<Graphic> a = box("A"), b = box("B"), c = box("C"), loose = box("L");
    f.canvas->insertGraphics({a, b, c}, 0, nullptr);
    // Builds a change notification by hand with a chosen sender and user info, without posting it.
    const auto only = [](const void* sender, QVariantMap info) { return Notification{GraphicsDidChangeNotification, sender, info}; };
    const QVariant aOnly = QVariant::fromValue(a.get());
    const QVariant abc = graphicsVariant({a.get(), b.get(), c.get()});

    EXPECT_TRUE(GraphicsDidChangeNotificationAffectsModel(only(f.canvas.get(), {}), f.canvas.get()));
    // A sender that is another model settles the answer, even though the graphic named is on the
    // canvas asked about.
    EXPECT_FALSE(GraphicsDidChangeNotificationAffectsModel(only(other.get(), {{"graphic", aOnly}}), f.canvas.get()));
    // Without a sender the filter goes by the canvas of the graphics named, under either key; the
    // graphic on no canvas therefore matches nothing.
    EXPECT_TRUE(GraphicsDidChangeNotificationAffectsModel(only(nullptr, {{"graphic", aOnly}}), f.canvas.get()));
    EXPECT_TRUE(GraphicsDidChangeNotificationAffectsModel(only(nullptr, {{"graphics", abc}}), f.canvas.get()));
    EXPECT_FALSE(GraphicsDidChangeNotificationAffectsModel(only(nullptr, {{"graphic", QVariant::fromValue(loose.get())}}), f.canvas.get()));
    EXPECT_TRUE(GraphicsDidChangeNotificationAffectsModelInSet(only(nullptr, {{"graphic", aOnly}}), {f.canvas.get(), other.get()}));
    EXPECT_FALSE(GraphicsDidChangeNotificationAffectsModelInSet(only(other.get(), {{"graphic", aOnly}}), {f.canvas.get()}));

    EXPECT_FALSE(GraphicsDidChangeNotificationAffectsGraphic(only(nullptr, {{"graphic", aOnly}}), nullptr));
    // The canvas as sender is not enough here: the graphic itself has to be named.
    EXPECT_FALSE(GraphicsDidChangeNotificationAffectsGraphic(only(f.canvas.get(), {}), a.get()));
    EXPECT_TRUE(GraphicsDidChangeNotificationAffectsGraphic(only(nullptr, {{"graphics", abc}}), b.get()));

    // The result is the number of named graphics other than the given one. A graphic named under
    // both keys is still left out entirely, one that is not named leaves the full 3, and a null
    // graphic excludes nothing.
    const struct {
        QVariantMap info;
        const Graphic* graphic;
        int others;
    } counts[] = {
        {{{"graphic", aOnly}}, a.get(), 0},
        {{{"graphics", graphicsVariant({a.get()})}}, a.get(), 0},
        {{{"graphic", aOnly}, {"graphics", graphicsVariant({a.get()})}}, a.get(), 0},
        {{{"graphics", abc}}, a.get(), 2},
        {{{"graphics", abc}}, loose.get(), 3},
        {{{"graphic", aOnly}}, nullptr, 1},
    };
    // Within this loop c is a table row and hides the graphic c declared above.
    for (const auto& c : counts)
        EXPECT_EQ(GraphicsDidChangeOtherThanGraphic(only(nullptr, c.info), c.graphic), c.others);
}
