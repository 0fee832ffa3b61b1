// The text area's layout-manager pool and the rectangles derived from its bounds.
#include "text/TextArea.h"

#include "graphics/Graphic.h"
#include "geometry/ArchivePrecision.h"

#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace TextAreaPoolDetail {

// Guards the free list and nothing else; constant-initialized, so ready before any use.
std::mutex poolMutex;
// Idle layout managers, made on first use and never freed; it grows to the largest number of
// layout managers in use at once.
std::vector<Ref<TextLayoutManager>>* freeList = nullptr;
std::atomic<TextArea::LayoutManagerFactory> layoutManagerFactory{nullptr};

} // namespace TextAreaPoolDetail

using namespace TextAreaPoolDetail;

// ---- Layout-manager pool ----------------------------------------------------------------------

Ref<TextLayoutManager> TextArea::getLayoutManager()
{
    {
        const std::lock_guard<std::mutex> lock(poolMutex);
        if (!freeList)
            freeList = new std::vector<Ref<TextLayoutManager>>();
        if (!freeList->empty()) {
            Ref<TextLayoutManager> manager = std::move(freeList->back());
            freeList->pop_back();
            return manager;
        }
    }
    const LayoutManagerFactory factory = layoutManagerFactory.load(std::memory_order_acquire);
    Ref<TextLayoutManager> manager = factory ? factory() : Ref<TextLayoutManager>();
    if (!manager)
        manager = makeRef<TextLayoutManager>();
    manager->setBackgroundLayoutEnabled(false);
    manager->setUsesScreenFonts(false);
    if (manager->textContainers().isEmpty()) {
        Ref<TextContainer> container = makeRef<TextContainer>(QSizeF(kPooledContainerSide, kPooledContainerSide));
        container->setWidthTracksTextView(false);
        container->setHeightTracksTextView(false);
        manager->addTextContainer(container);
    }
    return manager;
}

void TextArea::releaseLayoutManager(Ref<TextLayoutManager> manager)
{
    if (!manager)
        return;
    if (TextStorage* text = manager->textStorage())
        text->removeLayoutManager(manager.get());
    const std::lock_guard<std::mutex> lock(poolMutex);
    if (!freeList)
        freeList = new std::vector<Ref<TextLayoutManager>>();
    freeList->push_back(std::move(manager));
}

void TextArea::setLayoutManagerClass(LayoutManagerFactory factory)
{
    layoutManagerFactory.store(factory, std::memory_order_release);
}

qsizetype TextArea::pooledLayoutManagerCount()
{
    const std::lock_guard<std::mutex> lock(poolMutex);
    return freeList ? qsizetype(freeList->size()) : 0;
}

// ---- Geometry ---------------------------------------------------------------------------------

void TextArea::setBounds(const QRectF& bounds)
{
    const QRectF stored = archivePrecisionRect(bounds);
    const bool sizeChanged = std::abs(stored.width() - m_bounds.width()) > kSizeChangeTolerance
        || std::abs(stored.height() - m_bounds.height()) > kSizeChangeTolerance;
    m_bounds = stored;
    if (m_isLoading || m_requiredSizeIsSet)
        return;
    if (sizeChanged)
        m_realSizeIsStale = true;
}

QRectF TextArea::textBounds()
{
    refreshStaleRealSize();
    TextBoundsInputs inputs;
    inputs.bounds = m_bounds;
    inputs.realSize = m_realSize;
    inputs.usedRect = m_actualRectUsed;
    inputs.textFlow = textFlow();
    inputs.placement = inputs.textFlow == FlowResizeGraphic ? 1 : textPlacement();
    inputs.autoWrap = autoWrap();
    inputs.alignment = horizontalAlignment();
    inputs.pad = paddingAroundTextInPixels();
    inputs.vpad = verticalPadding();
    const QRectF result = textBoundsFor(inputs);
    if (m_actualRectUsed.height() == 0)
        m_actualRectUsed = inputs.usedRect;
    return result;
}

