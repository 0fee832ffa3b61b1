// Where the text area lies inside a solid graphic, the autosizing codes, the undoable text
// settings, and a solid graphic as the label of a line.
#include "LineTestSupport.h"
#include "SolidGraphicTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"

#include "lines/KMLabelConnection.h"
#include "styles/TextPositionStyleElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace SolidTest;

namespace {

// Compares the origin and the size one number at a time, so a failure shows which of the four is
// off, and the caller's text names the case it came from.
void expectRectNear(const QRectF& actual, const QRectF& expected, const char* what)
{
    constexpr qreal kTolerance = 1e-4; // points: 32-bit float storage of the unit rectangle
    EXPECT_NEAR(actual.x(), expected.x(), kTolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), kTolerance) << what;
    EXPECT_NEAR(actual.width(), expected.width(), kTolerance) << what;
    EXPECT_NEAR(actual.height(), expected.height(), kTolerance) << what;
}

} // namespace

// The padding shows at the top and bottom alone here: bounds of y 20 and height 50 give a text
// rectangle of y 25 and height 40, which is 5 points off either end, while x and width stay those
// of the shape. Once the graphic resizes to its text there is no inset and the two rectangles are
// equal.
TEST(SolidGraphicText, TextRectangleOfTheWholeShapeIsInsetByThePaddingUnlessTheShapeFitsItsText)
{
    const Ref<TestShape> g = shape(QRectF(10, 20, 100, 50));
    expectRectNear(g->textRect(), QRectF(10, 25, 100, 40), "overflowing text");
    g->textPositionStyle()->setTextFlow(TextArea::FlowResizeGraphic);
    expectRectNear(g->textRect(), QRectF(10, 20, 100, 50), "fitting text");
}

// A horizontal flip keeps the unit width and measures the left gap from the other side: x 0.1 and
// width 0.5 become x 1 - 0.1 - 0.5 = 0.4, which is 40 points of a shape 100 wide. The width stays
// 50.
TEST(SolidGraphicText, FlippingMirrorsTheUnitRectangle)
{
    const Ref<TestShape> g = shape(QRectF(0, 0, 100, 50));
    g->textPositionStyle()->setTextScale(QRectF(0.1, 0, 0.5, 1));
    EXPECT_NEAR(g->textRect().x(), 10, 1e-4);
    g->flipHorizontally();
    EXPECT_NEAR(g->textRect().x(), 40, 1e-4);
    EXPECT_NEAR(g->textRect().width(), 50, 1e-4);
}

// boundsForTextRect() has to take back what textRect() applies: the unit rectangle, its mirroring
// and the padding that depends on the flow. Feeding one into the other must give the bounds the
// shape already has. A change to the arithmetic of one method therefore needs the matching change
// in the other.
TEST(SolidGraphicText, BoundsForTheTextRectangleInvertTheTextRectangleInEveryFlipAndFit)
{
    const QRectF units[] = {{0, 0, 1, 1}, {0.1f, 0.2f, 0.5f, 0.6f}, {0.25f, 0, 0.75f, 0.3f}};
    for (const QRectF& unit : units)
        for (int flips = 0; flips < 4; ++flips)
            for (const qint32 flow : {TextArea::FlowOverflow, TextArea::FlowClip, TextArea::FlowResizeGraphic}) {
                const Ref<TestShape> g = shape(QRectF(-30.5, 12.25, 140, 66));
                g->textPositionStyle()->setTextScale(unit);
                g->textPositionStyle()->setTextFlow(flow);
                // The two low bits of the counter choose the flips: 0 is none, 1 horizontal, 2
                // vertical and 3 both.
                if (flips & 1)
                    g->flipHorizontally();
                if (flips & 2)
                    g->flipVertically();
                // Kept in a named string because expectRectNear() takes a bare character pointer,
                // which must stay valid until the call returns.
                const std::string what = QStringLiteral("unit %1,%2 flips %3 flow %4")
                                             .arg(unit.x()).arg(unit.width()).arg(flips).arg(flow).toStdString();
                expectRectNear(g->boundsForTextRect(g->textRect()), g->bounds(), what.c_str());
            }
}

