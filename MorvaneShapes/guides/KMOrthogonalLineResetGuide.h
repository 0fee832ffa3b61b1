#pragma once
// KMOrthogonalLineResetGuide: the route an orthogonal line would take if its middle bar became
// automatic again.
#include "guides/KMGuide.h"

class LineGraphic;
class QPainterPath;

class KMOrthogonalLineResetGuide : public KMGuide {
public:
    explicit KMOrthogonalLineResetGuide(LineGraphic* line);
    ~KMOrthogonalLineResetGuide() override;
    LineGraphic* line() const { return m_line.get(); }

    QRectF drawingBoundsInView(KMAbstractDrawingView* view) const override;
    void drawInView(KMAbstractDrawingView* view) override;
    // The previewed route; empty when the line has no automatic bar position (-1).
    QPainterPath guidePath() const;

private:
    Ref<LineGraphic> m_line;
};
