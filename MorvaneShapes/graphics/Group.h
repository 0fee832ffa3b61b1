#pragma once
// The composite graphic: an ordered list of members, front to back (index 0 front-most, drawn
// last), that move, resize, rotate, flip, draw and archive as one. Its bounds follow from its
// members and are stored without undo: every change that moves them is itself undoable. It is
// the base of subgraphs and tables, and, made virtual, the stand-in for a multiple selection.
#include "graphics/KMMagneticGraphic.h"

#include "AppKit/BezierPath.h"

#include <QList>
#include <QSet>

#include <cstdint>

class KMModel;

class Group : public KMMagneticGraphic {
public:
    // The argument applyFunctionToGraphics passes on the call after a group's members.
    static inline void* const kAfterMembers = reinterpret_cast<void*>(std::uintptr_t{1});

    Group();
    ~Group() override;

    QString graphicType() const override;
    Group* asGroup() override { return this; }
    const Group* asGroup() const override { return this; }

    // ---- Grouping ----------------------------------------------------------------------------
    // The given graphics that may be grouped together, in the given order: a graphic that
    // cannot group with the others is dropped, and so is everything hanging on it by a line.
    static QList<Graphic*> groupableGraphics(const QList<Graphic*>& graphics);
    // A new group of the groupable graphics, in their container's order, placed at the index of
    // the front-most of them; null when nothing is groupable. The graphics must share one
    // container (one group, or the top level of one canvas), each given once and none null:
    // std::invalid_argument otherwise, before anything changes. Every step registers its own
    // undo; the caller names the action.
    static Ref<Group> groupGraphics(const QList<Graphic*>& graphics) { return groupGraphicsAs<Group>(graphics); }
    template <typename G>
    static Ref<G> groupGraphicsAs(const QList<Graphic*>& graphics)
    {
        Ref<G> made;
        groupInto(graphics, [&made] {
            made = Graphic::create<G>();
            return Ref<Group>(made.get());
        });
        return made;
    }
    // Dissolves the group into its container in its place; answers the former members (in
    // member order inside a group, back-most first at the top level).
    virtual QList<Ref<Graphic>> ungroup();
    virtual bool canHaveSingleMember() const { return false; }
    virtual bool containedGraphicShouldImplicitlyDelete(Graphic* member) const;

    // ---- Membership --------------------------------------------------------------------------
    // The members, front to back (subgraphs answer only the visible ones).
    virtual QList<Ref<Graphic>> graphics() const { return m_graphics; }
    QList<Ref<Graphic>> allHiddenAndUnhiddenGraphics() const { return m_graphics; }
    QList<Graphic*> memberGraphics() const override;
    // Replaces the members in one undo group.
    void setGraphics(const QList<Ref<Graphic>>& graphics);
    virtual void willSetGraphicsTo(const QList<Ref<Graphic>>& graphics);
    virtual void didSetGraphicsFrom(const QList<Ref<Graphic>>& old, const QSet<Graphic*>& removed);
    void addGraphic(const Ref<Graphic>& graphic);
    void removeGraphic(Graphic* member) override;
    virtual void replaceGraphic(Graphic* member, const Ref<Graphic>& replacement);
    void deleteGraphic() override;
    void setLayer(KMLayer* layer) override;
    KMModel* model() const override;
    bool isVirtual() const { return m_isVirtual; }
    bool isDeletingGroup() const { return m_deletingGroup; }
    void setIsVirtual(bool isVirtual) { m_isVirtual = isVirtual; }
    void setVirtualModel(KMModel* model); // not retained
    qsizetype indexOfMember(const Graphic* graphic) const;

    // ---- Connections -------------------------------------------------------------------------
    bool onlyConnectToTheGroup() const { return m_onlyConnectToTheGroup; }
    void setOnlyConnectToTheGroup(bool flag);
    Graphic* canConnectAtPoint(QPointF point, qint32* targetInfo, float knobScale, qreal padding) override;
    void addConnectedLinesToSet(QSet<Graphic*>& set, bool outgoing) const override;

