/*
 * Provides the base behaviour of shapes and the class-side access to the shape registry. The
 * look-ups by name or index first call initialize, which loads the library's definition files and
 * then its shape classes; graphics then receive copies of the registered prototypes. Path readers
 * pass through ensurePath, so a path marked by deferPath is built by resetPath on first use.
 * Geometry and knob helpers ask the owning graphic and fall back to neutral answers when there is
 * none. Outlines drawn at run time are matched by normalising them to unit size and comparing them
 * with the loadable prototypes.
 */
#include "shapes/Shape.h"

#include "shapes/LibraryShapeClasses.h"
#include "shapes/LineEnd.h"
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"
#include "shapes/ShapeHost.h"
#include "shapes/ShapeRegistry.h"

#include "MorvaneShapes.h"

#include "graphics/DeferredBuild.h"
#include "graphics/KMAbstractDrawingView.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Cursor.h"
#include "Foundation/UndoManager.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Graphics/Image.h"
#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFLocalizedString.h"
#include "geometry/KMPointArray.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <memory>
#include <typeinfo>

namespace ShapeDetail {

const QString kShapeFileType = QStringLiteral("morvaneshapes");
const QString kShapesKey = QStringLiteral("shapes");
const QString kArrowheadsKey = QStringLiteral("arrowheads");
const QString kShapeNamesTable = QStringLiteral("ShapeNames");

constexpr qreal kKnobPixelsPerPoint = 4; // the knob bitmaps' resolution
constexpr qreal kKnobAlpha = 0.75;       // opacity of a knob's filling

// Knob images by [control][highlighted][small], made on first use.
Ref<Image> knobImage(bool control, bool highlighted, bool small)
{
    static Ref<Image> cache[2][2][2];
    // The flags index the cache as 0 or 1, giving eight slots that are kept for the life of the
    // process.
    Ref<Image>& image = cache[control][highlighted][small];
    if (!image)
        image = Shape::diamondHandle(control ? QColor(Qt::red) : QColor(Qt::blue), highlighted, small);
    return image;
}

// Reads one array of entries of a shape-definition file; each failing entry is logged.
template <typename Register>
void loadEntries(const QVariantMap& root, const QString& key, const QString& path,
                 const char* what, Register registerEntry)
{
    for (const QVariant& entry : arrayForKey(root, key)) {
        // The try block sits inside the loop so that one bad entry does not stop those after it.
        // An entry that is not a dictionary is raised here too, to share the same log line.
        try {
            if (entry.typeId() != QMetaType::QVariantMap)
                KBRaise(NSInvalidArgumentException, QStringLiteral("an entry is not a dictionary"));
            registerEntry(entry.toMap());
        } catch (const KBException& exception) {
            qWarning().noquote() << QStringLiteral("Error reading %1 from %2: %3")
                                        .arg(QLatin1String(what), path, exception.reason());
        }
    }
}

QStringList libraryFilePaths()
{
    const Bundle* bundle = Bundle::bundleWithIdentifier(MorvaneShapesBundleIdentifier);
    return bundle ? bundle->pathsForResourcesOfType(kShapeFileType) : QStringList();
}

} // namespace ShapeDetail

Shape::Shape() = default;
Shape::~Shape() = default;

Ref<Shape> Shape::copy() const
{
    return makeRef<Shape>();
}

Ref<Image> Shape::diamondHandle(const QColor& color, bool filled, bool small)
{
    using ShapeDetail::kKnobPixelsPerPoint;
    const qreal size = small ? 7 : 9;
    const qreal half = size / 2;
    // The bitmap is larger than its size in points: 9 points give 36 by 36 pixels, 7 points give
    // 28 by 28. The painter is scaled by the same factor, so the drawing below is in points.
    QImage bitmap(QSize(qRound(size * kKnobPixelsPerPoint), qRound(size * kKnobPixelsPerPoint)),
                  QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kKnobPixelsPerPoint, kKnobPixelsPerPoint);
    BezierPath diamond;
    // The corners stay one point inside the edge, which leaves room for the outline. At size 9
    // they are (1, 4.5), (4.5, 8), (8, 4.5) and (4.5, 1).
    diamond.appendBezierPathWithPoints({{1, half}, {half, size - 1}, {size - 1, half}, {half, 1}});
    diamond.closePath();
    QColor inside = filled ? color : QColor(Qt::white);
    // Replaces any alpha of the colour passed in, for the filling only; the outline keeps the
    // colour as given.
    inside.setAlphaF(ShapeDetail::kKnobAlpha);
    diamond.fill(painter, inside);
    diamond.stroke(painter, color);
    // Painting must end before the bitmap is handed on, since the painter still holds it as its
    // device.
    painter.end();
    return Image::imageWithBitmap(bitmap, QSizeF(size, size));
}

