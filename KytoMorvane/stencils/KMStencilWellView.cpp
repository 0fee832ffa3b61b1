/*
 * Shows the graphics of a canvas as a grid of equal wells, one picture in each, to be selected and
 * dragged out. heightForWidth fixes the numbers of rows and columns, and drawing and hit testing
 * rely on them, so it must run after the width or the graphics change. A well's index is the
 * graphic's place in filteredGraphics. Pictures are kept per graphic until the observed canvas
 * reports a change. A press updates the selection and may become a drag; a release without one
 * ends as a click.
 */
#include "stencils/KMStencilWellView.h"

#include "drawing/KMClipboardRenderer.h"
#include "drawing/KMGraphic2Image.h"
#include "tools/PasteboardHelper.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"

#include "AppKit/EventSource.h"
#include "AppKit/Pasteboard.h"
#include "Foundation/NotificationCenter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

KMStencilWellView::KMStencilWellView(QWidget* parent) : KMAbstractStencilView(parent) {}

// The observers capture this, so they must be gone before the tile is.
KMStencilWellView::~KMStencilWellView() { NotificationCenter::defaultCenter().removeObserver(this); }

QList<Graphic*> KMStencilWellView::filteredGraphics() const
{
    // Leaves out what is locked, itself or through its layer, and what lies on an invisible layer.
    // Layout, drawing and hit testing all index this same list, so their wells agree.
    QList<Graphic*> shown = KMAbstractStencilView::filteredGraphics();
    shown.removeIf([](Graphic* graphic) {
        const KMLayer* layer = graphic->layer();
        return graphic->isLocked() || (layer && (layer->isLocked() || !layer->isVisible()));
    });
    return shown;
}

// ---- Layout -----------------------------------------------------------------------------------

qreal KMStencilWellView::heightForWidth(qreal width) const
{
    const qsizetype n = filteredGraphics().size();
    if (n == 0) {
        m_numberOfRows = 0;
        m_numberOfColumns = 0;
    } else {
        // There are never more columns than graphics, nor fewer than one. At 3.7 nominal widths, 5
        // graphics get 3 columns and (5 + 2) / 3 = 2 rows, while 2 graphics get 2 columns and one
        // row.
        m_numberOfColumns = int(std::min(std::max(1.0, double(width) / kNominalWellWidth), double(n)));
        m_numberOfRows = int((n + m_numberOfColumns - 1) / m_numberOfColumns);
    }
    // The height under the title stays at least 1 even with no graphics.
    return std::max(1.0, m_numberOfRows * kWellHeight) + referenceTitleHeight();
}

qreal KMStencilWellView::wellWidth() const
{
    // The columns share the whole width, so wells are usually wider than nominal; with no columns
    // one well takes it all.
    const qreal content = contentRect().width();
    return m_numberOfColumns > 0 ? content / m_numberOfColumns : content;
}

QRectF KMStencilWellView::cellFrameAtIndex(int index) const
{
    // The limit is the grid's capacity, not the number of graphics. With 3 columns, index 4 falls
    // in column 1 of row 1; outside the grid the empty rectangle meets no point and is not drawn.
    if (index < 0 || m_numberOfColumns <= 0 || index >= m_numberOfColumns * m_numberOfRows)
        return QRectF();
    const QRectF content = contentRect();
    const qreal w = wellWidth();
    return QRectF(content.x() + (index % m_numberOfColumns) * w, content.y() + (index / m_numberOfColumns) * kWellHeight,
                  w, kWellHeight);
}

QRectF KMStencilWellView::imageFrameForCellFrame(const QRectF& cell)
{
    const QRectF inset = cell.adjusted(kImageInset, kImageInset, -kImageInset, -kImageInset);
    // The picture keeps the nominal width, centred, however wide the well is. Its size therefore
    // stays the same as the tile is resized, and the kept pictures still fit.
    return QRectF(inset.x() + (inset.width() - kNominalWellWidth) / 2, inset.y(), kNominalWellWidth, inset.height());
}

// ---- Pictures ---------------------------------------------------------------------------------

QImage KMStencilWellView::imageOfGraphic(Graphic* graphic, QSizeF fitting)
{
    const QRectF d = KMModel::drawingBoundsForGraphics({graphic});
    if (d.isEmpty() || fitting.isEmpty())
        return {};
    // The tighter side decides: 200 x 100 into 50 x 50 gives min(0.25, 0.5) = 0.25. A 20 x 10
    // graphic would give 2.5 and is held at 1.
    double scale = std::min(fitting.width() / d.width(), fitting.height() / d.height());
    // Reduced to fit, never enlarged.
    if (scale >= 1)
        scale = 1;
    KMGraphic2Image renderer(QList<Ref<Graphic>>{Ref<Graphic>(graphic)}, graphic->model());
    renderer.setBounds(d);
    renderer.setScale(scale);
    renderer.setDrawBackground(false);
    renderer.setAllowCaching(false);
    renderer.setBandCount(1);
    return renderer.image();
}

