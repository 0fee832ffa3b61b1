// What a shaped graphic adds to the solid graphic's archive and styles: its shape by name with the
// shape's own data, custom shape definitions carried in style dictionaries, and the oldest
// polygon graphics.
#include "graphics/ShapedGraphic.h"

#include "archiving/KMExportContext.h"
#include "archiving/KMImportContext.h"
#include "geometry/KMPointArray.h"
#include "shapes/BezierShape.h"
#include "shapes/LoadableShape.h"
#include "styles/MorvaneStyle.h"
#include "shapes/Shape.h"
#include "styles/StrokeStyleElement.h"
#include "styles/StyleDictionaryHelper.h"
#include "styles/TextPositionStyleElement.h"

#include "Foundation/GeometryStrings.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"
#include "KytoFoundation/KFSameClassCast.h"

#include <QScopeGuard>
#include <cmath>

namespace ShapedGraphicArchiveDetail {

// These strings are looked up in stored dictionaries, so data written under an old spelling would
// go unread after a change. "Shape" and "ShapeData" serve both archives and style dictionaries.
const QString kShapedClassKey = QStringLiteral("Class");
const QString kShapeKey = QStringLiteral("Shape");
const QString kShapeDataKey = QStringLiteral("ShapeData");
const QString kExportShapesKey = QStringLiteral("ExportShapes");
const QString kShapedStyleEntryKey = QStringLiteral("Style");
const QString kPointsKey = QStringLiteral("Points");
const QString kRotationKey = QStringLiteral("Rotation");
const QString kHFlipKey = QStringLiteral("HFlip");
const QString kVFlipKey = QStringLiteral("VFlip");
const QString kPolygonGraphicClass = QStringLiteral("PolygonGraphic");
const QString kRoundedRectangleName = QStringLiteral("RoundedRectangle");
// addStyleToDictionary writes the shape only when this bit of the mask is set, and
// isSimilarToGraphic compares shapes when it is set.
constexpr quint32 kShapeStyleBit = 0x20;
// A legacy polygon holds at most this many points; more come only from damaged files.
constexpr qsizetype kMaxPolygonPoints = 1000000;

// A template, so that the reader used in loading and the plain map used for styles share one rule.
// No value means the key is absent, which keeps that case apart from an empty map.
template <typename Dictionary>
std::optional<QVariantMap> shapeDataFrom(const Dictionary& dictionary)
{
    if (!dictionary.contains(kShapeDataKey))
        return std::nullopt;
    return dictionaryForKey(dictionary, kShapeDataKey);
}

// The corners of an oldest polygon graphic: its stored points with its rotation taken out and its
// flips applied, both about the centre of the points' bounding box.
KMPointArray legacyPolygonPoints(const QVariantMap& dictionary)
{
    QList<QPointF> points;
    for (const QVariant& entry : arrayForKey(dictionary, kPointsKey)) {
        // The limit counts points kept, so entries skipped below do not use it up.
        if (points.size() >= kMaxPolygonPoints)
            break;
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QPointF p = pointFromString(entry.toString());
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            points.append(p);
    }
    KMPointArray array(points);
    // centreOf starts from the first point, so an empty list has to leave here; the caller then
    // sees a count of 0 and sets no corners.
    if (points.isEmpty())
        return array;
    const auto centreOf = [](const QList<QPointF>& list) {
        QRectF box(list.first(), QSizeF(0, 0));
        for (const QPointF& p : list)
            box = box.united(QRectF(p, QSizeF(0, 0)));
        return box.center();
    };
    if (const std::optional<double> rotation = finiteRealForKey(dictionary, kRotationKey); rotation && *rotation != 0) {
        const QPointF c = centreOf(array.points());
        QTransform turn;
        turn.translate(c.x(), c.y());
        // QTransform applies the last call first: c moves to the origin, the turn is undone there,
        // and c moves back. With c at (0, 0) and a stored rotation of 90, the corner (10, 0) goes
        // to (0, -10).
        turn.rotate(-*rotation);
        turn.translate(-c.x(), -c.y());
        array.transformUsingAffineTransform(&turn);
    }
    const bool h = boolForKey(dictionary, kHFlipKey, false);
    const bool v = boolForKey(dictionary, kVFlipKey, false);
    if (h || v) {
        const QPointF c = centreOf(array.points());
        QTransform mirror;
        mirror.translate(c.x(), c.y());
        // With c.x() at 10 and only the horizontal flip set, a corner at x = 12 goes to 2, then
        // -2, then 8; its y stays.
        mirror.scale(h ? -1 : 1, v ? -1 : 1);
        mirror.translate(-c.x(), -c.y());
        array.transformUsingAffineTransform(&mirror);
    }
    return array;
}

} // namespace ShapedGraphicArchiveDetail

using namespace ShapedGraphicArchiveDetail;

QVariantMap ShapedGraphic::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap d = SolidGraphic::propertyListRepresentation(context);
    // The text position is written as the top-level keys already.
    if (d.contains(kShapedStyleEntryKey)) {
        // toMap() gives a copy, so the trimmed entry has to be put back; one left empty is dropped
        // with its key.
        QVariantMap styleEntry = d.value(kShapedStyleEntryKey).toMap();
        styleEntry.remove(TextPositionElementName);
        if (styleEntry.isEmpty())
            d.remove(kShapedStyleEntryKey);
        else
            d.insert(kShapedStyleEntryKey, styleEntry);
    }
    if (m_shape && context) {
        const QVariant identifier = context->identifierForShape(m_shape.get());
        if (identifier.isValid() && !identifier.isNull())
            d.insert(kShapeKey, identifier);
    }
    if (m_shape)
        if (const std::optional<QVariantMap> data = m_shape->shapeData())
            d.insert(kShapeDataKey, *data);
    return d;
}

