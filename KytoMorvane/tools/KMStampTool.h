#pragma once
// The rubber stamp: picks up a copy of a graphic onto a pasteboard of its own, shared by every
// document window, and places a copy wherever the user clicks. It stamps by posing as the
// information of a drop, so the canvas view's drop code positions, connects and adds each copy
// exactly as it would a dropped one.
#include "tools/KMTool.h"

#include <QPointF>

class Graphic;
class KMModel;
class MorvaneView;
class Pasteboard;

class KMStampTool : public KMTool {
public:
    static const QString RubberStampPasteboardName; // "RubberStampPasteboard"

    QString label() const override { return QStringLiteral("Rubber Stamp"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x20; }
    bool acceptsMouseMovedEvents() const override { return true; }
    bool hasPopup() const override { return true; }
    // The stamp when the pasteboard is full, the pick-up arrow when it is empty.
    QImage image() override;
    static Cursor stampCursor();
    static Cursor stampPickupCursor();
    Cursor cursorForGraphicView(GraphicView* view) override;

    static Pasteboard draggingPasteboard();
    static bool isFull();
    // The pointer's last location, in the view's widget coordinates.
    QPointF draggingLocation() const { return m_stampLocation; }

    // Drop feedback, or the pick-up highlight, for the pointer's location.
    void updateStamp(const Event& event, GraphicView* view);
    void flagsChanged(const Event& event, GraphicView* view) override;
    void mouseMoved(const Event& event, GraphicView* view) override;
    void mouseDown(const Event& event, GraphicView* view) override;
    void popupMenu(QMenu* menu, GraphicView* view) override;
    void clearContents();
    // A press in a stencil's view: nothing is stamped into a stencil there, the clicked graphic
    // is picked up.
    void pickUpFromStencil(const Event& event, MorvaneView* view);

private:
    bool picksUp(ModifierFlags flags) const { return flags.testFlag(ModifierFlag::Option) || !isFull(); }
    void pickUp(QPointF point, GraphicView* view);
    // Puts a copy of graphic on the pasteboard; false, changing nothing, for none or a locked one.
    bool loadStamp(Graphic* graphic, KMModel* canvas);
    void stamp(GraphicView* view, ModifierFlags flags);

    QPointF m_stampLocation;
};
