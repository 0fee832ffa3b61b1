// The stroke pane's shape page and palette: which shapes the palette lists and how its grid
// fills, what the button shows for one shape or a mix, what choosing a shape gives arrows, stars
// and wedges, that the palette's panel stays on screen, and the palette's own tracking: dragging
// through from the button, a click that leaves it open with the pointer, arrow keys, Return and
// Escape, all through a scripted event source.
#include "InspectorTestSupport.h"
#include "ShellTestSupport.h"

#include "inspectors/KMShapeMatrix.h"
#include "inspectors/KMShapeWindowButton.h"
#include "inspectors/StrokeLineInspector.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/BezierShape.h"
#include "shapes/KMAdjustableArrowShape.h"
#include "shapes/KMAdjustableStarShape.h"
#include "shapes/LoadableShape.h"
#include "shapes/Shape.h"

#include "AppKit/ScriptedEventSource.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace InspectorTestSupport;

namespace {

// The events of a script, a tenth of a second apart, so that each arrives as the loop waits for
// it and the pointer is where the last one left it.
void addSpaced(ScriptedEventSource& script, std::initializer_list<Event> events)
{
    // Starting from the script's current time lets a test add a second batch to the same script
    // after the first has been played, without stamping events in the past.
    double at = script.currentTime();
    // The loop copies each event because the elements of an initializer list are const and the
    // timestamp is written here. Whatever timestamp the caller's event had is replaced.
    for (Event event : events) {
        at += 0.01;
        event.timestamp = at;
        script.addEvent(event);
    }
}

// Holds a document, a stroke pane whose view sits in a shown host window, and the graphics to
// inspect. A test adds graphics with shape, hands them to the pane with inspect, and then either
// picks a cell directly with choose or plays a script through the button.
struct PaletteFixture {
    PaletteFixture()
    {
        // The registry has to be filled before any shape is looked up by name or index.
        Shape::initialize();
        document = makeRef<GraphDocument>();
        if (document->models().isEmpty())
            document->addModel();
        pane = registered(makeRef<StrokeLineInspector>(), QStringLiteral("test.ShapePalette"));
        pane->inspectionView()->setParent(&host);
        host.resize(360, 520);
        host.show();
    }
    ~PaletteFixture()
    {
        // A test's script is a local declared after the fixture, so it is already destroyed when
        // this runs. Clearing the pointer keeps the button from reaching it afterwards.
        if (button())
            button()->setEventSource(nullptr);
        // A QWidget deletes its children, so the view leaves the host before the host is
        // destroyed.
        pane->inspectionView()->setParent(nullptr);
    }
    KMModel* canvas() const { return document->models().first().get(); }
    // The name must be known to the registry. The canvas keeps the new graphic alive after the
    // local reference goes, so the raw pointers returned and stored stay usable. The graphics list
    // keeps the order of creation, which is the order inspect passes on.
    ShapedGraphic* shape(const QString& name, QRectF bounds = QRectF(10, 10, 40, 30))
    {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->setShape(Shape::shapeWithShapeName(name));
        shape->setBounds(bounds);
        canvas()->insertGraphic(shape, 0, nullptr);
        graphics.append(shape.get());
        return shape.get();
    }
    // Can be called again after the graphics list or a shape has changed. Each call also empties
    // the undo stack, so a later canUndo or action name check refers only to what follows it.
    void inspect()
    {
        KIInspectedObjects objects;
        for (Graphic* graphic : graphics)
            objects.append(inspected(graphic));
        pane->inspectObjects(objects);
        settle();
        document->undoManager()->removeAllActions();
    }
    static void settle() { QCoreApplication::processEvents(); }
    KMShapeWindowButton* button() const { return pane->shapeButton(); }
    KMShapeMatrix* palette() const { return pane->shapeMatrix(); }
    // Chooses the listed shape of the name from the palette.
    void choose(const QString& name)
    {
        // The cells must match the current shapes before an index is turned into a cell. Cells run
        // row by row, so with seven columns index 9 is row 1, column 2. Selecting the cell and
        // sending the action bypasses the button, its panel and any event source.
        pane->reloadShapeMatrix();
        const int index = Shape::indexForShapeName(name);
        // A failed ASSERT returns only from this method; the calling test goes on.
        ASSERT_GE(index, 0) << name.toStdString();
        palette()->selectCellAtRow(index / StrokeLineInspector::kPaletteColumns, index % StrokeLineInspector::kPaletteColumns);
        palette()->sendAction();
        settle();
    }
    // The centre of a listed shape's cell, in the palette.
    QPointF cellCentre(const QString& name) const
    {
        // The name must be a listed one: an index of -1 would give column -1. The point is in the
        // palette's own coordinates.
        const int index = Shape::indexForShapeName(name);
        return QRectF(palette()->cellFrameAtRow(index / StrokeLineInspector::kPaletteColumns, index % StrokeLineInspector::kPaletteColumns))
            .center();
    }
    // Where a palette point will be in the button's window once the panel opens.
    QPointF inButtonWindow(QPointF inPalette) const
    {
        // The panel's frame depends on the palette's size hint, and that on how many rows are
        // filled, so the palette is reloaded first. The frame is in global coordinates and is
        // mapped back to the window, because drags that start on the button report positions
        // there.
        pane->reloadShapeMatrix();
        const QRect frame = button()->panelFrame(palette()->sizeHint());
        return button()->window()->mapFromGlobal(frame.topLeft() + inPalette);
    }

