#include "LineTestSupport.h"
#include "TrackingTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "graphics/ConnectedGraphic.h"
#include "graphics/KMKnobTrackingState.h"
#include "graphics/Link.h"
#include "document/GraphDocument.h"
#include "shapes/Shape.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "graphics/ShapedGraphic.h"
#include "guides/KMRotationGuide.h"
#include "lines/KMLabelConnection.h"

#include "Foundation/AttributedString.h"
#include "KytoAppKit/KAMouseTipWindow.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace TrackingTest;

namespace GraphicTrackingTestDetail {

// A 100 x 50 shape at (100, 100) on a canvas, and a view that shows the canvas.
struct TrackingFixture : LineTest::LineCanvas {
    TrackingFixture()
    {
        g = add(LineTest::shape(QRectF(100, 100, 100, 50)));
        view.canvas = canvas.get();
        view.selected = makeRef<KMSelection>();
        view.selected->setGraphModel(canvas.get());
        settle();
    }
    // Drags knob from its place by delta, the press and every drag event carrying flags.
    void dragKnob(int knob, QPointF delta, ModifierFlags flags = {})
    {
        const QPointF from = knobPoint(*g, knob);
        const Event down = view.scriptDrag(from, {from + delta / 2, from + delta}, flags);
        g->trackKnob(knob, down, &view);
    }

    LineTest::OutlineGraphic* g = nullptr;
    TrackingView view;
};

} // namespace GraphicTrackingTestDetail

using namespace GraphicTrackingTestDetail;

// Each of the eight handles dragged outward by 30 points across and 10 points along the axes it
// moves; with Shift the bounds keep their 2 : 1 ratio, the width following the height except at
// the middle of the sides. Each drag is one undo step "Resize" that restores the bounds.
TEST(GraphicTracking, ResizingByEachHandleWithAndWithoutShift)
{
    struct Case {
        int knob;
        QRectF plain;
        QRectF shift;
    };
    const Case cases[] = {
        {1, {70, 90, 130, 60}, {80, 90, 120, 60}},    {2, {70, 100, 130, 50}, {70, 100, 130, 65}},
        {3, {70, 100, 130, 60}, {80, 100, 120, 60}},  {4, {100, 100, 100, 60}, {100, 100, 120, 60}},
        {5, {100, 100, 130, 60}, {100, 100, 120, 60}}, {6, {100, 100, 130, 50}, {100, 100, 130, 65}},
        {7, {100, 90, 130, 60}, {100, 90, 120, 60}},   {8, {100, 90, 100, 60}, {100, 90, 120, 60}},
    };
    for (const Case& c : cases) {
        for (const bool shift : {false, true}) {
            TrackingFixture f;
            const QPointF unit = Graphic::pointForKnob(c.knob);
            f.dragKnob(c.knob, QPointF(unit.x() * 60, unit.y() * 20), shift ? ModifierFlags(ModifierFlag::Shift) : ModifierFlags());
            EXPECT_EQ(f.g->bounds(), shift ? c.shift : c.plain) << "knob " << c.knob << " shift " << shift;
            EXPECT_EQ(f.g->pressedKnob(), 0);
            EXPECT_FALSE(f.g->isManipulatingBounds());
            ASSERT_TRUE(f.undo()->canUndo());
            EXPECT_EQ(f.undo()->undoActionName(), "Resize");
            f.undo()->undo();
            EXPECT_EQ(f.g->bounds(), QRectF(100, 100, 100, 50)) << "knob " << c.knob;
        }
    }
}

