/*
 * Keeps a group of graphics inside a visible frame and lets it shrink to that frame alone. The
 * frame, or background, is an ordinary member found by its place at the end of the member list, so
 * grouping, bounds, collapsing and ungrouping all depend on that order. Sizes run outwards: the
 * shapes' extent plus the margins gives the frame, which becomes the subgraph's bounds and is then
 * reported to the enclosing group. Collapsing and expanding flip one flag, which decides both what
 * graphics() shows and whether the bounds follow the contents or the background, and afterwards
 * lines from outside are fitted again.
 */
#include "graphics/Subgraph.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/KMKnobTrackingState.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "Foundation/GeometryStrings.h"
#include "KytoFoundation/KFDictionary.h"
#include "MorvaneShapes.h"

#include <QLineF>
#include <QTransform>

#include <cmath>
#include <stdexcept>

namespace SubgraphDetail {

const QString IsSubgraphKey = QStringLiteral("isSubgraph");
// The writer and the loader share these keys, so a changed spelling would leave values in existing
// documents unread.
const QString CollapsedKey = QStringLiteral("Collapsed");
const QString CollapsedSizeKey = QStringLiteral("CollapsedSize");
const QString MarginsKey = QStringLiteral("Margins");

// Sets a flag for the length of a scope.
struct FlagScope {
    // The old value is read before the body sets the flag. With nested scopes on one flag, the
    // inner exit therefore puts back true and only the outer one the first value.
    explicit FlagScope(bool& flag) : flag(flag), old(flag) { flag = true; }
    ~FlagScope() { flag = old; }
    bool& flag;
    bool old;
};

} // namespace SubgraphDetail

Subgraph::Subgraph() = default;

// Builds a frame that belongs to no container yet; the caller inserts it. A style or text part
// that is absent is passed over.
Ref<ShapedGraphic> Subgraph::newBackground(const QRectF& bounds)
{
    Ref<ShapedGraphic> background = Graphic::create<ShapedGraphic>();
    if (MorvaneStyle* style = background->style()) {
        if (FillStyleElement* fill = style->fillStyle())
            fill->setDraws(true);
        if (StrokeStyleElement* stroke = style->strokeStyle()) {
            stroke->setDraws(true);
            stroke->setCornerRadius(5);
        }
        if (ShadowStyleElement* shadow = style->shadowStyle())
            shadow->setDraws(true);
    }
    background->setTextPlacement(0);
    if (TextArea* text = background->textArea())
        text->setContents(MorvaneLocalizedString(QStringLiteral("Subgraph")));
    background->reallySetBounds(bounds);
    return background;
}

// Returns null when nothing can be grouped or the graphics lie neither in a group nor on a canvas,
// and throws when their containers differ. These checks come before the background is inserted, so
// a refusal leaves the document as it was.
Ref<Subgraph> Subgraph::groupGraphics(const QList<Graphic*>& graphics)
{
    if (graphics.isEmpty())
        return {};
    const QList<Graphic*> groupable = groupableGraphics(graphics);
    if (groupable.isEmpty())
        return {};
    // All from one container, checked before the background is put beside them.
    Graphic* container = groupable.first()->group();
    KMModel* canvas = groupable.first()->model();
    for (Graphic* graphic : groupable)
        if (graphic->group() != container || graphic->model() != canvas)
            throw std::invalid_argument("Subgraph::groupGraphics: the graphics lie in different containers");
    auto* parent = container ? container->asGroup() : nullptr;
    if (container && !parent)
        throw std::invalid_argument("Subgraph::groupGraphics: the graphics lie in something that is not a group");
    if (!parent && !canvas)
        return {};

    const Ref<ShapedGraphic> background =
        newBackground(KMModel::boundsForGraphics(graphics).adjusted(-kBackgroundOutset, -kBackgroundOutset, kBackgroundOutset, kBackgroundOutset));
    // The background goes just behind the back-most of the graphics, so that grouping keeps it
    // last: the back-most member.
    if (parent) {
        // A higher index lies further back. With graphics at 1 and 3, back ends as 3 and the
        // background goes in at 4, directly behind the last of them.
        QList<Ref<Graphic>> members = parent->allHiddenAndUnhiddenGraphics();
        qsizetype back = -1;
        for (Graphic* graphic : groupable)
            back = std::max(back, parent->indexOfMember(graphic));
        members.insert(back + 1, background);
        parent->setGraphics(members);
    } else {
        qsizetype back = -1;
        Graphic* backMost = nullptr;
        for (Graphic* graphic : groupable) {
            const qsizetype index = canvas->indexOfGraphic(graphic);
            // NSNotFound is a marker and not a position; it has to be ruled out first, or it could
            // win the comparison as the largest index.
            if (index != NSNotFound && index > back) {
                back = index;
                backMost = graphic;
            }
        }
        if (!backMost)
            return {};
        // The background takes the layer of the back-most graphic, to stay next to it in the
        // canvas order.
        canvas->insertGraphic(background, back + 1, backMost->layer());
    }
    QList<Graphic*> members = groupable;
    // Appended last, because backgroundGraphic() knows the frame only by its place at the end.
    members.append(background.get());
    return groupGraphicsAs<Subgraph>(members);
}