    // Members are destroyed in reverse order, so the pane's reference goes first, then the host,
    // and the document last.
    Ref<GraphDocument> document;
    QList<Graphic*> graphics;
    QWidget host;
    Ref<StrokeLineInspector> pane;
};

} // namespace

TEST(ShapePalette, TheGridHasSevenColumnsAndCellsPastTheShapesAreEmptyAndDisabled)
{
    PaletteFixture f;
    f.shape(QStringLiteral("Rectangle"));
    // Béziers of the listed outlines, until the last row holds one shape.
    const qsizetype listed = Shape::allShapeNames().size();
    // Makes the total one more than a multiple of seven. With 20 listed shapes the remainder is 6
    // and 8 - 6 gives 2 Béziers, for a total of 22. With a remainder of 1 the outer modulo turns 7
    // into 0, as no more are needed.
    const int wanted = int((StrokeLineInspector::kPaletteColumns + 1 - listed % StrokeLineInspector::kPaletteColumns) %
                           StrokeLineInspector::kPaletteColumns);
    for (int i = 0; i < wanted; ++i) {
        ShapedGraphic* editable = f.shape(Shape::shapeNameAtIndex(i), QRectF(10, 60 + 40 * i, 40 + 5 * i, 30));
        editable->contextMakeEditable();
        ASSERT_NE(dynamic_cast<BezierShape*>(editable->shape()), nullptr);
    }
    f.inspect();
    ASSERT_EQ(f.pane->documentBeziers().size(), wanted);
    const unsigned total = f.pane->totalShapes();
    // The rectangle adds nothing to the total, because its shape is already among the listed ones.
    ASSERT_EQ(total, unsigned(listed + wanted));
    ASSERT_EQ(total % 7, 1u);
    KMShapeMatrix* palette = f.palette();
    EXPECT_EQ(palette->numberOfColumns(), 7);
    // Adding one is right only because the total is not a multiple of seven: 22 shapes fill three
    // rows and start a fourth.
    EXPECT_EQ(palette->numberOfRows(), int(total / 7 + 1));
    const int lastRow = palette->numberOfRows() - 1;
    EXPECT_NE(palette->cellAtRow(lastRow, 0)->representedObject(), nullptr);
    EXPECT_TRUE(palette->cellAtRow(lastRow, 0)->isEnabled());
    // The last row holds a single shape in column 0, so the other six cells must be blank.
    for (int column = 1; column < 7; ++column) {
        const KMShapeCell* cell = palette->cellAtRow(lastRow, column);
        EXPECT_EQ(cell->representedObject(), nullptr) << column;
        EXPECT_TRUE(cell->image().isNull()) << column;
        EXPECT_FALSE(cell->isEnabled()) << column;
    }
    // Listed shapes first, in the registry's order, each with its name as the tip.
    EXPECT_EQ(palette->cellAtRow(0, 1)->representedObject(), Shape::shapeAtIndex(1).get());
    EXPECT_EQ(palette->cellAtRow(0, 1)->toolTip(), Shape::shortHumanReadableDescriptionForShapeName(Shape::shapeNameAtIndex(1)));
    // A Bézier's picture is blue, a listed shape's black.
    const QImage bezier = palette->cellAtRow(int(listed / 7), int(listed % 7))->image();
    ASSERT_FALSE(bezier.isNull());
    bool blue = false;
    // One clear pixel is enough. White also has a high blue value, so red must be low as well, and
    // the alpha limit leaves out transparent and faint edge pixels.
    for (int y = 0; y < bezier.height() && !blue; ++y)
        for (int x = 0; x < bezier.width() && !blue; ++x)
            blue = qBlue(bezier.pixel(x, y)) > 200 && qRed(bezier.pixel(x, y)) < 60 && qAlpha(bezier.pixel(x, y)) > 200;
    EXPECT_TRUE(blue);
}

