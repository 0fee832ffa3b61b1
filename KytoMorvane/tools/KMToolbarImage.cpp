#include "tools/KMToolbarImage.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/RenderingView.h"

#include <algorithm>

namespace {
constexpr qreal kToolbarImageInset = 1; // points kept clear around the picture
} // namespace

QImage toolbarImageOfGraphic(Graphic* graphic, int side)
{
    if (!graphic || side <= 0)
        return {};
    // A copy on a canvas of its own, so that the prototype stays on none.
    Ref<Graphic> copy = graphic->copy();
    if (!copy)
        return {};
    Ref<KMModel> canvas = makeRef<KMModel>();
    canvas->addGraphicToLayerIndex(copy, 0);
    const QRectF drawn = copy->drawingBounds();
    const qreal room = side - 2 * kToolbarImageInset;
    const qreal scale = std::min(room / std::max(drawn.width(), 1.0), room / std::max(drawn.height(), 1.0));
    const qreal extent = side / scale; // canvas units across the picture
    RenderingView view(scale);
    view.setBackground(Qt::transparent);
    const QRectF area(drawn.center().x() - extent / 2, drawn.center().y() - extent / 2, extent, extent);
    QImage image = view.imageOfModel(canvas.get(), area);
    return image.size() == QSize(side, side) ? image : image.scaled(side, side);
}
