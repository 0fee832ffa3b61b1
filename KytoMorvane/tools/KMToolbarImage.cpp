#include "tools/KMToolbarImage.h"

#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"

#include <QPainter>

namespace {
constexpr qreal kToolbarImageInset = 1; // points kept clear around the picture

// The shared off-screen view the tool pictures are drawn through.
class ToolbarImageView : public KMAbstractDrawingView {
public:
    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return m_scale; }
    void begin(QPainter* painter, double scale)
    {
        m_painter = painter;
        m_scale = scale;
    }
    void end() { m_painter = nullptr; }

private:
    QPainter* m_painter = nullptr;
    double m_scale = 1;
};

ToolbarImageView& toolbarImageView()
{
    static ToolbarImageView view;
    return view;
}
} // namespace

QImage toolbarImageOfGraphic(Graphic* graphic, int side)
{
    if (!graphic || side <= 0)
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF drawn = graphic->drawingBounds();
    if (drawn.isEmpty() && drawn.width() <= 0 && drawn.height() <= 0)
        return image;
    const qreal room = side - 2 * kToolbarImageInset;
    const qreal scale = std::min(room / std::max(drawn.width(), 1.0), room / std::max(drawn.height(), 1.0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(side / 2.0, side / 2.0);
    painter.scale(scale, scale);
    painter.translate(-drawn.center());
    ToolbarImageView& view = toolbarImageView();
    view.begin(&painter, scale);
    graphic->drawInView(&view);
    view.end();
    return image;
}
