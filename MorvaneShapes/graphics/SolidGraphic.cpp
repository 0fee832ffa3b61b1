// The solid graphic's data, life cycle, default style, paths and thumbnail.
#include "graphics/SolidGraphic.h"

#include "document/KMLayer.h"
#include "geometry/KMQuickDraw.h"
#include "lines/KMLabelConnection.h"
#include "styles/FillStyleElement.h"
#include "styles/ImageFillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"
#include "styles/TextPositionStyleElement.h"

#include "AppKit/BezierPath.h"

#include <QPainter>
#include <QPainterPath>

namespace SolidGraphicDetail {

// One hook for the whole process: every solid graphic's thumbnail is drawn through it, and while
// it is null outlineImageChit supplies an empty image instead.
SolidGraphic::ImageChitDrawer gImageChitDrawer = nullptr;

} // namespace SolidGraphicDetail

using namespace SolidGraphicDetail;

SolidGraphic::SolidGraphic() = default;

// The label connection, text area and image fill are reference counted and may be held elsewhere.
// Each is told to let go of the graphic before its reference is dropped, because a survivor would
// otherwise keep a pointer to a destroyed object.
SolidGraphic::~SolidGraphic()
{
    if (m_labelConnection)
        m_labelConnection->disconnect();
    m_labelConnection.reset();
    if (m_text)
        m_text->setGraphicToNil();
    m_text.reset();
    if (m_imageFill)
        m_imageFill->setSolidGraphic(nullptr);
    m_imageFill.reset();
}

QString SolidGraphic::graphicType() const
{
    return QStringLiteral("SolidGraphic");
}

// The text area is made here and not in the constructor because makeTextArea is virtual, and a
// constructor would not reach a derived override. Notifications are off while the text is aligned
// and placed, and come back only if they were on at entry, so a caller that had silenced them
// stays silenced.
void SolidGraphic::didFinishInit()
{
    KMMagneticGraphic::didFinishInit();
    const bool wasAllowed = notificationsAllowed();
    disallowNotifications();
    m_textUseDefaultScale = true;
    m_text = makeTextArea();
    if (m_text)
        m_text->_setHorizontalAlignment(TextArea::AlignCenter);
    setTextBounds();
    if (wasAllowed)
        allowNotifications();
}

void SolidGraphic::prepareDeferredStyle(MorvaneStyle& style) const
{
    // Until the style is made, a text on the default scale follows the shape's (textScale).
    if (m_textUseDefaultScale)
        if (TextPositionStyleElement* element = style.textPositionStyle())
            element->setTextScale(defaultTextScale());
}

Ref<TextArea> SolidGraphic::makeTextArea()
{
    return makeRef<TextArea>(this);
}

Ref<MorvaneStyle> SolidGraphic::createDefaultStyle()
{
    return makeDefaultStyle();
}

Ref<MorvaneStyle> SolidGraphic::makeDefaultStyle()
{
    Ref<MorvaneStyle> style = makeRef<MorvaneStyle>();
    style->addStyleElement(makeRef<ShadowStyleElement>(), ShadowElementName);
    style->addStyleElement(makeRef<StrokeStyleElement>(), StrokeElementName);
    style->addStyleElement(makeRef<FillStyleElement>(), FillElementName);
    style->addStyleElement(makeRef<ImageFillStyleElement>(), ImageFillElementName);
    style->addStyleElement(makeRef<TextPositionStyleElement>(), TextPositionElementName);
    return style;
}

MorvaneStyle* SolidGraphic::defaultStyle() const
{
    // One instance for the process, shared by every solid graphic class (none overrides
    // createDefaultStyle); files keep only what differs from it.
    // Its look is made here, once, so that graphics made on any thread can share it: nothing
    // changes the shared default afterwards.
    static const Ref<MorvaneStyle> shared = [this] {
        // The qualified call skips virtual dispatch, so the shared style does not depend on the
        // class of the graphic that asks first. The static initialiser runs once even when several
        // threads arrive together.
        Ref<MorvaneStyle> style = const_cast<SolidGraphic*>(this)->SolidGraphic::createDefaultStyle();
        style->makeLookShareable();
        return style;
    }();
    return shared.get();
}

