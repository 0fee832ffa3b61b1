// The page arithmetic of a canvas: its size in points or pages, the size of one printed page,
// one-page printing and the ruler origin.
#include "document/KMModel.h"
#include "geometry/ArchivePrecision.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "graphics/Graphic.h"

#include "AppKit/PrintInfo.h"
#include "Foundation/UndoManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KMModelPagesDetail {

// Pages needed to cover length with pages of side page, at least 1. A page side that is not a
// positive number (paper no larger than its margins) counts as one page.
unsigned pagesToCover(qreal length, qreal page)
{
    // Written as a negated comparison so that NaN fails it as well as zero and negative sides.
    if (!(page > 0) || !std::isfinite(page) || !std::isfinite(length))
        return 1;
    const qreal pages = std::ceil(length / page);
    // A length of zero or less gives a quotient below 1 and still takes one page; 1000 over a page
    // of 559 gives 1.79 and so 2.
    if (!(pages >= 1))
        return 1;
    // Converting a floating-point value beyond the range of unsigned is undefined, so the count is
    // capped first.
    const qreal most = std::numeric_limits<unsigned>::max();
    return pages >= most ? std::numeric_limits<unsigned>::max() : unsigned(pages);
}

} // namespace KMModelPagesDetail

using namespace KMModelPagesDetail;

float KMModel::scale() const
{
    return printInfo()->scalingFactor() * m_canvasScale;
}

PrintInfo* KMModel::printInfo() const
{
    if (GraphDocument* doc = document())
        return doc->printInfo();
    return PrintInfo::sharedPrintInfo().get();
}

bool KMModel::orientationRotatedFromPrintInfo(const PrintInfo* printInfo) const
{
    // An orientation of 2 never counts as rotated, so such a canvas follows the print info;
    // another value counts only when it differs from the print info's.
    return m_pageOrientation != 2 && m_pageOrientation != int(printInfo->orientation());
}

QSizeF KMModel::pageSize() const
{
    const PrintInfo* info = printInfo();
    const QSizeF paper = info->paperSize();
    const qreal s = scale();
    // The scale turns paper points into canvas points: paper 612 wide with margins of 18 on both
    // sides, at scale 0.5, gives (612 - 36) / 0.5 = 1152.
    QSizeF page((paper.width() - info->leftMargin() - info->rightMargin()) / s,
                (paper.height() - info->topMargin() - info->bottomMargin()) / s);
    // The sides are swapped after the margins are taken off, so each margin stays with its own
    // side of the paper.
    if (orientationRotatedFromPrintInfo(info))
        page.transpose();
    return page;
}

unsigned KMModel::printingPages() const
{
    return m_printCanvasOnOnePage ? 1 : m_horizontalPages * m_verticalPages;
}

void KMModel::updateCanvasSizePagesForNewPageSize()
{
    // The size in points leads here and stays as it is; only the page counts are worked out again.
    const QSizeF page = pageSize();
    m_horizontalPages = pagesToCover(m_canvasSize.width(), page.width());
    m_verticalPages = pagesToCover(m_canvasSize.height(), page.height());
    notifyEveryoneThatThePageSizeIsDifferent();
}

void KMModel::updateCanvasSizePointsForNewPageSizeOrPageCount()
{
    // The page counts lead here, and the size in points follows from them, as in a canvas measured
    // in pages.
    const QSizeF page = pageSize();
    m_canvasSize = QSizeF(float(m_horizontalPages * page.width()), float(m_verticalPages * page.height()));
    notifyEveryoneThatThePageSizeIsDifferent();
}

void KMModel::changeCanvasSizePagesOrPointsDependingOnPrevailingMode()
{
    if (m_canvasSizeIsMeasuredInPages)
        updateCanvasSizePointsForNewPageSizeOrPageCount();
    else
        updateCanvasSizePagesForNewPageSize();
}

void KMModel::notifyEveryoneThatThePageSizeIsDifferent()
{
    // Cached icons go before the notification is posted, so an observer that asks for an icon in
    // answer does not get one of the old size.
    discardOwnCachedIcon();
    for (const Ref<KMLayer>& layer : combinedLayers())
        layer->discardCachedIcon();
    postModelChangeNotification();
    if (!m_backgroundGraphic)
        return;
    // Following the canvas is not an edit of the background: nothing to announce or undo.
    UndoManager* undo = undoManager();
    // The earlier state is kept so that a background whose notifications were already off is not
    // switched on at the end.
    const bool allowed = m_backgroundGraphic->notificationsAllowed();
    m_backgroundGraphic->disallowNotifications();
    if (undo)
        undo->disableUndoRegistration();
    fitBackgroundGraphicToCanvas();
    if (undo)
        undo->enableUndoRegistration();
    if (allowed)
        m_backgroundGraphic->allowNotifications();
}

void KMModel::printInfoChanged()
{
    changeCanvasSizePagesOrPointsDependingOnPrevailingMode();
}

