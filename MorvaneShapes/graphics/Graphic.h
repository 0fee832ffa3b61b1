#pragma once
// The root of everything placed on a canvas: identity, geometry, style, change counters, and the
// change protocol (willChange / didChange) through which every edit reaches the enclosing group,
// the canvas and, through the canvas's notifications, the views and inspectors.
//
// Ownership of the canvas object graph (the one rule every class here follows):
//   owning (Ref<T>)                          not owning
//   document   -> its canvases               graphic -> its layer        (KFWeakRef)
//   canvas     -> its layers, clones and     graphic -> its group        (KFWeakRef)
//                 graphics (KMGraphicList)   layer   -> its canvas       (KFWeakRef)
//   group      -> its members                canvas  -> its document     (KFWeakRef)
//   graphic    -> its style, prototype
//   undo entry -> every object it touches    clone   -> its master layer (KFWeakRef)
//                                            master  -> dependents       (KFWeakRef)
//                                            selection -> its members    (KFWeakRef, by identity)
//                                            selection -> its canvas     (KFWeakRef)
//                                            canvas  -> graphics by ID   (KFWeakRef)
//                                            style   -> its graphic      (KFWeakRef)
// A weak reference reads as null once its object is gone, so no back pointer can dangle; owners
// still clear the back pointers they set when they let go (a canvas takes its graphics off their
// layers), so that a graphic that outlives its canvas is simply off any canvas.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QVariant>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

class AttributedString;
class Connection;
class FontChangeSender;
class Color;
class GraphDocument;
class Group;
class Image;
class KMExportContext;
class KeptGraphicArchive;
class KMAngledPositionGuide;
class KMGuide;
class KMGuideCache;
class KMImportContext;
class KFDictionaryReader;
class KAColorProfile;
class KMLayer;
struct KMKnobTrackingState;
struct Event;
class QMenu;
class LinelikeConnectingGraphic;
class Link;
class BezierPath;
class QBrush;
class QColor;
class QPainter;
class QTransform;
class TextArea;
class TextPositionStyleElement;
class KMModel;
class MorvaneStyle;
class KMAbstractDrawingView;
class UndoManager;
struct KMGraphicListChunk;

// Change bits of didChange (several may be combined).
enum GraphicChangeBits : qint32 {
    GraphicChangedNothingDrawn = 0x0, // a property that is not drawn geometry
    GraphicChangedAll = 0x1,          // everything drawn: drawing, shadow and path counters
    GraphicChangedOffset = 0x2,       // the origin moved: offset counter
    GraphicChangedShadow = 0x4,       // the shadow must be redrawn: shadow counter
    GraphicChangedShadowOffset = 0x8, // only the shadow's offset: shadow offset counter
    GraphicChangedStructure = 0x10,   // connections or membership: the canvas records it
    GraphicChangedDrawing = 0x20,     // drawing changed, outline unchanged: drawing counter
    GraphicChangedPath = 0x40,        // outline changed only: path counter
};

class Graphic : public KFObject {
public:
    Graphic();
    ~Graphic() override;
    Graphic(const Graphic&) = delete;
    Graphic& operator=(const Graphic&) = delete;

    // Identity.
    qint32 uniqueID() const { return m_uniqueID; }
    void setUniqueID(qint32 uniqueID) { storeUniqueID(uniqueID); } // as given (loading)
    // Asks the canvas for an identifier (keeping this one when it is free) and stores it.
    virtual void getUID();
    virtual QString graphicType() const;
    virtual QString archiveClassName() const { return graphicType(); }
    QString shortDescription() const;

    // Place on a canvas.
    KMLayer* layer() const;
    virtual void setLayer(KMLayer* layer);
    virtual KMModel* model() const;
    GraphDocument* graphDocument() const;
    UndoManager* undoManager() const; // null off a canvas: nothing is registered

    // The enclosing group (not retained: the group owns its members); null at the top level.
    // Always a Group; typed as Graphic so that this header needs no subclass.
    virtual Graphic* group() const;
    void setGroupPointer(Graphic* group) { m_group = group; }
    // The members of a group, front to back (empty for graphics that are not groups); the canvas
    // walks them for identifiers.
    virtual QList<Graphic*> memberGraphics() const { return {}; }
    // This graphic as a group, or null. Drawing and hit testing ask it of every graphic, where a
    // failing dynamic_cast through the deep class hierarchy would cost a thousand instructions.
    virtual Group* asGroup() { return nullptr; }
    virtual const Group* asGroup() const { return nullptr; }

