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
};
