#pragma once
// KMRotationGuide: the rotation of the graphic being turned, and of the graphics that share it,
// as an upright radius, the turned radius and an arc between them.
#include "guides/KMGuide.h"

class Graphic;
class QPainterPath;

class KMRotationGuide : public KMGuide {
public:
    explicit KMRotationGuide(Graphic* rotating);
    const QList<Ref<Graphic>>& graphics() const { return m_graphics; }
    void addGraphic(Graphic* graphic);
    void removeAdditionalGraphics();
    bool hasAdditionalGraphics() const { return m_graphics.size() > 1; }

    QRectF drawingBoundsInView(KMAbstractDrawingView* view) const override;
    void drawInView(KMAbstractDrawingView* view) override;
    // One graphic's mark, stroked with the line width.
    void drawGuidePathForGraphic(KMAbstractDrawingView* view, Graphic* graphic, qreal lineWidth) const;
    // The mark's path at pixel size p, and its radius.
    static QPainterPath guidePathForGraphic(const Graphic* graphic, qreal p);
    static qreal markRadius(const Graphic* graphic);

private:
    QList<Ref<Graphic>> m_graphics;
};
