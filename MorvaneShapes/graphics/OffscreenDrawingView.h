#pragma once
// A view for drawing into an image on behalf of another view (or of none): it answers the
// image's painter and scale, and takes what the drawing asks of the view (printing, vector and
// PostScript output, gradients, canvas colour) from the view it stands for. Without one, no
// minimum line width applies and no canvas colour is known, as in plain drawing.
#include "graphics/KMAbstractDrawingView.h"

#include <QPainter>

class OffscreenDrawingView : public KMAbstractDrawingView {
public:
    OffscreenDrawingView(QPainter* painter, double pixelsPerPoint, KMAbstractDrawingView* outer = nullptr)
        : m_painter(painter), m_pixelsPerPoint(pixelsPerPoint), m_outer(outer)
    {
    }

    // The view drawn for; null for plain drawing.
    KMAbstractDrawingView* outerView() const { return m_outer; }

    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return m_pixelsPerPoint; }
    double thinnestPossibleLine() const override { return m_outer ? knobScale() : 0.0; }
    bool isPrinting() const override { return m_outer && m_outer->isPrinting(); }
    bool isRenderingVectorGraphics() const override { return m_outer && m_outer->isRenderingVectorGraphics(); }
    bool isEPS() const override { return m_outer && m_outer->isEPS(); }
    bool useOldGradients() const override { return m_outer && m_outer->useOldGradients(); }
    QColor canvasColor() const override { return m_outer ? m_outer->canvasColor() : QColor(); }
    // A drawing that stands in for the outer view's own pass (an image cache of it) carries that
    // pass's antialias shift in its transform; pixel-exact parts of the drawing take it back.
    void setAntialiasShift(QPointF shift) { m_antialiasShift = shift; }
    QPointF antialiasShiftToReverse() const override { return m_antialiasShift; }

private:
    QPainter* m_painter;
    double m_pixelsPerPoint;
    KMAbstractDrawingView* m_outer;
    QPointF m_antialiasShift;
};