    // Style. A graphic made to read an archive makes its default style on first use: most shapes
    // of a document keep the default and many are never asked for it while the document opens.
    MorvaneStyle* style() const
    {
        return m_styleState.load(std::memory_order_acquire) == StyleReady ? m_style.get() : makeDeferredStyle();
    }
    void setStyle(const Ref<MorvaneStyle>& style);
    // The style for reading only, which makes nothing: until the graphic's own default is made,
    // the class's shared default, alike in every setting.
    const MorvaneStyle* styleForReading() const
    {
        return m_styleState.load(std::memory_order_acquire) == StyleReady ? m_style.get() : defaultStyle();
    }
    // False while the default style is still to be made on first use.
    bool hasOwnStyle() const { return m_styleState.load(std::memory_order_acquire) == StyleReady; }
    virtual Ref<MorvaneStyle> createDefaultStyle(); // none in the base class
    // The class's shared default, alike the style createDefaultStyle makes; it stands in for a
    // graphic's own default until that is made (styleForReading).
    virtual MorvaneStyle* defaultStyle() const { return nullptr; }
    // Converts the colours this graphic shows from one colour profile to another; groups and text
    // areas add their own.
    virtual void convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to);
    QVariantMap& defaultFontInfo() { return m_defaultFontInfo; }

    // Geometry kept by this class; the undoable, group-aware editing of it is built on these.
    // Lines build their path (and so their bounds) on demand.
    virtual QRectF bounds() const { return m_bounds; }
    // Stores the bounds without undo or announcement: non-finite values are refused, an origin
    // coordinate beyond kMaxOriginMagnitude becomes 0, the counters follow what changed.
    // Shaped graphics add the resize rules of shapes that fit their text.
    virtual void reallySetBounds(const QRectF& bounds);
    // Brackets reallySetBounds with willChange / didChange (0x1 when the size changed, 0x2 when
    // the origin moved). Undo and group constraints are added by the geometry editing.
    virtual void setBounds(const QRectF& bounds);
    float rotation() const { return m_rotation; }
    // The rectangle the rotated graphic occupies.
    virtual QRectF frame() const;
    // The graphic's own lock, or for a line label the lock of its line.
    bool isLocked() const;
    // Set while the graphic is being dragged out by its creation loop.
    bool isCreating() const { return m_flags.isCreating; }
    void setIsCreating(bool creating) { m_flags.isCreating = creating; }
    bool allowConnections() const { return m_flags.allowConnections; }
    bool gridEdges() const { return m_flags.gridEdges; }
    virtual bool isManipulatingBounds() const { return m_flags.manipulatingBounds; }
    qint32 preferredTextIndex() const { return m_preferredTextIndex; }
    QVariantMap userData() const { return m_userData; }
    Graphic* prototype() const { return m_prototype.get(); }
    void setPrototype(const Ref<Graphic>& prototype) { m_prototype = prototype; }

    // Change protocol.
    void willChange();
    virtual void didChange(qint32 bits);
    virtual void didChangeAll(); // bumps drawing, shadow and path counters, tells nobody
    qint32 drawingChangeCount() const { return m_drawingChangeCount; }
    qint32 offsetChangeCount() const { return m_offsetChangeCount; }
    qint32 shadowChangeCount() const { return m_shadowChangeCount; }
    qint32 shadowOffsetChangeCount() const { return m_shadowOffsetChangeCount; }
    qint32 pathChangeCount() const { return m_pathChangeCount; }

    // Where each kind of the canvas's drawing caches keeps its entries for this graphic, -1 where
    // none: read in place of a table lookup by address, which costs a frame that shows thousands
    // of graphics a probe of a table scattered over memory for each. Only the caches set them,
    // each kind under its own lock; they are bookkeeping of the caches, not state of the graphic.
    static constexpr int kDrawingCacheKinds = 3;
    qint32 drawingCacheSlot(int kind) const { return m_drawingCacheSlots[size_t(kind)]; }
    void setDrawingCacheSlot(int kind, qint32 slot) const { m_drawingCacheSlots[size_t(kind)] = slot; }

protected:
    // For graphics whose outline is derived (lines): the drawing and path counters of a change
    // that is announced separately, the nesting of drawing-bounds computations, and the
    // rotation stored as it stands.
    void bumpDrawingAndPathCounters()
    {
        ++m_drawingChangeCount;
        ++m_pathChangeCount;
        forgetKeptArchive();
    }
    bool isComputingBounds() const { return m_computingBounds != 0; }
    void beginComputingBounds() { ++m_computingBounds; }
    // Answers whether the outermost computation ended.
    bool endComputingBounds() { return --m_computingBounds == 0; }
    void storeRotation(float degrees) { m_rotation = degrees; }

