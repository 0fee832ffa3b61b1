#pragma once
// The tool that edits the magnets of graphics on the canvas: a click on an outline adds a magnet
// there and drags it into place, a click on a magnet drags it, Option- or Shift-click deletes it.
// A dragged magnet snaps to the quarter lines of the frame and to the lines through the other
// magnets, showing guides; Command drags without snapping. Each edit is one undo step.
#include "tools/KMTool.h"

#include "KytoFoundation/Ref.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class ConnectionMagnet;

class KMMagnetTool : public KMTool {
public:
    // How far a snap reaches, in points.
    static constexpr qreal kSnapDistance = 4;
    static constexpr int kMagnetHighlightMode = 2;
    // The puff of smoke a deleted magnet goes up in, in points.
    static constexpr QSizeF kPuffSize{20, 20};

    QString label() const override { return QStringLiteral("Magnet"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x800; }
    QImage image() override;
    bool acceptsMouseMovedEvents() const override { return true; }
    Cursor cursorForGraphicView(GraphicView* view) override;
    void flagsChanged(const Event& event, GraphicView* view) override;

    // The graphic whose outline or magnet lies under point: the first exact hit in order, else
    // the last within the padding; its target information (0 the outline, n magnet n) in targetInfo.
    static Graphic* connectionUnderPoint(QPointF point, const QList<Graphic*>& graphics, qint32* targetInfo, float knobScale);
    void mouseMoved(const Event& event, GraphicView* view) override;
    void mouseDown(const Event& event, GraphicView* view) override;

    // The point snapped to the frame's quarter lines or to the other magnets (all but the one at
    // excluded), with the guides that show it added to the view (when there is one).
    static QPointF guidePointForMagnets(const QList<Ref<ConnectionMagnet>>& magnets, qsizetype excluded, QPointF point,
                                        const QRectF& frame, GraphicView* view);
    // The offset from point to the nearest crossing of the frame's quarter lines.
    static QPointF guideDeltaForFrame(const QRectF& frame, QPointF point);
};
