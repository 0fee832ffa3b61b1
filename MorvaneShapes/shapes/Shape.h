#pragma once
// Shape: the outline of a shaped graphic. It turns the graphic's bounds, rotation, flips and
// corner radius into an outline to stroke and an area to fill, and answers the graphic's
// questions about its connection centre, text rectangle, preview and own knobs. The class side is
// the process-wide shape registry: named prototypes, of which graphics get copies by name.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QColor>
#include <QCursor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class BezierPath;
class Bundle;
class Image;
class KMPointArray;
class KMAbstractDrawingView;
struct Event;
class QTransform;
class ShapeHost;

class Shape : public KFObject {
public:
    // Names longer than this are generated (custom shapes) and are shown as "Custom".
    static constexpr qsizetype kMaxDisplayedNameLength = 40; // characters
    // Knobs 1 to 10 are the graphic's own; a shape's knobs are numbered from here.
    static constexpr int kFirstShapeKnob = 11;

    Shape();
    ~Shape() override;

    // A fresh instance of the same class; subclasses copy their own fields. Cached paths and the
    // graphic are not copied.
    virtual Ref<Shape> copy() const;

    // --- Knob images, drawn once per combination and kept: a diamond, red for control knobs,
    // blue for plain ones, filled when highlighted.
    static Ref<Image> controlHandle(bool highlighted, bool small);
    static Ref<Image> handle(bool highlighted, bool small);
    // A new diamond knob image (9 points, 7 when small) outlined in color, filled with it at
    // three quarters opacity or with white.
    static Ref<Image> diamondHandle(const QColor& color, bool filled, bool small);

    // --- Description and identity
    virtual QString shortHumanReadableDescription() const;
    // The registry name; the base class answers its class name.
    virtual QString shapeName() const;
    virtual void resetShapeName(const QString& name);
    virtual bool isEqual(const Shape& other) const;
    // Same class or a subclass of this one, and the same name (subclasses compare their own way).
    virtual bool isSimilarToShape(const Shape& other) const;

    // --- Geometry. Paths are in canvas coordinates and valid after resetPath.
    virtual QPointF connectionCenter() const { return {}; }
    virtual QRectF scaleRect() const { return {0, 0, 1, 1}; }
    virtual float inspectorPosition() const { return 1000; }
    virtual QRectF imageShapeRect() const { return {2, 2, 22, 22}; }
    virtual bool shouldExport() const { return false; }
    // Only loadable shapes can travel in documents.
    virtual bool canExport() const { return false; }
    // The outline; null before the first resetPath.
    BezierPath* path() const
    {
        ensurePath();
        return m_path.get();
    }
    virtual BezierPath* fillPath() const
    {
        ensurePath();
        return m_fillPath.get();
    }
    // The fill area without corner rounding.
    virtual std::shared_ptr<BezierPath> nonRoundedFillPath() const
    {
        ensurePath();
        return m_fillPath;
    }
    // Rebuilds path and fill path from the graphic's current geometry (nothing in the base).
    virtual void resetPath() {}
    // Leaves the rebuilding to the first reader of a path, whichever thread it is on (canvas
    // caches draw on the pool): readers on several threads at once rebuild once. A shape whose
    // rebuilding does more than set its own paths rebuilds at once. Only for the thread that owns
    // the graphic, while no other thread reads the shape.
    void deferPath();
    // Drops the outline so that its next reader rebuilds it; shapes whose other state follows the
    // outline rebuild at once.
    virtual void invalidatePath() { resetPath(); }
    // A new copy of the path transformed by transform().
    BezierPath transformElements(const BezierPath& path) const;
    // The graphic's unit-to-canvas transform; identity without a graphic.
    virtual QTransform transform() const;
    // The corner radius of the graphic's stroke; 0 without a graphic.
    float cornerRadius() const;

    // --- Own knobs (none in the base class). Knob 11 is element 0 of knobs().
    virtual Ref<KMPointArray> knobs() const;
    // The knob whose hit square holds the point (knob type -2), or 0 (knob type 0).
    virtual int knobUnderPoint(const QPointF& point, float knobScale, int* knobType, KMAbstractDrawingView* view) const;
    virtual bool areKnobsOverlapping(float knobScale) const;
    virtual void drawHandlesInView(KMAbstractDrawingView* view) { Q_UNUSED(view); }
    // The modal drag of one of the shape's knobs, begun by the mouse-down event in the view.
    virtual void trackKnob(int knob, const Event& event, KMAbstractDrawingView* view)
    {
        Q_UNUSED(knob);
        Q_UNUSED(event);
        Q_UNUSED(view);
    }
    // Whether point lies in the square of size centred on the knob location (edges count).
    static bool hitKnob(const QPointF& knobLocation, const QPointF& point, const QSizeF& size);

    // --- Parameters stored with the graphic as "ShapeData" (none in the base class).
    virtual std::optional<QVariantMap> shapeData() const { return std::nullopt; }
    virtual void loadShapeData(const std::optional<QVariantMap>& data);

    ShapeHost* graphic() const { return m_graphic; }
    // The owning graphic, not owned; it clears this before letting the shape go.
    void setGraphic(ShapeHost* graphic) { m_graphic = graphic; }