// Bounds are found from a text rectangle by dividing by the unit extent, so a unit width of 0
// would make 40 / 0 infinite and, for the shape's own text rectangle of width 0, 0 / 0 not a
// number. Neither may reach the caller.
TEST(SolidGraphicText, AZeroUnitExtentNeverDividesByZero)
{
    const Ref<TestShape> g = shape(QRectF(0, 0, 100, 50));
    for (const QRectF& unit : {QRectF(0.2, 0.2, 0, 0.5), QRectF(0.2, 0.2, 0.5, 0), QRectF(0, 0, 0, 0)}) {
        g->textPositionStyle()->setTextScale(unit);
        const QRectF b = g->boundsForTextRect(QRectF(5, 5, 40, 20));
        EXPECT_TRUE(std::isfinite(b.x()) && std::isfinite(b.y()) && std::isfinite(b.width()) && std::isfinite(b.height()));
        // The text rectangle has lost the extent in the direction of the zero, so the expected
        // size cannot be worked out from it and has to come from the shape itself.
        expectRectNear(g->boundsForTextRect(g->textRect()), g->bounds(), "zero unit extent");
    }
}

// Codes 1 and 2 share flow 2 and differ in the wrap setting alone, so reading a code back needs
// both values. Numbers outside 0 to 3 are not kept: 7 and -1 are stored like code 3 and read back
// as 3.
TEST(SolidGraphicText, AutosizingCodesMapToFlowAndWrapAndBack)
{
    struct Case {
        qint32 code;
        qint32 flow;
        bool wrap;
        qint32 readBack;
    };
    const Case cases[] = {{0, 0, true, 0}, {1, 2, false, 1}, {2, 2, true, 2}, {3, 1, true, 3}, {7, 1, true, 3}, {-1, 1, true, 3}};
    for (const Case& c : cases) {
        // A new shape per case, so that a setter which leaves the flow or the wrap untouched
        // cannot pass on what the case before it stored.
        const Ref<TestShape> g = shape();
        g->setAutosizing(c.code);
        EXPECT_EQ(g->textFlow(), c.flow) << c.code;
        EXPECT_EQ(g->autoWrap(), c.wrap) << c.code;
        EXPECT_EQ(g->autosizing(), c.readBack) << c.code;
    }
    // Overflow without wrap still reads as the fixed code.
    EXPECT_EQ(SolidGraphic::autosizingForFlow(0, false), 0);
}

// Undo has to restore the flag for the default scale together with the rectangle. Setting the
// scale to its present value is not skipped as a change of nothing: it still leaves a step to
// undo.
TEST(SolidGraphicText, SettersAreUndoableAndTheTextScaleAlwaysRegisters)
{
    CanvasTest::CanvasFixture f;
    const Ref<TestShape> g = shape();
    place(f, g);
    UndoManager* undo = f.undo();

    {
        CanvasTest::UndoStep step(f.document.get());
        g->setTextScale(g->textScale()); // unchanged, yet one step
    }
    endEvent();
    EXPECT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_TRUE(g->textUseDefaultScale());

    {
        CanvasTest::UndoStep step(f.document.get());
        g->setTextScale(QRectF(0.1, 0.1, 0.8, 0.8));
    }
    endEvent();
    EXPECT_FALSE(g->textUseDefaultScale());
    // Both halves of the state are checked after this: the rectangle returns to the full unit
    // square and the flag to true. Restoring the rectangle alone would leave the shape marked as
    // having a scale of its own.
    undo->undo();
    EXPECT_EQ(g->textScale(), QRectF(0, 0, 1, 1));
    EXPECT_TRUE(g->textUseDefaultScale());

    {
        CanvasTest::UndoStep step(f.document.get());
        // The four settings are changed inside one step, and a single undo must take them all
        // back. Each new value differs from the one expected after the undo, so a setter that
        // registers nothing shows up as a failure.
        g->setAutosizing(SolidGraphic::AutosizingClip);
        g->setTextPlacement(2);
        g->setTextRotation(30);
        g->setTextUseRelativeRotation(false);
    }
    endEvent();
    undo->undo();
    EXPECT_EQ(g->autosizing(), SolidGraphic::AutosizingFixed);
    EXPECT_EQ(g->textPlacement(), 1);
    EXPECT_EQ(g->textRotation(), 0);
    EXPECT_TRUE(g->textUseRelativeRotation());
}