QList<Ref<Graphic>> Subgraph::ungroup()
{
    // Fetched and held before the base ungroups, since the background is found through the member
    // list, which the ungrouping takes apart.
    const Ref<Graphic> background(backgroundGraphic());
    if (!background)
        return Group::ungroup();
    // Ungrouping may drop the last outside reference to this subgraph while the method is still
    // running.
    const Ref<Subgraph> keep(this);
    QList<Ref<Graphic>> released = Group::ungroup();
    // The caller gets back the contents alone, without the frame that is about to be deleted.
    released.removeIf([&](const Ref<Graphic>& graphic) { return graphic.get() == background.get(); });
    // The background was the subgraph's frame; it does not outlive it.
    background->deleteGraphic();
    return released;
}

// ---- Roles of the members ------------------------------------------------------------------

Graphic* Subgraph::backgroundGraphic() const
{
    // Reads the full list and not graphics(), which calls this method when collapsed and would
    // recurse without end.
    const QList<Ref<Graphic>> all = allHiddenAndUnhiddenGraphics();
    return all.isEmpty() ? nullptr : all.last().get();
}

QList<Ref<Graphic>> Subgraph::subGraphics() const
{
    // Hidden members are included, so the contents can still be reached while the subgraph is
    // collapsed.
    QList<Ref<Graphic>> all = allHiddenAndUnhiddenGraphics();
    if (!all.isEmpty())
        all.removeLast();
    return all;
}

QList<Ref<Graphic>> Subgraph::graphics() const
{
    if (m_isCollapsed)
        if (Graphic* background = backgroundGraphic())
            return {Ref<Graphic>(background)};
    return allHiddenAndUnhiddenGraphics();
}

// ---- Collapse ------------------------------------------------------------------------------

void Subgraph::collapse()
{
    Graphic* background = backgroundGraphic();
    if (m_isCollapsed || !background)
        return;
    startBoundsManipulation();
    // Collapse and expand register each other, so undoing one records the other as the redo.
    registerUndo([self = Ref<Subgraph>(this)] { self->expand(); });
    if (KMModel* canvas = model())
        canvas->graphicWillChange(this);
    // Set before the background is resized: from here on the bounds follow the background, and
    // changes of the hidden members are ignored.
    m_isCollapsed = true;
    background->setBounds(QRectF(background->bounds().topLeft(), m_collapsedSize));
    forceRecomputeBounds();
    resetExternalConnections();
    resetPath();
    stopBoundsManipulation();
    didChange(0x11);
}

void Subgraph::expand()
{
    Graphic* background = backgroundGraphic();
    if (!m_isCollapsed || !background)
        return;
    startBoundsManipulation();
    registerUndo([self = Ref<Subgraph>(this)] { self->collapse(); });
    // Read before the flag is cleared, because the recompute below fits the background round the
    // members and its present corner would be lost.
    const QPointF origin = background->bounds().topLeft();
    // A collapsed box the user resized keeps that size for the next collapse.
    m_collapsedSize = background->bounds().size();
    m_isCollapsed = false;
    if (KMModel* canvas = model())
        canvas->graphicWillChange(this);
    forceRecomputeBounds();
    // Brings the contents to where the collapsed box stood, even if it was moved meanwhile. If the
    // box is at (200, 100) and the recompute gives (50, 40) with size 300 by 200, the result is
    // (200, 100) with the same size, so this is a move and not a scaling.
    setBounds(QRectF(origin, bounds().size()));
    resetExternalConnections();
    resetPath();
    stopBoundsManipulation();
    didChange(0x11);
}