TEST(ShapePalette, AnUnlistedShapeUsedTwiceIsListedOnceAndTheDocumentsAreWalkedOncePerChange)
{
    PaletteFixture f;
    // A shape the registry keeps off its list, as documents bring them.
    const auto* custom = dynamic_cast<const LoadableShape*>(Shape::shapeAtIndex(0).get());
    ASSERT_NE(custom, nullptr);
    QVariantMap definition = custom->propertyListRepresentation();
    const QString name = QStringLiteral("UnlistedInPaletteTest");
    definition.insert(QStringLiteral("ShapeName"), name);
    // A negative group is what keeps the copy off the list; the new name keeps it apart from the
    // shape it was copied from.
    definition.insert(QStringLiteral("InspectorGroup"), -1.0);
    // The registry is shared by the whole process, so the shape is registered only if an earlier
    // run of this test has not done so.
    if (!Shape::knownShapeName(name)) {
        Ref<LoadableShape> unlisted = makeRef<LoadableShape>();
        unlisted->loadPropertyListRepresentation(definition);
        Shape::registerShape(unlisted);
    }
    // The shape can still be found by name, but it has no place on the list, which is what -1
    // says.
    ASSERT_EQ(Shape::indexForShapeName(name), -1);
    for (int i = 0; i < 2; ++i) {
        ShapedGraphic* shape = f.shape(name, QRectF(10 + 60 * i, 10, 50, 50));
        ASSERT_EQ(shape->shape()->inspectorPosition(), -1);
    }
    f.inspect();
    // Two graphics use the shape but it takes one entry, so the total grows by one and not by two.
    EXPECT_EQ(f.pane->documentShapes().size(), 1);
    EXPECT_EQ(f.pane->totalShapes(), unsigned(Shape::allShapeNames().size() + 1));

    // Refreshing and opening again do not walk the documents again; a change does, once.
    const int scans = f.pane->documentScanCount();
    f.pane->setNeedsUpdate();
    f.settle();
    f.pane->reloadShapeMatrix();
    EXPECT_EQ(f.pane->documentScanCount(), scans);
    // The circle is only put on the canvas and never inspected: a change to the document is enough
    // to make the next reload walk it again. The second reload then reuses the result, so the
    // count rises by one.
    f.shape(QStringLiteral("Circle"));
    f.settle();
    f.pane->reloadShapeMatrix();
    f.pane->reloadShapeMatrix();
    EXPECT_EQ(f.pane->documentScanCount(), scans + 1);
}

