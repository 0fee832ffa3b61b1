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
//   group      -> its members                canvas  -> its document     (plain; the document
//   graphic    -> its style, prototype                                    clears it on release)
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

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

class BezierPath;
class Color;
class GraphDocument;
class KMLayer;
class KMModel;
class MorvaneStyle;
class MorvaneView;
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
    void setUniqueID(qint32 uniqueID) { m_uniqueID = uniqueID; } // as given (loading)
    // Asks the canvas for an identifier (keeping this one when it is free) and stores it.
    void getUID();
    virtual QString graphicType() const;
    virtual QString archiveClassName() const { return graphicType(); }
    QString shortDescription() const;

    // Place on a canvas.
    KMLayer* layer() const { return m_layer.get(); }
    virtual void setLayer(KMLayer* layer);
    virtual KMModel* model() const;
    GraphDocument* graphDocument() const;
    UndoManager* undoManager() const; // null off a canvas: nothing is registered

    // The enclosing group (not retained: the group owns its members); null at the top level.
    // Typed as Graphic until the group class exists; it is always a group.
    virtual Graphic* group() const { return m_group.get(); }
    void setGroupPointer(Graphic* group) { m_group = group; }
    // The members of a group, front to back (empty for graphics that are not groups); the canvas
    // walks them for identifiers.
    virtual QList<Graphic*> memberGraphics() const { return {}; }

    // Style.
    MorvaneStyle* style() const { return m_style.get(); }
    void setStyle(const Ref<MorvaneStyle>& style);
    virtual Ref<MorvaneStyle> createDefaultStyle(); // none in the base class
    virtual MorvaneStyle* defaultStyle() const { return nullptr; }
    QVariantMap& defaultFontInfo() { return m_defaultFontInfo; }

    // Geometry kept by this class; the undoable, group-aware editing of it is built on these.
    QRectF bounds() const { return m_bounds; }
    // Stores the bounds without undo or announcement: non-finite values are refused, an origin
    // coordinate beyond kMaxOriginMagnitude becomes 0, the counters follow what changed.
    void reallySetBounds(const QRectF& bounds);
    // Brackets reallySetBounds with willChange / didChange (0x1 when the size changed, 0x2 when
    // the origin moved). Undo and group constraints are added by the geometry editing.
    virtual void setBounds(const QRectF& bounds);
    float rotation() const { return m_rotation; }
    // The rectangle the rotated graphic occupies.
    virtual QRectF frame() const;
    bool isLocked() const { return m_flags.isLocked; }
    bool allowConnections() const { return m_flags.allowConnections; }
    bool gridEdges() const { return m_flags.gridEdges; }
    bool isManipulatingBounds() const { return m_flags.manipulatingBounds; }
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
    void allowNotifications() { m_allowNotifications = true; }
    void disallowNotifications() { m_allowNotifications = false; }
    bool notificationsAllowed() const { return m_allowNotifications; }
    void needsApplyConstraints();
    // Whether some canvas's graphics array holds the graphic.
    bool isInGraphicsList() const { return m_listChunk != nullptr; }
    // Whether the graphic touches rect; the handles and hit testing refine it per class.
    virtual bool intersectsRect(const QRectF& rect) { return drawingBounds().intersects(rect); }
    virtual void applyConstraints() {}

    // Drawing bounds (cached until the next change).
    QRectF drawingBounds();
    QRectF drawingBoundsWithoutShadow();
    virtual QRectF computeDrawingBounds();
    virtual QRectF computeDrawingBoundsWithoutShadow();
    void prepareToDraw() { drawingBounds(); }
    QRectF highlightPathBounds() { return drawingBoundsWithoutShadow(); }

    // Traversal: calls function with this graphic (groups add their members).
    using GraphicFunction = void (*)(Graphic* graphic, void* argument, void* context);
    virtual void applyFunctionToGraphics(GraphicFunction function, void* context);

    // Relatives, filled by the connection code; the base adds nothing.
    virtual void addRelativesToArray(QList<Graphic*>& array) { Q_UNUSED(array); }
    virtual void addAncestorsToArray(QList<Graphic*>& array) { Q_UNUSED(array); }
    virtual void addDescendentsToArray(QList<Graphic*>& array) { Q_UNUSED(array); }
    virtual bool isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const;

    // Removes the graphic from its container (its group, else its canvas). Connections are told
    // first once they exist.
    virtual void deleteGraphic();
    // Groups take a member out; the base class has no members and does nothing.
    virtual void removeGraphic(Graphic* member) { Q_UNUSED(member); }

    // Drawing: the base class draws nothing; subclasses draw themselves into the view.
    virtual void drawInView(MorvaneView* view) { Q_UNUSED(view); }
    virtual void drawShadowInView(MorvaneView* view) { Q_UNUSED(view); }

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
    virtual bool shouldCacheHighlight() const { return false; }
    virtual bool hasSolidFill() const { return false; }
    virtual bool isEditable() const { return false; }
    virtual bool canBeInvolvedInGuides() const { return true; }
    virtual bool canDrawStroke() const { return true; }
    virtual bool canDrawFill() const { return true; }
    virtual bool clipPaths() const { return true; }
    virtual bool shouldCache() const { return true; }
    virtual quint32 knobMask() const { return 0xffffffffu; }
    virtual int highlightStyleForPoint(QPointF point, MorvaneView* view) const;
    virtual QSizeF naturalSizeIfFree() const { return m_bounds.size(); }
    virtual bool canSetBounds() const { return model() != nullptr; }
    virtual void makeNaturalSize() {}
    virtual void sizeToFitImage() {}
    virtual void flipHorizontally() {}
    virtual void flipVertically() {}
    virtual void setTextBounds() {}
    virtual void lineStyleChanged() {}
    virtual void resetPath() {}
    // Lines re-route the lines attached to them; other graphics have nothing to reset.
    virtual void resetConnections() {}
    // What the style's stroke draws: the path to stroke (null for nothing), the same paths
    // stroked with the current QuickDraw pen for pictures, and a line's ends in the stroke's
    // colour and drawn width.
    virtual BezierPath* pathForStroke() { return nullptr; }
    virtual void quickdrawStrokePaths() {}
    virtual void drawLineEndings(MorvaneView* view, const Color& color, float lineWidth)
    {
        Q_UNUSED(view);
        Q_UNUSED(color);
        Q_UNUSED(lineWidth);
    }
    virtual void updateDisplayContentsForModel(KMModel* model) { Q_UNUSED(model); }
    virtual void wasInsertedIntoView(MorvaneView* view) { Q_UNUSED(view); }

    static constexpr qreal kMaxOriginMagnitude = 1000000.0; // points

