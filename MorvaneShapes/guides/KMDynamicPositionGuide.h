#pragma once
// KMDynamicPositionGuide: a smart-guide line through the matching edges or centres of other
// graphics, with a mark at each graphic's centre. All such guides of one orientation in a drag
// step merge into the first; the absorbed ones are disabled and draw nothing.
#include "guides/KMPositionGuide.h"

class Graphic;
class QPainterPath;

class KMDynamicPositionGuide : public KMPositionGuide {
public:
    KMDynamicPositionGuide() = default;
    // The graphics along the line, sorted by frame origin along it; empty once disabled.
    const QList<Ref<Graphic>>& graphics() const { return m_graphics; }
    // Inserts at the sorted place unless already held (nothing once disabled).
    void addGraphic(Graphic* graphic);
    void disable();
    bool isDisabled() const { return m_disabled; }

    void modifyBasedOnOtherGuides(const QList<Ref<KMGuide>>& guides) override;
    void drawInView(KMAbstractDrawingView* view) override;
    // The path drawInView strokes, at pixel size p (empty once disabled).
    QPainterPath guidePath(qreal p) const;

private:
    QList<Ref<Graphic>> m_graphics;
    bool m_disabled = false;
};