public:
    virtual void allowNotifications() { m_allowNotifications = true; }
    virtual void disallowNotifications() { m_allowNotifications = false; }
    bool notificationsAllowed() const { return m_allowNotifications; }
    void needsApplyConstraints();
    // Whether some canvas's graphics array holds the graphic.
    bool isInGraphicsList() const { return m_listChunk != nullptr; }
    // Whether the graphic touches rect; the handles and hit testing refine it per class.
    virtual bool intersectsRect(const QRectF& rect) { return drawingBounds().intersects(rect); }
    virtual void applyConstraints() {}

    // Drawing bounds (cached until the next change).
    QRectF drawingBounds();
    // Takes drawing bounds known without computing them (those of before a move that carried the
    // graphic and all it depends on by one offset, moved by it), with and without the shadow:
    // a line so carried is routed again only once it is drawn or measured.
    void takeDrawingBounds(const QRectF& bounds, const QRectF& withoutShadow);
    QRectF drawingBoundsWithoutShadow();
    virtual QRectF computeDrawingBounds();
    virtual QRectF computeDrawingBoundsWithoutShadow();
    // A rectangle holding the drawing bounds, had without a measure a change left owing (a
    // changed text is laid out when it is drawn or measured, not when it changes): the drawing
    // bounds themselves when they are known or as cheap. Thousands of graphics changed at once
    // announce their area so without laying out texts that may never be shown.
    QRectF drawingReach();
    // Whether the reach alone is known (not the drawing bounds), and what it is.
    bool knownDrawingReach(QRectF* reach) const;
    // Takes back a reach known before a change that left the graphic where it was and as large:
    // a text changed in what it says draws within the same reach, which thousands of changed
    // texts then need not work out again when their batch is announced.
    void keepDrawingReach(const QRectF& reach);
    // A drawing reach bounding a changed text's lines closely with, in core, a rectangle the
    // drawing bounds are known to hold, both had without the measure a change left owing; false
    // (and nothing set) when the drawing bounds are known or as cheap. The closer bound costs a
    // pass over the text and its runs: only a caller that would otherwise measure texts asks.
    // The reach is kept until the graphic changes (a move carries it along) or its text is edited.
    bool closeDrawingReachAndCore(QRectF* reach, QRectF* core);
    // Drops the kept close reach: the graphic's text was edited without the graphic changing.
    void forgetCloseDrawingReach();
    // Whether the drawing bounds are known (drawingBounds() then computes nothing).
    bool hasDrawingBounds() const { return m_flags.drawingBoundsCached; }
    void prepareToDraw() { drawingBounds(); }
    virtual QRectF highlightPathBounds() { return drawingBoundsWithoutShadow(); }

    // Traversal: calls function with this graphic (groups add their members).
    using GraphicFunction = void (*)(Graphic* graphic, void* argument, void* context);
    virtual void applyFunctionToGraphics(GraphicFunction function, void* context);

    // Relatives: the web of graphics linked by lines, each graphic collected once.
    virtual void addRelativesToArray(QList<Graphic*>& array);
    virtual void addAncestorsToArray(QList<Graphic*>& array);   // upstream, against line direction
    virtual void addDescendentsToArray(QList<Graphic*>& array); // downstream
    virtual bool isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const;

    // Removes the graphic from its container (its group, else its canvas). Connections are told
    // first once they exist.
    virtual void deleteGraphic();
    // Groups take a member out; the base class has no members and does nothing.
    virtual void removeGraphic(Graphic* member) { Q_UNUSED(member); }

    // Drawing: the base class draws nothing; subclasses draw themselves into the view.
    virtual void drawInView(KMAbstractDrawingView* view) { Q_UNUSED(view); }
    virtual void drawShadowInView(KMAbstractDrawingView* view) { Q_UNUSED(view); }
    // The colour highlights are drawn in: the platform's alternate selected control colour.
    static QColor highlightColor();
    // Strokes path as the highlight of a connection or drop target, throb (0 to 1) being the
    // highlight's opacity at this moment.
    static void drawTargetHighlightWithBezierPath(const BezierPath& path, float throb, KMAbstractDrawingView* view);

    // Overridable answers whose base behaviour is trivial.
    virtual bool isBoundsComputed() const { return false; }
    virtual bool isLineLabel() const { return false; }
    virtual bool hasLinkBack() const { return false; }
    virtual bool hasImageSize() const { return false; }
    virtual bool canConnect() const { return false; }
    virtual bool isConsideredALine() const { return false; }
    virtual bool hasNaturalSize() const { return false; }
    virtual bool sizesToFitText() const { return false; }
    virtual bool outlineImageChitNeedsUpdate() const { return false; }
    // The small picture of the graphic in the outline and list views; none by default.
    virtual QImage outlineImageChit() { return {}; }
    // The shape drawn as a subgraph's background; null for graphics that are not subgraphs.
    virtual const Graphic* subgraphBackground() const { return nullptr; }
    virtual bool shouldCacheHighlight() const { return false; }
    virtual bool hasSolidFill() const { return false; }
    virtual bool isEditable() const { return false; }
    virtual bool canBeInvolvedInGuides() const { return true; }
    // ---- Snapping guides (GraphicGuides.cpp) ----------------------------------------------------
    // The one guide the proposed frame's x (y) snaps to, from the canvas's ruler guides, the
    // cache's abutments, alignments and equal spacings, closest first within tolerance; empty
    // when none is in reach.
    QList<Ref<KMGuide>> verticalGuidesWithProposedFrame(const QRectF& frame, KMGuideCache* cache, qreal tolerance);
    QList<Ref<KMGuide>> horizontalGuidesWithProposedFrame(const QRectF& frame, KMGuideCache* cache, qreal tolerance);
    // The point of r (a corner, a side's middle or the centre, by the canvas's alignments) turned
    // with the graphic, for alignment along a common angle.
    QPointF angledAlignmentPointWithBounds(const QRectF& r) const;
    // A guide bringing point (the moving graphic's alignment point) onto the line through this
    // graphic's alignment point at the moving graphic's angle, or at right angles to it; fixX
    // (fixY) keeps point's x (y). Null unless both rotations differ by a multiple of 90 degrees.
    Ref<KMAngledPositionGuide> angledGuideForGraphic(Graphic* moving, QPointF point, qreal tolerance, bool fixX,
                                                     bool fixY);
    virtual bool canDrawStroke() const { return true; }
    virtual bool canDrawFill() const { return true; }
    // Adds the fillable outline to painter's clip and answers true; answers false, clipping
    // nothing, when there is nothing to fill. The base graphic answers true without clipping.
    virtual bool clipPaths(QPainter& painter)
    {
        Q_UNUSED(painter);
        return true;
    }
    // Fills the outline with paint; nothing in the base graphic.
    virtual void fillPaths(QPainter& painter, const QBrush& paint)
    {
        Q_UNUSED(painter);
        Q_UNUSED(paint);
    }
    // The filled area as a path (solid graphics give their outline); null when nothing is filled.
    virtual BezierPath* solidPath() { return nullptr; }
    virtual bool shouldCache() const { return true; }
    virtual quint32 knobMask() const { return 0xffffffffu; }
    virtual int highlightStyleForPoint(QPointF point, KMAbstractDrawingView* view) const;
    virtual QSizeF naturalSizeIfFree() const { return m_bounds.size(); }
    virtual bool canSetBounds() const { return model() != nullptr; }
    virtual void makeNaturalSize() {}
    virtual void sizeToFitImage() {}
    virtual void flipHorizontally() {}
    virtual void flipVertically() {}
    virtual void setTextBounds() {}
    virtual void lineStyleChanged() {}
    virtual void resetPath() {}
    // What the style's stroke draws: the path to stroke (null for nothing), the same paths
    // stroked with the current QuickDraw pen for pictures, and a line's ends in the stroke's
    // colour and drawn width.
    virtual BezierPath* pathForStroke() { return nullptr; }
    virtual void quickdrawStrokePaths() {}
    // The graphic into a legacy picture; what QuickDraw cannot show is rastered over the part
    // of background (covering backgroundRect) beneath it. Nothing in the base graphic.
    virtual void drawQuickdrawWithBackgroundImage(const QImage& background, const QRectF& backgroundRect)
    {
        Q_UNUSED(background);
        Q_UNUSED(backgroundRect);
    }
    virtual void drawLineEndings(KMAbstractDrawingView* view, const Color& color, float lineWidth)
    {
        Q_UNUSED(view);
        Q_UNUSED(color);
        Q_UNUSED(lineWidth);
    }
    virtual void updateDisplayContentsForModel(KMModel* model) { Q_UNUSED(model); }
    // The characters of a text area of the graphic changed, or were set whole.
    virtual void textCharactersDidChange() {}
    virtual void wasInsertedIntoView(KMAbstractDrawingView* view) { Q_UNUSED(view); }

    static constexpr qreal kMaxOriginMagnitude = 1000000.0; // points
    static constexpr qreal kMinimumTopLevelSide = 0.125; // points
    static constexpr qreal kMinimumMemberSide = 0.000001; // points

    // ---- Geometry and bracketed edits ----------------------------------------------------------
    QPointF center() const { return m_bounds.center(); }
    virtual QRectF trueFrame() const { return frame(); }
    // The rectangle circumscribing rect turned by rotation about its centre (rect for 0).
    static QRectF boundsWithRotation(const QRectF& rect, float rotation);
    // The box in group's frame: the bounds at the rotation relative to the group.
    virtual QRectF groupBounds(const Graphic* group) const;
    QTransform knobTransform() const; // unit handle positions to the canvas
    // Unit space (the bounds as (-0.5, -0.5)..(0.5, 0.5)) to the canvas; magnetic graphics add
    // their flips.
    virtual QTransform transform() const;
    QTransform inverseTransform() const;
    QTransform unscaledTransform() const; // canvas points into the unrotated frame
    int strokeLineWidth() const;
    // The position shown to the user: the frame's origin measured from the canvas origin (from
    // the canvas's top left off a canvas).
    QPointF displayPosition() const;
    virtual QSizeF minimumSize() const;
    void restoreBounds(const QRectF& bounds, float rotation);
    virtual void saveBoundInfo();
    virtual void saveUndoPositionState();
    void scaleText(float factor);
    // Scales the size and the distance of the origin from the canvas origin by factor.
    virtual void scaleBounds(float factor);
    virtual void moveBy(qreal dx, qreal dy);
    void setCenterPoint(QPointF point);
    void setCenter(QPointF point, QSizeF size);
    virtual bool isMovable() const { return !isLocked(); }
    virtual void startBoundsManipulation();
    virtual void stopBoundsManipulation();
    virtual void startManipulationByGroup();
    virtual void stopManipulationByGroup();
    bool isGroupManipulation() const { return m_flags.groupManipulation; }
    QRectF origBounds() const;  // the snapshot while a manipulation is open, else the bounds
    float origRotation() const; // the snapshot during a group manipulation, else the rotation
    void setRotation(float degrees);
    // Stores the rotation without undo; magnetic graphics also rebuild their outline and re-route.
    virtual void reallySetRotation(float degrees);
    void setRotationValueButDoNotRotate(float degrees);
    virtual bool canRotate() const;
    static float normalizedRotation(double degrees); // into [0, 360)

    // What a group answers its members (the group class overrides them): the bounds a member
    // may take, the notice that it took them, whether it may turn.
    virtual QRectF containedGraphicWillChangeBounds(Graphic* member, const QRectF& bounds, float rotation);
    virtual void containedGraphicDidChangeBounds(Graphic* member) { Q_UNUSED(member); }
    virtual bool containedGraphicCanRotate(Graphic* member) const;
    // A member's handle was pressed (knob 0: released) in view; groups that resize their members
    // together (tables) prepare for it. Nothing here.
    virtual void containedGraphicPressedKnob(Graphic* member, int knob, KMAbstractDrawingView* view)
    {
        Q_UNUSED(member);
        Q_UNUSED(knob);
        Q_UNUSED(view);
    }
    // Whether a member that fits its text may take a size smaller than requested, and whether a
    // member whose text was left empty may delete itself.
    virtual bool containedGraphicCanShrink(const Graphic* member) const
    {
        Q_UNUSED(member);
        return true;
    }
    virtual bool containedGraphicShouldImplicitlyDelete(const Graphic* member) const
    {
        Q_UNUSED(member);
        return true;
    }

    // ---- Undoable properties -------------------------------------------------------------------
    void setIsLocked(bool locked);
    void setPreferredTextIndex(qint32 index) { m_preferredTextIndex = index; }
    void setGridEdges(bool gridEdges);
    bool groupExpandedInOutline() const { return m_flags.groupExpandedInOutline; }
    void setGroupExpandedInOutline(bool expanded) { m_flags.groupExpandedInOutline = expanded; }
    bool childrenCollapsedInOutline() const { return m_flags.childrenCollapsedInOutline; }
    void setChildrenCollapsedInOutline(bool collapsed) { m_flags.childrenCollapsedInOutline = collapsed; }
    const AttributedString& notes() const;
    void storeNotes();
    void updateNotes(const AttributedString& notes);
    void setNotes(const AttributedString& notes);
    // A dictionary (values kept as strings); anything else is refused with a logged message.
    void setUserData(const QVariant& value);
    Link* link() const { return m_link.get(); }
    void setLink(const Ref<Link>& link);
    bool isLinkPressed() const { return m_flags.isLinkPressed; }
    void setIsLinkPressed(bool pressed);
    virtual bool containsAppleScript() const;
    virtual void stripAppleScript();
    QVariant lineWeight() const { return m_lineWeight; } // layout edge weight; null when none
    void setLineWeight(const QVariant& weight) { m_lineWeight = weight; }
    QVariant lineLength() const { return m_lineLength; } // preferred edge length; null when none
    void setLineLength(const QVariant& length);
    void setAllowConnections(bool allow);
    // Joins or leaves a group (not retained); leaving puts the graphic on the group's layer.
    void setGroup(Graphic* group);
    QPointF centerOfContainingGroup() const;
    float rotationOfContainingGroup() const;
    Graphic* greatestAncestor();

    // ---- Moves inside a transformed group (stored directly: the group's bracket records undo) --
    void groupTranslate(Graphic* group, QPointF delta);
    virtual void groupRotate(Graphic* group, float degrees);
    virtual void groupTranslateScale(Graphic* group, QPointF delta, QSizeF scale);
    void groupRecenterResize(Graphic* group, QPointF center, QSizeF boxSize);
    virtual void groupFlipped(Graphic* group, bool horizontal);
    void groupFlippedHorizontally(Graphic* group) { groupFlipped(group, true); }
    void groupFlippedVertically(Graphic* group) { groupFlipped(group, false); }
    float getNewRotationInGroup(Graphic* group, QSizeF boxSize);
    QRectF originalGroupBounds(const Graphic* group) const;

    // ---- Incoming connections ------------------------------------------------------------------
    const QList<Ref<Connection>>& connections() const { return m_connections; }
    void addConnection(const Ref<Connection>& connection);
    virtual void removeConnection(Connection* connection);
    QList<Graphic*> connectedLines() const;
    virtual void addConnectedLinesToSet(QSet<Graphic*>& set, bool outgoing) const;
    // Tells every attached connection its target moved; lines also re-route themselves.
    virtual void resetConnections();
    virtual void connectionDidMove(Connection* connection) { Q_UNUSED(connection); }
    virtual void connectionDidDelete(Connection* connection) { Q_UNUSED(connection); }
    virtual bool findCrossing(QPointF* crossing, Connection* connection);
    virtual bool findCrossingFromPoint(QPointF* crossing, QPointF point, Connection* connection,
                                       bool orthogonally, qreal* score);
    virtual QPointF connectionPointForOutsidePoint(QPointF point, Connection* connection);
    // The graphic (this one, or a member for groups) that an end dropped at point attaches to,
    // with the target information through the out argument; null: none here.
    virtual Graphic* canConnectAtPoint(QPointF point, qint32* targetInfo, float knobScale, qreal padding);
    // A new, not yet connected connection with this graphic as target; null: none can be made.
    virtual Ref<Connection> newConnectionAtPoint(QPointF point, qint32 targetInfo);
    // The shape that stands for this graphic's contents while it is a collapsed subgraph, null
    // otherwise: ends attached inside from outside are placed on it.
    virtual Graphic* collapsedBackground() const { return nullptr; }
    virtual int orthogonalBiasAtCrossing(QPointF crossing, QPointF outsidePoint, Connection* connection);

    // ---- Handles -------------------------------------------------------------------------------
    // The knob being dragged, for drawing it pressed; 0 for none, -1 for one that is not a handle
    // of the frame.
    qint32 pressedKnob() const { return m_pressedKnob; }
    void setPressedKnob(qint32 knob) { m_pressedKnob = knob; }
    // Whether small handles are drawn at that knob scale (canvas units per device pixel).
    virtual bool areKnobsOverlapping(float knobScale) const;
    // Unit position of a frame handle about the centre (y down): 1 top left, then round
    // anticlockwise on screen to 8 top middle; (0, 0) for any other number.
    static QPointF pointForKnob(int knob);
    // The handle that takes the role of knob after a horizontal or vertical mirror; 0 for a
    // number that is not a frame handle.
    static int flipKnob(int knob, bool horizontal);
    // The handle whose square holds point (0 for none; the centre of a tiny graphic is none, so
    // that it moves rather than resizes); knobType receives the same number.
    virtual int knobUnderPoint(QPointF point, float knobScale, int* knobType, KMAbstractDrawingView* view) const;
    // The frame handles of the selected graphic, unless the view's window draws them itself.
    virtual void drawHandlesInView(KMAbstractDrawingView* view);
    // The shared handle images: white with a black frame, the pressed one framed in cyan (blue
    // when small), and the padlock shown at every handle of a locked graphic.
    static Ref<Image> resizeHandle(bool small);
    static Ref<Image> pressedHandle(bool small);
    static Ref<Image> lockedHandle(bool small);
    // A new square handle image of the resize handles' size, filled and framed in the colours.
    static Ref<Image> squareHandle(const QColor& fill, const QColor& frame, bool small);
    // A 6-point square of color over a shadow, made anew on each call.
    static Ref<Image> handleWithColor(const QColor& color);
    // Handle, magnet and badge pictures are drawn at this many pixels per point, for sharp
    // pictures on dense screens; a clear bitmap for a square picture of that side (points).
    static constexpr qreal kHandlePixelsPerPoint = 4;
    static QImage blankHandleBitmap(qreal side);
    // Which handle is held down in which view (0 and null: none); the view redraws the graphic.
    virtual void pressKnob(int knob, KMAbstractDrawingView* view, bool invalidate = true);
    bool isKnobPressed(int knob, const KMAbstractDrawingView* view) const;
    KMAbstractDrawingView* viewForPressedKnob() const { return m_viewForPressedKnob; }
    // Fits the graphic into a tool icon of that size: half size, one point in.
    virtual QTransform toolbarImageTransform(QSizeF size) const;

    // ---- Mouse tracking (GraphicTracking.cpp): modal loops over the view's event source ---------
    // Drags a new graphic out of the mouse-down; true when it ends wider or taller than 1 point.
    // Records no undo: the tool registers the insertion.
    virtual bool createWithEvent(const Event& event, KMAbstractDrawingView* view);
    // Drags a frame handle (one undo step "Resize"); with Command, turns the graphic instead.
    virtual void trackKnob(int knob, const Event& event, KMAbstractDrawingView* view);
    // Turns the graphic about its centre (one undo step "Rotation"); Shift turns in 15-degree
    // steps. Always true.
    virtual bool rotateKnob(int knob, const Event& event, KMAbstractDrawingView* view);
    // One step of a handle drag toward point (canvas coordinates): the new bounds.
    virtual void updateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view);
    virtual QString mouseTipWhileMovingKnob(const KMKnobTrackingState& state, KMAbstractDrawingView* view) const;
    void updateMouseTipWhileTrackingKnob(const KMKnobTrackingState& state, KMAbstractDrawingView* view) const;
    // The rotation tip: the rotation between -180 and 180, whole degrees, with a degree sign.
    static QString rotationTip(float rotation);
    // A handle image centred on point, on whole device pixels, keeping its size on screen.
    virtual void drawHandle(const Image& image, QPointF point, KMAbstractDrawingView* view) const;
    // The same with a focus ring round it, at the view's highlight throb as opacity.
    virtual void drawThrobbingHandle(const Image& image, QPointF point, KMAbstractDrawingView* view) const;
    // A small image centred on point, on whole device pixels (floored) and without smoothing,
    // keeping its size on screen: badges.
    void drawTinyImage(const Image& image, QPointF point, KMAbstractDrawingView* view) const;

    // ---- Selection highlight and badges (GraphicAdornments.cpp) ------------------------------------
    // The outline with the stroke's line join and cap; empty for graphics without an outline.
    virtual BezierPath presentationHighlightBezierPath();
    // What the selection highlight strokes: the presentation outline.
    virtual BezierPath selectionHighlightPath();
    // Strokes the selection outline round the graphic in the view's selection colour.
    virtual void drawSelectionHighlightInView(KMAbstractDrawingView* view);
    // The offset the view draws the graphic at, so that thin strokes fall on pixel centres.
    QPointF preferredPixelOffset() const;
    // Where the action badge is centred: where the outline meets the ray from the centre to the
    // upper right, else the frame's corner of largest x and y.
    virtual QPointF linkDrawingCenter();
    QRectF linkDrawingBoundsInView(KMAbstractDrawingView* view);
    // The notes badge: left of the action badge where that is shown, else in its place.
    QRectF noteIndicatorBoundsInView(KMAbstractDrawingView* view);
    void drawNoteInView(KMAbstractDrawingView* view);
    // The action badge (pressed while isLinkPressed); a group's members' badges follow its own
    // when recurse is set.
    virtual void drawLinkInView(KMAbstractDrawingView* view, bool recurse = true);
    // The notes badge picture, made once per process.
    static Ref<Image> noteImage();
    // While caching is on, a drag hovering over the same target reuses its highlight picture.
    void enableThrobCaching();
    void disableThrobCaching();
    bool isThrobCachingEnabled() const;

    // ---- Grouping filters ----------------------------------------------------------------------
    virtual bool canGroupWith(const QSet<Graphic*>& candidates, const QSet<Graphic*>& rejected) const;
    void filterUngroupables(const QSet<Graphic*>& candidates, QSet<Graphic*>& rejected);
    virtual void propagateUngroupable(const QSet<Graphic*>& candidates, QSet<Graphic*>& rejected);

    // ---- Style transfer ------------------------------------------------------------------------
    virtual bool canApplyStyle(const QVariantMap& styleDictionary) const;
    virtual void applyStyle(const QVariantMap& styleDictionary);
    virtual void addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const;
    virtual bool hasEquivalentPrototypeAsGraphic(const Graphic* other) const;

    // ---- Text ----------------------------------------------------------------------------------
    virtual void addText(QList<TextArea*>& texts) { Q_UNUSED(texts); }
    virtual void addEditableText(QList<TextArea*>& texts) { Q_UNUSED(texts); }
    // The font panel's commands: each updates the graphic's own font info and its editable texts
    // (a group passes them to its members, whose font info they update).
    virtual void changeFont(FontChangeSender& sender);
    virtual void changeAttributes(FontChangeSender& sender);
    virtual void changeTextColor(const QColor& color);
    void underline(FontChangeSender& sender);
    void outline(FontChangeSender& sender);
    TextArea* textAreaAtPoint(QPointF point);
    // What a text area asks of the graphic that carries it: the text-position element of the
    // style (null when the style has none), the angle its text is drawn at (the element's
    // rotation, plus the graphic's own unless the element's is absolute), and the notices of a
    // new text size and of a text left empty, on which solid graphics act.
    TextPositionStyleElement* textPositionStyle() const;
    const TextPositionStyleElement* textPositionForReading() const;
    float totalTextRotation() const;
    virtual void textAreaDidChangeSize(TextArea* text) { Q_UNUSED(text); }
    virtual void textIsEmpty(TextArea* text) { Q_UNUSED(text); }
    // A group recomputes its bounds from its members; other graphics have nothing to do.
    virtual void forceRecomputeBounds() {}
    // The graphic whose text lies under point (null for none); *wouldCreate says that a click
    // there makes a new text rather than editing one.
    virtual Graphic* hitTextAtPoint(QPointF point, int* targetInfo, bool* wouldCreate);
    virtual bool textClick(QPointF point, KMAbstractDrawingView* view);
    virtual bool doubleClick(QPointF point, KMAbstractDrawingView* view) { return textClick(point, view); }
    // The graphic's own items of the canvas's contextual menu for a click at point; none here.
    virtual void addContextualItemsToMenu(QMenu* menu, QPointF point) { Q_UNUSED(menu); Q_UNUSED(point); }
    void updateDisplayContents() { updateDisplayContentsForModel(model()); }
    virtual QString shortHumanReadableDescription() const;
    // The point lies in the frame; outlines of subclasses use the padding.
    virtual bool isHitByPoint(QPointF point, qreal padding) const;
    // The leaf graphic under point: this one when hit; groups answer the member hit.
    virtual Graphic* hitGraphic(QPointF point, qreal padding) const
    {
        return isHitByPoint(point, padding) ? const_cast<Graphic*>(this) : nullptr;
    }
    virtual const BezierPath* bezierPath() const { return nullptr; }
    // The line this graphic is the label of; none unless a solid graphic labels a line.
    virtual Graphic* labelConnectionLine() const { return nullptr; }

    // ---- Archive -------------------------------------------------------------------------------
    virtual QVariantMap propertyListRepresentation(KMExportContext* context) const;
    // The archive, kept for the next write that asks for it this way: one kept from the last
    // such write while nothing it rests on changed, else made (and kept) now. For writes made
    // again and again of a document mostly unchanged (the autosave).
    QVariantMap keptPropertyListRepresentation(KMExportContext* context);
    // Whether an archive is kept (it may still turn out stale when the next write checks it).
    bool hasKeptArchive() const { return m_keptArchive != nullptr; }
    // Drops the kept archive of the graphic and of the groups it lies in: their archives hold it.
    // Every change the graphic is told of calls it; so do edits of its text while it is edited,
    // which it is told of only when the editing ends.
    void forgetKeptArchive();
    virtual void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context);
    // The same reading from a reader of the dictionary that the caller made once and reads other
    // keys through too. A class whose reading takes a reader overrides it, and then so must every
    // class below it that overrides loadPropertyListRepresentation; others read the dictionary.
    virtual void loadPropertyListWithReader(const KFDictionaryReader& dictionary, KMImportContext* context);
    // A graphic of the class the dictionary names, read through the context; null (and an
    // error collected by the context) when the class is unknown or reading failed.
    static Ref<Graphic> graphicWithPropertyListRepresentation(const QVariantMap& dictionary,
                                                             KMImportContext* context);
    static Ref<Graphic> graphicWithPropertyListReader(const KFDictionaryReader& dictionary, KMImportContext* context);
    virtual void restoreFromArchiveWithContext(KMImportContext* context) { Q_UNUSED(context); }
    // Second loading passes of the click action: a jump's canvas and graphic once every canvas
    // of the document exists, a layers action's layers once the canvas's layers exist.
    virtual void restoreArchivedJump(const QList<Ref<KMModel>>& models);
    virtual void restoreArchivedLayerActionLink(KMImportContext* context);
    // A copy through the archive, off any canvas; null for a class the archive cannot make.
    Ref<Graphic> copy() const;

