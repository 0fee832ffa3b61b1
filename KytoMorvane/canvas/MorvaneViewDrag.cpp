// Copying graphics onto a pasteboard and dragging copies of them out of the view: the graphic
// format with images drawn from it on demand, and a half-transparent picture that follows the
// pointer.
#include "canvas/MorvaneView.h"

#include "drawing/KMClipboardRenderer.h"
#include "drawing/KMGraphic2Image.h"
#include "tools/PasteboardHelper.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "lines/LineGraphic.h"

#include "AppKit/EventSource.h"
#include "AppKit/Pasteboard.h"
#include "KytoFoundation/KFCollectionAdditions.h"

#include <QPainter>

namespace {

// The dragged picture is the graphics dissolved to this opacity.
constexpr qreal kDragImageOpacity = 0.5;

} // namespace

// Adds the labels of each line in the list and drops repeats. With a model, it then puts the
// result into the model's order.
QList<Graphic*> MorvaneView::withLabelsInCanvasOrder(const QList<Graphic*>& graphics, const KMModel* model)
{
    QList<Graphic*> withLabels = graphics;
    // The loop walks the caller's list and not the growing one, so appended labels cannot disturb
    // the iteration.
    for (Graphic* graphic : graphics)
        if (auto* line = dynamic_cast<LineGraphic*>(graphic))
            line->addLabelGraphics(withLabels);
    // A label can be in the list itself and also come in through its line; only its first
    // occurrence is kept.
    QList<Graphic*> once;
    for (Graphic* graphic : withLabels)
        if (!once.contains(graphic))
            once.append(graphic);
    if (model) {
        QList<Graphic*> order;
        for (const Ref<Graphic>& graphic : model->allGraphics())
            order.append(graphic.get());
        sortBasedOnOrderInArray(once, order, true, true);
    }
    return once;
}

// With nothing to copy or no model, the pasteboard keeps its previous contents, because the return
// comes before the types are declared.
void MorvaneView::copyGraphics(const QList<Graphic*>& graphics, const QStringList& types, double pixelsPerPoint,
                               Pasteboard& pasteboard)
{
    KMModel* model = graphModel();
    if (graphics.isEmpty() || !model)
        return;
    pasteboard.declareTypes(types);
    // The dictionary is built even when the graphic format is not asked for, since the image types
    // are produced from it.
    const QVariantMap dictionary =
        PasteboardHelper::propertyListDictionaryForGraphics(graphics, model, std::nullopt, float(pixelsPerPoint), nullptr);
    if (types.contains(PasteboardHelper::GraphicPboardType))
        PasteboardHelper::loadGraphics(graphics, model, std::nullopt, float(pixelsPerPoint), nullptr, pasteboard);
    KMClipboardRenderer::provideImageTypes(pasteboard, dictionary, types);
}

bool MorvaneView::dragGraphics(const QList<Graphic*>& graphics, const Event& mouseDown)
{
    EventSource* events = eventSource();
    KMModel* model = graphModel();
    if (!events || !model)
        return false;
    // Waits for the press to become a drag or a plain click; a release first means no drag, and
    // the caller gets false.
    const std::optional<Event> next = events->nextEventMatchingMask(
        EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, EventSource::distantFuture, false);
    if (!next || next->type != EventType::LeftMouseDragged)
        return false;
    // Locked graphics are filtered after the labels join, so a locked label is left out too.
    const QList<Graphic*> dragged = filterLockedGraphics(withLabelsInCanvasOrder(graphics, model));
    if (dragged.isEmpty())
        return false;
    // A pasteboard with its own unique name leaves the general clipboard as it was.
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    copyGraphics(dragged, {PasteboardHelper::GraphicPboardType, Pasteboard::PDFType, Pasteboard::TIFFType},
                 pixelsPerPoint(), pasteboard);

    // The same bounds frame the picture and give the grip point below, so the two must stay in
    // step.
    const QRectF bounds = KMModel::drawingBoundsForGraphics(dragged);
    KMGraphic2Image renderer(QList<Ref<Graphic>>(dragged.cbegin(), dragged.cend()), model);
    renderer.setBackgroundColor(canvasColor());
    renderer.setDrawBackground(false);
    renderer.setScale(pixelsPerPoint());
    renderer.setBounds(bounds);
    renderer.setThinnestPossibleLine(0);
    renderer.setAllowCaching(false);
    const QImage opaque = renderer.image();
    // The graphics are first drawn opaque and then dissolved as one picture, so overlapping
    // graphics do not show through each other.
    QImage picture(opaque.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    if (!opaque.isNull()) {
        QPainter painter(&picture);
        painter.setOpacity(kDragImageOpacity);
        painter.drawImage(0, 0, opaque);
    }
    // The picture's corner is at the bounds' corner: the pointer holds it where it pressed.
    const QPointF grip = (canvasPoint(mouseDown) - bounds.topLeft()) * pixelsPerPoint();
    // At 2 pixels per point, a press at (110, 60) on bounds starting at (100, 50) gives a grip of
    // (20, 20) pixels.
    events->dragImage(picture, grip.toPoint(), pasteboard);
    return true;
}
