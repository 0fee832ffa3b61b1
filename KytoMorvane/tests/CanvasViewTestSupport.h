#pragma once
// Fixtures of the canvas-view tests: a document with one canvas shown in a canvas view inside
// its scroll view, shapes and lines put on it, and a picture of what the view draws.
#include "canvas/GraphicView.h"
#include "window/ZoomScrollView.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"

#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/Ref.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <functional>
#include <memory>

namespace CanvasViewTest {

inline Ref<ShapedGraphic> rectangle(const QRectF& bounds)
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->reallySetBounds(bounds);
    return shape;
}

inline Ref<LineGraphic> line(QPointF from, QPointF to)
{
    Ref<LineGraphic> l = Graphic::create<LineGraphic>();
    l->addPoint(from);
    l->addPoint(to);
    return l;
}

// How many notifications of that name sender posts while work runs.
inline int countPosts(const QString& name, const void* sender, const std::function<void()>& work)
{
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(&posted, name, sender, [&](const Notification&) { ++posted; });
    work();
    NotificationCenter::defaultCenter().removeObserver(&posted);
    return posted;
}

// What the view is asked to paint, frame after frame.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(GraphicView* view) : m_view(view) { view->installEventFilter(this); }
    // Whether some of area (canvas units) was not painted.
    bool leaves(const QRectF& area) const
    {
        return !(QRegion(m_view->convertRectToWidget(area).toAlignedRect()) - painted).isEmpty();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
    QRegion painted;

private:
    GraphicView* m_view;
};

// A document whose first canvas is shown in a canvas view of the given window size.
struct ViewFixture {
    explicit ViewFixture(QSize window = QSize(400, 300), QSizeF canvasSize = QSizeF(612, 792))
    {
        document = makeRef<GraphDocument>();
        canvas = document->models().first();
        canvas->setCanvasSize(canvasSize);
        scroll = std::make_unique<ZoomScrollView>();
        scroll->resize(window);
        view = new GraphicView();
        view->setGraphModel(canvas.get());
        view->setCanvasSize(canvas->canvasSize());
        scroll->setGraphicView(view);
        scroll->show();
        view->checkCanvasSize();
    }
    ~ViewFixture()
    {
        // The view lets go of the canvas before the document does.
        view->setGraphModel(nullptr);
    }
    template <typename T>
    T* add(const Ref<T>& graphic)
    {
        canvas->addGraphicToFirstVisibleUnlockedLayer(graphic);
        return graphic.get();
    }
    KMSelection* selection() const { return view->selection(); }

    // What the view shows of the canvas area rect at the view's scale, drawn as on screen.
    QImage picture(const QRectF& rect)
    {
        const QRect pixels = view->convertRectToWidget(rect).toAlignedRect();
        QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view->render(&image, QPoint(), QRegion(pixels));
        return image;
    }

    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
    std::unique_ptr<ZoomScrollView> scroll;
    GraphicView* view = nullptr; // owned by the scroll view
};

} // namespace CanvasViewTest