// The walk starts at the enclosing group, so the subgraph's own collapsed state does not count.
bool Subgraph::isAncestorCollapsed() const
{
    for (Graphic* enclosing = group(); enclosing; enclosing = enclosing->group())
        if (auto* subgraph = dynamic_cast<Subgraph*>(enclosing); subgraph && subgraph->isCollapsed())
            return true;
    return false;
}

// True at any depth of nesting; false for null and for the subgraph itself.
bool Subgraph::isGraphicDescended(const Graphic* graphic) const
{
    for (const Graphic* enclosing = graphic ? graphic->group() : nullptr; enclosing; enclosing = enclosing->group())
        if (enclosing == this)
            return true;
    return false;
}

// ---- Margins and bounds --------------------------------------------------------------------

void Subgraph::setTopLeftMarginsAndBottomRightMargins(QSizeF topLeft, QSizeF bottomRight)
{
    // Both pairs change as one undo step. Width is the horizontal margin and height the vertical,
    // so a topLeft of (10, 20) means 10 at the left and 20 at the top. The bounds are not
    // recomputed here.
    willChange();
    registerUndo([self = Ref<Subgraph>(this), oldTopLeft = m_topLeftMargins, oldBottomRight = m_bottomRightMargins] {
        self->setTopLeftMarginsAndBottomRightMargins(oldTopLeft, oldBottomRight);
    });
    m_topLeftMargins = topLeft;
    m_bottomRightMargins = bottomRight;
    invalidateDrawingBounds();
    resetPath();
    resetConnections();
    didChange(0x3);
}

// Leaves out the background as well as the lines: its size is derived from this result, and
// counting it would keep the frame from ever shrinking.
QRectF Subgraph::nonLineBounds() const
{
    QList<Ref<Graphic>> shapes;
    for (const Ref<Graphic>& member : subGraphics())
        if (!member->isConsideredALine())
            shapes.append(member);
    return computeBoundsWithGraphics(shapes);
}

void Subgraph::forceRecomputeBounds()
{
    Graphic* background = backgroundGraphic();
    if (!background) {
        Group::forceRecomputeBounds();
        return;
    }
    QRectF b;
    // With the contents hidden, or with no contents at all, the background alone decides the
    // bounds.
    if (m_isCollapsed || allHiddenAndUnhiddenGraphics().size() == 1) {
        b = background->bounds();
    } else {
        const QRectF n = nonLineBounds();
        // No shape gives an extent, for example when the contents are all lines, so the present
        // bounds stay.
        if (n.isNull()) {
            b = bounds();
        } else {
            const qreal l = m_topLeftMargins.width(), t = m_topLeftMargins.height();
            const qreal r = m_bottomRightMargins.width(), bm = m_bottomRightMargins.height();
            // For shapes at (100, 100) sized 200 by 80, with margins left 10, top 20, right 30 and
            // bottom 40, the frame is (90, 80) sized 240 by 140.
            const QSizeF size(n.width() + l + r, n.height() + t + bm);
            if (rotation() == 0) {
                b = QRectF(QPointF(n.x() - l, n.y() - t), size);
            } else {
                // Unequal margins shift the centre by half their difference along the turned axes.
                // The margins 10, 20, 30 and 40 give (10, 10), which a rotation of 90 degrees maps
                // to (-10, 10).
                const QPointF offset = QTransform().rotate(rotation()).map(QPointF((r - l) / 2, (bm - t) / 2));
                const QPointF centre = n.center() + offset;
                b = QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
            }
        }
    }
    if (!m_isCollapsed && background->bounds() != b) {
        // The background's own change must not bring the subgraph back here.
        SubgraphDetail::FlagScope scope(m_settingBackground);
        background->setBounds(b);
    }
    // Stopping on unchanged bounds also keeps the enclosing group from being told of a change that
    // did not happen.
    if (b == bounds())
        return;
    Graphic* enclosing = group();
    // The enclosing group may answer with another rectangle, so its answer is the one stored.
    if (enclosing)
        b = enclosing->containedGraphicWillChangeBounds(this, b, rotation());
    // The qualified call goes past any override in the group: the members already lie in place and
    // must not be scaled to the new frame.
    Graphic::reallySetBounds(b);
    invalidateDrawingBounds();
    resetPath();
    resetConnections();
    if (enclosing)
        enclosing->containedGraphicDidChangeBounds(this);
}

