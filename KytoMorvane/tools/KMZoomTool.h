#pragma once
// The tool that zooms: a click doubles the zoom (Option halves it, Shift keeps it) keeping the
// clicked point under the pointer, and a dragged rectangle zooms so that it fills the window.
#include "tools/KMTool.h"

#include <QRectF>

class ZoomScrollView;

class KMZoomTool : public KMTool {
public:
    // A press and release closer than this (horizontal plus vertical window distance) is a click.
    static constexpr double kClickDistance = 5;

    QString label() const override { return QStringLiteral("Zoom"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x40; }
    bool isReadOnly() const override { return true; }
    QImage image() override;

    static Cursor zoomInCursor();
    static Cursor zoomNoneCursor();
    static Cursor zoomOutCursor();
    Cursor cursorForGraphicView(GraphicView* view) override;
    void flagsChanged(const Event& event, GraphicView* view) override;
    // Back to 100 %; the mode controller then returns to the selection tool.
    bool performToolDoubleClickActionForGraphicView(GraphicView* view) override;
    void mouseDown(const Event& event, GraphicView* view) override;

    // The zoom at which a rubber rectangle fills the visible area visible (at zoom), on whole
    // hundredths, within the limits.
    static double zoomForRubberband(const QRectF& rubberband, const QRectF& visible, double zoom);

private:
    static void keepPointUnderPointer(GraphicView* view, QPointF canvasPoint, QPointF pointerInView);
};
