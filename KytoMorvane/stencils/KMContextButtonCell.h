#pragma once
// The stencil browser's action button: its image at the left and a small arrow at the right edge
// that says a menu opens.
#include <QImage>
#include <QStyleOptionToolButton>
#include <QToolButton>

class KMContextButtonCell : public QToolButton {
public:
    static constexpr qreal kImageX = 4;        // points from the left edge
    static constexpr qreal kArrowRightGap = 3; // points from the right edge
    static constexpr qreal kArrowDrop = 5;     // points below the image frame's top

    using QToolButton::QToolButton;

    // The arrow image "ContextArrow".
    static QImage contextArrow();
    // Where the image and the arrow go for a button of the given bounds.
    static QRectF imageFrame(const QRectF& frame);
    static QPointF arrowOrigin(const QRectF& bounds, const QRectF& imageFrame, QSizeF arrowSize);
    // Draws button as this cell draws: its bezel, its image at the left, the arrow at the right.
    // option: the button's own style option (initStyleOption).
    static void drawButton(QToolButton& button, QStyleOptionToolButton option);

protected:
    void paintEvent(QPaintEvent* event) override;
};