TextPositionStyleElement* SolidGraphic::textElement() const
{
    return textPositionStyle();
}

void SolidGraphic::setLayer(KMLayer* layer)
{
    KMMagneticGraphic::setLayer(layer);
    // Leaving a layer disconnects the label but keeps the connection object, so entering a layer
    // again can reconnect it. The hasDependent test avoids registering the graphic twice when it
    // only moves between layers.
    if (m_labelConnection) {
        if (!layer)
            m_labelConnection->disconnect();
        else if (!m_labelConnection->hasDependent(this))
            m_labelConnection->connect(this);
    }
    if (!textKnownQuiet() && m_text)
        m_text->updateDisplayContents();
}

void SolidGraphic::deleteGraphic()
{
    setLabelConnection({});
    KMMagneticGraphic::deleteGraphic();
}

// The flow has to change before the base scales the graphic, while the shape still counts as
// fitting its text. A pure move, with scale 1 by 1, leaves the flow alone, as do line labels and
// empty texts.
void SolidGraphic::groupTranslateScale(Graphic* group, QPointF delta, QSizeF scale)
{
    const bool stretched = scale.width() != 1 || scale.height() != 1;
    if (stretched && !isLineLabel() && sizesToFitText() && m_text && m_text->contentsLength() > 0)
        setTextFlow(0);
    KMMagneticGraphic::groupTranslateScale(group, delta, scale);
}

// The base flips first, so that the path, the text placement and the connections redone after it
// are worked out from the new orientation. flipVertically keeps the same order.
void SolidGraphic::flipHorizontally()
{
    KMMagneticGraphic::flipHorizontally();
    resetPath();
    setTextBounds();
    resetConnections();
}

void SolidGraphic::flipVertically()
{
    KMMagneticGraphic::flipVertically();
    resetPath();
    setTextBounds();
    resetConnections();
}

// The mirroring is about the origin, not the graphic's centre: (3, 2) becomes (-3, 2) when flipped
// horizontally and (-3, -2) when flipped both ways. A caller that wants to mirror in place has to
// translate around it.
QTransform SolidGraphic::flippednessTransform() const
{
    QTransform t;
    if (isFlippedHorizontally())
        t.scale(-1, 1);
    if (isFlippedVertically())
        t.scale(1, -1);
    return t;
}

void SolidGraphic::lineStyleChanged()
{
    KMMagneticGraphic::lineStyleChanged();
    const StrokeStyleElement* stroke = style() ? style()->strokeStyle() : nullptr;
    // A cached outline is rebuilt only when the bounds change, so a new line width must be written
    // into it here.
    if (BezierPath* outline = outlinePath(); outline && stroke)
        outline->setLineWidth(stroke->lineWidth());
    resetConnections();
}

void SolidGraphic::convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    KMMagneticGraphic::convertFromColorProfile(from, to);
    if (m_text)
        m_text->convertFromColorProfile(from, to);
}

bool SolidGraphic::shouldCache() const
{
    if (textKnownQuiet() || !m_text)
        return KMMagneticGraphic::shouldCache();
    return KMMagneticGraphic::shouldCache() && m_text->shouldCache();
}

// Text can run past the shape, so its frame widens the drawing bounds unless the flow clips it or
// there are no characters.
QRectF SolidGraphic::computeDrawingBoundsWithoutShadow()
{
    QRectF r = KMMagneticGraphic::computeDrawingBoundsWithoutShadow();
    if (m_text && autosizing() != AutosizingClip && m_text->contentsLength() > 0)
        r = r.united(m_text->frame());
    return r;
}

