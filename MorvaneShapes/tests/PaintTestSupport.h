#pragma once
// Drawing fixtures for the fill and shadow tests: a solid graphic that paints its fill and shadow
// inside an outline (its bounds' rectangle or oval, turned with it), and a view over any painter
// with the scale and output settings a test chooses.
#include "StyleTestSupport.h"

#include "graphics/KMAbstractDrawingView.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace PaintTest {

class PaintedGraphic : public StyleTest::SolidStyleGraphic {
public:
    bool oval = false;
    bool emptyOutline = false;

    QPainterPath outline() const
    {
        if (emptyOutline)
            return {};
        const QRectF b = bounds();
        QPainterPath path;
        if (oval)
            path.addEllipse(b);
        else
            path.addRect(b);
        const QTransform turn = QTransform().translate(b.center().x(), b.center().y()).rotate(rotation()).translate(
            -b.center().x(), -b.center().y());
        return turn.map(path);
    }
    bool clipPaths(QPainter& painter) override
    {
        if (emptyOutline)
            return false;
        painter.setClipPath(outline(), Qt::IntersectClip);
        return true;
    }
    void fillPaths(QPainter& painter, const QBrush& paint) override
    {
        fills.fetch_add(1);
        painter.fillPath(outline(), paint);
    }
    BezierPath* solidPath() override
    {
        m_solidPath = oval ? BezierPath::bezierPathWithOvalInRect(bounds()) : BezierPath::bezierPathWithRect(bounds());
        return &m_solidPath;
    }
    void drawInView(KMAbstractDrawingView* view) override { style()->fillStyle()->drawInView(view); }
    void drawShadowInView(KMAbstractDrawingView* view) override { style()->shadowStyle()->drawInView(view); }

    // How often the outline was filled solidly (also from drawing threads).
    std::atomic<int> fills{0};

private:
    BezierPath m_solidPath;
};

// A painted graphic with bounds, its stroke off so that its drawing bounds are its frame.
inline Ref<PaintedGraphic> painted(const QRectF& bounds, float rotation = 0)
{
    Ref<PaintedGraphic> g = Graphic::create<PaintedGraphic>();
    g->reallySetBounds(bounds);
    if (rotation != 0)
        g->reallySetRotation(rotation);
    g->style()->strokeStyle()->setDraws(false);
    return g;
}

class PainterView : public KMAbstractDrawingView {
public:
    explicit PainterView(QPainter* painter, double scale = 1.0) : m_painter(painter), m_scale(scale) {}
    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return m_scale; }
    bool isPrinting() const override { return printing; }
    bool isEPS() const override { return eps; }
    bool useOldGradients() const override { return oldGradients; }
    bool useChitImages() const override { return chits; }
    bool useDownscaledImages() const override { return downscaled; }

    bool printing = false;
    bool eps = false;
    bool oldGradients = false;
    bool chits = false; // ask for the small copies of images
    bool downscaled = false;

private:
    QPainter* m_painter;
    double m_scale;
};

// An image of size pixels showing the canvas area from the origin at scale, on white.
template <typename Draw>
QImage paint(QSize size, double scale, Draw&& draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    PainterView view(&painter, scale);
    draw(view);
    return image;
}

} // namespace PaintTest
