#include "graphics/Graphic.h"

#include "archiving/KeptGraphicArchive.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Connection.h"
#include "graphics/DeferredBuild.h"
#include "graphics/Link.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include "Foundation/AttributedString.h"
#include "Foundation/NotificationCenter.h"

#include <QDebug>
#include <QTransform>

#include <cmath>
#include <utility>

namespace GraphicDetail {
// How far a miter join can reach beyond the stroke, in line widths.
constexpr qreal kMiterGrowthPerLineWidth = 2.8;
} // namespace

using namespace GraphicDetail;

namespace {
// A new default style for graphic that shares the look of its class's shared default, which is
// alike the style createDefaultStyle makes (see defaultStyle).
Ref<MorvaneStyle> defaultStyleSharingLook(Graphic& graphic)
{
    Ref<MorvaneStyle> style = graphic.createDefaultStyle();
    if (const MorvaneStyle* shared = style ? graphic.defaultStyle() : nullptr)
        style->shareLookOf(*shared);
    return style;
}
} // namespace

Graphic::Graphic()
{
    // The first bounds count as a change like any other; nothing is announced because the
    // graphic is on no canvas and may not announce yet.
    reallySetBounds(QRectF(0, 0, 1, 1));
    bumpCounters(GraphicChangedAll);
    m_flags.allowConnections = true;
    m_flags.gridEdges = true;
    m_allowNotifications = true;
}

Graphic::~Graphic()
{
    // Ends still attached let go of their target; the list is taken first so that nothing they
    // do on the way finds it.
    const QList<Ref<Connection>> incoming = std::exchange(m_connections, {});
    for (const Ref<Connection>& connection : incoming)
        connection->setTarget(nullptr);
    // The style's back pointer is weak and reads null from now on; the canvas's identifier
    // table holds the graphic weakly too.
}

Ref<MorvaneStyle> Graphic::createDefaultStyle()
{
    return {};
}

void Graphic::finishInit()
{
    // Deferred only where the class's shared default can answer the reading until then.
    if (m_flags.awaitingArchive && defaultStyle())
        m_styleState.store(StyleDeferred, std::memory_order_relaxed);
    else
        setStyle(defaultStyleSharingLook(*this));
    didFinishInit();
}

MorvaneStyle* Graphic::makeDeferredStyle() const
{
    static_assert(int(StyleReady) == int(DeferredBuild::Ready) && int(StyleDeferred) == int(DeferredBuild::Deferred)
                  && int(StyleMaking) == int(DeferredBuild::Building));
    DeferredBuild::buildOnce(m_styleState, [this] {
        auto* self = const_cast<Graphic*>(this);
        Ref<MorvaneStyle> style = defaultStyleSharingLook(*self);
        if (style) {
            prepareDeferredStyle(*style);
            style->setGraphic(self);
        }
        m_style = std::move(style);
    });
    return m_style.get();
}

bool Graphic::isLocked() const
{
    if (m_flags.isLocked)
        return true;
    const Graphic* line = labelConnectionLine();
    return line && line != this && line->isLocked();
}

void Graphic::setStyle(const Ref<MorvaneStyle>& style)
{
    // A style set before the default was asked for takes its place unmade.
    m_styleState.store(StyleReady, std::memory_order_release);
    if (m_style && m_style->graphic() == this)
        m_style->setGraphic(nullptr);
    m_style = style;
    if (m_style)
        m_style->setGraphic(this);
}

QString Graphic::graphicType() const
{
    return QStringLiteral("Graphic");
}

QString Graphic::shortDescription() const
{
    return QStringLiteral("<%1: %2>").arg(graphicType()).arg(quintptr(this), 0, 16);
}

void Graphic::getUID()
{
    KMModel* canvas = model();
    storeUniqueID(canvas ? canvas->getUniqueIDForGraphic(this) : 0);
}

void Graphic::storeUniqueID(qint32 uniqueID)
{
    if (uniqueID == m_uniqueID)
        return;
    m_uniqueID = uniqueID;
    forgetKeptArchive();
}

KMModel* Graphic::model() const
{
    KMLayer* onLayer = layer();
    return onLayer ? onLayer->model() : nullptr;
}

GraphDocument* Graphic::graphDocument() const
{
    KMModel* canvas = model();
    return canvas ? canvas->document() : nullptr;
}

UndoManager* Graphic::undoManager() const
{
    KMModel* canvas = model();
    return canvas ? canvas->undoManager() : nullptr;
}

