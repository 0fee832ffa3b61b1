// The miniature canvas of the action pane's jumps, on the presentation view: the whole canvas
// fitted and centred, picks of a graphic under the pointer, a point and a rectangle (drawn out
// either way, or moved), each told to the delegate; and the pane storing the picked graphic.
#include "inspectors/PaneFixture.h"

#include "inspectors/ActionInspector.h"
#include "window/CanvasSelectionView.h"

#include "graphics/DocumentJump.h"
#include "graphics/Link.h"

#include "AppKit/ScriptedEventSource.h"

namespace {

// A view on a one-shape document that counts its delegate calls in told. The 400 × 300 canvas in a
// 200 × 150 view gives a scale of one half.
struct Picker : CanvasSelectionViewDelegate {
    Picker()
    {
        document = makeRef<GraphDocument>();
        // canvas() takes the first model unconditionally, so the document must have at least one
        // before the next line.
        if (document->models().isEmpty())
            document->addModel();
        canvas()->setCanvasSize(QSizeF(400, 300));
        shape = Graphic::create<ShapedGraphic>();
        // The shape covers x 100 to 150 and y 100 to 140. The tests rely on (110, 110) and (120,
        // 120) being inside and (350, 250) outside.
        shape->setBounds(QRectF(100, 100, 50, 40));
        canvas()->insertGraphic(shape, 0, nullptr);
        view.setCanvasDelegate(this);
        view.resize(200, 150);
        view.setGraphModel(canvas());
        view.show();
    }
    void canvasSelectionDidChange(CanvasSelectionView*) override { ++told; }
    KMModel* canvas() const { return document->models().first().get(); }
    // Tests speak in canvas points, and the conversion uses the view's current size, so build the
    // event after any resize.
    Event at(EventType type, QPointF canvasPoint) { return Event::mouse(type, view.convertToWidget(canvasPoint)); }
    // A press at from, drags through the points, released at the last.
    void drag(QPointF from, std::initializer_list<QPointF> through)
    {
        // The events are queued before the press, which then consumes them in one call. With no
        // points in through, the release falls on from and the gesture is a plain click. The
        // source is local, so the view must let go of it before returning.
        ScriptedEventSource source;
        QPointF last = from;
        for (QPointF p : through) {
            source.addEvent(at(EventType::LeftMouseDragged, p));
            last = p;
        }
        source.addEvent(at(EventType::LeftMouseUp, last));
        view.setEventSource(&source);
        view.mouseDown(at(EventType::LeftMouseDown, from));
        view.setEventSource(nullptr);
    }

    // The document and shape are declared before the view and are therefore destroyed after it.
    Ref<GraphDocument> document;
    Ref<ShapedGraphic> shape;
    CanvasSelectionView view;
    int told = 0;
};

} // namespace

TEST(KMPresentationView, TheWholeCanvasIsFittedAndCentredAlongTheOtherAxis)
{
    Picker p;
    const struct {
        QSize frame;
        QRectF bounds;
    } cases[] = {{QSize(200, 150), QRectF(0, 0, 400, 300)},
                 {QSize(200, 200), QRectF(0, -50, 400, 400)},  // a wide canvas: bands above and below
                 {QSize(400, 150), QRectF(-200, 0, 800, 300)}}; // a tall one: bands at the sides
    // The smaller of the two ratios sets the scale, which is 0.5 in all three cases. A 200 × 200
    // frame then shows 400 × 400 canvas units, 100 more than the canvas is high; half of that lies
    // above, so the top is at -50. At 400 × 150 the spare width is 400, and the left edge is at
    // -200.
    for (const auto& c : cases) {
        p.view.resize(c.frame);
        EXPECT_NEAR(p.view.convertFromWidget(QPointF(0, 0)).x(), c.bounds.x(), 0.01) << c.frame.width();
        EXPECT_NEAR(p.view.convertFromWidget(QPointF(0, 0)).y(), c.bounds.y(), 0.01) << c.frame.height();
        EXPECT_NEAR(p.view.pixelsPerPoint(), c.frame.width() / c.bounds.width(), 1e-9);
    }
}