namespace {

void drawCentred(QPainter& painter, const QImage& image, const QRectF& rect)
{
    if (image.isNull())
        return;
    // The image's pixels are turned into logical units: 200 pixels at a device pixel ratio of 2
    // take up 100. Rounding the origin down then keeps the picture on whole units, which avoids
    // blurring it by half a pixel.
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    const QPointF origin(std::floor(rect.x() + rect.width() / 2 - size.width() / 2),
                         std::floor(rect.y() + rect.height() / 2 - size.height() / 2));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(origin, size), image);
}

} // namespace

void KMStencilWellView::drawGraphic(QPainter& painter, Graphic* graphic, const QRectF& rect)
{
    drawCentred(painter, imageOfGraphic(graphic, rect.size()), rect);
}

QImage KMStencilWellView::wellPicture(Graphic* graphic, QSizeF fitting)
{
    // Comes before the lookup, as a change of canvas empties the cache, whose keys are bare
    // pointers to the old canvas's graphics.
    observeCanvas();
    auto found = m_pictures.constFind(graphic);
    if (found != m_pictures.constEnd() && found->fitting == fitting)
        return found->image;
    const QImage image = imageOfGraphic(graphic, fitting);
    // One picture is kept for each graphic; asking for another size replaces it.
    m_pictures.insert(graphic, Picture{fitting, image});
    return image;
}

void KMStencilWellView::observeCanvas()
{
    KMModel* canvas = model();
    if (canvas == m_observedCanvas)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Drops the registrations on the former canvas, so its changes no longer reach this tile.
    center.removeObserver(this);
    m_pictures.clear();
    m_observedCanvas = canvas;
    if (!canvas)
        return;
    // A changed graphic is drawn anew; any other change of the canvas may move every well.
    const auto changed = [this](const Notification&) {
        forgetPictures();
        update();
    };
    center.addObserver(this, GraphicsInvalidationNotification, canvas, changed);
    center.addObserver(this, GraphicsDidChangeNotification, canvas, changed);
    center.addObserver(this, ModelDidChangeNotification, canvas, changed);
    center.addObserver(this, LayerDidChangeInModelNotification, canvas, changed);
}

// ---- Drawing ----------------------------------------------------------------------------------

void KMStencilWellView::drawContent(QPainter& painter, const QRectF& dirty)
{
    KMModel* canvas = model();
    const QList<Graphic*> shown = filteredGraphics();
    // Every graphic is brought up to date before the first picture is made, those outside the
    // dirty area included.
    for (Graphic* graphic : shown)
        graphic->updateDisplayContentsForModel(canvas);
    for (int i = 0; i < int(shown.size()); ++i) {
        const QRectF well = cellFrameAtIndex(i);
        if (well.isEmpty() || !well.intersects(dirty))
            continue;
        Graphic* graphic = shown.at(i);
        const bool selected = std::any_of(m_selectedGraphics.cbegin(), m_selectedGraphics.cend(),
                                          [graphic](const Ref<Graphic>& g) { return g.get() == graphic; });
        // The fill starts one unit down, leaving the line at the top of the well free.
        if (selected)
            painter.fillRect(QRectF(well.x(), well.y() + 1, well.width(), well.height() - 1), selectionColor());
        const QRectF area = imageFrameForCellFrame(well);
        drawCentred(painter, wellPicture(graphic, area.size()), area);
    }
    // Drawn last, so that neither selection fills nor pictures cover the lines.
    drawGrid(painter, int(shown.size()));
}

void KMStencilWellView::drawGrid(QPainter& painter, int count) const
{
    if (count <= 0 || m_numberOfRows <= 0 || m_numberOfColumns <= 0)
        return;
    const int columns = m_numberOfColumns;
    const int empty = count < columns ? columns - count : (columns * m_numberOfRows) % count;
    const int filled = columns - empty;
    const QRectF content = contentRect();
    const qreal w = wellWidth();
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int i = 1; i <= columns; ++i) {
        // No line runs through the empty part of the last row.
        const qreal h = content.height() - (i > filled ? kWellHeight : 0);
        painter.fillRect(QRectF(content.x() + i * w, content.y(), kGridLineWidth, h), gridColor());
    }
    // Horizontal lines run only between rows, none along the top or bottom.
    for (int j = 1; j < m_numberOfRows; ++j)
        painter.fillRect(QRectF(content.x(), content.y() + j * kWellHeight, content.width(), kGridLineWidth), gridColor());
    painter.restore();
}

// ---- Selection --------------------------------------------------------------------------------

QList<Graphic*> KMStencilWellView::selectedGraphics() const
{
    QList<Graphic*> selected;
    for (const Ref<Graphic>& graphic : m_selectedGraphics)
        selected.append(graphic.get());
    return selected;
}

void KMStencilWellView::setSelectedGraphics(const QList<Graphic*>& graphics)
{
    // The order counts: the same graphics with another one in front are a change and are
    // announced, because the first one anchors a drag.
    if (selectedGraphics() == graphics)
        return;
    // The old selection is redrawn before it is replaced and the new one after, so wells that lose
    // the highlight are repainted too.
    updateDisplayForGraphics(selectedGraphics());
    m_selectedGraphics.clear();
    for (Graphic* graphic : graphics)
        m_selectedGraphics.append(Ref<Graphic>(graphic));
    updateDisplayForGraphics(graphics);
    NotificationCenter::defaultCenter().postNotificationName(StencilSelectionDidChangeNotification, this);
}

