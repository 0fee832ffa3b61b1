#pragma once
// A split view with a 5-point divider drawn as two hairlines and a small grip, for panes that sit
// close together (sidebars, the stencil browser's panes).
#include "KytoAppKit/KASplitView.h"

class QPainter;

class KMThinSplitView : public KASplitView {
    Q_OBJECT
public:
    static constexpr int kDividerThickness = 5; // points

    explicit KMThinSplitView(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);

    int dividerThickness() const override { return kDividerThickness; }
    // Draws the divider occupying rect (in the split view's coordinates): hairlines along both of
    // its long edges across the whole view, and a grip in its middle.
    void drawDividerInRect(QPainter& painter, const QRectF& rect) const;

protected:
    QSplitterHandle* createHandle() override;
};