// Option resizes about the centre; crossing the opposite edge flips the graphic and hands the
// drag to the mirrored handle; on a turned graphic the opposite corner stays where it was.
TEST(GraphicTracking, ResizingAboutTheCentreAcrossTheEdgeAndTurned)
{
    {
        TrackingFixture f;
        f.dragKnob(6, {20, 0}, ModifierFlag::Option);
        EXPECT_EQ(f.g->bounds(), QRectF(80, 100, 140, 50));
    }
    {
        TrackingFixture f;
        const QPointF from = knobPoint(*f.g, 6);
        const Event down = f.view.scriptDrag(from, {QPointF(150, 125), QPointF(90, 125)});
        f.g->trackKnob(6, down, &f.view);
        EXPECT_EQ(f.g->bounds(), QRectF(90, 100, 10, 50));
        EXPECT_TRUE(f.g->isFlippedHorizontally());
    }
    {
        TrackingFixture f;
        f.g->setRotation(90);
        f.settle();
        const QPointF corner = knobPoint(*f.g, 1);
        // On the canvas, knob 5 of the turned graphic is at its bottom left; moving it 10 points
        // to the left widens the graphic's own height.
        f.dragKnob(5, {-10, 20});
        EXPECT_TRUE(LineTest::near(knobPoint(*f.g, 1), corner, 1e-3));
        EXPECT_NEAR(f.g->bounds().width(), 120, 1e-3);
        EXPECT_NEAR(f.g->bounds().height(), 60, 1e-3);
    }
}

// A press on a handle that is released without moving changes nothing and leaves no undo step.
TEST(GraphicTracking, AClickOnAHandleChangesNothing)
{
    TrackingFixture f;
    const Event down = f.view.scriptDrag(knobPoint(*f.g, 5), {});
    f.g->trackKnob(5, down, &f.view);
    EXPECT_EQ(f.g->bounds(), QRectF(100, 100, 100, 50));
    EXPECT_FALSE(f.undo()->canUndo());
}

// The size tip shows the scaled sizes with their share of the starting size, or the sizes alone
// while creating.
TEST(GraphicTracking, TheSizeTip)
{
    TrackingFixture f;
    f.dragKnob(5, {30, 10});
    KMKnobTrackingState state;
    state.originalSize = QSizeF(100, 50);
    const QString tip = f.g->mouseTipWhileMovingKnob(state, &f.view);
    EXPECT_TRUE(tip.contains("(130%)")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("(120%)")) << tip.toStdString();
    EXPECT_TRUE(tip.startsWith("w: ")) << tip.toStdString();
    state.sizeOnlyTip = true;
    EXPECT_FALSE(f.g->mouseTipWhileMovingKnob(state, &f.view).contains('%'));
    EXPECT_EQ(Graphic::rotationTip(270), QString("-90") + QChar(0x00B0));
    EXPECT_EQ(Graphic::rotationTip(45.7f), QString("45") + QChar(0x00B0));
}

// Command turns the graphic: from 0 to 47 degrees lands on 45 with Shift, stays 47 without, snaps
// to the 45 of a graphic in view that is within the snapping angle, and a proposed -10 with
// Shift becomes -15, stored as 345. Each turn is one undo step "Rotation".
TEST(GraphicTracking, TurningByAHandle)
{
    struct Case {
        double proposed;
        bool shift;
        bool otherAt45;
        float expected;
    };
    const Case cases[] = {
        {47, true, false, 45}, {47, false, false, 47}, {47, false, true, 45}, {-10, true, false, 345},
        {20, true, false, 15}, {1.5, false, false, 0},
    };
    for (const Case& c : cases) {
        TrackingFixture f;
        if (c.otherAt45) {
            Ref<LineTest::OutlineGraphic> other = LineTest::shape(QRectF(300, 100, 40, 40));
            other->setRotation(45);
            f.view.shown = {f.add(other), f.g};
            f.settle();
        }
        const QPointF centre = f.g->center();
        const ModifierFlags flags = ModifierFlag::Command | (c.shift ? ModifierFlag::Shift : ModifierFlag(0));
        // The rotation follows the pointer the other way round; half a degree keeps the whole
        // degrees measured clear of rounding.
        const QPointF start = pointAtAngle(centre, 0.5, 100);
        const QPointF end = pointAtAngle(centre, 0.5 - c.proposed, 100);
        const Event down = f.view.scriptDrag(start, {end}, flags);
        f.g->trackKnob(5, down, &f.view);
        EXPECT_FLOAT_EQ(f.g->rotation(), c.expected) << c.proposed << " shift " << c.shift;
        EXPECT_EQ(f.g->bounds(), QRectF(100, 100, 100, 50));
        // The rotation guide was shown, marking the graphic turned to the same angle, and went.
        ASSERT_FALSE(f.view.guidesEverShown.isEmpty());
        const auto* guide = dynamic_cast<const KMRotationGuide*>(f.view.guidesEverShown.last().get());
        ASSERT_TRUE(guide);
        EXPECT_EQ(guide->graphics().size(), c.otherAt45 ? 2 : 1) << c.proposed;
        EXPECT_TRUE(f.view.activeGuides.isEmpty());
        ASSERT_TRUE(f.undo()->canUndo());
        EXPECT_EQ(f.undo()->undoActionName(), "Rotation");
        f.undo()->undo();
        EXPECT_FLOAT_EQ(f.g->rotation(), 0);
    }
}