    // --- The registry
    // Loads the library's own shape-definition files, once per process.
    static void initialize();
    // Reads a shape-definition file (any property-list encoding) and registers its "shapes" and
    // "arrowheads"; a bad entry is logged and skipped. False when the file cannot be read as a
    // dictionary.
    static bool loadShapesInFile(const QString& path);
    // The same for a file already read: contents is what the property-list reader gave for path.
    static bool loadShapesFromContents(const QVariant& contents, const QString& path);
    // Registers a prototype under its name. Null when it was registered under its own name or an
    // equal shape already holds the name; otherwise the "base.N" name it was registered under
    // (or the name of an equal shape found there).
    static QString registerShape(const Ref<Shape>& shape);
    // A new shape of the name: "Bezier" a fresh free-form shape, "RoundedRectangle" a rectangle,
    // "Star" the adjustable star; a name not registered gives the first listed shape.
    static Ref<Shape> shapeWithShapeName(const QString& name);
    static bool knownShapeName(const QString& name);
    // Both at once, for a reader that reports unknown names: one look-up of the registry.
    static Ref<Shape> shapeWithShapeName(const QString& name, bool* known);
    // Names of the registered shapes with a position of 0 or more, ascending by position.
    static const QStringList& allShapeNames();
    static int indexForShapeName(const QString& name); // -1 when not listed
    static Ref<Shape> shapeAtIndex(qsizetype index);   // the prototype itself; null past the end
    static QString shapeNameAtIndex(qsizetype index);  // null past the end
    static QString shortHumanReadableDescriptionForShapeName(const QString& name);
    // The name of a registered loadable shape with these outlines (in canvas coordinates), or
    // null. Both paths are normalised in place to unit coordinates; the union of their bounds is
    // stored through outBounds. Paths whose bounds have no width or height have no name.
    static QString nameForPath(BezierPath* fillPath, BezierPath* strokePath, QRectF* outBounds);

    // Shape classes that enter the registry by name from plug-in registrations.
    using ShapeFactory = std::function<Ref<Shape>()>;
    static void registerShapeClass(const QString& className, ShapeFactory factory);
    // Registers a new instance of the description's "className" (or of itemName); prints
    // "Could not find <name>" when no such class is known.
    static void registerItemName(const QString& itemName, const Bundle* bundle,
                                 const QVariantMap& description);

protected:
    Shape(const Shape&) = delete;
    // True when other is an instance of this shape's class or of a subclass of it; every
    // subclass answers for its own class.
    virtual bool isKindOfMyClass(const Shape& other) const;
    void setPaths(std::shared_ptr<BezierPath> path, std::shared_ptr<BezierPath> fillPath);
    // Steps shared with the custom-shape maker: drops empty paths (and a fill equal to the
    // stroke), stores the united bounds, and maps the paths left onto the unit square. False when
    // nothing is left or the bounds have no width or height.
    static bool normalizeOutlines(BezierPath*& fillPath, BezierPath*& strokePath, QRectF* outBounds);
    static QString registeredNameForUnitOutlines(const BezierPath* fillPath, const BezierPath* strokePath);
    // Whether resetPath only reads the graphic and sets this shape's paths, so that any thread may
    // run it while the graphic is unchanged.
    virtual bool rebuildsPathAlone() const { return false; }
    const std::shared_ptr<BezierPath>& sharedPath() const
    {
        ensurePath();
        return m_path;
    }
    const std::shared_ptr<BezierPath>& sharedFillPath() const
    {
        ensurePath();
        return m_fillPath;
    }

    // --- Shared by the shapes' own knobs
    // The hit square of a knob: the graphic's small or normal resize handle times the knob scale.
    QSizeF knobHitSize(float knobScale) const;
    // Draws one knob image, with the selection highlight under it when highlighted.
    void drawKnob(KMAbstractDrawingView* view, const QPointF& location, const Ref<Image>& image, bool highlighted) const;
    // Names the finished knob drag "Reshape" in the graphic's undo manager.
    void nameReshapeUndoAction() const;
    // Shows the graphic's creation cursor over the view while a knob is dragged and puts the
    // cursor shown before back afterwards.
    class KnobDragCursor {
    public:
        KnobDragCursor(const Shape& shape, KMAbstractDrawingView* view);
        ~KnobDragCursor();
        KnobDragCursor(const KnobDragCursor&) = delete;
        KnobDragCursor& operator=(const KnobDragCursor&) = delete;

    private:
        KMAbstractDrawingView* m_view;
        QCursor m_remembered;
    };

private:
    // The paths as last built, to be rebuilt by their next reader, or being rebuilt by one reader
    // while the others wait.
    enum PathState : quint8 { PathReady, PathDeferred, PathRebuilding };
    void ensurePath() const
    {
        if (m_pathState.load(std::memory_order_acquire) != PathReady) [[unlikely]]
            rebuildDeferredPath();
    }
    void rebuildDeferredPath() const;

    std::shared_ptr<BezierPath> m_path;
    std::shared_ptr<BezierPath> m_fillPath; // may be the same object as m_path
    mutable std::atomic<quint8> m_pathState = PathReady;
    ShapeHost* m_graphic = nullptr;
};