Ref<Image> Shape::controlHandle(bool highlighted, bool small)
{
    return ShapeDetail::knobImage(true, highlighted, small);
}

Ref<Image> Shape::handle(bool highlighted, bool small)
{
    return ShapeDetail::knobImage(false, highlighted, small);
}

QString Shape::shortHumanReadableDescription() const
{
    return shortHumanReadableDescriptionForShapeName(shapeName());
}

QString Shape::shapeName() const
{
    return QStringLiteral("Shape");
}

void Shape::resetShapeName(const QString&) {}

bool Shape::isKindOfMyClass(const Shape&) const
{
    return true;
}

bool Shape::isEqual(const Shape& other) const
{
    if (&other == this)
        return true;
    // Requires exactly the same class, unlike isSimilarToShape, which accepts subclasses.
    if (typeid(other) != typeid(*this))
        return false;
    auto samePath = [](const std::shared_ptr<BezierPath>& a, const std::shared_ptr<BezierPath>& b) {
        // Two absent paths are equal through the pointer test, as are two handles to one path; an
        // absent path never equals a present one.
        return a == b || (a && b && *a == *b);
    };
    // Reading the paths through the shared accessors builds any that were deferred, so the
    // comparison never sees an outdated outline.
    return samePath(sharedPath(), other.sharedPath()) && samePath(sharedFillPath(), other.sharedFillPath());
}

bool Shape::isSimilarToShape(const Shape& other) const
{
    return isKindOfMyClass(other) && shapeName() == other.shapeName();
}

BezierPath Shape::transformElements(const BezierPath& path) const
{
    BezierPath transformed = path;
    transformed.transformUsingAffineTransform(transform());
    return transformed;
}

QTransform Shape::transform() const
{
    return m_graphic ? m_graphic->transform() : QTransform();
}

float Shape::cornerRadius() const
{
    return m_graphic ? m_graphic->cornerRadius() : 0.0f;
}

Ref<KMPointArray> Shape::knobs() const
{
    return {};
}

int Shape::knobUnderPoint(const QPointF&, float, int* knobType, KMAbstractDrawingView*) const
{
    if (knobType)
        *knobType = 0;
    return 0;
}

bool Shape::hitKnob(const QPointF& knobLocation, const QPointF& point, const QSizeF& size)
{
    // The distance is measured from the centre, so half the size applies on each side: with a size
    // of 8 by 8, a point 4 away still hits and one 4.5 away does not.
    return std::abs(point.x() - knobLocation.x()) <= size.width() / 2
           && std::abs(point.y() - knobLocation.y()) <= size.height() / 2;
}

QSizeF Shape::knobHitSize(float knobScale) const
{
    if (!m_graphic)
        return QSizeF(ShapeHost::kResizeHandleSide, ShapeHost::kResizeHandleSide) * knobScale;
    // The scale is used twice: to find out whether the knobs overlap at this zoom, which selects
    // the handle size, and then to scale that size.
    return m_graphic->resizeHandleSize(m_graphic->areKnobsOverlapping(knobScale)) * knobScale;
}

void Shape::drawKnob(KMAbstractDrawingView* view, const QPointF& location, const Ref<Image>& image, bool highlighted) const
{
    if (!m_graphic || !image)
        return;
    // The highlight is drawn first so that the handle lies on top of it.
    if (highlighted)
        m_graphic->drawSelectionHighlightForHandle(*image, location, view);
    m_graphic->drawHandle(*image, location, view);
}

void Shape::nameReshapeUndoAction() const
{
    if (UndoManager* undo = m_graphic ? m_graphic->undoManager() : nullptr)
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Reshape")));
}

// The cursor is remembered in the initialiser list, before the body changes it. The object must
// therefore live exactly as long as the drag.
Shape::KnobDragCursor::KnobDragCursor(const Shape& shape, KMAbstractDrawingView* view)
    : m_view(view), m_remembered(Cursor::currentCursor().qCursor())
{
    const Cursor creation = shape.graphic() ? shape.graphic()->creationCursor() : Cursor::crosshairCursor();
    if (m_view)
        m_view->setDocumentCursor(creation);
    creation.set();
}

Shape::KnobDragCursor::~KnobDragCursor()
{
    if (m_view)
        m_view->setDocumentCursor(Cursor(m_remembered));
}

bool Shape::areKnobsOverlapping(float) const
{
    return false;
}

void Shape::loadShapeData(const std::optional<QVariantMap>&) {}