// A dragged handle snaps the width (height) to a graphic of nearly that size, then the moving
// edge to the same edge of another graphic when that is closer still; Command turns the guides
// off for the drag (they are on in the document). The guides shown go when the drag ends.
TEST(GraphicTracking, ResizingSnapsToSizeAndEdgeGuides)
{
    struct Case {
        const char* name;
        QRectF other;
        int knob;
        QPointF delta;
        ModifierFlags flags;
        QRectF expected;
        int guides; // shown at the last step
    };
    const Case cases[] = {
        {"width 118 takes 120", QRectF(300, 300, 120, 80), 6, {18, 0}, {}, {100, 100, 120, 50}, 1},
        {"right edge 222 meets 223", QRectF(150, 300, 73, 30), 6, {22, 0}, {}, {100, 100, 123, 50}, 1},
        {"left edge 79 meets 80", QRectF(80, 300, 200, 30), 2, {-21, 0}, {}, {80, 100, 120, 50}, 1},
        {"height 53 takes 55, bottom follows", QRectF(300, 300, 30, 55), 4, {0, 3}, {}, {100, 100, 100, 55}, 1},
        {"Command: no guides", QRectF(300, 300, 120, 80), 6, {18, 0}, ModifierFlag::Command, {100, 100, 118, 50}, 0},
        {"nothing near", QRectF(300, 300, 30, 30), 6, {18, 0}, {}, {100, 100, 118, 50}, 0},
    };
    for (const Case& c : cases) {
        TrackingFixture f;
        f.document->setSmartGuidesEnabled(true);
        f.view.guidable = {f.add(LineTest::shape(c.other))};
        f.settle();
        const QPointF from = knobPoint(*f.g, c.knob);
        // The modifiers come with the drag (Command at the press would turn the graphic).
        const Event down = Event::mouse(EventType::LeftMouseDown, from);
        f.view.events.setCurrentEvent(down);
        f.view.events.addEvent(Event::mouse(EventType::LeftMouseDragged, from + c.delta, c.flags));
        f.view.events.addEvent(Event::mouse(EventType::LeftMouseUp, from + c.delta, c.flags));
        f.g->trackKnob(c.knob, down, &f.view);
        EXPECT_EQ(f.g->bounds(), c.expected) << c.name;
        EXPECT_EQ(f.view.guidesEverShown.size(), c.guides) << c.name;
        EXPECT_TRUE(f.view.activeGuides.isEmpty()) << c.name;
    }
}

