/*
 * Holds shapes defined by data: a stroke outline and an optional fill outline in unit coordinates,
 * with text, connection and image geometry. The unit outlines are shared between copies, while
 * resetPath() derives the placed ones from them for the current graphic. Definitions are written
 * to and read from dictionaries, and nameForPath() uses that same reading to turn a pair of
 * outlines into a registered shape, unless one with these outlines is already there.
 */
#include "shapes/LoadableShape.h"

#include "geometry/ArchivePrecision.h"
#include "shapes/ShapeHost.h"

#include "Foundation/GeometryStrings.h"
#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFDictionary.h"

#include <cmath>
#include "KytoFoundation/KFStringAdditions.h"
#include "geometry/RoundedCorners.h"
#include "KytoFoundation/KFSameClassCast.h"

#include <QCoreApplication>
#include <QTransform>

#include <atomic>

namespace LoadableShapeDetail {

const QString kShapeNameKey = QStringLiteral("ShapeName");
const QString kCenterPointKey = QStringLiteral("CenterPoint");
const QString kTextBoundsKey = QStringLiteral("TextBounds");
const QString kShapeImageRectKey = QStringLiteral("ShapeImageRect");
const QString kInspectorGroupKey = QStringLiteral("InspectorGroup");
const QString kStrokePathKey = QStringLiteral("StrokePath");
const QString kFillPathKey = QStringLiteral("FillPath");
const QString kShouldExportKey = QStringLiteral("ShouldExport");

bool samePath(const std::shared_ptr<const BezierPath>& a, const std::shared_ptr<const BezierPath>& b)
{
    // Two missing paths are the same, a missing and a present one are not. The pointer test spares
    // the comparison of elements for copies that share an outline.
    return a == b || (a && b && *a == *b);
}

bool matches(const std::shared_ptr<const BezierPath>& stored, const BezierPath* path)
{
    return stored ? path && *stored == *path : !path;
}

std::shared_ptr<const BezierPath> readPath(const QVariantMap& dict, const QString& key, const QString& name)
{
    auto path = std::make_shared<BezierPath>();
    if (!path->loadPropertyListRepresentation(dict.value(key)))
        KBRaise(NSInvalidArgumentException, QStringLiteral("Shape %1 has a malformed \"%2\"").arg(name, key));
    return path;
}

// A name no other shape of any process has: a unique identifier and this process and call,
// longer than the names shown as they stand.
QString customShapeName()
{
    // The counter is atomic, so calls from several threads get different numbers. Process id and
    // count are padded to 8 hexadecimal digits: process 4660 on its first call ends in
    // 00001234-00000001.
    static std::atomic<quint32> counter{0};
    return QStringLiteral("%1-%2-%3")
        .arg(KFGUIDString())
        .arg(QCoreApplication::applicationPid(), 8, 16, QLatin1Char('0'))
        .arg(++counter, 8, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace LoadableShapeDetail

Ref<Shape> LoadableShape::copy() const
{
    Ref<LoadableShape> shape = makeRef<LoadableShape>();
    shape->copyShape(*this);
    return shape;
}

void LoadableShape::copyShape(const LoadableShape& other)
{
    // Outlines are shared, not duplicated, and the placed paths are left for the copy to build
    // itself. A new definition field belongs here and in isEqual().
    m_unitStrokePath = other.m_unitStrokePath;
    m_unitFillPath = other.m_unitFillPath;
    m_shapeName = other.m_shapeName;
    m_scaleRect = other.m_scaleRect;
    m_connectionCenter = other.m_connectionCenter;
    m_imageShapeRect = other.m_imageShapeRect;
    m_inspectorPosition = other.m_inspectorPosition;
    m_shouldExport = other.m_shouldExport;
}

bool LoadableShape::isSimilarToShape(const Shape& other) const
{
    const auto* loadable = sameClassCast<LoadableShape>(this, &other);
    // Loadable shapes share one class, so the name tells them apart; outlines are not compared.
    return loadable && m_shapeName == loadable->m_shapeName;
}

bool LoadableShape::isKindOfMyClass(const Shape& other) const
{
    return sameClassCast<LoadableShape>(this, &other) != nullptr;
}

bool LoadableShape::isEqual(const Shape& other) const
{
    using LoadableShapeDetail::samePath;
    // Has to come first, because the cast below needs other to be a LoadableShape. The shape's
    // name is not among the fields compared here.
    if (!Shape::isEqual(other))
        return false;
    const auto& o = static_cast<const LoadableShape&>(other);
    return samePath(m_unitStrokePath, o.m_unitStrokePath) && samePath(m_unitFillPath, o.m_unitFillPath)
           && m_inspectorPosition == o.m_inspectorPosition && m_scaleRect == o.m_scaleRect
           && m_connectionCenter == o.m_connectionCenter && m_imageShapeRect == o.m_imageShapeRect
           && m_shouldExport == o.m_shouldExport;
}

size_t LoadableShape::hash() const
{
    const size_t stroke = m_unitStrokePath ? qHash(*m_unitStrokePath, 0) : 0;
    // Combining two equal hashes with ^ would give 0 for each shape whose fill equals its stroke,
    // putting them all in one bucket. The hash uses just the outlines, which isEqual() compares
    // too, so equal shapes hash alike.
    if (LoadableShapeDetail::samePath(m_unitFillPath, m_unitStrokePath))
        return stroke;
    return (m_unitFillPath ? qHash(*m_unitFillPath, 0) : 0) ^ stroke;
}

bool LoadableShape::hasUnitOutlines(const BezierPath* strokePath, const BezierPath* fillPath) const
{
    return LoadableShapeDetail::matches(m_unitStrokePath, strokePath)
           && LoadableShapeDetail::matches(m_unitFillPath, fillPath);
}

void LoadableShape::resetPath()
{
    const float radius = cornerRadius();
    auto place = [&](const std::shared_ptr<const BezierPath>& unit) {
        // Corners are rounded after placing, so the radius applies at the shape's real size and is
        // not stretched with the unit outline. A missing outline becomes an empty path.
        BezierPath placed = transformElements(unit ? *unit : BezierPath());
        if (radius != 0)
            placed = replaceCornersWithRadius(placed, radius, true);
        return std::make_shared<BezierPath>(std::move(placed));
    };
    std::shared_ptr<BezierPath> outline = place(m_unitStrokePath);
    if (graphic())
        outline->setLineWidth(float(graphic()->strokeLineWidth()));
    // A null fill is kept as null instead of being filled with a second copy of the outline;
    // fillPath() then falls back on the outline.
    setPaths(outline, m_unitFillPath ? place(m_unitFillPath) : nullptr);
}

BezierPath* LoadableShape::fillPath() const
{
    // The pointer belongs to the shape and is replaced at the next resetPath(), so callers should
    // not hold on to it.
    return sharedFillPath() ? sharedFillPath().get() : sharedPath().get();
}

std::shared_ptr<BezierPath> LoadableShape::nonRoundedFillPath() const
{
    // Without rounding the placed path already is the wanted one and is returned as it is, shared
    // with the shape; changing it would change the shape. Otherwise each call builds a new path
    // from the unit outline.
    if (cornerRadius() == 0 && sharedPath())
        return sharedFillPath() ? sharedFillPath() : sharedPath();
    const std::shared_ptr<const BezierPath>& unit = m_unitFillPath ? m_unitFillPath : m_unitStrokePath;
    return std::make_shared<BezierPath>(transformElements(unit ? *unit : BezierPath()));
}

QVariantMap LoadableShape::propertyListRepresentation() const
{
    using namespace LoadableShapeDetail;
    QVariantMap dict;
    dict.insert(kShapeNameKey, m_shapeName);
    // A centre of (0, 0) counts as unset and is not written.
    if (!m_connectionCenter.isNull())
        dict.insert(kCenterPointKey, stringFromPoint(m_connectionCenter));
    dict.insert(kTextBoundsKey, stringFromRect(m_scaleRect));
    // Written whenever it differs from what a reader assumes when the key is missing.
    if (m_imageShapeRect != QRectF(2, 2, 22, 22))
        dict.insert(kShapeImageRectKey, stringFromRect(m_imageShapeRect));
    dict.insert(kInspectorGroupKey, double(m_inspectorPosition));
    if (m_unitStrokePath)
        dict.insert(kStrokePathKey, m_unitStrokePath->propertyListRepresentation());
    // Compares pointers, not contents: a fill is left out when it is the very same object as the
    // stroke, and a separate but equal one is written. A fresh shape read without the key has no
    // fill outline and fills its stroke outline.
    if (m_unitFillPath && m_unitFillPath != m_unitStrokePath)
        dict.insert(kFillPathKey, m_unitFillPath->propertyListRepresentation());
    if (m_shouldExport)
        dict.insert(kShouldExportKey, ArchiveYes);
    return dict;
}

void LoadableShape::loadPropertyListRepresentation(const QVariantMap& dict)
{
    using namespace LoadableShapeDetail;
    // Read first because readPath() puts the name into its error message.
    if (dict.contains(kShapeNameKey))
        m_shapeName = stringForKey(dict, kShapeNameKey);
    if (dict.contains(kStrokePathKey))
        m_unitStrokePath = readPath(dict, kStrokePathKey, m_shapeName);
    if (dict.contains(kFillPathKey))
        m_unitFillPath = readPath(dict, kFillPathKey, m_shapeName);
    // A missing or unusable value keeps the current position.
    if (const std::optional<float> position = finiteFloatFromValue(dict.value(kInspectorGroupKey)))
        m_inspectorPosition = *position;
    // Geometry from outside is kept only when finite at the archive's precision.
    const auto finite = [](const QRectF& r) {
        return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
    };
    if (dict.contains(kCenterPointKey)) {
        const QPointF center = archivePrecisionPoint(pointFromString(stringForKey(dict, kCenterPointKey)));
        // The point is wrapped in a rectangle to reuse the test; the default size is -1 x -1,
        // which is finite, so the outcome depends on the point alone.
        if (finite(QRectF(center, QSizeF())))
            m_connectionCenter = center;
    }
    if (dict.contains(kTextBoundsKey)) {
        const QRectF rect = archivePrecisionRect(rectFromString(stringForKey(dict, kTextBoundsKey)));
        if (finite(rect))
            m_scaleRect = rect;
    }
    if (dict.contains(kShapeImageRectKey)) {
        const QRectF rect = archivePrecisionRect(rectFromString(stringForKey(dict, kShapeImageRectKey)));
        if (finite(rect))
            m_imageShapeRect = rect;
    }
    if (dict.contains(kShouldExportKey))
        m_shouldExport = isYesForKey(dict, kShouldExportKey);
}

QString LoadableShape::nameForPath(BezierPath* fillPath, BezierPath* strokePath, QRectF* outBounds)
{
    using namespace LoadableShapeDetail;
    initialize();
    // Works on the caller's paths and has to precede the search, which compares unit outlines.
    // When it fails, the result is a null name and nothing is registered.
    if (!normalizeOutlines(fillPath, strokePath, outBounds))
        return {};
    const QString found = registeredNameForUnitOutlines(fillPath, strokePath);
    // Passing the same outlines again gives the earlier name instead of a second shape.
    if (!found.isNull())
        return found;
    // The shape is built through a dictionary, so its outlines pass through the same reading as
    // those of a stored definition. An outline that is null gets no key and stays unset.
    QVariantMap entry;
    if (strokePath)
        entry.insert(kStrokePathKey, strokePath->propertyListRepresentation());
    if (fillPath)
        entry.insert(kFillPathKey, fillPath->propertyListRepresentation());
    entry.insert(kShouldExportKey, ArchiveYes);
    entry.insert(kShapeNameKey, customShapeName());
    entry.insert(kInspectorGroupKey, qint64(kCustomShapeInspectorGroup));
    Ref<LoadableShape> shape = makeRef<LoadableShape>();
    shape->loadPropertyListRepresentation(entry);
    const QString registeredName = registerShape(shape);
    // If registration gives no name back, the shape's own name is returned.
    return registeredName.isNull() ? shape->shapeName() : registeredName;
}