// Answers with an estimate while the text's measure is stale. On false neither rectangle has been
// written, and the caller needs the exact bounds. On true core holds the bounds without the text,
// and reach is written except for KeptClose, where the caller's earlier value stands.
bool SolidGraphic::computeDrawingReachWithoutShadow(QRectF* reach, QRectF* core, ReachBound bound, bool* onLargerCanvas)
{
    // Only a changed text owes a measure; the rest is as cheap as the bounds themselves.
    if (!m_text || !m_text->isMeasureStale() || autosizing() == AutosizingClip || m_text->contentsLength() == 0)
        return false;
    // A kept reach bounds the storage's text; one edited in place or shown through a display
    // copy may have changed since without the graphic hearing of it.
    if (bound == ReachBound::KeptClose && !m_text->readsOwnStorage())
        return false;
    *core = KMMagneticGraphic::computeDrawingBoundsWithoutShadow();
    if (bound != ReachBound::KeptClose)
        *reach = core->united(bound == ReachBound::Close ? m_text->closeFrameReach(onLargerCanvas) : m_text->frameReach());
    return true;
}

// ---- Paths ------------------------------------------------------------------------------------

BezierPath* SolidGraphic::solidPath()
{
    return outlinePath();
}

// Comparing the bounds catches moves and resizes that did not go through resetPath. The graphic
// owns the returned path, and the next rebuild or reset destroys it, so callers must not keep the
// pointer.
BezierPath* SolidGraphic::outlinePath()
{
    if (!m_rectPath || m_rectPath->bounds() != bounds()) {
        m_rectPath = std::make_unique<BezierPath>(BezierPath::bezierPathWithRect(bounds()));
        if (const StrokeStyleElement* stroke = style() ? style()->strokeStyle() : nullptr)
            m_rectPath->setLineWidth(stroke->lineWidth());
    }
    return m_rectPath.get();
}

const BezierPath* SolidGraphic::bezierPath() const
{
    return const_cast<SolidGraphic*>(this)->outlinePath();
}

void SolidGraphic::fillPaths(QPainter& painter, const QBrush& paint)
{
    if (const BezierPath* path = solidPath())
        painter.fillPath(path->toQPainterPath(), paint);
}

// Returns false and leaves the painter's clip alone when there is no area to clip to. Otherwise
// the clip is narrowed, or set if there was none, and it is not restored here.
bool SolidGraphic::clipPaths(QPainter& painter)
{
    const BezierPath* path = solidPath();
    if (!path || path->isEmpty())
        return false;
    painter.setClipPath(path->toQPainterPath(), painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return true;
}

void SolidGraphic::quickdrawStrokePaths()
{
    if (const BezierPath* outline = outlinePath())
        drawQuickdrawPathAndFill(*outline, false);
}

void SolidGraphic::resetPath()
{
    m_rectPath.reset();
    KMMagneticGraphic::resetPath();
}

// ---- Thumbnail ---------------------------------------------------------------------------------

bool SolidGraphic::isBackgroundOfSubgraph() const
{
    const Graphic* enclosing = group();
    return enclosing && enclosing->subgraphBackground() == this;
}

// A subgraph's background never asks for a redraw of its own, because outlineImageChit answers
// with the enclosing group's thumbnail.
bool SolidGraphic::outlineImageChitNeedsUpdate() const
{
    if (isBackgroundOfSubgraph())
        return false;
    return m_outlineImageChit.needsUpdate(*this);
}

QImage SolidGraphic::outlineImageChit()
{
    if (isBackgroundOfSubgraph())
        return group()->outlineImageChit();
    return m_outlineImageChit.image(*this, [this] { return gImageChitDrawer ? gImageChitDrawer(this) : QImage(); });
}

void SolidGraphic::setImageChitDrawer(ImageChitDrawer drawer)
{
    gImageChitDrawer = drawer;
}

// The rotation is compared before and after because a handled event need not turn anything. Only a
// real change stops the label from following its line's direction.
bool SolidGraphic::rotateKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    const float before = rotation();
    const bool handled = KMMagneticGraphic::rotateKnob(knob, event, view);
    if (m_labelConnection && rotation() != before)
        m_labelConnection->setRotationType(KMLabelConnection::KeepsOwnRotation);
    return handled;
}
