// The shaped graphic: its default shape, replacing the shape with undo, the resize rules of shapes
// that fit their text, editable points and custom shapes.
#include "SolidGraphicTestSupport.h"

#include "graphics/Group.h"
#include "shapes/BezierShape.h"
#include "shapes/LoadableShape.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "Foundation/AttributedString.h"
#include "AppKit/Color.h"
#include "graphics/OffscreenDrawingView.h"

#include <QDir>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

using namespace SolidTest;

TEST(ShapedGraphic, ANewShapeIsARectangleMadeWithoutAnnouncements)
{
    CanvasTest::NotificationRecorder recorder;
    // The recorder is already listening when the graphic is made, so an announcement sent while
    // the default shape, style or text area is being set up would land in posted.
    const Ref<TestShape> g = Graphic::create<TestShape>();
    EXPECT_EQ(g->shape()->shapeName(), ShapedGraphic::kDefaultShapeName);
    EXPECT_TRUE(recorder.posted.empty());
    EXPECT_EQ(g->textArea()->solidGraphic(), g.get());
    EXPECT_EQ(g->textArea()->horizontalAlignment(), TextArea::AlignCenter);
    EXPECT_EQ(g->style()->count(), 5);
    EXPECT_EQ(g->defaultStyle(), Graphic::create<TestShape>()->defaultStyle()) << "one default style for all";
}

TEST(ShapedGraphic, ReplacingTheShapeIsOneUndoStepThatRederivesTheTextRectangle)
{
    CanvasTest::CanvasFixture f;
    const Ref<TestShape> g = shape(QRectF(0, 0, 100, 60));
    place(f, g);
    // Holding a reference keeps the first shape alive after it has been replaced, so the pointer
    // compared after the undo is certain to mean the same object.
    const Ref<Shape> before(g->shape());
    const Ref<Shape> circle = Shape::shapeWithShapeName("Circle");
    {
        CanvasTest::UndoStep step(f.document.get());
        g->setShape(circle);
        // The null shape arrives in the same step as the circle; if it were taken, the checks on
        // the circle just below would fail.
        g->setShape({}); // ignored
    }
    EXPECT_EQ(g->shape(), circle.get());
    EXPECT_EQ(g->textScale(), circle->scaleRect());
    EXPECT_TRUE(g->textUseDefaultScale());
    f.undo()->undo();
    EXPECT_EQ(g->shape(), before.get());
    EXPECT_EQ(g->textScale(), before->scaleRect());
    // Undo has to set the back pointer of the restored shape too, not just the graphic's pointer
    // to the shape. The cast names the base through which a shape sees its graphic.
    EXPECT_EQ(before->graphic(), static_cast<ShapeHost*>(g.get()));
}

TEST(ShapedGraphic, OnlyTheSideKnobsResizeAShapeThatFitsItsText)
{
    const Ref<TestShape> g = shape();
    // All 32 bits set means that no knob is masked out; choosing a fitting mode swaps this for the
    // narrower mask.
    EXPECT_EQ(g->knobMask(), 0xffffffffu);
    g->setAutosizing(SolidGraphic::AutosizingFitOneLine);
    EXPECT_EQ(g->knobMask(), ShapedGraphic::kFitTextKnobMask);
    EXPECT_FALSE(g->hasNaturalSize());
}

TEST(ShapedGraphic, ResizingWrappedFittingTextTakesItsHeightFromTheText)
{
    const Ref<TestShape> g = shape(QRectF(0, 0, 200, 40));
    g->setTextContents(AttributedString(QStringLiteral("Several words of text that wrap when the shape narrows")));
    g->setAutosizing(SolidGraphic::AutosizingFitVertically);
    const qreal wideHeight = g->bounds().height();
    // The old height is passed on purpose: only the width of 60 is honoured, and the height asked
    // for gives way to what the wrapped text needs.
    g->setBounds(QRectF(0, 0, 60, wideHeight));
    EXPECT_EQ(g->bounds().width(), 60);
    EXPECT_GT(g->bounds().height(), wideHeight) << "narrower text wraps into more lines";
    EXPECT_NEAR(g->bounds().height(), g->textArea()->requiredSize(60).height(), 1);

    // A grouped shape whose group forbids shrinking never gets smaller than requested.
    class NoShrinkGroup : public CanvasTest::TestGroup {
    public:
        bool containedGraphicCanShrink(const Graphic*) const override { return false; }
    };
    const Ref<NoShrinkGroup> group = Graphic::create<NoShrinkGroup>();
    // Membership is what makes the resize below ask containedGraphicCanShrink. If the fit alone
    // decided, the height would be the text's own and not the 300 asked for.
    group->setMembers({g});
    g->setBounds(QRectF(0, 0, 200, 300));
    EXPECT_GE(g->bounds().height(), 300);
    EXPECT_EQ(g->bounds().width(), 200);
}