TEST(ShapePalette, ARectangleThenACircleShowTheRectangleAsAMixedSelection)
{
    PaletteFixture f;
    f.shape(QStringLiteral("Rectangle"));
    f.shape(QStringLiteral("Circle"));
    f.inspect();
    EXPECT_EQ(f.pane->selectedTab(), StrokeLineInspector::ShapeTab);
    KMShapeWindowButton* button = f.button();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Mixed selection"));
    EXPECT_EQ(button->representedShape(), nullptr);
    // A mixed selection has no represented shape, yet the button still draws the first graphic's
    // outline, here the rectangle's.
    const QImage rectangle = StrokeLineInspector::_imageForShape(Shape::shapeWithShapeName(QStringLiteral("Rectangle")).get());
    // The pixmap is requested at the picture's logical size with a device ratio of 2, then
    // converted to the same format, since images of different formats never compare equal.
    EXPECT_EQ(button->icon().pixmap(rectangle.deviceIndependentSize().toSize(), 2.0).toImage().convertToFormat(rectangle.format()), rectangle);

    // Opening the palette preselects nothing; Escape closes it.
    ScriptedEventSource script;
    button->setEventSource(&script);
    // The script has to be complete before mouseDownEvent is called, because that call tracks
    // events until the palette closes. Releasing at the point of the press counts as a click and
    // leaves the palette open, so Escape is needed to end the tracking.
    addSpaced(script, {Event::mouse(EventType::LeftMouseUp, QPointF(5, 5)), Event::key(EventType::KeyDown, EventKeys::Escape)});
    button->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, QPointF(5, 5)));
    EXPECT_EQ(f.palette()->selectedRow(), -1);
    EXPECT_FALSE(button->popupPanel()->isVisible());

    // One shape: its name, and its cell is selected.
    f.graphics.removeLast();
    f.inspect();
    EXPECT_EQ(button->toolTip(), Shape::shortHumanReadableDescriptionForShapeName(QStringLiteral("Rectangle")));
    EXPECT_NE(button->representedShape(), nullptr);
    const int index = Shape::indexForShapeName(QStringLiteral("Rectangle"));
    // Row times seven plus column turns the selected cell back into the registry's index.
    EXPECT_EQ(f.palette()->selectedRow() * 7 + f.palette()->selectedColumn(), index);
}