// Filters what may resize the frame before the group handles it. Lines are dropped because
// nonLineBounds() ignores them too.
void Subgraph::containedGraphicDidChangeBounds(Graphic* member)
{
    if (m_settingBackground || !member || member->isConsideredALine())
        return;
    Graphic* background = backgroundGraphic();
    // While collapsed, only the background's own change still counts.
    if (m_isCollapsed && member != background)
        return;
    if (isAncestorCollapsed())
        return;
    if (member == background && background->bounds() == bounds())
        return;
    Group::containedGraphicDidChangeBounds(member);
}

void Subgraph::resetConnections()
{
    Group::resetConnections();
    if (m_isCollapsed)
        resetExternalConnections();
}

// Tells lines outside the subgraph that a target inside it has moved, as when the members are
// hidden or shown again.
void Subgraph::resetExternalConnections()
{
    const auto resetLines = [this](const QList<Ref<Graphic>>& graphics) {
        for (auto it = graphics.crbegin(); it != graphics.crend(); ++it) {
            Graphic* graphic = it->get();
            auto* line = dynamic_cast<LinelikeConnectingGraphic*>(graphic);
            if (!line || !graphic->isConsideredALine())
                continue;
            if (isGraphicDescended(line->headGraphic()) && line->head())
                line->head()->targetMoved();
            else if (isGraphicDescended(line->tailGraphic()) && line->tail())
                line->tail()->targetMoved();
        }
    };
    // A line joining a member to something outside lies in an enclosing group or on the canvas, so
    // the search covers both and skips the subgraph's own members.
    for (Graphic* container = group(); container; container = container->group())
        if (auto* enclosing = container->asGroup())
            resetLines(enclosing->allHiddenAndUnhiddenGraphics());
    if (KMModel* canvas = model())
        resetLines(canvas->graphics());
}

void Subgraph::saveBoundInfo()
{
    Group::saveBoundInfo();
    // Needed because a knob drag writes the margins without registering undo. Undo runs in reverse
    // order, so the margins come back before whatever the base registered.
    if (model())
        registerUndo([self = Ref<Subgraph>(this), topLeft = m_topLeftMargins, bottomRight = m_bottomRightMargins] {
            self->setTopLeftMarginsAndBottomRightMargins(topLeft, bottomRight);
        });
}

void Subgraph::saveUndoPositionState()
{
    // A layout moves the members one by one; putting back the subgraph's bounds instead would
    // scale them all to fit the old frame.
    for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics())
        member->saveUndoPositionState();
}

