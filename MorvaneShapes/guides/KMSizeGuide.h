#pragma once
// KMSizeGuide: dimension marks under (or beside) graphics whose width (or height) equals the size
// being dragged; the last graphic's size is the one snapped to.
#include "guides/KMGuide.h"

#include <QSizeF>

class Graphic;
class QPainterPath;

class KMSizeGuide : public KMGuide {
public:
    const QList<Ref<Graphic>>& graphics() const { return m_graphics; }
    bool isForWidth() const { return m_isForWidth; }
    void setSizingWidth(bool width) { m_isForWidth = width; }
    void addGraphic(Graphic* graphic);
    void addGraphics(const QList<Graphic*>& graphics);
    // The frame size of the last graphic (empty without graphics).
    QSizeF guidedSize() const;

    QRectF drawingBoundsInView(KMAbstractDrawingView* view) const override;
    void drawInView(KMAbstractDrawingView* view) override;
    void drawGuidePathForGraphic(KMAbstractDrawingView* view, Graphic* graphic, qreal lineWidth) const;
    // The mark of one frame: width mark under it, height mark right of it.
    static QPainterPath markPath(const QRectF& frame, bool forWidth);

private:
    QList<Ref<Graphic>> m_graphics;
    bool m_isForWidth = false;
};