void Graphic::setLayer(KMLayer* newLayer)
{
    KMModel* oldCanvas = model();
    KMModel* newCanvas = newLayer ? newLayer->model() : nullptr;
    // The old canvas forgets the identifier whenever the graphic leaves it, so that its table
    // never answers a graphic that lies on another canvas.
    if (oldCanvas && oldCanvas != newCanvas)
        oldCanvas->removeUniqueIDForGraphic(this);
    m_layer = newLayer;
    storeUniqueID(newCanvas ? newCanvas->getUniqueIDForGraphic(this) : 0);
}

void Graphic::reallySetBounds(const QRectF& r)
{
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width())
        || !std::isfinite(r.height())) {
        qWarning("ERROR SETTING BOUNDS");
        return;
    }
    QRectF stored = r;
    if (std::abs(stored.x()) > kMaxOriginMagnitude)
        stored.moveLeft(0);
    if (std::abs(stored.y()) > kMaxOriginMagnitude)
        stored.moveTop(0);
    if (stored.size() != m_bounds.size()) {
        ++m_drawingChangeCount;
        ++m_pathChangeCount;
    }
    if (stored.topLeft() != m_bounds.topLeft())
        ++m_offsetChangeCount;
    invalidateDrawingBounds();
    m_bounds = stored;
}

QRectF Graphic::frame() const
{
    if (m_rotation == 0)
        return m_bounds;
    QTransform turn;
    const QPointF c = m_bounds.center();
    turn.translate(c.x(), c.y());
    turn.rotate(m_rotation);
    turn.translate(-c.x(), -c.y());
    return turn.mapRect(m_bounds);
}

void Graphic::willChange()
{
    forgetKeptArchive();
    if (KMModel* canvas = model())
        canvas->graphicWillChange(this);
    if (Graphic* enclosing = group())
        enclosing->willChange();
}

void Graphic::bumpCounters(qint32 bits)
{
    forgetKeptArchive();
    if (bits & GraphicChangedAll) {
        ++m_drawingChangeCount;
        ++m_shadowChangeCount;
        ++m_pathChangeCount;
    }
    if (bits & GraphicChangedOffset)
        ++m_offsetChangeCount;
    if (bits & GraphicChangedShadow)
        ++m_shadowChangeCount;
    if (bits & GraphicChangedShadowOffset)
        ++m_shadowOffsetChangeCount;
    if (bits & GraphicChangedDrawing)
        ++m_drawingChangeCount;
    if (bits & GraphicChangedPath)
        ++m_pathChangeCount;
}

void Graphic::didChange(qint32 bits)
{
    bumpCounters(bits);
    if (m_computingBounds != 0)
        return;
    invalidateDrawingBounds();
    if (Graphic* enclosing = group())
        enclosing->didChange(bits);
    if (KMModel* canvas = model()) {
        if (m_allowNotifications)
            canvas->graphicDidChange(this);
        else
            canvas->invalidateGraphic(this);
        if (bits & GraphicChangedStructure)
            canvas->structuralChange(this);
    } else if (m_allowNotifications) {
        NotificationCenter::defaultCenter().post(
            GraphicsDidChangeNotification, nullptr,
            {{GraphicNotificationKey, QVariant::fromValue(this)}});
    }
}

void Graphic::didChangeAll()
{
    bumpCounters(GraphicChangedAll);
}

void Graphic::needsApplyConstraints()
{
    if (KMModel* canvas = model())
        canvas->graphicNeedsApplyConstraints(this);
}

QRectF Graphic::drawingBounds()
{
    if (!m_flags.drawingBoundsCached) {
        m_drawingBounds = computeDrawingBounds();
        m_flags.drawingBoundsCached = true;
    }
    return m_drawingBounds;
}

void Graphic::takeDrawingBounds(const QRectF& bounds, const QRectF& withoutShadow)
{
    invalidateDrawingBounds(); // the canvas's bounds index places the graphic again
    m_drawingBounds = bounds;
    m_drawingBoundsWithoutShadow = withoutShadow;
    m_flags.drawingBoundsCached = true;
}

void Graphic::invalidateDrawingBounds()
{
    m_flags.drawingBoundsCached = false;
    m_flags.drawingReachCached = false;
    m_flags.closeReachKept = false;
    if (KMModel* canvas = greatestAncestor()->model())
        canvas->graphicDrawingBoundsInvalidated(this);
}

QRectF Graphic::drawingBoundsWithoutShadow()
{
    drawingBounds();
    return m_drawingBoundsWithoutShadow;
}

QRectF Graphic::computeDrawingBoundsWithoutShadow()
{
    ++m_computingBounds;
    QRectF r = frame();
    const MorvaneStyle* style = styleForReading();
    const StrokeStyleElement* stroke = style ? style->strokeStyle() : nullptr;
    if (stroke && stroke->draws()) {
        const qreal outset = std::ceil(stroke->lineWidth() / 2.0 + 1.0);
        r.adjust(-outset, -outset, outset, outset);
        if (stroke->lineJoin() == StrokeStyleElement::kMiterJoin) {
            const qreal miter = std::ceil(kMiterGrowthPerLineWidth * stroke->lineWidth());
            r.adjust(-miter, -miter, miter, miter);
        }
    }
    --m_computingBounds;
    return r;
}

