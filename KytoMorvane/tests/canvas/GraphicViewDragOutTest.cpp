// Dragging graphics out of the canvas view: nothing before the mouse moves; then the graphic
// format with PDF and TIFF made only when asked, locked graphics left behind, and a see-through
// picture under the mouse where the graphics lie. An Option-press on a graphic starts it.
#include "CanvasViewTestSupport.h"
#include "tools/PasteboardHelper.h"

#include "AppKit/ScriptedEventSource.h"
#include "Foundation/PropertyList.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// A canvas view that keeps what it would hand to the platform's drag.
class DragRecordingView : public GraphicView {
public:
    int drags = 0;
    std::unique_ptr<QMimeData> contents;
    QImage image;
    QPoint hotSpot;

protected:
    void startDrag(QMimeData* data, const QImage& picture, QPoint spot) override
    {
        ++drags;
        contents.reset(data);
        image = picture;
        hotSpot = spot;
    }
};

struct DragOutFixture {
    DragOutFixture()
    {
        document = makeRef<GraphDocument>();
        canvas = document->models().first();
        scroll = std::make_unique<ZoomScrollView>();
        scroll->resize(400, 300);
        view = new DragRecordingView();
        view->setGraphModel(canvas.get());
        view->setCanvasSize(canvas->canvasSize());
        scroll->setGraphicView(view);
        scroll->show();
        view->setEventSource(&events);
    }
    ~DragOutFixture()
    {
        view->setEventSource(nullptr);
        view->setGraphModel(nullptr);
    }
    ShapedGraphic* add(const QRectF& bounds)
    {
        Ref<ShapedGraphic> shape = CanvasViewTest::rectangle(bounds);
        canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
        return shape.get();
    }
    Event mouse(EventType type, QPointF at, ModifierFlags flags = {}) const
    {
        return Event::mouse(type, view->convertToWidget(at), flags, 1);
    }
    // The graphics the dragged graphic format carries.
    qsizetype draggedGraphicCount() const
    {
        const QByteArray data = view->contents->data(Pasteboard::mimeTypeForType(PasteboardHelper::GraphicPboardType));
        const QVariantMap plist = PropertyList::read(data).toMap();
        return plist.value(QStringLiteral("GraphicsList")).toList().size();
    }

    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
    std::unique_ptr<ZoomScrollView> scroll;
    DragRecordingView* view = nullptr; // owned by the scroll view
    ScriptedEventSource events;
};

} // namespace

TEST(GraphicViewDragOutTest, AReleaseBeforeAnyMovementDragsAndCopiesNothing)
{
    DragOutFixture f;
    ShapedGraphic* shape = f.add(QRectF(20, 20, 60, 40));
    const qint64 clipboardBefore = Pasteboard::generalPasteboard().changeCount();
    f.events.addEvent(f.mouse(EventType::LeftMouseUp, QPointF(30, 30)));
    EXPECT_FALSE(f.view->dragGraphics({shape}, f.mouse(EventType::LeftMouseDown, QPointF(30, 30))));
    EXPECT_EQ(f.view->drags, 0);
    EXPECT_EQ(Pasteboard::generalPasteboard().changeCount(), clipboardBefore);
}

TEST(GraphicViewDragOutTest, ADragCarriesTheGraphicFormatAndLazyImagesWithoutLockedGraphics)
{
    DragOutFixture f;
    f.scroll->setZoom(2.0);
    ShapedGraphic* first = f.add(QRectF(20, 20, 60, 40));
    ShapedGraphic* locked = f.add(QRectF(100, 20, 30, 30));
    locked->setIsLocked(true);
    const qint64 clipboardBefore = Pasteboard::generalPasteboard().changeCount();
    f.events.addEvent(f.mouse(EventType::LeftMouseDragged, QPointF(40, 40)));
    ASSERT_TRUE(f.view->dragGraphics({first, locked}, f.mouse(EventType::LeftMouseDown, QPointF(30, 30))));
    ASSERT_EQ(f.view->drags, 1);
    ASSERT_TRUE(f.view->contents);
    // The drag has a pasteboard of its own: the clipboard is left alone.
    EXPECT_EQ(Pasteboard::generalPasteboard().changeCount(), clipboardBefore);
    EXPECT_EQ(f.draggedGraphicCount(), 1);
    for (const QString& type : {Pasteboard::PDFType, Pasteboard::TIFFType}) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_TRUE(f.view->contents->hasFormat(Pasteboard::mimeTypeForType(type)));
    }
    EXPECT_TRUE(f.view->contents->data(Pasteboard::mimeTypeForType(Pasteboard::PDFType)).startsWith("%PDF"));
    // The movement stays queued for whoever tracks next.
    EXPECT_TRUE(f.events.nextEventMatchingMask(EventMasks::LeftMouseDragged, EventSource::distantPast).has_value());

    // A see-through picture at the view's scale, the mouse where it pressed on the graphics.
    const QRectF bounds = KMModel::drawingBoundsForGraphics({first});
    EXPECT_NEAR(f.view->image.width(), bounds.width() * 2, 1);
    EXPECT_NEAR(f.view->image.height(), bounds.height() * 2, 1);
    EXPECT_EQ(f.view->hotSpot, ((QPointF(30, 30) - bounds.topLeft()) * 2).toPoint());
    int mostAlpha = 0;
    for (int y = 0; y < f.view->image.height(); ++y)
        for (int x = 0; x < f.view->image.width(); ++x)
            mostAlpha = std::max(mostAlpha, qAlpha(f.view->image.pixel(x, y)));
    EXPECT_GT(mostAlpha, 0);
    EXPECT_LE(mostAlpha, 128);
}

TEST(GraphicViewDragOutTest, AnOptionPressOnAGraphicDragsTheSelectionOrTheGraphicAlone)
{
    struct Case {
        const char* name;
        bool pressedWasSelected;
        qsizetype dragged;
    };
    for (const Case c : {Case{"pressed graphic selected", true, 2}, Case{"pressed graphic not selected", false, 1}}) {
        SCOPED_TRACE(c.name);
        DragOutFixture f;
        ShapedGraphic* pressed = f.add(QRectF(20, 20, 60, 40));
        ShapedGraphic* other = f.add(QRectF(120, 20, 60, 40));
        f.view->selection()->selectGraphic(other);
        if (c.pressedWasSelected)
            f.view->selection()->selectGraphic(pressed);
        const QList<Graphic*> selectedBefore = f.view->selection()->selectedGraphics();
        f.events.addEvent(f.mouse(EventType::LeftMouseDragged, QPointF(50, 50), ModifierFlag::Option));
        f.events.addEvent(f.mouse(EventType::LeftMouseUp, QPointF(60, 60), ModifierFlag::Option));
        f.view->selectAndTrackMouseWithEvent(f.mouse(EventType::LeftMouseDown, QPointF(40, 40), ModifierFlag::Option));
        ASSERT_EQ(f.view->drags, 1);
        EXPECT_EQ(f.draggedGraphicCount(), c.dragged);
        // Dragging a copy out neither moves nor reselects anything.
        EXPECT_EQ(f.view->selection()->selectedGraphics(), selectedBefore);
        EXPECT_EQ(pressed->bounds(), QRectF(20, 20, 60, 40));
    }
}
