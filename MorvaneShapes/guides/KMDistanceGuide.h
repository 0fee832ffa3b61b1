#pragma once
// KMDistanceGuide: the dragged graphic sits as far from a neighbour as that neighbour from the
// next one, or midway between two neighbours. Names three graphics along one axis (lesser,
// middle, greater) and draws the two equal gaps as dimension arrows labelled with their length.
// Vertical: the graphics are stacked along y and the guide snaps y (the opposite of a position
// guide's sense).
#include "guides/KMPositionGuide.h"

#include "KytoFoundation/KFWeakRef.h"

#include <QPainterPath>
#include <QSizeF>
#include <QString>

class Graphic;

class KMDistanceGuide : public KMPositionGuide {
public:
    // Where a gap's dimension arrow runs: beside the graphics on the lesser side, through the
    // middle graphic's centre, or beside them on the greater side.
    enum ArrowLocation { LesserSide = 0, ThroughMiddle = 1, GreaterSide = 2 };

    // The graphics are held weakly: a layout result arriving during the drag may delete one.
    Graphic* lesserGraphic() const;
    Graphic* middleGraphic() const;
    Graphic* greaterGraphic() const;
    void setLesserGraphic(Graphic* graphic);
    void setMiddleGraphic(Graphic* graphic);
    void setGreaterGraphic(Graphic* graphic);
    // 1 when the graphic is the middle one, else 0 when the lesser one, else 2; after the three
    // graphics are set.
    void setMovingGraphic(Graphic* graphic);
    int movingGraphicPosition() const { return m_movingGraphicPosition; }
    bool isDisabled() const { return m_disabled; }
    bool rotatedArrowPositions() const { return m_rotatedArrowPositions; }
    bool preferLesserArrowPositions() const { return m_preferLesserArrowPositions; }
    // The gap between the lesser and the middle graphic as they stand (0 when one is gone).
    qreal distance() const;

    void modifyBasedOnOtherGuides(const QList<Ref<KMGuide>>& guides) override;
    QRectF drawingBoundsInView(KMAbstractDrawingView* view) const override;
    void drawInView(KMAbstractDrawingView* view) override;
    void drawDistanceBetweenGraphic(KMAbstractDrawingView* view, const QRectF& a, const QRectF& b, qreal lineWidth,
                                    int arrowLocation, qreal arrowPosition) const;

    // What one gap draws: extension lines, dimension line and arrowheads, and where the label
    // goes, for a label of labelSize.
    struct GapDrawing {
        QPainterPath path;
        QPointF labelOrigin; // top-left corner
        qreal displayedLength = 0;
    };
    static GapDrawing gapDrawing(bool vertical, const QRectF& a, const QRectF& b, qreal w, int arrowLocation,
                                 qreal arrowPosition, QSizeF labelSize);
    // The gap length shown: rounded to the nearest multiple of the magnification 1/w.
    static qreal displayedLength(qreal gap, qreal w);
    // Which arrow locations and positions the two gaps take in a view.
    struct ArrowChoice {
        int first = ThroughMiddle;
        qreal firstPosition = 0;
        int second = ThroughMiddle;
        qreal secondPosition = 0;
    };
    ArrowChoice chooseArrows(const QRectF& visible, qreal p) const;

private:
    KFWeakRef<Graphic> m_lesserGraphic;
    KFWeakRef<Graphic> m_middleGraphic;
    KFWeakRef<Graphic> m_greaterGraphic;
    int m_movingGraphicPosition = 0;
    bool m_disabled = false;
    bool m_rotatedArrowPositions = false;
    bool m_preferLesserArrowPositions = false;
};
