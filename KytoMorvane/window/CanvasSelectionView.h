#pragma once
// The miniature of a canvas on which the action pane's jumps pick their target: a graphic (the
// one under the pointer), a point (a cross hair that follows the pressed mouse) or a rectangle
// (drawn out, or moved by dragging inside it). The delegate hears of every pick.
#include "window/KMPresentationView.h"

class CanvasSelectionView;

class CanvasSelectionViewDelegate {
public:
    virtual ~CanvasSelectionViewDelegate() = default;
    virtual void canvasSelectionDidChange(CanvasSelectionView* view) = 0;
};

class CanvasSelectionView : public KMPresentationView {
public:
    // Graphics under the pointer within this distance count as hit.
    static constexpr qreal kPickPadding = 5;     // points
    static constexpr qreal kPointCircleRadius = 3; // screen pixels
    static constexpr qreal kPickAlpha = 0.75;
    static constexpr qreal kGraphicOutlineWidth = 6; // screen pixels

    explicit CanvasSelectionView(const QRectF& frame = QRectF(0, 0, 100, 100), QWidget* parent = nullptr);

    CanvasSelectionViewDelegate* canvasDelegate() const { return m_delegate; }
    void setCanvasDelegate(CanvasSelectionViewDelegate* delegate) { m_delegate = delegate; }

    bool inPointMode() const { return m_inPointMode; }
    bool inGraphicMode() const { return m_inGraphicMode; }
    QRectF selectedRect() const { return m_selectedRect; }
    QPointF selectedPoint() const { return m_selectedRect.topLeft(); }
    void setSelectedRect(const QRectF& rect);
    void setSelectedPoint(QPointF point);
    void setSelectedGraphic(Graphic* graphic) override;
    // The middle of the pick: the graphic's centre (the visible middle without one), the
    // rectangle's centre, or the point.
    QPointF centerPointOfSelection() const;

    void mouseDown(const Event& event) override;
    void mouseMoved(const Event& event) override;
    // The miniature neither pages, nor hides the pointer, nor keeps undo from the pane.
    void mouseUp(const Event& event) override { Q_UNUSED(event); }
    void keyDown(const Event& event) override { Q_UNUSED(event); }
    void initHideCursor() override {}
    bool respondsToAction(const QString& action) const override
    {
        Q_UNUSED(action);
        return false;
    }
    void drawRect(const QRectF& rect) override;
    // The pointer's shape at a view point: the creation cross over the canvas outside graphic
    // mode, the arrow over a picked rectangle (which may be moved) and elsewhere.
    Qt::CursorShape cursorShapeAtPoint(QPointF point) const;

protected:
    void keyPressEvent(QKeyEvent* event) override { QWidget::keyPressEvent(event); }

private:
    void resetCursorRects(QPointF point);
    void tellDelegate();

    CanvasSelectionViewDelegate* m_delegate = nullptr; // not owned: the pane
    QRectF m_selectedRect;
    bool m_inPointMode = true;
    bool m_inGraphicMode = true;
};