// A graphic in a group that refuses rotation is resized by a Command-drag.
TEST(GraphicTracking, CommandResizesWhenTheGraphicMayNotTurn)
{
    struct NoTurns : CanvasTest::TestGroup {
        bool containedGraphicCanRotate(Graphic*) const override { return false; }
    };
    TrackingFixture f;
    Ref<LineTest::OutlineGraphic> member = LineTest::shape(QRectF(100, 100, 100, 50));
    Ref<NoTurns> group = Graphic::create<NoTurns>();
    group->setMembers({member});
    f.canvas->insertGraphic(group, 0, nullptr);
    f.settle();
    const QPointF from = knobPoint(*member, 6);
    const Event down = f.view.scriptDrag(from, {from + QPointF(20, 0)}, ModifierFlag::Command);
    member->trackKnob(6, down, &f.view);
    EXPECT_FLOAT_EQ(member->rotation(), 0);
    EXPECT_EQ(member->bounds().width(), 120);
}

// A label turned by hand keeps the rotation it was given (rotation type 4).
TEST(GraphicTracking, TurningALabelKeepsItsRotation)
{
    TrackingFixture f;
    LineGraphic* l = f.add(LineTest::line({{0, 300}, {300, 300}}));
    SolidGraphic* label = l->addLabelAtPosition(0.5f, 0, Color::whiteColor(), false, std::nullopt, std::nullopt);
    ASSERT_TRUE(label);
    ASSERT_TRUE(label->labelConnection());
    EXPECT_EQ(label->labelConnection()->rotationType(), KMLabelConnection::Unrotated);
    f.settle();
    const QPointF centre = label->center();
    const Event down = f.view.scriptDrag(pointAtAngle(centre, 0.5, 80), {pointAtAngle(centre, -29.5, 80)},
                                         ModifierFlag::Command | ModifierFlag::Shift);
    label->trackKnob(5, down, &f.view);
    EXPECT_FLOAT_EQ(label->rotation(), 30);
    EXPECT_EQ(label->labelConnection()->rotationType(), KMLabelConnection::KeepsOwnRotation);
}

// Creation: a drag makes the dragged rectangle (from the centre with Option) and records no undo;
// a click, or a drag under 1 point, makes nothing and leaves the least bounds at the press.
TEST(GraphicTracking, CreatingByDragging)
{
    struct Case {
        QPointF to;
        ModifierFlags flags;
        bool made;
        QRectF bounds;
    };
    const Case cases[] = {
        {{240, 230}, {}, true, {200, 200, 40, 30}},
        {{240, 230}, ModifierFlag::Option, true, {160, 170, 80, 60}},
        {{160, 170}, {}, true, {160, 170, 40, 30}}, // up and to the left: flipped both ways
        {{200.5, 200.5}, {}, false, {200, 200, 0.5, 0.5}},
        {{200, 200}, {}, false, {200, 200, 0.125, 0.125}},
    };
    for (const Case& c : cases) {
        TrackingFixture f;
        Ref<LineTest::OutlineGraphic> made = Graphic::create<LineTest::OutlineGraphic>();
        f.canvas->activeLayer()->addGraphic(made);
        f.settle();
        const Event down = f.view.scriptDrag(QPointF(200, 200), {(QPointF(200, 200) + c.to) / 2, c.to}, c.flags);
        EXPECT_EQ(made->createWithEvent(down, &f.view), c.made) << c.to.x();
        EXPECT_EQ(made->bounds(), c.bounds) << c.to.x();
        EXPECT_FALSE(made->isCreating());
        EXPECT_FALSE(made->isManipulatingBounds());
        EXPECT_FALSE(f.undo()->canUndo());
        EXPECT_TRUE(f.undo()->isUndoRegistrationEnabled());
    }
}