QRectF Graphic::computeDrawingBounds()
{
    ++m_computingBounds;
    m_drawingBoundsWithoutShadow = computeDrawingBoundsWithoutShadow();
    const QRectF r = unitedWithShadow(m_drawingBoundsWithoutShadow);
    --m_computingBounds;
    return r;
}

QRectF Graphic::unitedWithShadow(const QRectF& rect)
{
    const MorvaneStyle* style = styleForReading();
    const ShadowStyleElement* shadow = style ? style->shadowStyle() : nullptr;
    if (!shadow || !shadow->draws())
        return rect;
    const qreal blur = shadow->fuzziness() + 1.0;
    return rect.united(rect.translated(shadow->shadowVector()).adjusted(-blur, -blur, blur, blur));
}

QRectF Graphic::drawingReach()
{
    if (m_flags.drawingBoundsCached)
        return m_drawingBounds;
    // A change asks for it at its start, at its batch's end and once more for each view that
    // redraws it; until the graphic changes again the answer stands (a text measured meanwhile
    // only draws within it).
    if (m_flags.drawingReachCached)
        return m_drawingBounds;
    QRectF reach;
    QRectF core;
    if (!computeDrawingReachWithoutShadow(&reach, &core, ReachBound::Loose, nullptr))
        return drawingBounds();
    m_drawingBounds = unitedWithShadow(reach);
    m_flags.drawingReachCached = true;
    return m_drawingBounds;
}

bool Graphic::knownDrawingReach(QRectF* reach) const
{
    if (m_flags.drawingBoundsCached || !m_flags.drawingReachCached)
        return false;
    *reach = m_drawingBounds;
    return true;
}

void Graphic::keepDrawingReach(const QRectF& reach)
{
    // Bounds measured meanwhile say more than the reach.
    if (m_flags.drawingBoundsCached || m_flags.drawingReachCached)
        return;
    m_drawingBounds = reach;
    m_flags.drawingReachCached = true;
}

bool Graphic::closeDrawingReachAndCore(QRectF* reach, QRectF* core)
{
    if (m_flags.drawingBoundsCached)
        return false;
    const KMModel* canvas = model();
    const QSizeF canvasSize = canvas ? canvas->canvasSize() : QSizeF();
    // The shadow is cast from the whole of the drawing, which holds the core and lies in the
    // reach: cast from each, it holds or reaches as far. A kept reach holds it already.
    const QSizeF& keptOn = m_closeReachCanvasSize;
    const bool holds = keptOn == canvasSize
        || (m_flags.closeReachOnLargerCanvas && canvasSize.width() >= keptOn.width() && canvasSize.height() >= keptOn.height());
    if (m_flags.closeReachKept && holds && computeDrawingReachWithoutShadow(nullptr, core, ReachBound::KeptClose, nullptr)) {
        *core = unitedWithShadow(*core);
        *reach = m_closeDrawingReach;
        return true;
    }
    QRectF withoutShadow;
    bool onLargerCanvas = false;
    if (!computeDrawingReachWithoutShadow(&withoutShadow, core, ReachBound::Close, &onLargerCanvas))
        return false;
    *core = unitedWithShadow(*core);
    *reach = unitedWithShadow(withoutShadow);
    m_closeDrawingReach = *reach;
    m_closeReachCanvasSize = canvasSize;
    m_flags.closeReachOnLargerCanvas = onLargerCanvas;
    m_flags.closeReachKept = true;
    return true;
}

void Graphic::forgetCloseDrawingReach()
{
    m_flags.closeReachKept = false;
    // Counted even when none is kept: a move holding one aside takes it back only if none went.
    ++m_closeReachForgets;
}

void Graphic::applyFunctionToGraphics(GraphicFunction function, void* context)
{
    function(this, nullptr, context);
}

bool Graphic::isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const
{
    Q_UNUSED(other);
    Q_UNUSED(filterStyles);
    return false;
}

int Graphic::highlightStyleForPoint(QPointF point, KMAbstractDrawingView* view) const
{
    Q_UNUSED(point);
    Q_UNUSED(view);
    return 1;
}

// The weak back pointers are read here, where their classes are complete.
KMLayer* Graphic::layer() const
{
    return m_layer.get();
}

Graphic* Graphic::group() const
{
    return m_group.get();
}

void Graphic::convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    if (MorvaneStyle* style = this->style())
        style->convertFromColorProfile(from, to);
}