void Shape::deferPath()
{
    // A relaxed store is enough because no other thread may be reading the shape at this moment.
    // Shapes whose rebuild has further effects run it now, on the owner's thread.
    if (rebuildsPathAlone())
        m_pathState.store(PathDeferred, std::memory_order_relaxed);
    else
        resetPath();
}

void Shape::rebuildDeferredPath() const
{
    // The state is handed to DeferredBuild as a raw number, so both enumerations must keep the
    // same values; a change to either one stops the build here.
    static_assert(int(PathReady) == int(DeferredBuild::Ready) && int(PathDeferred) == int(DeferredBuild::Deferred)
                  && int(PathRebuilding) == int(DeferredBuild::Building));
    // The cast is needed because readers are const while resetPath is not; what it rebuilds is
    // cached data derived from the graphic.
    DeferredBuild::buildOnce(m_pathState, [this] { const_cast<Shape*>(this)->resetPath(); });
}

void Shape::setPaths(std::shared_ptr<BezierPath> path, std::shared_ptr<BezierPath> fillPath)
{
    // The path state is left untouched here, since during a deferred build it belongs to
    // rebuildDeferredPath.
    m_path = std::move(path);
    m_fillPath = std::move(fillPath);
}

// --- The registry

void Shape::initialize()
{
    using namespace ShapeDetail;
    // This gate must come before the loading: registering each loaded shape calls initialize
    // again, and that nested call has to return at once instead of starting over.
    if (!ShapeRegistry::shared().beginInitialization())
        return;
    for (const QString& path : libraryFilePaths())
        loadShapesFromContents(PropertyList::readFile(path), path);
    LibraryShapeClasses::registerAll();
}

bool Shape::loadShapesInFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    return loadShapesFromContents(PropertyList::readFile(path), path);
}

