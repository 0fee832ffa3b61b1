#pragma once
// The table's own handles on the canvas: grid-marked images at the middles of the edges, whose
// drags add or remove whole rows and columns, and ordinary corner handles that resize the table
// as a group does, with the fixed grid line following a drag that passes the opposite corner.
#include "graphics/TableGroup.h"

#include "KytoFoundation/Ref.h"

class Image;

class TableGroupCanvasHandles : public TableGroupHandles {
public:
    // Installs the one instance into the table class, once per process.
    static void install();

    void drawHandlesInView(TableGroup& table, KMAbstractDrawingView* view) override;
    void updateGraphicByTrackingKnob(TableGroup& table, KMKnobTrackingState* state, QPointF point,
                                     KMAbstractDrawingView* view) override;
    // "OutlineTableChit": made once per process and kept.
    QImage outlineImageChit() override;

    // Each made once per process and kept: 7 × 7 (5 × 5 small) points.
    static Ref<Image> resizeHandle();
    static Ref<Image> smallResizeHandle();
    static Ref<Image> pressedHandle();
    static Ref<Image> smallPressedHandle();

private:
    static void trackCorner(TableGroup& table, KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view,
                            qint32 x, qint32 y);
    static void trackEdge(TableGroup& table, KMKnobTrackingState* state, QPointF point, qint32 x, qint32 y);
};
