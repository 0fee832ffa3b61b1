/*
 * Settles which equal-spacing guides of a drag step stay and draws those as two labelled dimension
 * arrows. The three graphics must be set first, then the moving one, and the other guides
 * consulted before drawing, because drawInView relies on the flags those steps leave behind. It
 * has chooseArrows pick sides from the frames and the visible area, then draws one gap after the
 * other. The label is measured before gapDrawing runs, since its size decides whether the line is
 * split around it.
 */
#include "guides/KMDistanceGuide.h"

#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace {
// The arrows stand this far beside the graphics; they are chosen only where that much fits.
constexpr qreal kSpacingArrowClearance = 17; // pixels
// Extension lines start this far from the graphics and run this far past the arrow.
constexpr qreal kSpacingExtensionGap = 7;      // pixels
constexpr qreal kSpacingExtensionOverrun = 10; // pixels
// The label stays in the gap when it leaves this much room; beside the arrow it keeps this off.
constexpr qreal kSpacingLabelRoom = 16;   // pixels
constexpr qreal kSpacingLabelOffset = 10; // pixels
constexpr qreal kSpacingLabelFontSize = 8; // pixels
} // namespace

Graphic* KMDistanceGuide::lesserGraphic() const { return m_lesserGraphic.get(); }
Graphic* KMDistanceGuide::middleGraphic() const { return m_middleGraphic.get(); }
Graphic* KMDistanceGuide::greaterGraphic() const { return m_greaterGraphic.get(); }
void KMDistanceGuide::setLesserGraphic(Graphic* graphic) { m_lesserGraphic = graphic; }
void KMDistanceGuide::setMiddleGraphic(Graphic* graphic) { m_middleGraphic = graphic; }
void KMDistanceGuide::setGreaterGraphic(Graphic* graphic) { m_greaterGraphic = graphic; }

// Compares with the graphics already held, so before the setters have run a non-null graphic gives
// 2 whichever place it takes later.
void KMDistanceGuide::setMovingGraphic(Graphic* graphic)
{
    if (graphic == middleGraphic())
        m_movingGraphicPosition = 1;
    else if (graphic == lesserGraphic())
        m_movingGraphicPosition = 0;
    else
        m_movingGraphicPosition = 2;
}

qreal KMDistanceGuide::distance() const
{
    const Graphic* lesser = lesserGraphic();
    const Graphic* middle = middleGraphic();
    if (!lesser || !middle)
        return 0;
    const QRectF l = lesser->frame();
    const QRectF m = middle->frame();
    // Negative when the frames overlap along the axis; a lesser graphic ending at 100 and a middle
    // one starting at 130 give 30.
    return isVertical() ? m.top() - (l.y() + l.height()) : m.left() - (l.x() + l.width());
}

void KMDistanceGuide::modifyBasedOnOtherGuides(const QList<Ref<KMGuide>>& guides)
{
    if (m_disabled)
        return;
    // The walk starts at the back, so this stays true while the guides visited stand later in the
    // list than this one.
    bool after = true;
    for (auto it = guides.crbegin(); it != guides.crend(); ++it) {
        if (it->get() == this) {
            after = false;
            continue;
        }
        const auto* other = dynamic_cast<const KMDistanceGuide*>(it->get());
        if (!other)
            continue;
        if (other->isVertical() == isVertical()) {
            const qreal mine = distance();
            const qreal theirs = other->distance();
            // The smaller gap wins, and among equal gaps the last guide in the list. Distances 30,
            // 20, 20 disable the first two: 30 because 20 is smaller, the first 20 because an
            // equal one follows. Disabled guides still count, so the outcome does not depend on
            // which guide is asked first.
            if (theirs < mine || (theirs == mine && after))
                m_disabled = true;
        } else if (m_movingGraphicPosition == 1 && other->m_movingGraphicPosition == 1) {
            m_rotatedArrowPositions = true;
        } else if (other->m_movingGraphicPosition == 0) {
            m_preferLesserArrowPositions = true;
        }
    }
}

QRectF KMDistanceGuide::drawingBoundsInView(KMAbstractDrawingView* view) const
{
    // Arrow positions depend on what the view shows, so the whole visible area is reported rather
    // than a tight box.
    return m_disabled || !view ? QRectF() : view->visibleRect();
}