bool Shape::loadShapesFromContents(const QVariant& plist, const QString& path)
{
    using namespace ShapeDetail;
    // Also covers a file that could not be read as a property list. Once the root is a dictionary
    // the result is true, even if single entries fail.
    if (plist.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap root = plist.toMap();
    loadEntries(root, kShapesKey, path, "shapes", [](const QVariantMap& entry) {
        Ref<LoadableShape> shape = makeRef<LoadableShape>();
        shape->loadPropertyListRepresentation(entry);
        Shape::registerShape(shape);
    });
    loadEntries(root, kArrowheadsKey, path, "arrowheads", [](const QVariantMap& entry) {
        Ref<LoadableLineEnd> end = makeRef<LoadableLineEnd>();
        end->loadPropertyListRepresentation(entry);
        LineEnd::registerLineEnd(end);
    });
    return true;
}

QString Shape::registerShape(const Ref<Shape>& shape)
{
    // Makes sure the library's shapes are registered before a caller's own, so that they claim
    // their names first.
    initialize();
    return ShapeRegistry::shared().registerShape(shape);
}

Ref<Shape> Shape::shapeWithShapeName(const QString& name)
{
    bool known = false;
    return shapeWithShapeName(name, &known);
}

Ref<Shape> Shape::shapeWithShapeName(const QString& name, bool* known)
{
    initialize();
    const ShapeRegistry& registry = ShapeRegistry::shared();
    const bool bezierName = name == QLatin1String("Bezier");
    if (bezierName) {
        *known = true;
        // Without a registered BezierShape class the look-up goes on below, while the name still
        // counts as known.
        if (const ShapeFactory bezier = registry.shapeClass(QStringLiteral("BezierShape")))
            return bezier();
    }
    if (name == QLatin1String("RoundedRectangle")) {
        *known = true;
        // The one-argument form is used so that the answer for "Rectangle" does not overwrite the
        // flag just set.
        return shapeWithShapeName(QStringLiteral("Rectangle"));
    }
    const bool star = name == QLatin1String("Star");
    // "Star" is built from another prototype, but whether it is known depends on "Star" itself
    // being registered, which agrees with knownShapeName.
    const QString key = star ? QStringLiteral("AdjustableStar") : name;
    Ref<Shape> prototype = registry.prototype(key);
    // The registry holds no null prototype: a hit under the name itself is a known name.
    *known = bezierName || (star ? registry.contains(name) : bool(prototype));
    if (!prototype && !registry.listedNames().isEmpty())
        prototype = registry.prototype(registry.listedNames().first());
    // With nothing listed there is nothing to stand in for the name: an empty base shape.
    return prototype ? prototype->copy() : makeRef<Shape>();
}

bool Shape::knownShapeName(const QString& name)
{
    initialize();
    return name == QLatin1String("Bezier") || name == QLatin1String("RoundedRectangle")
           || ShapeRegistry::shared().contains(name);
}

const QStringList& Shape::allShapeNames()
{
    initialize();
    return ShapeRegistry::shared().listedNames();
}

int Shape::indexForShapeName(const QString& name)
{
    return int(allShapeNames().indexOf(name));
}

Ref<Shape> Shape::shapeAtIndex(qsizetype index)
{
    const QString name = shapeNameAtIndex(index);
    // Callers share this object with the registry, so changing it would affect every later copy;
    // shapeWithShapeName gives a separate shape.
    return name.isNull() ? Ref<Shape>() : ShapeRegistry::shared().prototype(name);
}

QString Shape::shapeNameAtIndex(qsizetype index)
{
    const QStringList& names = allShapeNames();
    return index >= 0 && index < names.size() ? names[index] : QString();
}

QString Shape::shortHumanReadableDescriptionForShapeName(const QString& name)
{
    // A name of exactly 40 characters is still looked up in the names table; one of 41 is shown as
    // "Custom".
    if (name.size() > kMaxDisplayedNameLength)
        return KFLocalizedString(QStringLiteral("Custom"), {}, MorvaneShapesBundleIdentifier);
    return KFLocalizedString(name, ShapeDetail::kShapeNamesTable, MorvaneShapesBundleIdentifier);
}

bool Shape::normalizeOutlines(BezierPath*& fillPath, BezierPath*& strokePath, QRectF* outBounds)
{
    if (fillPath && fillPath->isEmpty())
        fillPath = nullptr;
    if (strokePath && strokePath->isEmpty())
        strokePath = nullptr;
    if (!fillPath && !strokePath)
        return false;
    // An outline that is also the fill is kept once, as the stroke. This also covers both pointers
    // naming one object, which would otherwise be transformed twice below.
    if (fillPath && strokePath && *fillPath == *strokePath)
        fillPath = nullptr;

    QRectF bounds;
    for (const BezierPath* p : {fillPath, strokePath}) {
        if (p)
            bounds = bounds.isNull() ? p->bounds() : bounds.united(p->bounds());
    }
    // Stored before the size test, so a flat figure still reports its bounds although the result
    // is false. With no outline at all, nothing is stored.
    if (outBounds)
        *outBounds = bounds;
    // A figure without width or height has no unit form.
    if (!(bounds.width() > 0) || !(bounds.height() > 0))
        return false;
    QTransform normalise;
    normalise.scale(1 / bounds.width(), 1 / bounds.height());
    // The transform added last applies first: points move to the centre and are then scaled. For
    // bounds from (10, 20) to (30, 60), the corner (10, 20) moves to (-10, -20) and becomes (-0.5,
    // -0.5), so the unit square is centred on the origin.
    normalise.translate(-bounds.center().x(), -bounds.center().y());
    for (BezierPath* p : {fillPath, strokePath}) {
        if (p)
            p->transformUsingAffineTransform(normalise);
    }
    return true;
}

QString Shape::registeredNameForUnitOutlines(const BezierPath* fillPath, const BezierPath* strokePath)
{
    for (const Ref<Shape>& prototype : ShapeRegistry::shared().prototypes()) {
        const auto* loadable = dynamic_cast<const LoadableShape*>(prototype.get());
        // Mind the argument order: hasUnitOutlines takes the stroke first, this method the fill.
        // The first match in registry order wins.
        if (loadable && loadable->hasUnitOutlines(strokePath, fillPath))
            return loadable->shapeName();
    }
    return {};
}

QString Shape::nameForPath(BezierPath* fillPath, BezierPath* strokePath, QRectF* outBounds)
{
    initialize();
    // The pointers are local copies, so a path dropped here becomes null only in this method, but
    // the caller's path objects themselves are rescaled.
    if (!normalizeOutlines(fillPath, strokePath, outBounds))
        return {};
    return registeredNameForUnitOutlines(fillPath, strokePath);
}

void Shape::registerShapeClass(const QString& className, ShapeFactory factory)
{
    // The factory is passed on without being run, and the library is not loaded for it.
    ShapeRegistry::shared().registerShapeClass(className, std::move(factory));
}

void Shape::registerItemName(const QString& itemName, const Bundle*, const QVariantMap& description)
{
    QString className = stringForKey(description, QStringLiteral("className"));
    if (className.isNull())
        className = itemName;
    const ShapeFactory factory = ShapeRegistry::shared().shapeClass(className);
    if (!factory) {
        std::printf("Could not find %s\n", className.toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    // The new instance is registered under the name it reports itself, which may differ from both
    // the item name and the class name.
    registerShape(factory());
}
