/*
 * Lays the chosen canvases out as pages and paints them on a paged device. print renders the
 * shadows and counts the pages; then, for each page, rectForPage picks the canvas, beginPage
 * records its turn and frame, and drawPageRect paints it. That order is required: beginPage reads
 * the index that rectForPage stores, and canvasToView reads the turn that beginPage stores. Page
 * sizes are worked out in canvas points, while page rectangles are in points at the print scale.
 */
#include "drawing/PrintingView.h"

#include "drawing/KMShadowCache.h"

#include "AppKit/PrintInfo.h"
#include "ColorSync/KAColorProfile.h"
#include "Foundation/UndoManager.h"
#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "images/ImageReference.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace PrintingViewDetail {

constexpr double kPointsPerInch = 72.0;

} // namespace PrintingViewDetail

PrintingView::PrintingView(GraphDocument* document) : RenderingView(1.0), m_document(document)
{
    // The flag also steers the shadow cache, which then renders at the printed resolution and no
    // longer asks the view whether a graphic may be cached.
    setPrinting(true);
    setRenderingVectorGraphics(true);
    if (m_document) {
        const QList<Ref<ImageReference>>& images = m_document->imageReferences();
        for (auto image = images.crbegin(); image != images.crend(); ++image)
            (*image)->generateAlternateImageForProfile(m_document->colorProfile(), true);
    }
}

// Undoes the constructor's switch by generating the images for the display profile again. The
// image list is read anew, so images added to the document meanwhile are included.
PrintingView::~PrintingView()
{
    if (!m_document)
        return;
    const Ref<KAColorProfile> display = m_document->colorProfileForDisplay();
    const QList<Ref<ImageReference>>& images = m_document->imageReferences();
    for (auto image = images.crbegin(); image != images.crend(); ++image)
        (*image)->generateAlternateImageForProfile(display.get(), false);
}

// Replaces any earlier selection. Order and duplicates are kept, so a canvas listed twice gets its
// pages twice.
void PrintingView::setSelectedCanvases(const QList<KMModel*>& canvases)
{
    m_selectedCanvases.clear();
    for (KMModel* canvas : canvases)
        m_selectedCanvases.append(Ref<KMModel>(canvas));
}

void PrintingView::setPrintInfo(const Ref<PrintInfo>& printInfo)
{
    m_printInfo = printInfo;
}

// Falls back from the info set on the view to the document's, and to the shared one without a
// document. Setting a null info therefore returns to the document's.
const PrintInfo* PrintingView::printInfo() const
{
    if (m_printInfo)
        return m_printInfo.get();
    return m_document ? m_document->printInfo() : PrintInfo::sharedPrintInfo().get();
}

// The order of this list is the order of the pages, and m_currentModelIndex is a position in it.
// The list is built anew on each call, so changing the selection between rectForPage and
// drawPageRect can change which canvas the index means.
QList<KMModel*> PrintingView::printedCanvases() const
{
    QList<KMModel*> canvases;
    if (!m_selectedCanvases.isEmpty()) {
        for (const Ref<KMModel>& canvas : m_selectedCanvases)
            canvases.append(canvas.get());
    } else if (m_document) {
        for (const Ref<KMModel>& canvas : m_document->models())
            canvases.append(canvas.get());
    }
    return canvases;
}

double PrintingView::printingScale(KMModel* canvas, const PrintInfo* printInfo)
{
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : canvas->allGraphics())
        graphics.append(graphic.get());
    const QRectF r = KMModel::drawingBoundsForGraphics(graphics);
    const QSizeF page = printInfo ? pageSizeOn(canvas, printInfo) : canvas->pageSize();
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes,
    // before the divisions below.
    if (!(r.width() > 0) || !(r.height() > 0) || !(page.width() > 0) || !(page.height() > 0))
        return 1.0;
    // Far edges are measured from the canvas origin, not from the left edge of the graphics:
    // graphics starting at x = 600 and 400 wide reach 1000, which on a page 500 wide is an
    // overshoot of 2 and a factor of 0.5. The worse of the two directions decides.
    const double overshoot = std::max((r.x() + r.width()) / page.width(), (r.y() + r.height()) / page.height());
    return overshoot > 1 ? 1.0 / overshoot : 1.0;
}

void PrintingView::previewShadows()
{
    const QList<KMModel*> canvases = printedCanvases();
    KMShadowCacheManager& shadows = KMShadowCacheManager::sharedShadowCacheManager();
    for (qsizetype index = canvases.size() - 1; index >= 0; --index) {
        KMModel* canvas = canvases[index];
        // Makes this canvas the current one, so that graphics() and currentModel() answer for it
        // while its shadows render. The loop leaves the first canvas current, and rectForPage sets
        // the index again before a page is drawn.
        m_currentModelIndex = int(index);
        const GridInfo* grid = canvas->gridInfo();
        setGrid(grid && grid->printsGrid() ? grid : nullptr, canvas->canvasOrigin());
        for (const Ref<Graphic>& graphic : canvas->graphics())
            shadows.drawShadowForGraphic(graphic.get(), this, true);
    }
}