KMDistanceGuide::ArrowChoice KMDistanceGuide::chooseArrows(const QRectF& V, qreal p) const
{
    ArrowChoice choice;
    const Graphic* lesser = lesserGraphic();
    const Graphic* middle = middleGraphic();
    const Graphic* greater = greaterGraphic();
    if (!lesser || !middle || !greater)
        return choice;
    const QRectF L = lesser->frame();
    const QRectF M = middle->frame();
    const QRectF G = greater->frame();
    const bool vertical = isVertical();
    qreal lo, hi;
    bool greaterFits, lesserFits;
    if (vertical) {
        // lo and hi are where an arrow would run beside the outermost edges. With right edges at
        // 100, 120 and 90 and p = 0.5, hi is 120 + 17 * 0.5 = 128.5, and the greater side fits
        // only if the view reaches past that.
        lo = std::min({L.left(), M.left(), G.left()}) - kSpacingArrowClearance * p;
        hi = std::max({L.x() + L.width(), M.x() + M.width(), G.x() + G.width()}) + kSpacingArrowClearance * p;
        greaterFits = V.x() + V.width() > hi;
        lesserFits = lo > V.left();
    } else {
        lo = std::min({L.top(), M.top(), G.top()}) - kSpacingArrowClearance * p;
        hi = std::max({L.y() + L.height(), M.y() + M.height(), G.y() + G.height()}) + kSpacingArrowClearance * p;
        greaterFits = V.y() + V.height() > hi;
        lesserFits = lo > V.top();
    }
    if (m_rotatedArrowPositions && greaterFits && lesserFits) {
        // The upper gap's arrow goes right and the lower one's left, while a horizontal guide puts
        // its left gap's arrow on top and its right gap's below. The four arrows of two crossing
        // guides thus run clockwise round the middle graphic without sharing a side.
        if (vertical)
            choice = {GreaterSide, hi, LesserSide, lo};
        else
            choice = {LesserSide, lo, GreaterSide, hi};
    } else if (greaterFits && !(lesserFits && m_preferLesserArrowPositions)) {
        // The greater side is the default; the preference for the lesser side counts only where
        // that side fits too.
        choice = {GreaterSide, hi, GreaterSide, hi};
    } else if (lesserFits) {
        choice = {LesserSide, lo, LesserSide, lo};
    } else {
        const qreal centre = vertical ? M.center().x() : M.center().y();
        choice = {ThroughMiddle, centre, ThroughMiddle, centre};
    }
    return choice;
}

void KMDistanceGuide::drawInView(KMAbstractDrawingView* view)
{
    const Graphic* lesser = lesserGraphic();
    const Graphic* middle = middleGraphic();
    const Graphic* greater = greaterGraphic();
    if (m_disabled || !view || !lesser || !middle || !greater)
        return;
    const qreal p = pixelSize(view);
    const ArrowChoice choice = chooseArrows(view->visibleRect(), p);
    startShadowing();
    drawDistanceBetweenGraphic(view, lesser->frame(), middle->frame(), p, choice.first, choice.firstPosition);
    drawDistanceBetweenGraphic(view, middle->frame(), greater->frame(), p, choice.second, choice.secondPosition);
    stopShadowing();
}

qreal KMDistanceGuide::displayedLength(qreal gap, qreal w)
{
    // Keeps the division below from a zero divisor.
    if (w <= 0)
        return gap;
    const qreal magnification = 1 / w;
    return gap - std::remainder(gap, magnification);
}