TEST(ShapePalette, AnArrowsHeadFollowsTheGraphicAndStarsAndWedgesKeepTheirSettings)
{
    PaletteFixture f;
    // Both rectangles are 60 high and differ in width. One choice gives the wide one an arrow
    // width of 60 and the narrow one 30, so the value is worked out for each graphic.
    ShapedGraphic* wide = f.shape(QStringLiteral("Rectangle"), QRectF(0, 0, 300, 60));
    ShapedGraphic* narrow = f.shape(QStringLiteral("Rectangle"), QRectF(0, 100, 90, 60));
    f.inspect();
    f.choose(QStringLiteral("AdjustableArrow"));
    ASSERT_NE(dynamic_cast<KMAdjustableArrowShape*>(wide->shape()), nullptr);
    EXPECT_EQ(static_cast<KMAdjustableArrowShape*>(wide->shape())->arrowWidth(), 60);
    EXPECT_EQ(static_cast<KMAdjustableArrowShape*>(narrow->shape())->arrowWidth(), 30);
    EXPECT_EQ(f.document->undoManager()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Set Shape")));
    f.document->undoManager()->undo();
    f.settle();
    EXPECT_EQ(wide->shape()->shapeName(), QStringLiteral("Rectangle"));

    PaletteFixture g;
    ShapedGraphic* star = g.shape(QStringLiteral("AdjustableStar"));
    // Seven points are set before the choice so that they can be told apart from the default.
    // Choosing the star again must leave a star as it is, while the rectangle gets a new star with
    // the default count.
    static_cast<KMAdjustableStarShape*>(star->shape())->setStarPoints(7);
    ShapedGraphic* box = g.shape(QStringLiteral("Rectangle"));
    ShapedGraphic* locked = g.shape(QStringLiteral("Rectangle"));
    locked->setIsLocked(true);
    g.inspect();
    g.choose(QStringLiteral("AdjustableStar"));
    EXPECT_EQ(static_cast<KMAdjustableStarShape*>(star->shape())->starPoints(), 7);
    ASSERT_NE(dynamic_cast<KMAdjustableStarShape*>(box->shape()), nullptr);
    EXPECT_EQ(static_cast<KMAdjustableStarShape*>(box->shape())->starPoints(), KMAdjustableStarShape::kDefaultStarPoints);
    EXPECT_EQ(locked->shape()->shapeName(), QStringLiteral("Rectangle")) << "a locked shape keeps its outline";
    // The graphic must not share the registry's object, or changing its points would change the
    // listed shape too.
    EXPECT_NE(star->shape(), Shape::shapeAtIndex(Shape::indexForShapeName(QStringLiteral("AdjustableStar"))).get()) << "a copy";
}

TEST(ShapePalette, ThePanelOpenedNearTheScreensEdgesStaysOnIt)
{
    const QRect visible(0, 0, 1000, 800);
    // A frame is moved, never resized. One at x 950 and 200 wide would end at 1150, so it moves to
    // 1000 - 200 = 800. Each axis is handled on its own, and a frame that already fits stays where
    // it is.
    const struct {
        QRect frame;
        QRect kept;
    } cases[] = {
        {QRect(950, 100, 200, 100), QRect(800, 100, 200, 100)}, {QRect(100, 750, 200, 100), QRect(100, 700, 200, 100)},
        {QRect(-20, -5, 200, 100), QRect(0, 0, 200, 100)},      {QRect(900, 760, 200, 100), QRect(800, 700, 200, 100)},
        {QRect(10, 10, 200, 100), QRect(10, 10, 200, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KMShapeWindowButton::frameKeptOnScreen(c.frame, visible), c.kept) << c.frame.x() << "," << c.frame.y();

    PaletteFixture f;
    f.shape(QStringLiteral("Rectangle"));
    f.inspect();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Half of the host hangs over the right edge and its top is 40 above the bottom, so a panel
    // placed beside the button without correction could leave the screen.
    f.host.move(screen.right() - f.host.width() / 2, screen.bottom() - 40);
    f.settle();
    ScriptedEventSource script;
    f.button()->setEventSource(&script);
    addSpaced(script, {Event::mouse(EventType::LeftMouseUp, QPointF(5, 5)), Event::key(EventType::KeyDown, EventKeys::Escape)});
    f.button()->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, QPointF(5, 5)));
    ASSERT_NE(f.button()->popupPanel(), nullptr);
    // The panel has closed by now, but a hidden widget keeps its last geometry.
    EXPECT_TRUE(screen.contains(f.button()->popupPanel()->geometry())) << "panel within the screen";
}

TEST(ShapePalette, DraggingThroughFromTheButtonChoosesTheCellUnderTheRelease)
{
    PaletteFixture f;
    ShapedGraphic* shape = f.shape(QStringLiteral("Rectangle"));
    f.inspect();
    // The targets are worked out in advance, since the whole script is queued before the press
    // that opens the panel.
    const QPointF circle = f.inButtonWindow(f.cellCentre(QStringLiteral("Circle")));
    const QPointF star = f.inButtonWindow(f.cellCentre(QStringLiteral("AdjustableStar")));
    ScriptedEventSource script;
    f.button()->setEventSource(&script);
    // No release comes before the drags, so the press itself is carried into the palette. The
    // pointer crosses the star first, which shows that the cell under the release counts and not
    // the first one reached.
    addSpaced(script, {Event::mouse(EventType::LeftMouseDragged, star), Event::mouse(EventType::LeftMouseDragged, circle),
                      Event::mouse(EventType::LeftMouseUp, circle)});
    f.button()->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, QPointF(5, 5)));
    f.settle();
    EXPECT_EQ(shape->shape()->shapeName(), QStringLiteral("Circle"));
    EXPECT_FALSE(f.button()->popupPanel()->isVisible());
    EXPECT_EQ(f.document->undoManager()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Set Shape")));

    // Released outside the palette: nothing is chosen.
    f.document->undoManager()->removeAllActions();
    addSpaced(script, {Event::mouse(EventType::LeftMouseDragged, circle), Event::mouse(EventType::LeftMouseUp, QPointF(-500, -500))});
    f.button()->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, QPointF(5, 5)));
    f.settle();
    EXPECT_EQ(shape->shape()->shapeName(), QStringLiteral("Circle"));
    // The shape is a circle already, so its name could not reveal a wrong choice of the circle the
    // drag passed over. The empty undo stack does.
    EXPECT_FALSE(f.document->undoManager()->canUndo());
}