bool PrintingView::counts(KMModel* canvas) const
{
    return canvas->hasPrintableLayer() || (m_document && m_document->hasOnlyOneModelAndOneLayer());
}

double PrintingView::scaleOn(KMModel* canvas, const PrintInfo* printInfo)
{
    // As the canvas works out its own: a product of 32-bit factors.
    const float scale = printInfo->scalingFactor() * canvas->canvasScale();
    return scale;
}

QSizeF PrintingView::pageSizeOn(KMModel* canvas, const PrintInfo* printInfo)
{
    const QSizeF paper = printInfo->paperSize();
    const qreal s = scaleOn(canvas, printInfo);
    // Dividing by the scale turns paper points into canvas points: paper of 612 by 792 with
    // margins of 36 and a scale of 0.5 holds 1080 by 1440 canvas points, or 1440 by 1080 for a
    // turned canvas.
    QSizeF page((paper.width() - printInfo->leftMargin() - printInfo->rightMargin()) / s,
                (paper.height() - printInfo->topMargin() - printInfo->bottomMargin()) / s);
    if (canvas->orientationRotatedFromPrintInfo(printInfo))
        page.transpose();
    return page;
}

QSize PrintingView::pageGrid(KMModel* canvas) const
{
    if (canvas->printCanvasOnOnePage())
        return QSize(1, 1);
    // Counts are unsigned, and one above the int range would turn negative in a QSize.
    const auto clamped = [](unsigned count) { return int(std::min<unsigned>(count, std::numeric_limits<int>::max())); };
    const QSizeF page = pageSizeOn(canvas, printInfo());
    // On the canvas's own paper, its own counts (which the canvas keeps in step with its size).
    if (page == canvas->pageSize())
        return QSize(clamped(canvas->horizontalPages()), clamped(canvas->verticalPages()));
    // Other paper: as many pages as cover the canvas, at least one.
    const auto cover = [&](qreal length, qreal side) {
        // A scale of zero makes the side infinite, and margins wider than the paper make it
        // negative; both give one page.
        if (!(side > 0) || !std::isfinite(side) || !std::isfinite(length))
            return 1;
        // A canvas 1100 long on pages of 540 needs 2.04 pages, so 3. A length of zero would give
        // none and is raised to one below.
        const qreal pages = std::ceil(length / side);
        return pages >= 1 ? int(std::min<qreal>(pages, std::numeric_limits<int>::max())) : 1;
    };
    const QSizeF size = canvas->canvasSize();
    return QSize(cover(size.width(), page.width()), cover(size.height(), page.height()));
}

int PrintingView::pageCount() const
{
    qint64 pages = 0;
    for (KMModel* canvas : printedCanvases()) {
        if (counts(canvas)) {
            const QSize grid = pageGrid(canvas);
            // The product is taken in 64 bits because two int counts can exceed 32 bits when
            // multiplied.
            pages += qint64(grid.width()) * grid.height();
        }
    }
    return int(std::min<qint64>(pages, std::numeric_limits<int>::max()));
}

QRectF PrintingView::rectForPage(int page)
{
    const QList<KMModel*> canvases = printedCanvases();
    // Counts down through the canvases from zero. With a first canvas of 2 by 2 pages and a second
    // of 1 across and 3 down, page 6 starts as 5, drops to 1 after the first canvas, and is row 1,
    // column 0 of the second.
    int a = page - 1;
    if (a < 0)
        return {};
    for (qsizetype index = 0; index < canvases.size(); ++index) {
        KMModel* canvas = canvases[index];
        if (!counts(canvas))
            continue;
        const QSize grid = pageGrid(canvas);
        const qint64 pages = qint64(grid.width()) * grid.height();
        if (a >= pages) {
            // The page count is no larger than a here, so it fits an int.
            a -= int(std::min<qint64>(pages, a));
            continue;
        }
        m_currentModelIndex = int(index);
        const PrintInfo* info = printInfo();
        QSizeF size = pageSizeOn(canvas, info);
        const bool rotated = canvas->orientationRotatedFromPrintInfo(info);
        // pageSizeOn has already turned the size for the canvas; turning it back gives the upright
        // printable area of the paper.
        if (rotated)
            size.transpose();
        const double s = scaleOn(canvas, info);
        const double w = s * size.width(), h = s * size.height();
        // The rectangle stays the full printable area; the shrinking to fit is applied by
        // currentScale to the drawing alone.
        if (canvas->printCanvasOnOnePage())
            return QRectF(0, 0, w, h);
        const int across = std::max(1, grid.width());
        const int row = a / across, column = a % across;
        // Pages run across first, then down. On a turned canvas the offsets swap axes: page 2 of a
        // grid two across is row 0, column 1, placed at (0, h) instead of (w, 0).
        return rotated ? QRectF(row * w, column * h, w, h) : QRectF(column * w, row * h, w, h);
    }
    return {};
}