QRectF TextArea::textBoundsFor(TextBoundsInputs& in)
{
    if (in.usedRect.height() == 0)
        in.usedRect = QRectF(0, 0, in.realSize.width(), in.realSize.height());
    const QRectF b = in.bounds;
    const QRectF u = in.usedRect;
    const QSizeF r = in.realSize;
    qreal x = b.x(), y = b.y(), w = b.width(), h = b.height();
    switch (in.placement) {
    case 1:
        y = b.y() + b.height() / 2 - (u.height() / 2 + u.y());
        h = r.height();
        break;
    case 2:
        y = b.y() + b.height() - (u.height() + u.y());
        h = r.height();
        break;
    case 0:
        if (r.height() > b.height())
            h = r.height();
        break;
    default:
        break;
    }
    if (!in.autoWrap && in.textFlow != FlowResizeGraphic && r.width() > b.width()) {
        w = r.width();
        switch (in.alignment) {
        case AlignCenter: x = b.x() - std::floor((r.width() - b.width()) / 2); break;
        case AlignRight: x = b.x() - (r.width() - b.width()); break;
        default: break;
        }
    }
    return archivePrecisionRect(QRectF(x + in.pad, y, w - 2 * in.pad, h - 2 * in.vpad));
}

QRectF TextArea::frameReach()
{
    if (!isMeasureStale())
        return frame();
    // The measure lays the text out in a container of maxSize, and what it reports (real size,
    // used rectangle) stays within that container and the padding around it; textBoundsFor
    // places the text at most that far past the bounds on either side.
    const QSizeF max = maxSize();
    const qreal pad = paddingAroundTextInPixels();
    const qreal reachX = max.width() + 2 * pad;
    const qreal reachY = max.height() + 2 * verticalPadding();
    // A text whose first line would not fit the container is measured in a taller one: one
    // that needed it before is measured now.
    if (m_realSize.width() > reachX || m_realSize.height() > reachY)
        return frame();
    const QRectF b = m_bounds;
    QRectF r = b.adjusted(0, -reachY, 0, reachY);
    if (!autoWrap() || textFlow() == FlowResizeGraphic)
        r.adjust(-reachX, 0, reachX, 0);
    return frameWithRect(r);
}

QRectF TextArea::usedTextBounds()
{
    refreshStaleRealSize();
    const QRectF b = m_bounds;
    const QSizeF r = m_realSize;
    qreal y = b.y();
    switch (textPlacement()) {
    case 1: y = b.y() + b.height() / 2 - r.height() / 2; break;
    case 2: y = b.y() + b.height() - r.height(); break;
    default: break;
    }
    qreal x = b.x();
    switch (horizontalAlignment()) {
    case AlignCenter: x = b.x() + b.width() / 2 - r.width() / 2; break;
    case AlignRight: x = b.x() + b.width() - r.width(); break;
    default: break;
    }
    return archivePrecisionRect(QRectF(x, y, r.width(), r.height()));
}

QRectF TextArea::frameWithRect(const QRectF& rect) const
{
    const Graphic* graphic = solidGraphic();
    if (!graphic)
        return rect;
    return rotatedFrame(rect, graphic->center(), graphic->totalTextRotation());
}

QRectF TextArea::rotatedFrame(const QRectF& rect, QPointF centre, float degrees)
{
    if (degrees == 0)
        return rect;
    const qreal a = qreal(degrees) * std::numbers::pi / 180;
    const qreal c = std::cos(a), s = std::sin(a);
    const QPointF d = rect.center() - centre;
    const QPointF turned = centre + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
    const qreal w = std::abs(c) * rect.width() + std::abs(s) * rect.height();
    const qreal h = std::abs(s) * rect.width() + std::abs(c) * rect.height();
    return archivePrecisionRect(QRectF(turned.x() - w / 2, turned.y() - h / 2, w, h));
}