void KMModel::startAsOnePage()
{
    // Sets the fields directly, so unlike setHorizontalPagesVerticalPages it records no undo and
    // leaves dependent canvases alone.
    m_canvasSizeIsMeasuredInPages = true;
    m_horizontalPages = 1;
    m_verticalPages = 1;
    updateCanvasSizePointsForNewPageSizeOrPageCount();
}

void KMModel::fitBackgroundGraphicToCanvas()
{
    if (m_backgroundGraphic)
        m_backgroundGraphic->setBounds(QRectF(QPointF(0, 0), m_canvasSize));
}

// Undo of a change of the canvas size puts back the size in the form it was given: in pages or
// in points. A canvas that sizes itself to its graphics records nothing.
void KMModel::registerCanvasSizeUndo()
{
    prepareUndo();
    if (m_autoAdjustCanvasSize)
        return;
    // The undo action holds a reference, which keeps the canvas alive as long as the action can
    // run. The old values are captured now, so callers must register before they change the
    // fields.
    const Ref<KMModel> self(this);
    if (m_canvasSizeIsMeasuredInPages)
        registerUndo([self, h = m_horizontalPages, v = m_verticalPages] { self->setHorizontalPagesVerticalPages(h, v); });
    else
        registerUndo([self, old = m_canvasSize] { self->setCanvasSize(old); });
}

void KMModel::setCanvasSize(QSizeF size)
{
    size = QSizeF(std::max<qreal>(size.width(), kMinimumCanvasSide),
                  std::max<qreal>(size.height(), kMinimumCanvasSide));
    // Rounded before the comparison, so that setting the same size again is recognised as no
    // change.
    size = archivePrecisionSize(size);
    // An equal size still goes on when the canvas is measured in pages, because the call also
    // switches it to points.
    if (size == m_canvasSize && !m_canvasSizeIsMeasuredInPages)
        return;
    // Dependents are changed while this canvas still has its old values, since those decide which
    // of them follow. A dependent with its own size, mode or auto-adjust setting keeps it.
    if (m_isMasterModel)
        for (KMModel* dependent : dependentModels())
            if (dependent->m_autoAdjustCanvasSize == m_autoAdjustCanvasSize
                && dependent->m_canvasSize == m_canvasSize
                && dependent->m_canvasSizeIsMeasuredInPages == m_canvasSizeIsMeasuredInPages)
                dependent->setCanvasSize(size);
    registerCanvasSizeUndo();
    m_canvasSizeIsMeasuredInPages = false;
    m_canvasSize = size;
    // While this is set autoAdjustPageCount returns at once, so a call to it made in answer to the
    // notifications below cannot replace the size being set.
    m_ignoreAutoAdjust = true;
    updateCanvasSizePagesForNewPageSize();
    m_ignoreAutoAdjust = false;
    fitBackgroundGraphicToCanvas();
    postModelChangeNotification();
}

void KMModel::setHorizontalPagesVerticalPages(unsigned horizontal, unsigned vertical)
{
    // A count of 0 is raised to 1, which keeps the canvas from shrinking to no size at all.
    horizontal = std::max(horizontal, 1u);
    vertical = std::max(vertical, 1u);
    if (m_canvasSizeIsMeasuredInPages && horizontal == m_horizontalPages && vertical == m_verticalPages)
        return;
    // As in setCanvasSize, the dependents that still match the old page counts follow before those
    // counts are overwritten.
    if (m_isMasterModel)
        for (KMModel* dependent : dependentModels())
            if (dependent->m_autoAdjustCanvasSize == m_autoAdjustCanvasSize
                && dependent->m_horizontalPages == m_horizontalPages
                && dependent->m_verticalPages == m_verticalPages
                && dependent->m_canvasSizeIsMeasuredInPages == m_canvasSizeIsMeasuredInPages)
                dependent->setHorizontalPagesVerticalPages(horizontal, vertical);
    registerCanvasSizeUndo();
    m_canvasSizeIsMeasuredInPages = true;
    m_horizontalPages = horizontal;
    m_verticalPages = vertical;
    m_ignoreAutoAdjust = true;
    // The new counts and the mode must be in place by now, because the size in points is computed
    // from them.
    updateCanvasSizePointsForNewPageSizeOrPageCount();
    m_ignoreAutoAdjust = false;
    postModelChangeNotification();
}

// Neither the origin nor one-page printing passes from a master canvas to its dependents.
void KMModel::setCanvasOrigin(QPointF origin)
{
    // Rounding comes before the comparison here too, so an origin that differs only beyond archive
    // precision records no undo.
    origin = archivePrecisionPoint(origin);
    if (origin == m_canvasOrigin)
        return;
    prepareUndo();
    registerUndo([self = Ref<KMModel>(this), old = m_canvasOrigin] { self->setCanvasOrigin(old); });
    m_canvasOrigin = origin;
    postModelChangeNotification();
}

void KMModel::setPrintCanvasOnOnePage(bool onePage)
{
    if (onePage == m_printCanvasOnOnePage)
        return;
    prepareUndo();
    registerUndo([self = Ref<KMModel>(this), old = m_printCanvasOnOnePage] {
        self->setPrintCanvasOnOnePage(old);
    });
    m_printCanvasOnOnePage = onePage;
    postModelChangeNotification();
}