KMModel* PrintingView::currentModel() const
{
    const QList<KMModel*> canvases = printedCanvases();
    // The index is -1 until a canvas is picked and can lie past the end after the selection
    // shrinks; both give null, which the callers handle.
    return m_currentModelIndex >= 0 && m_currentModelIndex < canvases.size() ? canvases[m_currentModelIndex] : nullptr;
}

double PrintingView::currentScale() const
{
    KMModel* canvas = currentModel();
    if (!canvas)
        return 1.0;
    double s = scaleOn(canvas, printInfo());
    // A one-page canvas is shrunk further: a print scale of 0.5 with graphics reaching twice the
    // page becomes 0.25.
    if (canvas->printCanvasOnOnePage())
        s *= printingScale(canvas, printInfo());
    return s;
}

void PrintingView::beginPage()
{
    KMModel* canvas = currentModel();
    if (!canvas)
        return;
    QSizeF frame = canvas->canvasSize() * currentScale();
    m_currentModelRotated = canvas->orientationRotatedFromPrintInfo(printInfo());
    if (m_currentModelRotated)
        frame.transpose();
    m_frame = frame;
}

// For a turned page at (0, 720) sized 540 by 720, the offset is 2 × 720 + 720 = 2160. Scaled
// canvas x from 720 to 1440, the second column, then lands on y from 1440 down to 720, exactly
// that page.
QTransform PrintingView::canvasToView(const QRectF& rect) const
{
    const double s = currentScale();
    if (!m_currentModelRotated)
        return QTransform::fromScale(s, s);
    // A quarter turn that lays the page's tile of the canvas, (row, column), onto the page's
    // rectangle of the turned paper, (row × W, column × H): the scaled canvas point (x, y)
    // goes to (y, 2 × rect.y + rect.height − x).
    return QTransform(0, -s, s, 0, 0, 2 * rect.y() + rect.height());
}

QList<Ref<Graphic>> PrintingView::graphics() const
{
    KMModel* canvas = currentModel();
    return canvas ? canvas->allGraphics() : QList<Ref<Graphic>>();
}

void PrintingView::drawPageRect(QPainter& painter, const QRectF& rect)
{
    KMModel* canvas = currentModel();
    if (!canvas)
        return;
    const QTransform toView = canvasToView(rect);
    // Maps the page back to canvas points, giving drawGraphics the part of the canvas that this
    // page shows.
    const QRectF canvasRect = toView.inverted().mapRect(rect);
    setBackground(canvas->canvasColor());
    setBackgroundGraphic(Ref<Graphic>(canvas->backgroundGraphic()));
    setGrid(canvas->gridInfo(), canvas->canvasOrigin());
    painter.save();
    // The clip is set before the canvas transform is added because rect is in view coordinates.
    // Intersecting keeps a clip the caller has set.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setTransform(toView, true);
    const QList<Ref<Graphic>> drawn = canvas->allGraphics();
    // Text variables (page numbers, canvas names) show the printed canvas; evaluating them is
    // not an edit of the document.
    UndoManager* undo = m_document ? m_document->undoManager() : nullptr;
    if (undo)
        undo->disableUndoRegistration();
    for (const Ref<Graphic>& graphic : drawn)
        graphic->updateDisplayContentsForModel(canvas);
    drawGraphics(painter, drawn, canvasRect);
    // Runs while undo registration is still off, so that this second update is not recorded as an
    // edit either.
    for (const Ref<Graphic>& graphic : drawn)
        graphic->updateDisplayContents();
    if (undo)
        undo->enableUndoRegistration();
    painter.restore();
}

QString PrintingView::printJobTitle() const
{
    return m_document ? m_document->displayName() : QString();
}

bool PrintingView::print(QPagedPaintDevice& device)
{
    previewShadows();
    const int pages = pageCount();
    // Leaves before the device's layout is touched or painting begins.
    if (pages == 0)
        return false;
    // The paper, its orientation and the margins of the print info; the device paints the whole
    // paper, and the pages lie inside the margins.
    device.setPageLayout(printInfo()->pageLayout());
    QPainter painter;
    // The layout is set before this call so that it already holds for the first page.
    if (!painter.begin(&device))
        return false;
    const double deviceScale = device.logicalDpiX() / PrintingViewDetail::kPointsPerInch;
    const QPointF margin(printInfo()->leftMargin(), printInfo()->topMargin());
    for (int page = 1; page <= pages; ++page) {
        // Beginning to paint opens the first page, so a new one is requested only from the second
        // page on.
        if (page > 1 && !device.newPage())
            return false;
        const QRectF rect = rectForPage(page);
        beginPage();
        painter.save();
        painter.scale(deviceScale, deviceScale);
        // Moves the page's corner to the margin corner: with margins of 36 and a page at (540,
        // 720), the shift is (-504, -684) and the corner lands at (36, 36). The scaling was set
        // first, so this shift is in points.
        painter.translate(margin - rect.topLeft());
        drawPageRect(painter, rect);
        painter.restore();
    }
    return painter.end();
}