protected:
    // The reading of the graphic's own keys from a reader of its dictionary that the loader of
    // the most derived class made once and hands down to each class of the graphic.
    void loadPropertyListFromReader(const KFDictionaryReader& dict, KMImportContext* context);

    struct Flags {
        bool manipulatingBounds : 1 = false;
        bool groupManipulation : 1 = false;
        bool allowConnections : 1 = false;
        bool isLinkPressed : 1 = false;
        bool gridEdges : 1 = false;
        bool drawingBoundsCached : 1 = false; // cleared only by invalidateDrawingBounds
        // m_drawingBounds holds the reach while the bounds are not known; cleared with them.
        bool drawingReachCached : 1 = false;
        // m_closeDrawingReach holds the close reach; cleared with the drawing bounds.
        bool closeReachKept : 1 = false;
        // The kept close reach holds on a canvas larger than the one it was worked out on.
        bool closeReachOnLargerCanvas : 1 = false;
        // setBounds announced the area the graphic leaves as its bounds manipulation began.
        bool leavingAreaAnnounced : 1 = false;
        bool groupExpandedInOutline : 1 = false;
        bool childrenCollapsedInOutline : 1 = false;
        bool cacheThrobs : 1 = false;
        bool isCreating : 1 = false;
        bool isLocked : 1 = false;
        // Made by the archive factory, whose caller reads the archive next: parts that reading
        // replaces are left for the reading to make. Reading clears it.
        bool awaitingArchive : 1 = false;
    };
    Flags& flags() { return m_flags; }
    const Flags& flags() const { return m_flags; }
    // Whether the graphic's text was last found quiet (see SolidGraphic). Kept beside the flags
    // and change counts, which a canvas view's lookups read of every graphic it shows, so that
    // they need not reach a subclass's own fields for it. Atomic: drawing on the pool asks it.
    bool textKnownQuiet() const { return m_textKnownQuiet.load(std::memory_order_relaxed); }
    void setTextKnownQuiet(bool quiet) { m_textKnownQuiet.store(quiet, std::memory_order_relaxed); }
    // Drops the cached drawing bounds; the canvas's bounds index places the graphic again.
    void invalidateDrawingBounds();
    // How closely computeDrawingReachWithoutShadow bounds a changed text: by its container, by
    // its lines, or not at all (only the core is asked, beside a close reach kept from before,
    // which holds only while the text is read from its own storage).
    enum class ReachBound : quint8 { Loose, Close, KeptClose };
    // The drawing reach without the shadow in reach (bounding a changed text's lines when
    // closely), and in core a part of the drawing bounds without the shadow known exactly (the
    // rest is what the reach stands in for); false when only the drawing bounds will do. A close
    // reach says in *onLargerCanvas whether it holds on a larger canvas too.
    virtual bool computeDrawingReachWithoutShadow(QRectF* reach, QRectF* core, ReachBound bound, bool* onLargerCanvas)
    {
        Q_UNUSED(reach);
        Q_UNUSED(core);
        Q_UNUSED(bound);
        Q_UNUSED(onLargerCanvas);
        return false;
    }
    // rect with the shadow the style casts from it.
    QRectF unitedWithShadow(const QRectF& rect);
    // Raised while drawing bounds are computed (beginComputingBounds/endComputingBounds above):
    // the didChange calls of that time only count.
    void storeDrawingBoundsWithoutShadow(const QRectF& bounds) { m_drawingBoundsWithoutShadow = bounds; }
    // The step of initialisation that needs the finished object: the style made by the class's
    // createDefaultStyle and told its owner. create() runs it.
    void finishInit();
    // The class's own initialisation that needs the style (finishInit calls it last).
    virtual void didFinishInit() {}
    // Gives a default style made on first use what the graphic set while it was unmade without
    // making it; the style is not the graphic's yet and may be made on any thread.
    virtual void prepareDeferredStyle(MorvaneStyle& style) const { Q_UNUSED(style); }
    // Registers inverse with the document's undo manager (nothing off a canvas), after the
    // document's display hook unless told otherwise.
    void registerUndo(std::function<void()> inverse, bool displayHook = true);