void KMStencilWellView::updateDisplayForGraphics(const QList<Graphic*>& graphics)
{
    const QList<Graphic*> shown = filteredGraphics();
    QRectF area;
    // Graphics not shown have no well and are passed over. The rest give one rectangle around them
    // all, which may take in unselected wells between.
    for (Graphic* graphic : graphics)
        if (const qsizetype i = shown.indexOf(graphic); i >= 0)
            area = area.united(cellFrameAtIndex(int(i)));
    if (!area.isEmpty())
        update(area.toAlignedRect());
}

Graphic* KMStencilWellView::graphicUnderPoint(QPointF point) const
{
    const QList<Graphic*> shown = filteredGraphics();
    for (int i = 0; i < int(shown.size()); ++i)
        if (cellFrameAtIndex(i).contains(point))
            return shown.at(i);
    return nullptr;
}

void KMStencilWellView::mouseDown(const Event& event)
{
    if (!parentWidget())
        return;
    setFocus(Qt::MouseFocusReason);
    Graphic* hit = graphicUnderPoint(pointOf(event));
    // The pressed graphic goes to the front when added or already selected. Command or Shift
    // toggles it; a plain press inside the selection keeps the others, so that several can be
    // dragged together.
    QList<Graphic*> selection = selectedGraphics();
    if (!hit) {
        selection.clear();
    } else if (event.has(ModifierFlag::Command) || event.has(ModifierFlag::Shift)) {
        if (!selection.removeOne(hit))
            selection.prepend(hit);
    } else if (selection.contains(hit)) {
        selection.removeOne(hit);
        selection.prepend(hit);
    } else {
        selection = {hit};
    }
    setSelectedGraphics(selection);
    if (!selection.isEmpty())
        dragFromEvent(event);
    else
        KMAbstractStencilView::mouseDown(event);
}

void KMStencilWellView::mouseUp(const Event& event)
{
    // A press with these keys has already made its change; a plain click now narrows a multiple
    // selection to the graphic under the pointer, or clears it.
    if (event.has(ModifierFlag::Command) || event.has(ModifierFlag::Shift))
        return;
    Graphic* hit = graphicUnderPoint(pointOf(event));
    setSelectedGraphics(hit ? QList<Graphic*>{hit} : QList<Graphic*>{});
}

bool KMStencilWellView::dragFromEvent(const Event& mouseDown)
{
    EventSource* events = eventSource();
    if (!events)
        return false;
    // Waits without a time limit for the first move or release, which tells a drag from a click.
    const std::optional<Event> next = events->nextEventMatchingMask(
        EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, EventSource::distantFuture, false);
    // The button coming up stays queued: it reaches the tile as a click (mouseUp).
    if (!next || next->type != EventType::LeftMouseDragged)
        return false;
    const QList<Graphic*> selected = selectedGraphics();
    if (selected.isEmpty())
        return KMAbstractStencilView::dragFromEvent(mouseDown);
    const QList<Graphic*> shown = filteredGraphics();
    // The first selected graphic's picture frame is the point from which the grip is measured.
    const QRectF anchor = imageFrameForCellFrame(cellFrameAtIndex(int(shown.indexOf(selected.first()))));

    const int n = int(selected.size());
    const int columns = std::min(n, kMaxDragColumns);
    // Rounds up to whole rows: 7 graphics in 3 columns would take (7 + 2) / 3 = 3.
    const int rows = std::max(1, (n + columns - 1) / columns);
    QImage image(QSize(int(columns * kNominalWellWidth), int(rows * kWellHeight)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < n; ++i) {
            const QRectF cell((i % columns) * kNominalWellWidth, (i / columns) * kWellHeight, kNominalWellWidth, kWellHeight);
            drawCentred(painter, wellPicture(selected.at(i), cell.size()), cell);
        }
    }

    KMModel* canvas = model();
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    const QStringList types{PasteboardHelper::GraphicPboardType, Pasteboard::PDFType, Pasteboard::TIFFType};
    // The types are declared before any data is loaded, since declaring them sets up what the
    // pasteboard offers.
    pasteboard.declareTypes(types);
    const QVariantMap dictionary =
        PasteboardHelper::propertyListDictionaryForGraphics(selected, canvas, std::nullopt, 1.0f, nullptr);
    PasteboardHelper::loadGraphics(selected, canvas, std::nullopt, 1.0f, nullptr, pasteboard);
    // PDF and TIFF are drawn only when a reader asks for them.
    KMClipboardRenderer::provideImageTypes(pasteboard, dictionary, types);
    // The picture's top-left corner lies on the anchor's: the pointer holds it where it pressed.
    const QPointF grip = pointOf(mouseDown) - anchor.topLeft();
    events->dragImage(image, grip.toPoint(), pasteboard);
    return true;
}