protected:
    struct Flags {
        bool manipulatingBounds : 1 = false;
        bool groupManipulation : 1 = false;
        bool allowConnections : 1 = false;
        bool isLinkPressed : 1 = false;
        bool gridEdges : 1 = false;
        bool drawingBoundsIsValid : 1 = false;
        bool groupExpandedInOutline : 1 = false;
        bool childrenCollapsedInOutline : 1 = false;
        bool cacheThrobs : 1 = false;
        bool isCreating : 1 = false;
        bool isLocked : 1 = false;
    };
    Flags& flags() { return m_flags; }
    // The step of initialisation that needs the finished object: the style made by the class's
    // createDefaultStyle and told its owner. create() runs it.
    void finishInit();

public:
    // Makes a graphic of class T and gives it its class's default style.
    template <typename T, typename... Args>
    static Ref<T> create(Args&&... args)
    {
        Ref<T> graphic = makeRef<T>(std::forward<Args>(args)...);
        graphic->finishInit();
        return graphic;
    }

private:
    friend class KMGraphicList;
    void bumpCounters(qint32 bits);

    Ref<MorvaneStyle> m_style;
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
    qint32 m_offsetChangeCount = 0;
    qint32 m_shadowOffsetChangeCount = 0;
    qint32 m_drawingChangeCount = 0;
    qint32 m_shadowChangeCount = 0;
    qint32 m_pathChangeCount = 0;
    qint32 m_pressedKnob = 0;
    qint32 m_computingBounds = 0;
    QVariantMap m_defaultFontInfo;
    bool m_allowNotifications = false;
    qint32 m_preferredTextIndex = -1;
    Ref<Graphic> m_prototype;
    KMGraphicListChunk* m_listChunk = nullptr; // set only by the canvas's graphics list
};

Q_DECLARE_METATYPE(Graphic*)