void ShapedGraphic::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    // The qualified call skips virtual dispatch: a subclass's own loadPropertyListWithReader is
    // not run from here.
    ShapedGraphic::loadPropertyListWithReader(KFDictionaryReader(dictionary), context);
}

void ShapedGraphic::loadPropertyListWithReader(const KFDictionaryReader& d, KMImportContext* context)
{
    const QVariantMap& dictionary = d.map();
    // While this is set, resetPath only invalidates the outline, so the setShape calls below do
    // not rebuild it there. The guard clears the flag on every way out.
    m_outlineDeferred = true;
    // The solid graphic's reading ends by dropping the outline: putting the graphic on a layer,
    // or its first reader, builds it.
    const auto stopDeferring = qScopeGuard([this] { m_outlineDeferred = false; });
    // The class and the shape name are looked at in place, not copied out.
    const QString* archivedClass = stringInPlaceForKey(d, kShapedClassKey);
    if (archivedClass && *archivedClass == kPolygonGraphicClass) {
        Ref<BezierShape> polygon = makeRef<BezierShape>();
        // Installed before its data is loaded, the reverse of the named shapes below. The whole
        // graphic dictionary is passed as the shape's data here, not the "ShapeData" entry.
        setShape(polygon);
        polygon->loadShapeData(dictionary);
        if (d.contains(kPointsKey)) {
            const KMPointArray corners = legacyPolygonPoints(dictionary);
            if (corners.count() > 0)
                polygon->setPolygonPoints(corners);
        }
    } else if (const QVariant* identifier = d.find(kShapeKey)) {
        // An identifier that is not a string leaves name empty: a context still gets the
        // identifier itself, the lookup without one gets the empty name.
        const QString noName;
        const QString& name =
            identifier->typeId() == QMetaType::QString ? *static_cast<const QString*>(identifier->constData()) : noName;
        Ref<Shape> loaded = context ? context->shapeFromIdentifier(*identifier) : Shape::shapeWithShapeName(name);
        if (name == kRoundedRectangleName)
            if (StrokeStyleElement* stroke = style() ? style()->strokeStyle() : nullptr)
                stroke->setCornerRadius(kLegacyRoundedRectangleRadius);
        if (loaded) {
            // The data goes in before setShape, which may take the text scale from the shape and
            // so has to see the loaded values.
            if (const std::optional<QVariantMap> data = shapeDataFrom(d))
                loaded->loadShapeData(data);
            setShape(loaded);
        }
    }
    // A graphic that already has a shape keeps it when the archive yields none.
    if (!m_shape)
        setShape(Shape::shapeWithShapeName(kDefaultShapeName));
    SolidGraphic::loadPropertyListFromReader(d, context);
}

// ---- Styles --------------------------------------------------------------------------------------

bool ShapedGraphic::canApplyStyle(const QVariantMap& styleDictionary) const
{
    return styleDictionary.contains(kShapeKey) || SolidGraphic::canApplyStyle(styleDictionary);
}

void ShapedGraphic::applyStyle(const QVariantMap& styleDictionary)
{
    if (isLocked())
        return;
    if (styleDictionary.contains(kShapeKey)) {
        // Custom shapes carried under "ExportShapes" are registered before the name is looked up.
        StyleDictionaryHelper helper(styleDictionary);
        if (Ref<Shape> shape = helper.shapeFromIdentifier(styleDictionary.value(kShapeKey)))
            setShape(shape);
    }
    // The data goes into whichever shape m_shape now holds, so this follows setShape. That call
    // reset the path before the data came, hence the second reset below.
    if (styleDictionary.contains(kShapeDataKey) && m_shape)
        m_shape->loadShapeData(shapeDataFrom(styleDictionary));
    resetPath();
    SolidGraphic::applyStyle(styleDictionary);
}

void ShapedGraphic::addStyleToDictionary(quint32 mask, QVariantMap& dictionary) const
{
    SolidGraphic::addStyleToDictionary(mask, dictionary);
    if (!(mask & kShapeStyleBit) || !m_shape)
        return;
    const QString name = m_shape->shapeName();
    dictionary.insert(kShapeKey, name);
    if (const std::optional<QVariantMap> data = m_shape->shapeData())
        dictionary.insert(kShapeDataKey, *data);
    const auto* loadable = dynamic_cast<const LoadableShape*>(m_shape.get());
    if (loadable && m_shape->canExport() && m_shape->shouldExport() && !name.isEmpty()) {
        QVariantList exported = dictionary.value(kExportShapesKey).toList();
        const QVariant entry = loadable->propertyListRepresentation();
        // The dictionary may already carry definitions from earlier calls; an equal one is not
        // added twice.
        if (!exported.contains(entry))
            exported.append(entry);
        dictionary.insert(kExportShapesKey, exported);
    }
}

bool ShapedGraphic::isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const
{
    // A filter of 0x60 has the bit 0x20, so shapes must match, and a missing shape on either side
    // counts as different. With 0x40 and a successful first cast, the shapes may differ and the
    // solid graphic's comparison decides.
    if (!sameClassCast<SolidGraphic>(this, other) || (quint32(filterStyles) & kShapeStyleBit)) {
        const auto* shaped = sameClassCast<ShapedGraphic>(this, other);
        if (!shaped || !m_shape || !shaped->m_shape || !m_shape->isSimilarToShape(*shaped->m_shape))
            return false;
    }
    return SolidGraphic::isSimilarToGraphic(other, filterStyles);
}