// A text shape made by a click grows with its text on one line, centred on the click; one made
// by a drag wider than it started wraps its text at the dragged width.
TEST(GraphicTracking, CreatingATextShapeChoosesWrapping)
{
    for (const bool drag : {false, true}) {
        TrackingFixture f;
        Ref<ShapedGraphic> text = Graphic::create<ShapedGraphic>();
        text->setAutosizing(SolidGraphic::AutosizingFitOneLine);
        text->reallySetBounds(QRectF(0, 0, 60, 20));
        f.canvas->activeLayer()->addGraphic(text);
        f.settle();
        const qreal startWidth = text->bounds().width();
        const QPointF start(200, 200);
        const Event down = f.view.scriptDrag(start, drag ? QList<QPointF>{start + QPointF(60, 5), start + QPointF(120, 10)}
                                                         : QList<QPointF>{});
        text->createWithEvent(down, &f.view);
        EXPECT_EQ(text->autoWrap(), drag);
        EXPECT_FALSE(f.undo()->canUndo());
        if (drag) {
            EXPECT_NEAR(text->bounds().width(), 120, 1e-3);
        } else {
            EXPECT_LE(text->bounds().width(), startWidth);
            EXPECT_NEAR(text->bounds().center().y(), 200, 0.5);
        }
    }
}

// The handle under a point: the eight handles, none at the centre of a tiny graphic, small
// handles by distance on screen, and the picture of a shape's and a turned shape's handles.
TEST(GraphicHandles, HandlesUnderThePoint)
{
    TrackingFixture f;
    int type = -1;
    for (int knob = 1; knob <= 8; ++knob) {
        EXPECT_EQ(f.g->knobUnderPoint(knobPoint(*f.g, knob) + QPointF(2, -2), 1, &type, &f.view), knob);
        EXPECT_EQ(type, knob);
    }
    EXPECT_EQ(f.g->knobUnderPoint(QPointF(150, 125), 1, &type, &f.view), 0);
    EXPECT_EQ(f.g->knobUnderPoint(QPointF(105, 110), 1, &type, &f.view), 0);

    Ref<LineTest::OutlineGraphic> tiny = LineTest::shape(QRectF(10, 10, 4, 4));
    EXPECT_EQ(tiny->knobUnderPoint(QPointF(12, 12), 1, &type, &f.view), 0);
    EXPECT_EQ(type, 0);
    Ref<LineTest::OutlineGraphic> ten = LineTest::shape(QRectF(10, 10, 10, 10));
    EXPECT_TRUE(ten->areKnobsOverlapping(1));
    EXPECT_FALSE(ten->areKnobsOverlapping(0.25f));

    EXPECT_EQ(Graphic::flipKnob(1, true), 7);
    EXPECT_EQ(Graphic::flipKnob(4, true), 4);
    EXPECT_EQ(Graphic::flipKnob(4, false), 8);
    EXPECT_EQ(Graphic::flipKnob(2, false), 2);
    EXPECT_EQ(Graphic::flipKnob(9, false), 0);
}

// A pressed handle is told to the enclosing group, pressed and released.
TEST(GraphicHandles, PressingAHandleTellsTheGroup)
{
    struct RecordingGroup : LineTest::OutlineGraphic {
        QList<int> pressed;
        void containedGraphicPressedKnob(Graphic*, int knob, KMAbstractDrawingView*) override { pressed.append(knob); }
    };
    TrackingFixture f;
    Ref<RecordingGroup> group = Graphic::create<RecordingGroup>();
    Ref<LineTest::OutlineGraphic> member = LineTest::shape(QRectF(0, 0, 10, 10));
    member->setGroupPointer(group.get());
    member->pressKnob(5, &f.view);
    EXPECT_TRUE(member->isKnobPressed(5, &f.view));
    member->pressKnob(0, nullptr, false);
    EXPECT_EQ(group->pressed, (QList<int>{5, 0}));
    member->setGroupPointer(nullptr);
}

