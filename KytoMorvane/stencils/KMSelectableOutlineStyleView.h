#pragma once
// The diagram-style tile of the pickers: the title under the preview, the preview centred in the
// tile, and a rounded frame round it while its container has it selected. Presses go to the
// container, which selects and tracks.
#include "stencils/KMOutlineStyleView.h"

class KMSelectableOutlineStyleView : public KMOutlineStyleView {
public:
    static constexpr qreal kSelectionLineWidth = 3;     // points
    static constexpr qreal kSelectionCornerRadius = 8;  // points

    explicit KMSelectableOutlineStyleView(QWidget* parent = nullptr);

    // The preview's size centred both ways in the content rectangle, origin rounded down.
    QRectF imageRect() const override;

protected:
    void drawContents(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
};