// Stretching a group stretches a member that fits its text too: the member stops fitting its text
// (keeping its wrap) so that the new size stays, and undo gives back both the size and the fit.
// A member without text keeps fitting.
TEST(ShapedGraphic, AFittingMemberOfAStretchedGroupKeepsItsStretchedSize)
{
    CanvasTest::CanvasFixture f;
    const Ref<TestShape> fitting = shape(QRectF(0, 0, 100, 40));
    fitting->setTextContents(AttributedString(QStringLiteral("Fits")));
    fitting->setAutosizing(SolidGraphic::AutosizingFitVertically);
    const Ref<TestShape> empty = shape(QRectF(0, 100, 100, 40));
    empty->setAutosizing(SolidGraphic::AutosizingFitOneLine);
    place(f, fitting);
    place(f, empty);
    const Ref<Group> group = Group::groupGraphics({fitting.get(), empty.get()});
    // Dropping the steps recorded by placing and grouping leaves the stretch as the one thing the
    // undo below can take back.
    f.undo()->removeAllActions();
    const QRectF fitted = fitting->bounds();
    const QRectF start = group->bounds();
    {
        CanvasTest::UndoStep step(f.document.get());
        // The origin stays put while the width doubles and the height triples, so each member is
        // expected to scale by the same 2 and 3.
        group->setBounds(QRectF(start.topLeft(), QSizeF(start.width() * 2, start.height() * 3)));
    }
    // Flow 0 is the fixed size. If the member still fitted its text, the fit would replace the
    // tripled height with the text's own height.
    EXPECT_EQ(fitting->textFlow(), 0);
    EXPECT_TRUE(fitting->autoWrap());
    EXPECT_NEAR(fitting->bounds().width(), fitted.width() * 2, 0.01);
    EXPECT_NEAR(fitting->bounds().height(), fitted.height() * 3, 0.01);
    EXPECT_TRUE(empty->sizesToFitText()) << "nothing to fit: stays as it was";

    f.undo()->undo();
    EXPECT_TRUE(fitting->sizesToFitText());
    EXPECT_TRUE(fitting->autoWrap());
    EXPECT_EQ(fitting->bounds(), fitted);
}

TEST(ShapedGraphic, TurningUnwrappedTextWrappedWhenItsWidthIsDragged)
{
    const Ref<TestShape> g = shape(QRectF(0, 0, 200, 40));
    g->setTextContents(AttributedString(QStringLiteral("One line")));
    g->setAutosizing(SolidGraphic::AutosizingFitOneLine);
    ASSERT_FALSE(g->autoWrap());
    // The bounds are read again here because fitting the line has already changed them; adding 30
    // to the fitted width makes this a change of width alone.
    g->setBounds(QRectF(g->bounds().topLeft(), QSizeF(g->bounds().width() + 30, g->bounds().height())));
    EXPECT_TRUE(g->autoWrap());
}

TEST(ShapedGraphic, DoubleClickingAnEditableOutlineInsertsAPointOutsideGroupsOnly)
{
    CanvasTest::CanvasFixture f;
    const Ref<TestShape> g = shape(QRectF(0, 0, 100, 100));
    place(f, g);
    g->contextMakeEditable();
    // The shape is fetched after the conversion, since making it editable puts a BezierShape in
    // place of the rectangle.
    auto* bezier = dynamic_cast<BezierShape*>(g->shape());
    ASSERT_NE(bezier, nullptr);
    EXPECT_EQ(f.undo()->undoActionName(), "Make Editable");
    const int points = int(bezier->scaledPoints()->count());

    SelectingView view(f.canvas.get());
    {
        CanvasTest::UndoStep step(f.document.get());
        EXPECT_TRUE(g->doubleClick(QPointF(50, 0), &view));
    }
    // A cubic segment is stored as two control points and an end point, so splitting one in two
    // adds three points: the new anchor and two more controls.
    EXPECT_EQ(int(bezier->scaledPoints()->count()), points + 3);
    ASSERT_EQ(view.selectedKnobs().size(), 1);
    EXPECT_GE(view.selectedKnobs().first(), Shape::kFirstShapeKnob);
    // The click at (50, 0) is the middle of the top edge of the 100 x 100 square, and the knob
    // selected in the view must be the anchor inserted there.
    EXPECT_EQ(g->knobLocation(view.selectedKnobs().first()), QPointF(50, 0));
    EXPECT_TRUE(view.selection()->graphicIsSelected(g.get()));
    EXPECT_EQ(f.undo()->undoActionName(), "Point");

    CanvasTest::TestGroup group;
    // Only the group pointer is set, without making the shape a member. The click at (0, 50) hits
    // the middle of the left edge, so it is the group and not a missed outline that makes the
    // double click return false.
    g->setGroupPointer(&group);
    EXPECT_FALSE(g->doubleClick(QPointF(0, 50), &view));
    EXPECT_EQ(int(bezier->scaledPoints()->count()), points + 3);
    // The group is a local declared after the shape and the fixture, so it is destroyed before
    // them; the pointer must be cleared while the group still exists.
    g->setGroupPointer(nullptr);
}

