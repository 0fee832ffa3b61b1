#pragma once
// KMGuide: a snapping guide shown while graphics are moved, resized or rotated, or a ruler guide.
// It carries the offset that snaps the dragged frame onto it, draws itself in a view, reports the
// area its drawing touches and may merge with or give way to the other guides of one drag step.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

class KMAbstractDrawingView;
class QPainterPath;

class KMGuide : public KFObject {
public:
    // Every dimension arrowhead of the guides: its length along the line and half its width.
    static constexpr qreal kArrowheadLength = 8;    // points (pixels for equal-spacing guides)
    static constexpr qreal kArrowheadHalfWidth = 2; // points (pixels for equal-spacing guides)

    QPointF delta() const { return m_delta; }
    void setDelta(QPointF delta) { m_delta = delta; }
    // Lets the guide merge with or give way to the other guides of the step (all of them, this
    // one included); nothing in the base class.
    virtual void modifyBasedOnOtherGuides(const QList<Ref<KMGuide>>& guides) { Q_UNUSED(guides); }
    // The area, in canvas points, that drawInView touches.
    virtual QRectF drawingBoundsInView(KMAbstractDrawingView* view) const
    {
        Q_UNUSED(view);
        return {};
    }
    virtual void drawInView(KMAbstractDrawingView* view) { Q_UNUSED(view); }
    // The colour of the guide's class: light blue for every smart guide.
    virtual QColor guideColor() const { return smartGuideColor(); }
    static QColor smartGuideColor();
    // Called round the strokes of the dynamic and equal-spacing guides; they do nothing.
    static void startShadowing() {}
    static void stopShadowing() {}

    // The width of one screen pixel in canvas points (1 without a view).
    static qreal pixelSize(const KMAbstractDrawingView* view);
    // v moved to the nearest multiple of the pixel size p.
    static qreal snapToPixel(qreal v, qreal p);
    // The union that ignores rectangles without width or height.
    static QRectF unite(const QRectF& a, const QRectF& b);

protected:
    // Strokes path in the guide colour with the given line width.
    void strokeInView(KMAbstractDrawingView* view, const QPainterPath& path, qreal width) const;

private:
    QPointF m_delta;
};
