#pragma once
// The tile of a template: the first canvas of the template document, rendered once into a
// preview at most 128 points on its longer side, under a soft shadow, with the title.
#include "stencils/KMAbstractReferenceView.h"

class KMTemplateView : public KMAbstractReferenceView {
public:
    static constexpr qreal kPreviewSide = 128;      // points, the preview's longer side at most
    static constexpr qreal kThinnestPreviewLine = 0.25; // points, so small previews stay legible
    static constexpr qreal kShadowBlur = 8;         // points
    static constexpr QPointF kShadowOffset{0, 2};   // points, downwards in the flipped tile

    using KMAbstractReferenceView::KMAbstractReferenceView;
    using KMAbstractReferenceView::heightForWidth;

    // The template's document; null when it cannot be opened.
    GraphDocument* document() const override;
    // The canvas size; nothing for a template that cannot be opened.
    QSizeF fullImageSize() const override;
    // The part of the canvas, from its origin, that the preview shows.
    virtual QSizeF minCanvasSize() const { return fullImageSize(); }
    // Renders the preview when there is none; the canvas's diagram style stands in for a canvas
    // without graphics.
    QImage image() override;

protected:
    void drawContents(QPainter& painter) override;
};
