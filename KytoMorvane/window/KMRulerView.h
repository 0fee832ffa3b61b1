#pragma once
// The rulers of a canvas scroll view: the platform ruler drawn on the light ground that the style
// bar and the rulers' corner share, with a light grey edge towards the canvas.
#include "AppKit/RulerView.h"

#include <QColor>

class KMRulerView : public RulerView {
public:
    KMRulerView(Orientation orientation, QWidget* parent = nullptr);

    // The ground of the rulers, the corner view and the style bar.
    static QColor rulerViewBackgroundColor();

    // Markers stand 15 points into the scale and take no room of their own: the rulers keep the
    // thickness they were given whatever markers a client shows.
    qreal baselineLocation() const override;
    qreal thicknessRequiredByMarker(const RulerMarker& marker) const override;
    // The whole ruler is redrawn first: markers that lay over the scale leave no trace.
    void setMarkers(const QList<RulerMarker>& markers) override;
};