// Relative rotation adds the two angles, 15 + 40 = 55. Absolute rotation leaves the text's own 15,
// whatever the shape is turned to.
TEST(SolidGraphicText, AbsoluteTextRotationIgnoresTheShapesRotation)
{
    const Ref<TestShape> g = shape();
    g->setTextRotation(15);
    g->reallySetRotation(40);
    EXPECT_FLOAT_EQ(g->totalTextRotation(), 55);
    g->setTextUseRelativeRotation(false);
    // Taken while the shape stands at 40, then compared at 100: equal values show that the shape's
    // angle has dropped out of the sum.
    const float before = g->totalTextRotation();
    g->reallySetRotation(100);
    EXPECT_FLOAT_EQ(g->totalTextRotation(), before);
    EXPECT_FLOAT_EQ(before, 15);
}

// A path of n elements has n - 1 segments, and the label goes to the middle of the one its
// position falls in. For 0.7 of 5 elements there are 4 segments: 0.7 * 4 = 2.8 lies in segment 2,
// whose middle is 2.5 / 4 = 0.625. A position exactly on a joint belongs to the later segment, as
// 0.5 of 3 elements gives 0.75. The segment number is held within the path at both ends, and with
// fewer than two elements the answer is 0.5.
TEST(SolidGraphicText, ALabelIsCentredOnItsCurrentSegment)
{
    struct Case {
        float position;
        qsizetype elements;
        float expected;
    };
    const Case cases[] = {
        {0.1f, 3, 0.25f}, {0.49f, 3, 0.25f}, {0.5f, 3, 0.75f}, {0.9f, 3, 0.75f},
        {1.0f, 3, 0.75f},  // the end of the path is on the last segment
        {-0.2f, 3, 0.25f}, // before the start: the first segment
        {0.3f, 1, 0.5f},   // one element: no segment to divide by
        {0.3f, 0, 0.5f},
        {0.7f, 5, 0.625f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SolidGraphic::centeredSegmentPosition(c.position, c.elements), c.expected)
            << c.position << " of " << c.elements;
}

namespace {

class TestLabelConnection : public KMLabelConnection {
public:
    // Does nothing with the point, which is enough for the test below: it uses the connection's
    // target and dependent and never reads an offset.
    void fixReversedOffset(const QPointF&) override {}
};

} // namespace

// The line here is a plain box, so what is tested rests on the connection's target and not on the
// geometry of a path.
TEST(SolidGraphicText, ALabelFollowsItsLinesLockGroupingAndDeletion)
{
    CanvasTest::CanvasFixture f;
    const Ref<CanvasTest::BoxGraphic> line = CanvasTest::box("line", QRectF(0, 0, 100, 2));
    const Ref<TestShape> label = shape(QRectF(40, -10, 20, 20));
    f.canvas->insertGraphic(line, 0, nullptr);
    place(f, label);
    const Ref<TestLabelConnection> connection = makeRef<TestLabelConnection>();
    connection->setTarget(line.get());
    // Taking the connection also makes the label its dependent; the test never sets that end
    // itself, yet expects it below.
    label->setLabelConnection(connection);
    EXPECT_TRUE(label->isLineLabel());
    EXPECT_EQ(label->labelConnectionLine(), line.get());
    EXPECT_EQ(connection->dependent(), label.get());

    // The label's own lock is never touched. It answers for its line's lock, and a locked label is
    // not editable either.
    line->setIsLocked(true);
    EXPECT_TRUE(label->isLocked());
    EXPECT_FALSE(label->isEditable());
    line->setIsLocked(false);

    const QSet<Graphic*> both = {line.get(), label.get()};
    // The label may be grouped when its line is in the first set. It is refused when the line is
    // absent from that set, and also when the line is named in the second set.
    EXPECT_TRUE(label->canGroupWith(both, {}));
    EXPECT_FALSE(label->canGroupWith({label.get()}, {}));
    EXPECT_FALSE(label->canGroupWith(both, {line.get()}));

    // The local reference keeps the label object alive after it leaves the canvas, so it can still
    // be asked whether it is in a graphics list.
    line->deleteGraphic();
    EXPECT_FALSE(label->isInGraphicsList()) << "deleting the line deletes its label";
}

// A shape on a real line: placed by the line, moved by the label menu's actions, each undoable.
TEST(SolidGraphicLabels, TheLinePlacesTheLabelAndTheMenuActionsMoveIt)
{
    // The path is 200 points long, so position 0.1 is 20 points from its start, at (20, 0).
    LabelledLine f({{0, 0}, {100, 0}, {100, 100}}, 0.1f);
    LineGraphic* l = f.line;
    const Ref<TestShape>& label = f.label;
    EXPECT_TRUE(LineTest::near(label->center(), {20, 0})) << label->center().x() << "," << label->center().y();

    // The path grows to 300 points and the position stays a fraction of it: 0.1 * 300 = 30 points
    // from (-100, 0) is (-70, 0).
    l->movePointAtIndex(0, {-100, 0});
    l->bezierPath();
    EXPECT_TRUE(LineTest::near(label->center(), {-70, 0})) << "the label follows its line";

    f.settle();
    // An offset other than 0, so that the centring action has something to clear.
    label->labelConnection()->setOffset(6);
    label->contextLabelCenter();
    EXPECT_EQ(label->labelConnection()->offset(), 0);
    EXPECT_TRUE(LineTest::near(label->center(), {50, 0})) << "half of the 300 points from (-100, 0)";

    l->movePointAtIndex(0, {0, 0});
    l->bezierPath();
    // Centring left the label at the middle of the path, and 0.5 would count as the second
    // segment. Position 0.1 puts it back on the first, whose middle is a quarter of the 200
    // points, (50, 0).
    label->labelConnection()->setPosition(0.1f);
    label->contextLabelCenterSegment();
    EXPECT_TRUE(LineTest::near(label->center(), {50, 0})) << label->center().x() << "," << label->center().y();
    // Position 0.9 is on the second segment: its middle is at 0.75 * 200 = 150 points, 50 down the
    // side that starts at (100, 0).
    label->labelConnection()->setPosition(0.9f);
    label->contextLabelCenterSegment();
    EXPECT_TRUE(LineTest::near(label->center(), {100, 50})) << label->center().x() << "," << label->center().y();

    f.settle();
    {
        CanvasTest::UndoStep step(f.document.get());
        label->contextLabelOrientation(KMLabelConnection::AcrossLine);
    }
    EXPECT_EQ(label->labelConnection()->rotationType(), KMLabelConnection::AcrossLine);
    f.undo()->undo();
    EXPECT_EQ(label->labelConnection()->rotationType(), KMLabelConnection::Unrotated);
}

// "Line" carries the label connection's own keys; the second loading pass keeps it only when its
// target turns out to be a line.
TEST(SolidGraphicLabels, TheLineKeyIsResolvedInTheSecondPassAndKeptOnlyForALine)
{
    LabelledLine f({{0, 0}, {100, 0}}, 0.25f);
    LineGraphic* l = f.line;
    const Ref<TestShape>& label = f.label;
    label->labelConnection()->setRotationType(KMLabelConnection::AlongLine);
    const Ref<PropertyListExportContext> out = makeRef<PropertyListExportContext>(f.document.get());
    const Connection* asConnection = label->labelConnection();
    // The call goes through the base type, so the key is found only if the label connection's own
    // version is the one that runs.
    EXPECT_EQ(asConnection->propertyListRepresentation(out.get()).value("RotationType").toLongLong(),
              KMLabelConnection::AlongLine)
        << "a label connection held as a connection writes its own keys";
    const QVariantMap written = label->propertyListRepresentation(out.get());
    ASSERT_TRUE(written.contains("Line"));

    // Written by hand so that the same entry can be read against different targets. Its ID matches
    // the number the target is registered under below, and its rotation type 2 must read back as
    // AlongLine.
    const QVariantMap line = {{"ID", 5}, {"Position", 0.25}, {"RotationType", 2}};
    const Ref<CanvasTest::BoxGraphic> box = CanvasTest::box("not a line", QRectF(0, 0, 10, 10));
    // A real line, a graphic that is not a line, and no graphic registered under the ID at all.
    // The casts give the list one element type.
    for (Graphic* target : {static_cast<Graphic*>(l), static_cast<Graphic*>(box.get()), static_cast<Graphic*>(nullptr)}) {
        // A context of its own for each round, so that the graphic registered in one round cannot
        // be found in the next.
        PropertyListImportContext context;
        if (target)
            context.setGraphicForID(target, 5);
        Ref<TestShape> back = Graphic::create<TestShape>();
        back->loadPropertyListRepresentation({{"Line", line}}, &context);
        EXPECT_NE(back->labelConnection(), nullptr) << "kept unconnected until the second pass";
        // The target is looked up here, after the first pass has read the keys. Code that runs
        // between the two passes may find a connection whose target is not yet known.
        back->restoreFromArchiveWithContext(&context);
        EXPECT_EQ(back->isLineLabel(), target == l);
        if (back->isLineLabel()) {
            EXPECT_EQ(back->labelConnection()->dependent(), back.get());
            EXPECT_EQ(back->labelConnection()->rotationType(), KMLabelConnection::AlongLine);
        }
    }
}

// A view asks every shape it shows to bring its text's display up to date and whether it may be
// drawn from a cache; a shape remembers that its text was found empty. Whichever way characters
// then come into the text, a variable among them is replaced and the shape is no longer cached.
TEST(SolidGraphicText, AVariableThatComesIntoATextFoundEmptyIsReplaced)
{
    // Each entry is a different way into the same text. Any of them that failed to drop the
    // remembered empty finding would leave the variable unreplaced.
    const struct {
        const char* name;
        std::function<void(TextArea&)> edit;
    } edits[] = {
        {"typed", [](TextArea& t) { t.contents()->replaceCharactersInRange({0, 0}, QStringLiteral("On <%Canvas%>")); }},
        {"set on the storage as a string", [](TextArea& t) { t.contents()->setString(QStringLiteral("On <%Canvas%>")); }},
        {"set on the storage as an attributed string",
         [](TextArea& t) { t.contents()->setAttributedString(AttributedString(QStringLiteral("On <%Canvas%>"))); }},
        {"set on the text area", [](TextArea& t) { t.setContents(QStringLiteral("On <%Canvas%>")); }},
    };
    for (const auto& e : edits) {
        CanvasTest::CanvasFixture f;
        // The title is what the variable stands for, so the expected display text is "On Sheet".
        f.canvas->setSheetTitle(QStringLiteral("Sheet"));
        const Ref<TestShape> g = shape();
        place(f, g);
        TextArea* text = g->textArea();
        ASSERT_NE(text, nullptr);
        for (int ask = 0; ask < 2; ++ask) { // the second time from what the first found
            g->updateDisplayContentsForModel(f.canvas.get());
            EXPECT_TRUE(g->shouldCache()) << e.name;
        }
        e.edit(*text);
        // The edit changes the stored text; this call is the one that must notice it and build the
        // display text, despite the two calls that found nothing.
        g->updateDisplayContentsForModel(f.canvas.get());
        // Stops the test here if there is no display text, because the next line reads through it.
        ASSERT_TRUE(text->hasDisplayContents()) << e.name;
        EXPECT_EQ(text->displayContents()->string(), "On Sheet") << e.name;
        EXPECT_FALSE(g->shouldCache()) << e.name;
    }
    // Undone back to empty and redone: the variable is replaced again.
    CanvasTest::CanvasFixture f;
    f.canvas->setSheetTitle(QStringLiteral("Sheet"));
    const Ref<TestShape> g = shape();
    place(f, g);
    {
        CanvasTest::UndoStep step(f.document.get());
        g->textArea()->setContents(QStringLiteral("On <%Canvas%>"));
    }
    f.undo()->undo();
    // Finds the text empty once more after the undo, so the redo below has a fresh empty finding
    // to overturn. Without this call the redo would not be tested against one.
    g->updateDisplayContentsForModel(f.canvas.get());
    EXPECT_EQ(g->textArea()->contentsLength(), 0);
    EXPECT_TRUE(g->shouldCache());
    f.undo()->redo();
    g->updateDisplayContentsForModel(f.canvas.get());
    ASSERT_TRUE(g->textArea()->hasDisplayContents());
    EXPECT_EQ(g->textArea()->displayContents()->string(), "On Sheet");
    EXPECT_FALSE(g->shouldCache());
}