TEST(CanvasSelectionView, PicksAGraphicAPointOrARectangleAndTellsTheDelegate)
{
    Picker p;
    ASSERT_TRUE(p.view.inGraphicMode());
    // Moving the pointer is enough to pick, without a press. These moves do not notify the
    // delegate, as told is still 1 after the click that follows.
    p.view.mouseMoved(p.at(EventType::MouseMoved, QPointF(120, 120)));
    EXPECT_EQ(p.view.selectedGraphic(), p.shape.get());
    EXPECT_EQ(p.view.centerPointOfSelection(), p.shape->center());
    p.view.mouseMoved(p.at(EventType::MouseMoved, QPointF(350, 250)));
    EXPECT_EQ(p.view.selectedGraphic(), nullptr) << "empty canvas clears the pick";
    // Without a picked graphic the centre falls back to the middle of the visible area.
    EXPECT_EQ(p.view.centerPointOfSelection(), p.view.visibleRect().center());
    p.drag(QPointF(110, 110), {});
    EXPECT_EQ(p.view.selectedGraphic(), p.shape.get());
    EXPECT_EQ(p.told, 1);

    // Setting a point leaves graphic mode, so the next drag picks a point although it could cross
    // graphics. The setter itself is not reported to the delegate.
    p.view.setSelectedPoint(QPointF(10, 10));
    EXPECT_EQ(p.view.cursorShapeAtPoint(QPointF(200, 150)), Qt::CrossCursor);
    p.drag(QPointF(50, 60), {QPointF(70, 80), QPointF(90, 100)});
    // The point follows the drag and ends at its last position. The whole gesture counts as one
    // notification, however many steps it has.
    EXPECT_EQ(p.view.selectedPoint(), QPointF(90, 100));
    EXPECT_EQ(p.told, 2);

    p.view.setSelectedRect(QRectF(200, 200, 40, 40));
    const struct {
        QPointF from;
        QList<QPointF> through;
        QRectF picked;
    } rects[] = {
        {QPointF(20, 30), {}, QRectF(20, 30, 1, 1)},                                          // a click: 1 × 1
        {QPointF(100, 100), {QPointF(80, 60), QPointF(40, 50)}, QRectF(40, 50, 60, 50)},      // up and left
        {QPointF(60, 70), {QPointF(160, 170)}, QRectF(140, 150, 60, 50)},                     // moved from inside
    };
    // The order of the rows matters, as each starts from the rectangle the previous one left. The
    // second runs from (100, 100) to (40, 50), so the corner is the smaller of each coordinate and
    // the size 60 × 50. The third starts at (60, 70), inside that rectangle, and moves it by (100,
    // 100) to (140, 150) with its size unchanged.
    for (const auto& r : rects) {
        ScriptedEventSource source;
        QPointF last = r.from;
        for (QPointF point : r.through) {
            source.addEvent(p.at(EventType::LeftMouseDragged, point));
            last = point;
        }
        source.addEvent(p.at(EventType::LeftMouseUp, last));
        p.view.setEventSource(&source);
        p.view.mouseDown(p.at(EventType::LeftMouseDown, r.from));
        p.view.setEventSource(nullptr);
        EXPECT_NEAR(p.view.selectedRect().x(), r.picked.x(), 0.01);
        EXPECT_NEAR(p.view.selectedRect().y(), r.picked.y(), 0.01);
        EXPECT_NEAR(p.view.selectedRect().width(), r.picked.width(), 0.01);
        EXPECT_NEAR(p.view.selectedRect().height(), r.picked.height(), 0.01);
    }
    // Two notifications from before plus one for each of the three gestures; setSelectedRect added
    // none.
    EXPECT_EQ(p.told, 5);
    EXPECT_EQ(p.view.cursorShapeAtPoint(QPointF(150, 160)), Qt::ArrowCursor) << "a rectangle may be moved";
    EXPECT_EQ(p.view.centerPointOfSelection(), QRectF(140, 150, 60, 50).center());
}

TEST(ActionInspector, APickedGraphicOnTheMiniatureBecomesTheJumpTarget)
{
    PaneFixture<ActionInspector> f(2, QStringLiteral("test.ActionMiniature"));
    ActionInspector& pane = *f.pane;
    // The jump type is chosen first, so that it is already set when activating the jump action
    // makes the pane act on it.
    ActionInspector::selectTag(pane.jumpTypePopUp(), DocumentJump::SelectGraphic);
    const int index = pane.actionTypePopup()->findData(ActionInspector::JumpTag);
    pane.actionTypePopup()->setCurrentIndex(index);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand.
    emit pane.actionTypePopup()->activated(index);
    f.settle();
    CanvasSelectionView* miniature = pane.canvasSelectionView();
    // The miniature must already show the fixture's canvas, because the click position below is
    // converted through it.
    ASSERT_EQ(miniature->graphModel(), f.canvas());
    const QPointF target = f.shapes[1]->center();
    ScriptedEventSource source;
    source.addEvent(Event::mouse(EventType::LeftMouseUp, miniature->convertToWidget(target)));
    miniature->setEventSource(&source);
    miniature->mouseDown(Event::mouse(EventType::LeftMouseDown, miniature->convertToWidget(target)));
    miniature->setEventSource(nullptr);
    // The link belongs to the first shape, and the second is its target.
    Link* link = f.shapes[0]->link();
    ASSERT_NE(link, nullptr);
    ASSERT_NE(link->documentJump(), nullptr);
    EXPECT_EQ(link->documentJump()->type(), DocumentJump::SelectGraphic);
    EXPECT_EQ(link->documentJump()->graphic(), f.shapes[1].get());
    // Both shapes are expected to hold the very same Link object, not two equal ones.
    EXPECT_EQ(f.shapes[1]->link(), link);
}