public:
    // Makes a graphic of class T and gives it its class's default style.
    template <typename T, typename... Args>
    static Ref<T> create(Args&&... args)
    {
        Ref<T> graphic = makeRef<T>(std::forward<Args>(args)...);
        graphic->finishInit();
        return graphic;
    }

    // Makes a graphic of class T whose archive is read next, as the archive factory does: the
    // default parts that reading replaces (a shaped graphic's shape) are not built first.
    template <typename T, typename... Args>
    static Ref<T> createToRead(Args&&... args)
    {
        Ref<T> graphic = makeRef<T>(std::forward<Args>(args)...);
        graphic->m_flags.awaitingArchive = true;
        graphic->finishInit();
        return graphic;
    }

private:
    friend class KMGraphicList;
    static Ref<Graphic> graphicOfArchivedClass(const QString& name, const KFDictionaryReader& dictionary,
                                               KMImportContext* context);
    void bumpCounters(qint32 bits);
    void storeUniqueID(qint32 uniqueID);
    void walkAlongLines(QList<Graphic*>& array, void (Graphic::*step)(QList<Graphic*>&),
                        Graphic* (LinelikeConnectingGraphic::*endOnThis)() const);

    // The default style not made yet, made on another thread this moment, or in m_style. Drawing
    // on the pool can be the first to ask for a style, so the making is claimed by one thread.
    enum StyleState : quint8 { StyleReady, StyleDeferred, StyleMaking };
    MorvaneStyle* makeDeferredStyle() const;

    mutable Ref<MorvaneStyle> m_style;
    mutable std::atomic<quint8> m_styleState = StyleReady;
    QRectF m_bounds;
    QRectF m_origBounds;
    QRectF m_drawingBounds;
    QRectF m_drawingBoundsWithoutShadow;
    qint32 m_uniqueID = 0;
    KFWeakRef<Graphic> m_group;
    float m_rotation = 0;
    float m_origRotation = 0;
    float m_maxGroupRotation = 0;
    QVariantMap m_userData;
    KFWeakRef<KMLayer> m_layer;
    Flags m_flags;
    std::atomic<bool> m_textKnownQuiet{false}; // beside the flags, on the line lookups read
    qint32 m_offsetChangeCount = 0;
    qint32 m_shadowOffsetChangeCount = 0;
    qint32 m_drawingChangeCount = 0;
    qint32 m_shadowChangeCount = 0;
    qint32 m_pathChangeCount = 0;
    // Beside the change counts, which the same lookups read; the last field of the head: what
    // passes over every graphic read lies before it.
    mutable std::array<qint32, kDrawingCacheKinds> m_drawingCacheSlots{-1, -1, -1};
    qint32 m_pressedKnob = 0;
    KMAbstractDrawingView* m_viewForPressedKnob = nullptr; // set and cleared by the loop that presses
    qint32 m_computingBounds = 0;
    // The close reach kept (with the shadow), the canvas size it was worked out on (a text's
    // container follows the canvas), and how often a kept one was dropped for an edit of the text.
    QRectF m_closeDrawingReach;
    QSizeF m_closeReachCanvasSize;
    quint32 m_closeReachForgets = 0;
    QVariantMap m_defaultFontInfo;
    bool m_allowNotifications = false;
    qint32 m_preferredTextIndex = -1;
    Ref<Graphic> m_prototype;
    KMGraphicListChunk* m_listChunk = nullptr; // set only by the canvas's graphics list
    QList<Ref<Connection>> m_connections; // incoming, in the order added, each once
    Ref<Link> m_link;
    std::unique_ptr<AttributedString> m_notes; // null: no notes
    QVariant m_lineWeight;
    QVariant m_lineLength;
    std::unique_ptr<KeptGraphicArchive> m_keptArchive; // null: none kept
};

Q_DECLARE_METATYPE(Graphic*)