KMDistanceGuide::GapDrawing KMDistanceGuide::gapDrawing(bool vertical, const QRectF& a, const QRectF& b, qreal w,
                                                       int location, qreal q, QSizeF label)
{
    // Built for a vertical guide (gap along y, arrow at x = q); a horizontal one swaps axes.
    const auto pt = [vertical](qreal across, qreal along) {
        return vertical ? QPointF(across, along) : QPointF(along, across);
    };
    const qreal aNear = vertical ? a.left() : a.top();
    const qreal aFar = vertical ? a.x() + a.width() : a.y() + a.height();
    const qreal bNear = vertical ? b.left() : b.top();
    const qreal bFar = vertical ? b.x() + b.width() : b.y() + b.height();
    const qreal s = vertical ? a.y() + a.height() : a.x() + a.width();
    const qreal e = vertical ? b.top() : b.left();
    // The arrow is snapped across the gap but its ends keep the true edges s and e; the extension
    // lines use snapped copies, so the two can differ by up to half a pixel.
    const qreal qs = snapToPixel(q, w);
    GapDrawing drawing;
    QPainterPath& path = drawing.path;
    const qreal extS = snapToPixel(s, w);
    const qreal extE = snapToPixel(e, w);
    if (location == LesserSide) {
        path.moveTo(pt(qs - kSpacingExtensionOverrun * w, extS));
        path.lineTo(pt(aNear - kSpacingExtensionGap * w, extS));
        path.moveTo(pt(qs - kSpacingExtensionOverrun * w, extE));
        path.lineTo(pt(bNear - kSpacingExtensionGap * w, extE));
    } else if (location == GreaterSide) {
        path.moveTo(pt(aFar + kSpacingExtensionGap * w, extS));
        path.lineTo(pt(qs + kSpacingExtensionOverrun * w, extS));
        path.moveTo(pt(bFar + kSpacingExtensionGap * w, extE));
        path.lineTo(pt(qs + kSpacingExtensionOverrun * w, extE));
    }
    const qreal D = e - s;
    drawing.displayedLength = displayedLength(D, w);
    // The label's extent along the gap, and across it.
    const qreal along = vertical ? label.height() : label.width();
    const qreal across = vertical ? label.width() : label.height();
    if (along <= D - kSpacingLabelRoom * w) {
        // Each half stops one pixel short of the label. With D = 60, along = 12 and w = 1, h is
        // 23: the lines cover 0 to 23 and 37 to 60 from s, and the label 24 to 36.
        const qreal h = (D - along) / 2 - w;
        path.moveTo(pt(qs, s));
        path.lineTo(pt(qs, s + h));
        path.moveTo(pt(qs, e));
        path.lineTo(pt(qs, e - h));
        drawing.labelOrigin = vertical ? QPointF(qs - across / 2, s + h + w) : QPointF(s + h + w, qs - across / 2);
    } else {
        // With too little room the halves meet at the midpoint as one unbroken line, and the label
        // moves beside it: before the arrow for LesserSide, after it otherwise.
        const qreal m = s + D / 2;
        path.moveTo(pt(qs, s));
        path.lineTo(pt(qs, m));
        path.moveTo(pt(qs, e));
        path.lineTo(pt(qs, m));
        const qreal beside = location == LesserSide ? qs - across - kSpacingLabelOffset * w : qs + kSpacingLabelOffset * w;
        drawing.labelOrigin = vertical ? QPointF(beside, m - along / 2) : QPointF(m - along / 2, beside);
    }
    // The sign turns both heads into the gap: barbs lie at s + 8w for the first tip and at e - 8w
    // for the second.
    for (const auto& [tip, inward] : {std::pair<qreal, qreal>{s, 1}, {e, -1}}) {
        path.moveTo(pt(qs - kArrowheadHalfWidth * w, tip + inward * kArrowheadLength * w));
        path.lineTo(pt(qs, tip));
        path.lineTo(pt(qs + kArrowheadHalfWidth * w, tip + inward * kArrowheadLength * w));
    }
    return drawing;
}

void KMDistanceGuide::drawDistanceBetweenGraphic(KMAbstractDrawingView* view, const QRectF& a, const QRectF& b,
                                                 qreal w, int arrowLocation, qreal arrowPosition) const
{
    KMModel* canvas = nullptr;
    for (const Graphic* graphic : {lesserGraphic(), middleGraphic(), greaterGraphic()})
        if (!canvas && graphic)
            canvas = graphic->model();
    QPainter* painter = view ? view->painter() : nullptr;
    if (!canvas || !painter)
        return;
    const bool vertical = isVertical();
    const qreal gap = vertical ? b.top() - (a.y() + a.height()) : b.left() - (a.x() + a.width());
    const qreal length = displayedLength(gap, w);
    const KMScale* scale = canvas->displayScale();
    const QString text = scale ? scale->unitStringForValue(float(length), true) : QString::number(length);
    QFont font;
    // w is the size of a screen pixel in canvas points, so this factor keeps the label equally
    // large on screen at different zooms.
    font.setPointSizeF(kSpacingLabelFontSize * w);
    const QFontMetricsF metrics(font, painter->device());
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    const GapDrawing drawing = gapDrawing(vertical, a, b, w, arrowLocation, arrowPosition, size);
    strokeInView(view, drawing.path, w);
    painter->save();
    painter->setFont(font);
    painter->setPen(guideColor());
    painter->drawText(QRectF(drawing.labelOrigin, size), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}
