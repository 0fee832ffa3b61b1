#pragma once
// Fixtures of the guide tests: the straight pieces of a guide's path, and a view of a given zoom
// and visible area that paints into an image.
#include "CanvasTestSupport.h"

#include "graphics/KMAbstractDrawingView.h"
#include "guides/KMGuideCache.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>

namespace GuideTest {

// The straight pieces of a path as drawn, in order (curves are left out): a line that goes on in
// the same direction from where the last one ended is one piece with it.
inline QList<QLineF> segments(const QPainterPath& path)
{
    QList<QLineF> list;
    QPointF last;
    bool continues = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF at(e.x, e.y);
        if (e.type == QPainterPath::LineToElement) {
            const QLineF piece(last, at);
            if (continues && !list.isEmpty() && list.last().p2() == last && list.last().unitVector().p2() - list.last().p1() == piece.unitVector().p2() - piece.p1())
                list.last().setP2(at);
            else
                list.append(piece);
            continues = true;
        } else {
            continues = false;
        }
        if (e.type != QPainterPath::CurveToDataElement)
            last = at;
    }
    return list;
}

// Boxes of the given frames (on the fixture's canvas when asked) and a guide cache over them for
// that canvas.
struct CacheFixture {
    explicit CacheFixture(const QList<QRectF>& frames, bool onCanvas = false)
    {
        QList<Graphic*> raw;
        for (const QRectF& frame : frames) {
            graphics.append(CanvasTest::box({}, frame));
            if (onCanvas)
                f.canvas->insertGraphic(graphics.last(), 0, nullptr);
            raw.append(graphics.last().get());
        }
        cache = makeRef<KMGuideCache>(raw, f.canvas.get());
    }
    CanvasTest::CanvasFixture f;
    QList<Ref<CanvasTest::BoxGraphic>> graphics;
    Ref<KMGuideCache> cache;
};

class GuideView : public KMAbstractDrawingView {
public:
    explicit GuideView(QPainter* painter = nullptr, double zoom = 1, QRectF visible = QRectF(0, 0, 1000, 1000))
        : m_painter(painter), m_zoom(zoom), m_visible(visible)
    {
    }
    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return m_zoom; }
    QRectF visibleRect() const override { return m_visible; }

private:
    QPainter* m_painter;
    double m_zoom;
    QRectF m_visible;
};

} // namespace GuideTest
