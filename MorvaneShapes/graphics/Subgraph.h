#pragma once
// A group drawn as a framed box: its last, back-most member is a background shape that frames the
// other members with margins and carries the title. Collapsed, it shows the background alone at
// a stored size, and lines from outside that end inside it end on the background instead.
#include "graphics/Group.h"

class ShapedGraphic;

class Subgraph : public Group {
public:
    static constexpr QSizeF kInitialCollapsedSize{100, 50};
    static constexpr qreal kBackgroundOutset = 9; // points around the members' frames at first

    Subgraph();

    QString archiveClassName() const override { return QStringLiteral("Group"); }

    // A new subgraph of the groupable graphics with a new background titled "Subgraph"; null when
    // nothing is groupable. The caller names the undo step.
    static Ref<Subgraph> groupGraphics(const QList<Graphic*>& graphics);
    // Dissolves the subgraph into its container; answers the former members without the
    // background, which goes with the subgraph.
    QList<Ref<Graphic>> ungroup() override;

    // ---- Roles of the members ----------------------------------------------------------------
    Graphic* backgroundGraphic() const;
    // Every member but the background, whatever the collapse.
    QList<Ref<Graphic>> subGraphics() const;
    // Collapsed: the background alone.
    QList<Ref<Graphic>> graphics() const override;
    const Graphic* subgraphBackground() const override { return backgroundGraphic(); }
    Graphic* collapsedBackground() const override { return m_isCollapsed ? backgroundGraphic() : nullptr; }

    // The first of the subGraphics that is a line, a subgraph, or a shaped graphic (else the
    // first of them): the representatives whose styles stand for their roles.
    Graphic* findALine() const;
    Graphic* findASubGraph() const;
    Graphic* findAShapeOrTable() const;

    // ---- Styles by role: background, lines, other graphics, nested subgraphs ---------------
    bool canApplyStyle(const QVariantMap& styleDictionary) const override;
    void applyStyle(const QVariantMap& styleDictionary) override;
    void addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const override;
    // Another subgraph with a similar background and, where both have one, similar
    // representatives of each role.
    bool isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const override;

    // ---- Collapse ----------------------------------------------------------------------------
    bool isCollapsed() const { return m_isCollapsed; }
    QSizeF collapsedSize() const { return m_collapsedSize; }
    // Undoable, each by the other; nothing (and no undo) when already in that state.
    void collapse();
    void expand();
    bool isAncestorCollapsed() const;
    // Whether graphic lies inside this subgraph at any depth (not the subgraph itself).
    bool isGraphicDescended(const Graphic* graphic) const;

    // ---- Margins and bounds ------------------------------------------------------------------
    QSizeF topLeftMargins() const { return m_topLeftMargins; }         // left, top
    QSizeF bottomRightMargins() const { return m_bottomRightMargins; } // right, bottom
    void setTopLeftMarginsAndBottomRightMargins(QSizeF topLeft, QSizeF bottomRight);
    // The bounds of the members that are not lines.
    QRectF nonLineBounds() const;
    void forceRecomputeBounds() override;
    void containedGraphicDidChangeBounds(Graphic* member) override;
    void resetConnections() override;
    // The inherited undo of bounds and rotation, and of the margins a handle drag changes.
    void saveBoundInfo() override;
    // The position of every member, each restored on its own.
    void saveUndoPositionState() override;
    // Expanded with members, a handle drag widens or narrows the margins on the dragged sides
    // (both opposite sides with Option) instead of scaling the members.
    void updateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view) override;
    // Lines of the containers out to the canvas that end inside are told their target moved.
    void resetExternalConnections();

    // ---- Archive -----------------------------------------------------------------------------
    QVariantMap propertyListRepresentation(KMExportContext* context) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context) override;

private:
    static Ref<ShapedGraphic> newBackground(const QRectF& bounds);

    bool m_isCollapsed = false;
    bool m_settingBackground = false; // the background takes the recomputed bounds
    QSizeF m_collapsedSize = kInitialCollapsedSize;
    QSizeF m_topLeftMargins{9, 25};
    QSizeF m_bottomRightMargins{9, 9};
};
