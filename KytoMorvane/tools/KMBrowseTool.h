#pragma once
// The tool that follows the click actions of graphics: the graphic whose action a click would
// run is highlighted as the pointer moves, and a click runs it. It changes nothing, so it serves
// read-only documents too.
#include "tools/KMTool.h"

#include <QPointF>

class KMBrowseTool : public KMTool {
public:
    static constexpr int kBrowseHighlightMode = 4;

    QString label() const override { return QStringLiteral("Browse"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x80; }
    bool isReadOnly() const override { return true; }
    bool acceptsMouseMovedEvents() const override { return true; }
    QImage image() override;
    Cursor cursorForGraphicView(GraphicView* view) override;

    // point: in the view's widget coordinates.
    void updateForMousePoint(QPointF point, GraphicView* view);
    void mouseMoved(const Event& event, GraphicView* view) override;
    void mouseDown(const Event& event, GraphicView* view) override;
    void becomeActiveToolInView(GraphicView* view) override;
};