    // ---- Recursive visits --------------------------------------------------------------------
    void didChangeAll() override;
    void addRelativesToArray(QList<Graphic*>& array) override;
    void addAncestorsToArray(QList<Graphic*>& array) override;
    void addDescendentsToArray(QList<Graphic*>& array) override;
    void propagateUngroupable(const QSet<Graphic*>& candidates, QSet<Graphic*>& rejected) override;
    // The number of leaf graphics inside, at any depth.
    int childCount() const;
    bool isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const override;
    void addEditableText(QList<TextArea*>& texts) override;
    void addText(QList<TextArea*>& texts) override;
    void changeFont(FontChangeSender& sender) override;
    void changeAttributes(FontChangeSender& sender) override;
    void changeTextColor(const QColor& color) override;
    void updateDisplayContentsForModel(KMModel* model) override;
    void allowNotifications() override;
    void disallowNotifications() override;
    bool containsAppleScript() const override;
    void stripAppleScript() override;
    void getUID() override;
    void convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to) override;
    // function(group, null), every member's visit, function(group, kAfterMembers).
    void applyFunctionToGraphics(GraphicFunction function, void* context) override;
    QString shortHumanReadableDescription() const override;

    // ---- Archive -----------------------------------------------------------------------------
    // Adds "Graphics" (member archives, front-most first) and "GroupConnect" ("YES" when set).
    QVariantMap propertyListRepresentation(KMExportContext* context) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context) override;
    // Members that are not lines first, then lines, so that lines find complete targets.
    void restoreFromArchiveWithContext(KMImportContext* context) override;
    void restoreArchivedJump(const QList<Ref<KMModel>>& models) override;
    void restoreArchivedLayerActionLink(KMImportContext* context) override;
    void drawLinkInView(KMAbstractDrawingView* view, bool recurse = true) override;

    // ---- Geometry ----------------------------------------------------------------------------
    bool isBoundsComputed() const override { return true; }
    // The bounds, in the group's own axes, that the given members give; zero for none.
    QRectF computeBoundsWithGraphics(const QList<Ref<Graphic>>& graphics) const;
    // The same over graphics the caller holds: a frame fitted round thousands of graphics then
    // counts no reference up and down on each.
    QRectF computeBoundsWithMembers(const QList<Graphic*>& graphics) const;
    void forceRecomputeBounds() override;
    QSizeF naturalSizeIfFree() const override;
    // Stores new bounds and moves and scales every member along the group's axes; a size below
    // the minimum is refused, not clamped.
    void reallySetBounds(const QRectF& bounds) override;
    virtual void updateChildrenAfterSettingBoundsFrom(const QRectF& old);
    void reallySetRotation(float degrees) override;
    void flipHorizontally() override;
    void flipVertically() override;
    bool canRotate() const override;
    bool isManipulatingBounds() const override;
    void startBoundsManipulation() override;
    void stopBoundsManipulation() override;
    void startManipulationByGroup() override;
    void stopManipulationByGroup() override;
    void saveBoundInfo() override;
    QRectF containedGraphicWillChangeBounds(Graphic* member, const QRectF& bounds, float rotation) override;
    void containedGraphicDidChangeBounds(Graphic* member) override;
    bool containedGraphicCanRotate(Graphic* member) const override;
    // The outline: the bounds turned by the rotation.
    void resetPath() override;
    BezierPath* solidPath() override { return &m_solidPath; }

    // ---- Drawing -----------------------------------------------------------------------------
    QRectF computeDrawingBounds() override;
    QRectF computeDrawingBoundsWithoutShadow() override;
    QRectF highlightPathBounds() override;
    void drawInView(KMAbstractDrawingView* view) override;
    void drawShadowInView(KMAbstractDrawingView* view) override;
    void drawMagnetsInView(KMAbstractDrawingView* view) override;
    // Not cached when a line inside hops over others, or a member refuses caching.
    bool shouldCache() const override;
    bool shouldCacheHighlight() const override { return true; }
    // With onlyConnectToTheGroup the outline; else the members' outlines, last member first.
    BezierPath presentationHighlightBezierPath() override;
    // The members' outlines with the group's outline; the outline alone when they have none.
    BezierPath selectionHighlightPath() override;

    // ---- Hit testing -------------------------------------------------------------------------
    static constexpr qreal kFirstLevelHitPadding = 5; // points
    static constexpr qreal kDoubleClickPadding = 1;   // points
    Graphic* hitGraphic(QPointF point, qreal padding) const override;
    Graphic* firstLevelHitGraphic(QPointF point) const;
    bool isHitByPoint(QPointF point, qreal padding) const override;
    bool intersectsRect(const QRectF& rect) override;
    bool textClick(QPointF point, KMAbstractDrawingView* view) override;
    bool doubleClick(QPointF point, KMAbstractDrawingView* view) override;

private:
    static void groupInto(const QList<Graphic*>& graphics, const std::function<Ref<Group>()>& make);
    void setMembersDirectly(const QList<Ref<Graphic>>& graphics);
    void flip(bool horizontal);
    template <typename Members>
    QRectF boundsOfMembers(const Members& graphics) const;

    QList<Ref<Graphic>> m_graphics;
    BezierPath m_solidPath;
    KFWeakRef<KMModel> m_virtualModel;
    bool m_isVirtual = false;
    bool m_onlyConnectToTheGroup = false;
    bool m_deletingGroup = false;
};
