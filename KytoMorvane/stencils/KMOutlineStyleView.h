#pragma once
// The tile of a diagram style: the style's 128-point preview of the canvas inside a rounded
// double border, with the title.
#include "stencils/KMAbstractReferenceView.h"

class KMOutlineStyleView : public KMAbstractReferenceView {
public:
    static constexpr qreal kIconSide = 128;     // points
    static constexpr qreal kCornerRadius = 8;   // points

    using KMAbstractReferenceView::KMAbstractReferenceView;
    using KMAbstractReferenceView::heightForWidth;

    // The style's document; null when it cannot be opened.
    GraphDocument* document() const override;
    // The frame of the canvas's graphics; nothing without a canvas.
    QSizeF fullImageSize() const override;
    // The picture a dragged style shows.
    static QImage resourceDragImage();

protected:
    void drawContents(QPainter& painter) override;
};