TEST(ShapePalette, AClickLeavesThePaletteOpenToPointArrowsReturnAndEscape)
{
    PaletteFixture f;
    ShapedGraphic* shape = f.shape(QStringLiteral("Rectangle"));
    f.inspect();
    // The host must be the active window before the palette opens for the later check that it
    // becomes active again to mean anything.
    ShellTestSupport::activateWindow(&f.host);
    const int circle = Shape::indexForShapeName(QStringLiteral("Circle"));
    // Once a click has left the palette open, the scripted positions are in the palette's own
    // coordinates, so this point is not converted with inButtonWindow.
    const QPointF overCircle = f.cellCentre(QStringLiteral("Circle"));
    ScriptedEventSource script;
    f.button()->setEventSource(&script);

    // The pointer picks a cell; an arrow moves on; Return applies.
    const int row = circle / 7;
    const int column = circle % 7;
    // The right arrow must have a filled cell to move to: the circle may not be in the last
    // column, and the next index must hold a shape.
    const bool toRight = column < 6 && f.palette()->cellAtRow(row, column + 1) && Shape::shapeAtIndex(circle + 1);
    ASSERT_TRUE(toRight) << "the circle has a shape to its right";
    addSpaced(script, {Event::mouse(EventType::LeftMouseUp, QPointF(5, 5)), Event::mouse(EventType::MouseMoved, overCircle),
                      Event::key(EventType::KeyDown, EventKeys::RightArrow), Event::key(EventType::KeyDown, EventKeys::Return)});
    f.button()->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, QPointF(5, 5)));
    f.settle();
    EXPECT_EQ(shape->shape()->shapeName(), Shape::shapeNameAtIndex(circle + 1));
    EXPECT_FALSE(f.button()->popupPanel()->isVisible());
    // Tracking has to stop any periodic events it started before it returns.
    EXPECT_FALSE(script.periodicEventsRunning());

    // Left and up stop at the first row and column.
    f.inspect();
    // From the first cell, left and up must change nothing, so down leads to row 1, column 0,
    // which is index 7. Had either arrow wrapped round, another shape would be applied. Enter
    // applies the choice just as Return does.
    addSpaced(script, {Event::mouse(EventType::LeftMouseUp, QPointF(5, 5)),
                      Event::mouse(EventType::MouseMoved, QRectF(f.palette()->cellFrameAtRow(0, 0)).center()),
                      Event::key(EventType::KeyDown, EventKeys::LeftArrow), Event::key(EventType::KeyDown, EventKeys::UpArrow),
                      Event::key(EventType::KeyDown, EventKeys::DownArrow), Event::key(EventType::KeyDown, EventKeys::Enter)});
    f.button()->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, QPointF(5, 5)));
    f.settle();
    EXPECT_EQ(shape->shape()->shapeName(), Shape::shapeNameAtIndex(7));

    // Escape closes without a change, also after the pointer chose a cell.
    f.document->undoManager()->removeAllActions();
    addSpaced(script, {Event::mouse(EventType::LeftMouseUp, QPointF(5, 5)), Event::mouse(EventType::MouseMoved, overCircle),
                      Event::key(EventType::KeyDown, EventKeys::Escape)});
    f.button()->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, QPointF(5, 5)));
    f.settle();
    // The pointer had selected the circle, so keeping shape 7 shows that selecting a cell does not
    // apply it.
    EXPECT_EQ(shape->shape()->shapeName(), Shape::shapeNameAtIndex(7));
    EXPECT_FALSE(f.document->undoManager()->canUndo());
    EXPECT_FALSE(f.button()->popupPanel()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), f.button()->window()) << "the pane's window is key again";

    // A click on a cell ends the choice too.
    addSpaced(script, {Event::mouse(EventType::LeftMouseUp, QPointF(5, 5)), Event::mouse(EventType::MouseMoved, overCircle),
                      Event::mouse(EventType::LeftMouseDown, overCircle)});
    f.button()->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, QPointF(5, 5)));
    f.settle();
    EXPECT_EQ(shape->shape()->shapeName(), QStringLiteral("Circle"));

    // A disabled button opens nothing.
    f.graphics.clear();
    f.inspect();
    f.pane->shapeUpdate();
    EXPECT_FALSE(f.button()->isEnabled());
    EXPECT_EQ(f.button()->toolTip(), QStringLiteral("Sets the shape"));
}
