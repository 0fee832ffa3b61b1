#pragma once
// Fixtures of the line tests: a magnetic graphic whose outline is its bounds' rectangle or
// ellipse (drawn filled and outlined for pictures), a canvas to put lines and shapes on, and
// lines attached by the connections their targets make.
#include "CanvasTestSupport.h"

#include "graphics/Connection.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/KMMagneticGraphic.h"
#include "lines/LineGraphic.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/BezierPath.h"
#include "Foundation/NSRange.h"

#include <QPainter>
#include <QPainterPath>

namespace LineTest {

class OutlineGraphic : public KMMagneticGraphic {
public:
    bool oval = false;

    BezierPath* solidPath() override
    {
        m_outline = oval ? BezierPath::bezierPathWithOvalInRect(QRectF(-0.5, -0.5, 1, 1))
                         : BezierPath::bezierPathWithRect(QRectF(-0.5, -0.5, 1, 1));
        m_outline.transformUsingAffineTransform(transform());
        return &m_outline;
    }
    // What a shape does when it moves: its outline and the ends on it follow.
    void moveShape(QPointF delta)
    {
        reallySetBounds(bounds().translated(delta));
        resetPath();
        resetConnections();
    }
    void drawInView(KMAbstractDrawingView* view) override
    {
        QPainter* painter = view->painter();
        if (!painter)
            return;
        const QPainterPath outline = solidPath()->toQPainterPath();
        painter->fillPath(outline, QColor(230, 236, 250));
        painter->strokePath(outline, QPen(QColor(90, 100, 140), 1));
    }

private:
    BezierPath m_outline;
};

inline Ref<OutlineGraphic> shape(const QRectF& bounds, bool oval = false, const QList<QPointF>& magnets = {})
{
    Ref<OutlineGraphic> g = Graphic::create<OutlineGraphic>();
    g->oval = oval;
    g->reallySetBounds(bounds);
    QList<Ref<ConnectionMagnet>> list;
    for (const QPointF& m : magnets)
        list.append(makeRef<ConnectionMagnet>(m));
    if (!list.isEmpty())
        g->setMagnets(list);
    return g;
}

inline Ref<LineGraphic> line(const QList<QPointF>& points, qint32 lineType = LineStyleElement::StraightLine)
{
    Ref<LineGraphic> l = Graphic::create<LineGraphic>();
    for (const QPointF& p : points)
        l->addPoint(p);
    l->lineElement()->setLineType(lineType);
    return l;
}

// Attaches an end of line to target at targetInfo, as a tool does.
inline Ref<Connection> attachTail(LineGraphic* l, Graphic* target, qint32 targetInfo = 0, QPointF at = {})
{
    Ref<Connection> c = target->newConnectionAtPoint(at, targetInfo);
    l->setTail(c);
    return c;
}

inline Ref<Connection> attachHead(LineGraphic* l, Graphic* target, qint32 targetInfo = 0, QPointF at = {})
{
    Ref<Connection> c = target->newConnectionAtPoint(at, targetInfo);
    l->setHead(c);
    return c;
}

// A canvas whose first layer takes what is added.
struct LineCanvas : CanvasTest::CanvasFixture {
    template <typename T>
    T* add(const Ref<T>& graphic)
    {
        canvas->addGraphicToFirstVisibleUnlockedLayer(graphic);
        return graphic.get();
    }
    bool holds(const Graphic* graphic) const { return canvas->indexOfGraphic(graphic) != NSNotFound; }
    // Forgets what setting up registered, so that the next undo step is the test's own.
    void settle() const { undo()->removeAllActions(); }
};

// A view that draws into a painter at one pixel per point, for pictures of lines.
class PictureView : public KMAbstractDrawingView {
public:
    explicit PictureView(QPainter* painter) : m_painter(painter) {}
    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return 1.0; }

private:
    QPainter* m_painter;
};

inline bool near(QPointF a, QPointF b, qreal tolerance = 0.01)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

} // namespace LineTest
