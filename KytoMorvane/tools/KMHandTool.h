#pragma once
// The tool that scrolls the canvas by dragging it. The mode controller also hands it the presses
// of the other mouse buttons whatever tool is current.
#include "tools/KMTool.h"

class KMHandTool : public KMTool {
public:
    QString label() const override { return QStringLiteral("Hand"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x100; }
    bool isReadOnly() const override { return true; }
    QImage image() override;
    static Cursor handCursor() { return Cursor::openHandCursor(); }
    static Cursor closedHandCursor() { return Cursor::closedHandCursor(); }
    Cursor cursorForGraphicView(GraphicView* view) override;

    // Scrolls until the button that began the drag comes up again.
    void handScroll(const Event& event, GraphicView* view);
    void mouseDown(const Event& event, GraphicView* view) override { handScroll(event, view); }
    void otherMouseDown(const Event& event, GraphicView* view) override { handScroll(event, view); }
};