// Strokes of even whole widths above 1.5 points cover whole pixels; thinner and odd ones, and
// shapes without a stroke, are drawn half a point off.
TEST(GraphicHandles, PreferredPixelOffset)
{
    struct Case {
        float width;
        bool draws;
        QPointF offset;
    };
    const Case cases[] = {{1, true, {0.5, 0.5}}, {1.5, true, {0.5, 0.5}}, {2, true, {0, 0}},
                          {3, true, {0.5, 0.5}}, {4, true, {0, 0}},     {2, false, {0.5, 0.5}}};
    for (const Case& c : cases) {
        Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
        g->style()->strokeStyle()->setLineWidth(c.width);
        g->style()->strokeStyle()->setDraws(c.draws);
        EXPECT_EQ(g->preferredPixelOffset(), c.offset) << c.width << (c.draws ? "" : " not drawn");
    }
}

// The selection outline is stroked round the outline, as wide as the view asks plus the
// stroke, in the view's colour, or in translucent blue-grey round a locked shape.
TEST(GraphicHandles, SelectionHighlight)
{
    for (bool locked : {false, true}) {
        TrackingFixture f;
        Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
        g->setBounds(QRectF(20, 20, 60, 40));
        g->style()->strokeStyle()->setLineWidth(2);
        f.add(g);
        g->setIsLocked(locked);
        QImage image(QSize(100, 80), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        f.view.drawing = &painter;
        g->drawSelectionHighlightInView(&f.view);
        painter.end();
        // 8 points of highlight plus 2 of stroke: 5 points each side of the outline.
        const QColor inside = image.pixelColor(50, 40), band = image.pixelColor(16, 40), beyond = image.pixelColor(13, 40);
        EXPECT_EQ(inside, QColor(Qt::white));
        EXPECT_EQ(beyond, QColor(Qt::white));
        EXPECT_NE(band, QColor(Qt::white));
        if (locked) {
            EXPECT_NEAR(band.red(), 183, 2);
            EXPECT_NEAR(band.blue(), 235, 2);
        }
    }
}

// The action badge sits where the outline meets the ray from the centre to the upper right;
// the notes badge takes its place, or stands just left of it when the document shows actions.
TEST(GraphicHandles, BadgePlaces)
{
    TrackingFixture f;
    Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
    g->setShape(Shape::shapeWithShapeName("Circle"));
    g->setBounds(QRectF(100, 100, 100, 40));
    f.add(g);
    // The ray (100, -40) from the centre (150, 120) meets the ellipse at 1 / (2 sqrt 2) of it.
    const QPointF badge = g->linkDrawingCenter();
    EXPECT_TRUE(LineTest::near(badge, {185.355, 105.858}, 0.1)) << badge.x() << ", " << badge.y();
    // Badges keep 24 points on screen: 12 canvas points at twice the size.
    f.view.zoom = 2;
    const QRectF action(badge - QPointF(6, 6), QSizeF(12, 12));
    EXPECT_EQ(g->linkDrawingBoundsInView(&f.view), action);
    EXPECT_EQ(g->noteIndicatorBoundsInView(&f.view), action);
    g->setLink(Link::linkWithPropertyList({{QStringLiteral("url"), QStringLiteral("http://example.org")}}));
    EXPECT_EQ(g->noteIndicatorBoundsInView(&f.view), action);
    f.document->setLinksVisible(true);
    const QRectF note = action.translated(-13, 0);
    EXPECT_EQ(g->noteIndicatorBoundsInView(&f.view), note);
    // Without an outline, the frame's corner of largest x and y.
    EXPECT_EQ(f.g->linkDrawingCenter(), QPointF(200, 150));

    QImage image(QSize(500, 400), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    f.view.drawing = &painter;
    painter.scale(2, 2);
    const QPoint middle = (note.center() * 2).toPoint();
    g->drawNoteInView(&f.view);
    EXPECT_EQ(image.pixelColor(middle), QColor(Qt::white));
    g->setNotes(AttributedString(QStringLiteral("Ask the network team")));
    g->drawNoteInView(&f.view);
    painter.end();
    EXPECT_NE(image.pixelColor(middle), QColor(Qt::white));
}

namespace ConnectedGraphicTestDetail {

// Two boxes with a magnet in the middle of each side, and a view showing their canvas.
struct ConnectedFixture : LineTest::LineCanvas {
    ConnectedFixture()
    {
        const QList<QPointF> sides{{0, -0.5}, {0.5, 0}, {0, 0.5}, {-0.5, 0}};
        left = add(LineTest::shape(QRectF(0, 0, 60, 40), false, sides));
        right = add(LineTest::shape(QRectF(200, 100, 60, 40), false, sides));
        view.canvas = canvas.get();
        // A real visible part: an empty one would count every click as in view.
        view.visible = QRectF(0, 0, 600, 400);
        settle();
    }
    ConnectedGraphic* connected(QPointF tail, QPointF head, qreal height = 20)
    {
        Ref<ConnectedGraphic> g = Graphic::create<ConnectedGraphic>();
        g->reallySetBounds(QRectF(0, 0, 10, height));
        g->setTailPointHeadPoint(tail, head);
        return add(g);
    }
    LineTest::OutlineGraphic* left = nullptr;
    LineTest::OutlineGraphic* right = nullptr;
    TrackingView view;
};

} // namespace ConnectedGraphicTestDetail

using namespace ConnectedGraphicTestDetail;

// Its width is the distance between its ends, its rotation their direction, its height its own.
TEST(ConnectedGraphic, PlacedBetweenItsEnds)
{
    ConnectedFixture f;
    ConnectedGraphic* g = f.connected({0, 0}, {100, 0});
    EXPECT_EQ(g->bounds(), QRectF(0, -10, 100, 20));
    EXPECT_FLOAT_EQ(g->rotation(), 0);
    g->setTailPointHeadPoint({0, 0}, {0, -50});
    EXPECT_FLOAT_EQ(g->rotation(), 270);
    EXPECT_TRUE(LineTest::near(g->tailPoint(), {0, 0}));
    EXPECT_TRUE(LineTest::near(g->headPoint(), {0, -50}));
    EXPECT_FALSE(g->isConsideredALine());
    EXPECT_TRUE(g->isMovable());
}

// Both ends on boxes with magnets: the pair of magnets that face each other; with the head held
// to magnet 3 only that one is tried; deleting a target deletes the connected graphic.
TEST(ConnectedGraphic, EndsOnMagnets)
{
    ConnectedFixture f;
    ConnectedGraphic* g = f.connected({100, 50}, {150, 60});
    g->setTail(f.left->newConnectionAtPoint({}, 0));
    g->setHead(f.right->newConnectionAtPoint({}, 0));
    EXPECT_TRUE(LineTest::near(g->tailPoint(), {60, 20}, 0.5)) << g->tailPoint().x() << "," << g->tailPoint().y();
    EXPECT_TRUE(LineTest::near(g->headPoint(), {200, 120}, 0.5)) << g->headPoint().x() << "," << g->headPoint().y();
    EXPECT_TRUE(g->isConsideredALine());
    EXPECT_FALSE(g->isMovable());
    EXPECT_FALSE(g->canBeInvolvedInGuides());

    g->setHead(f.right->newConnectionAtPoint({}, 3));
    EXPECT_TRUE(LineTest::near(g->headPoint(), {230, 140}, 0.5));

    f.right->deleteGraphic();
    EXPECT_FALSE(f.holds(g));
}

// The archive: "ShapedGraphic" marked "isConnectedShape", its ends by target identifier, read
// back as a connected graphic attached to the same boxes.
TEST(ConnectedGraphic, Archive)
{
    ConnectedFixture f;
    ConnectedGraphic* g = f.connected({100, 50}, {150, 60});
    g->setTail(f.left->newConnectionAtPoint({}, 2));
    g->setHead(f.right->newConnectionAtPoint({}, 0));
    const Ref<PropertyListExportContext> context = PropertyListExportContext::createWithModel(f.canvas.get(), false);
    const QVariantMap dictionary = g->propertyListRepresentation(context.get());
    EXPECT_EQ(dictionary.value("Class").toString(), "ShapedGraphic");
    EXPECT_TRUE(dictionary.value("isConnectedShape").toBool());
    EXPECT_TRUE(dictionary.contains("Head"));
    EXPECT_TRUE(dictionary.contains("Tail"));
    const Ref<Graphic> read = Graphic::graphicWithPropertyListRepresentation(dictionary, nullptr);
    EXPECT_TRUE(dynamic_cast<ConnectedGraphic*>(read.get()));
}

// Creation: a drag released over a box attaches the head there; Escape cancels and leaves no
// attachment. Dragging the tail handle onto a box attaches it, one undo step "Reshape".
TEST(ConnectedGraphic, CreatingAndDraggingEnds)
{
    {
        ConnectedFixture f;
        Ref<ConnectedGraphic> g = Graphic::create<ConnectedGraphic>();
        g->reallySetBounds(QRectF(0, 0, 10, 20));
        f.canvas->activeLayer()->addGraphic(g);
        f.settle();
        const Event down = f.view.press({30, 20});
        f.view.then(EventType::LeftMouseDragged, {150, 100});
        f.view.then(EventType::LeftMouseUp, {230, 120});
        EXPECT_TRUE(g->createWithEvent(down, &f.view));
        EXPECT_EQ(g->tailGraphic(), f.left);
        EXPECT_EQ(g->headGraphic(), f.right);
    }
    {
        // Made by clicks: press and release, move, and a click in view ends it there; a click
        // beyond the visible part cancels it.
        for (const qreal endX : {120.0, 700.0}) {
            ConnectedFixture f;
            Ref<ConnectedGraphic> g = Graphic::create<ConnectedGraphic>();
            g->reallySetBounds(QRectF(0, 0, 10, 20));
            f.canvas->activeLayer()->addGraphic(g);
            f.settle();
            const Event down = f.view.press({100, 250});
            f.view.then(EventType::LeftMouseUp, {100, 250});
            f.view.then(EventType::MouseMoved, {endX, 300});
            f.view.click({endX, 300});
            const bool inView = endX < 600;
            EXPECT_EQ(g->createWithEvent(down, &f.view), inView) << endX;
            if (inView) {
                EXPECT_TRUE(LineTest::near(g->headPoint(), {endX, 300}, 0.01));
            }
        }
    }
    {
        ConnectedFixture f;
        Ref<ConnectedGraphic> g = Graphic::create<ConnectedGraphic>();
        f.canvas->activeLayer()->addGraphic(g);
        f.settle();
        const Event down = f.view.press({30, 20});
        f.view.then(EventType::MouseMoved, {150, 100});
        f.view.key(EventKeys::Escape);
        EXPECT_FALSE(g->createWithEvent(down, &f.view));
        EXPECT_EQ(g->tail(), nullptr);
        EXPECT_TRUE(f.left->connections().isEmpty());
        EXPECT_FALSE(f.undo()->canUndo());
    }
    {
        ConnectedFixture f;
        ConnectedGraphic* g = f.connected({100, 200}, {150, 200});
        f.settle();
        const Event down = f.view.scriptDrag({100, 200}, {{60, 100}, {30, 20}});
        g->trackKnob(ConnectedGraphic::kTailKnob, down, &f.view);
        EXPECT_EQ(g->tailGraphic(), f.left);
        ASSERT_TRUE(f.undo()->canUndo());
        EXPECT_EQ(f.undo()->undoActionName(), "Reshape");
        f.undo()->undo();
        EXPECT_EQ(g->tail(), nullptr);
        EXPECT_TRUE(LineTest::near(g->tailPoint(), {100, 200}, 0.01));
    }
}
