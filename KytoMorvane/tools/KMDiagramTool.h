#pragma once
// The diagramming tool: a click on empty canvas grows the diagram by one node in the canvas's
// diagram style, related to the first selected node as its child, sibling, parent or same-rank
// partner (by the modifier keys), connected by lines, centred on the click and dragged on at once.
// A click on a graphic only selects it. The nodes come from the outline sidebar's node creation.
#include "tools/KMTool.h"

#include "AppKit/Cursor.h"
#include "AppKit/Event.h"

class Graphic;

class KMDiagramTool : public KMTool {
public:
    QString label() const override { return QStringLiteral("Diagramming"); }
    QString localizedLabel() const override;
    quint32 toolMask() const override { return 0x1000; }
    QImage image() override;
    bool acceptsMouseMovedEvents() const override { return true; }

    static Cursor diagramSoloCursor();
    static Cursor diagramSiblingCursor();
    static Cursor diagramParentCursor();
    static Cursor diagramChildCursor();
    // The cursor the keys held now and the view's selection call for.
    Cursor cursorForGraphicView(GraphicView* view) override;
    static Cursor cursorForModifiers(ModifierFlags flags, bool hasSelection);
    void mouseMoved(const Event& event, GraphicView* view) override;
    void flagsChanged(const Event& event, GraphicView* view) override;
    // Selects the graphic under the click, or makes the new node and hands it to the move loop;
    // answers the node's graphic (null when only a selection changed or nothing was made).
    void mouseDown(const Event& event, GraphicView* view) override;
    Graphic* createNodeForMouseDown(const Event& event, GraphicView* view);
};