// Dragging a knob changes the margins and leaves the members unscaled. Without a drag state, when
// collapsed, or with only a background, the base handles it.
void Subgraph::updateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view)
{
    if (!state || m_isCollapsed || allHiddenAndUnhiddenGraphics().size() <= 1) {
        Group::updateGraphicByTrackingKnob(state, point, view);
        return;
    }
    const QRectF b = bounds();
    // The contents' box, found by taking the margins off the bounds. It stays fixed while the
    // frame's edges move.
    const QRectF inner(b.x() + m_topLeftMargins.width(), b.y() + m_topLeftMargins.height(),
                       b.width() - m_topLeftMargins.width() - m_bottomRightMargins.width(),
                       b.height() - m_topLeftMargins.height() - m_bottomRightMargins.height());
    // The point in the subgraph's own, unturned axes.
    const QPointF c = b.center();
    const QPointF p = c + QTransform().rotate(-rotation()).map(point - c);
    qreal l = m_topLeftMargins.width(), t = m_topLeftMargins.height();
    qreal r = m_bottomRightMargins.width(), bm = m_bottomRightMargins.height();
    const quint32 knob = state->knob;
    // Knobs 1 to 3 move the left edge, 5 to 7 the right, 1, 7 and 8 the top, and 3 to 5 the
    // bottom; a corner knob passes two of the tests.
    if (knob == 1 || knob == 2 || knob == 3) {
        // With the contents starting at x = 100, a point at 70 gives a margin of 30. A point at
        // 120 gives 0, so the frame cannot cut into the contents.
        l = p.x() < inner.x() ? inner.x() - p.x() : 0;
        if (state->fromCenter)
            r = l;
    }
    if (knob == 5 || knob == 6 || knob == 7) {
        r = p.x() > inner.right() ? p.x() - inner.right() : 0;
        if (state->fromCenter)
            l = r;
    }
    if (knob == 1 || knob == 7 || knob == 8) {
        t = p.y() < inner.y() ? inner.y() - p.y() : 0;
        if (state->fromCenter)
            bm = t;
    }
    if (knob == 3 || knob == 4 || knob == 5) {
        bm = p.y() > inner.bottom() ? p.y() - inner.bottom() : 0;
        if (state->fromCenter)
            t = bm;
    }
    // Assigned directly: the drag's undo is the bounds and margins saved when it started.
    m_topLeftMargins = QSizeF(l, t);
    m_bottomRightMargins = QSizeF(r, bm);
    forceRecomputeBounds();
}

// ---- Archive -------------------------------------------------------------------------------

QVariantMap Subgraph::propertyListRepresentation(KMExportContext* context) const
{
    using namespace SubgraphDetail;
    QVariantMap dictionary = Group::propertyListRepresentation(context);
    dictionary.insert(IsSubgraphKey, true);
    if (m_isCollapsed)
        dictionary.insert(CollapsedKey, QStringLiteral("YES"));
    // A size with a zero side is not written, and the loader then keeps the size it has.
    if (m_collapsedSize.width() != 0 && m_collapsedSize.height() != 0)
        dictionary.insert(CollapsedSizeKey, stringFromSize(m_collapsedSize));
    // The order is left, top, right, bottom, and the loader reads the numbers by position.
    dictionary.insert(MarginsKey, QVariantList{double(m_topLeftMargins.width()), double(m_topLeftMargins.height()),
                                               double(m_bottomRightMargins.width()), double(m_bottomRightMargins.height())});
    return dictionary;
}

void Subgraph::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    using namespace SubgraphDetail;
    // Only the exact text YES collapses; any other value under the key means expanded.
    if (dictionary.contains(CollapsedKey))
        m_isCollapsed = dictionary.value(CollapsedKey).toString() == QLatin1String("YES");
    if (dictionary.contains(CollapsedSizeKey)) {
        const QSizeF size = sizeFromString(dictionary.value(CollapsedSizeKey).toString());
        if (std::isfinite(size.width()) && std::isfinite(size.height()))
            m_collapsedSize = size;
    }
    if (dictionary.contains(MarginsKey)) {
        const QVariantList margins = dictionary.value(MarginsKey).toList();
        if (margins.size() < 4)
            throw std::runtime_error("a subgraph's margins need four numbers");
        // Gathered in a local array first, so a bad number throws before either margin has
        // changed.
        qreal values[4];
        for (int k = 0; k < 4; ++k) {
            bool ok = false;
            values[k] = margins.at(k).toDouble(&ok);
            // The finite test is needed as well, since text such as "inf" or "nan" converts
            // successfully.
            if (!ok || !std::isfinite(values[k]))
                throw std::runtime_error("a subgraph's margins are not numbers");
        }
        m_topLeftMargins = QSizeF(values[0], values[1]);
        m_bottomRightMargins = QSizeF(values[2], values[3]);
    }
    // The base comes last, so that the flag and margins already stand if its loading leads to the
    // bounds methods above.
    Group::loadPropertyListRepresentation(dictionary, context);
}
