// Dragging copies of graphics out of the canvas view, to another canvas or another program.
#include "canvas/GraphicView.h"

#include "canvas/KMGraphic2Image.h"
#include "tools/PasteboardHelper.h"

#include "document/KMModel.h"

#include "AppKit/EventSource.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>

namespace {
// The drag picture is a see-through copy of the graphics.
constexpr qreal kDragImageOpacity = 0.5;
} // namespace

QImage GraphicView::dragImageForGraphics(const QList<Graphic*>& graphics) const
{
    KMModel* model = graphModel();
    if (!model || graphics.isEmpty())
        return {};
    const QList<Ref<Graphic>> refs(graphics.begin(), graphics.end());
    KMGraphic2Image renderer(refs, model);
    renderer.setBackgroundColor(canvasColor());
    renderer.setDrawBackground(false);
    renderer.setScale(pixelsPerPoint());
    renderer.setBounds(KMModel::drawingBoundsForGraphics(graphics));
    renderer.setThinnestPossibleLine(0);
    renderer.setAllowCaching(false);
    const QImage drawn = renderer.image();
    if (drawn.isNull())
        return {};
    QImage faded(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    faded.setDevicePixelRatio(drawn.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(kDragImageOpacity);
    painter.drawImage(QPointF(0, 0), drawn);
    return faded;
}

bool GraphicView::dragGraphics(const QList<Graphic*>& graphics, const Event& mouseDown)
{
    EventSource* events = eventSource();
    KMModel* model = graphModel();
    if (!events || !model)
        return false;
    // The drag starts with the first movement, which stays queued for whoever tracks next.
    const std::optional<Event> next = events->nextEventMatchingMask(
        EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, EventSource::distantFuture, false);
    if (!next || next->type == EventType::LeftMouseUp)
        return false;

    const QList<Graphic*> list = filterLockedGraphics(withLabelsInCanvasOrder(graphics));
    if (list.isEmpty())
        return false;

    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    copyGraphics(list, {PasteboardHelper::GraphicPboardType, Pasteboard::PDFType, Pasteboard::TIFFType},
                 pixelsPerPoint(), pasteboard);
    const QImage image = dragImageForGraphics(list);
    // The picture keeps its place under the mouse: the mouse-down's offset from its corner.
    const QPointF corner = KMModel::drawingBoundsForGraphics(list).topLeft();
    const QPointF offset = (canvasPoint(mouseDown) - corner) * pixelsPerPoint();
    startDrag(pasteboard.takeContents(), image, offset.toPoint());
    return true;
}

void GraphicView::startDrag(QMimeData* contents, const QImage& image, QPoint hotSpot)
{
    auto* drag = new QDrag(this);
    drag->setMimeData(contents);
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(hotSpot);
    }
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
