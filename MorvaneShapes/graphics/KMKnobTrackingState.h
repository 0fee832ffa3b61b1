#pragma once
// The record one handle drag passes from step to step: which handle, what the drag started from
// and what the modifier keys ask for. Subclasses that resize in their own way read the same.
#include <QPointF>
#include <QSizeF>
#include <QtGlobal>

class KMGuideCache;

struct KMKnobTrackingState {
    // The handle being dragged (1 to 8); rewritten when the drag crosses the opposite edge.
    quint32 knob = 0;
    // The size when the drag started (zero while creating): the base of the tip's percentages.
    QSizeF originalSize;
    // The centre when the drag started (the mouse-down point while creating): the fixed point
    // of a resize about the centre.
    QPointF anchorPoint;
    bool fromCenter = false;  // Option: resize symmetrically about anchorPoint
    bool keepAspect = false;  // Shift: keep the ratio the bounds had when the drag opened
    bool sizeOnlyTip = false; // the tip shows sizes without percentages (creation)
    // The size when the drag started; a tip value equal to it is written for editing.
    QSizeF startSize;
    // The smart-guide cache of the drag, kept by the loop; none: no guides.
    KMGuideCache* guideCache = nullptr;
};