TEST(ShapedGraphic, MakingACustomShapeFindsOrRegistersTheOutline)
{
    const Ref<TestShape> g = shape(QRectF(0, 0, 80, 40), "Circle");
    g->contextMakeCustom();
    // The name is copied before the second call, which may replace the shape it came from.
    const QString name = g->shape()->shapeName();
    g->contextMakeCustom();
    EXPECT_EQ(g->shape()->shapeName(), name) << "the registered outline is found again";

    const Ref<TestShape> kite = shape(QRectF(0, 0, 80, 40));
    kite->contextMakeEditable();
    auto* bezier = dynamic_cast<BezierShape*>(kite->shape());
    ASSERT_NE(bezier, nullptr);
    bezier->setPolygonPoints(KMPointArray({{40, 0}, {80, 15}, {40, 40}, {10, 15}}));
    kite->contextMakeCustom();
    const auto* custom = dynamic_cast<LoadableShape*>(kite->shape());
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(Shape::knownShapeName(custom->shapeName()));
    EXPECT_TRUE(custom->shouldExport());
}

// While a shape is being created its text area's frame is drawn in the knob colour and nothing
// spills outside the shape's frame; a one-line text is left to the editor until creation ends.
TEST(ShapedGraphic, AShapeBeingCreatedFramesItsTextAreaAndKeepsToItsFrame)
{
    // Draws the graphic on an opaque white picture at scale 1, so that one pixel stands for one
    // point and whatever is not white was drawn by the graphic.
    const auto render = [](TestShape& g) {
        QImage pixels(160, 120, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::white);
        QPainter painter(&pixels);
        OffscreenDrawingView view(&painter, 1.0);
        g.drawInView(&view);
        return pixels;
    };
    // Counts the pixels of the area that pass the test. The right and bottom of a QRect are its
    // last pixels inside, hence the inclusive comparisons.
    const auto count = [](const QImage& pixels, const QRect& area, auto&& test) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += test(pixels.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    const QColor knob = Color::knobColor().toQColor();
    // The three channel differences are added up, and a sum under 40 counts as the knob colour,
    // which leaves room for slight blending at the edges of lines.
    const auto isKnob = [&](const QColor& c) { return std::abs(c.red() - knob.red()) + std::abs(c.green() - knob.green()) + std::abs(c.blue() - knob.blue()) < 40; };
    const auto isInk = [](const QColor& c) { return c.lightness() < 100; };

    const Ref<TestShape> g = shape(QRectF(20, 20, 100, 50));
    g->style()->strokeStyle()->setLineWidth(10); // reaches 5 points beyond the frame
    g->setTextContents(AttributedString(QStringLiteral("Wide text")));
    g->setAutosizing(SolidGraphic::AutosizingFitOneLine);
    const QRect textBox = g->textArea()->textBounds().toAlignedRect();
    // Pulling the box in by 3 on each side keeps the frame line drawn along its border out of the
    // search for dark text pixels.
    const QRect inside = textBox.adjusted(3, 3, -3, -3);

    const QImage plain = render(*g);
    EXPECT_EQ(count(plain, plain.rect(), isKnob), 0);
    EXPECT_GT(count(plain, inside, isInk), 0) << "the text is drawn once the shape exists";

    g->setIsCreating(true);
    const QImage creating = render(*g);
    // The threshold is the perimeter of the box: for one of 60 x 20 the count must exceed 160
    // pixels, which a frame one pixel wide with a side missing could not reach.
    EXPECT_GT(count(creating, textBox.adjusted(-2, -2, 2, 2), isKnob), 2 * (textBox.width() + textBox.height()))
        << "the text area's frame goes all round";
    EXPECT_EQ(count(creating, inside, isInk), 0) << "the one-line text waits for the editor";
    const QRect frame = g->frame().toAlignedRect();
    // The band covers the third to sixth rows below the frame. The stroke reaches 5 points out and
    // so enters it, while the gap of two rows ignores edge pixels that are merely blended.
    const QRect beyond(0, frame.bottom() + 3, creating.width(), 4);
    const auto isDrawn = [](const QColor& c) { return c != Qt::white; };
    EXPECT_GT(count(plain, beyond, isDrawn), 0) << "the wide stroke reaches past the frame";
    EXPECT_EQ(count(creating, beyond, isDrawn), 0) << "while created the drawing keeps to the frame";
    if (HasFailure())
        creating.save(QDir::temp().filePath("shape-being-created.png"));
    g->setIsCreating(false);
}
