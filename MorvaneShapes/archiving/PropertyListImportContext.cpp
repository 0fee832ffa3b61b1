/*
 * Turns the identifiers stored in an archive back into images, layers, shapes and line ends while
 * canvases are loaded. Starting a canvas reads and registers its custom definitions into
 * per-canvas tables; the lookups made for its graphics try those tables first and the registries
 * second; finishing the canvas empties them. Image and canvas registrations last beyond one
 * canvas. Graphics built in advance can replace the building of one canvas's graphics, if nothing
 * read so far would have changed them. Label connections with doubtful offsets are queued during
 * the load and corrected together at the end.
 */
#include "archiving/PropertyListImportContext.h"

#include "archiving/ContextIdentifiers.h"
#include "archiving/GraphicsBuiltAhead.h"
#include "archiving/NonFatalErrors.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "lines/KMLabelConnection.h"
#include "images/ImageReference.h"
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"

#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFDictionary.h"

#include <QVariantList>

#include <algorithm>
#include <limits>

using ContextIdentifiers::integerValue;

namespace {

const QString GraphicsListKey = QStringLiteral("GraphicsList");

// The leading integer of a string, as archives of legacy arrow numbers are read, clamped to 32 bits.
qint32 leadingIntValue(const QString& string)
{
    // A number such as 3000000000 becomes 2147483647 instead of wrapping to a negative one.
    return qint32(std::clamp<qint64>(leadingIntegerOfText(string), std::numeric_limits<qint32>::min(),
                                      std::numeric_limits<qint32>::max()));
}

// Identifiers stored as names: strings, and numbers in their decimal form; null otherwise.
QString nameValue(const QVariant& identifier)
{
    // The type check comes first because constData is untyped: the cast is valid only when the
    // variant really holds a QString.
    if (identifier.typeId() == QMetaType::QString)
        return *static_cast<const QString*>(identifier.constData());
    // A stored integer 3 becomes "3", so numbers and strings share the same lookups.
    if (const std::optional<qint64> number = integerValue(identifier))
        return QString::number(*number);
    return {};
}

} // namespace

PropertyListImportContext::PropertyListImportContext() = default;
PropertyListImportContext::~PropertyListImportContext() = default;

void PropertyListImportContext::setImageReference(ImageReference* reference, const QVariant& identifier)
{
    // An identifier that is no integer registers nothing; a second image under the same key
    // replaces the first.
    if (const std::optional<qint64> key = integerValue(identifier))
        m_imageReferences.insert(*key, Ref<ImageReference>(reference));
}

Ref<ImageReference> PropertyListImportContext::imageReferenceFromIdentifier(const QVariant& identifier)
{
    const std::optional<qint64> key = integerValue(identifier);
    return key ? m_imageReferences.value(*key) : Ref<ImageReference>();
}

void PropertyListImportContext::setModelForIdentifier(KMModel* model, const QVariant& identifier)
{
    if (const std::optional<qint64> key = integerValue(identifier))
        m_modelsByIdentifier.insert(*key, Ref<KMModel>(model));
}

void PropertyListImportContext::setModelForIndex(KMModel* model, quint32 index)
{
    m_modelsByIndex.insert(index, Ref<KMModel>(model));
}

void PropertyListImportContext::flushModelIdentifiers()
{
    m_modelsByIdentifier.clear();
    m_modelsByIndex.clear();
}

KMModel* PropertyListImportContext::modelFromIdentifier(const QVariant&)
{
    // This call raises, which is why no return statement follows.
    KBRejectUnusedImplementation("PropertyListImportContext", "modelFromIdentifier");
}

Graphic* PropertyListImportContext::graphicFromIndexIdentifier(const QVariant&)
{
    KBRejectUnusedImplementation("PropertyListImportContext", "graphicFromIndexIdentifier");
}

void PropertyListImportContext::beginModelImport(const QVariantMap& modelDictionary, KMModel*)
{
    // Emptied here as well as in finishModelImport, so definitions of an earlier canvas cannot
    // answer for this one even if that canvas was never finished.
    m_importShapes.clear();
    m_importLineEnds.clear();
    // Graphics built ahead bring a table of their own, which this one joins: room for the
    // canvas's graphics is made here only where it builds them itself (see takeGraphicsBuiltAhead).
    forgetGraphics(m_graphicsBuiltAhead ? 0 : arrayForKey(modelDictionary, GraphicsListKey).size());
    // A value of the wrong type is absent.
    const QVariant shapes = modelDictionary.value(ExportShapesKey);
    const QVariant lineEnds = modelDictionary.value(ExportLineEndsKey);
    // Set even by an empty list and not reset between canvases: from here on
    // takeGraphicsBuiltAhead refuses graphics built in advance, since they were made without these
    // definitions.
    if (shapes.typeId() == QMetaType::QVariantList || lineEnds.typeId() == QMetaType::QVariantList)
        m_readCustomDefinitions = true;
    if (shapes.typeId() == QMetaType::QVariantList)
        loadEntries(shapes.toList(), &PropertyListImportContext::loadCustomShape,
                    QStringLiteral("Error while loading custom shape (#%d): %@"), "Error loading custom shape:");
    if (lineEnds.typeId() == QMetaType::QVariantList)
        loadEntries(lineEnds.toList(), &PropertyListImportContext::loadCustomLineEnd,
                    QStringLiteral("Error while loading custom line ending (#%d): %@"),
                    "Error loading custom line ending:");
}

void PropertyListImportContext::loadEntries(const QVariantList& entries,
                                            void (PropertyListImportContext::*load)(const QVariantMap&),
                                            const QString& errorFormat, const char* logPrefix)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The try block sits inside the loop so that one failing entry does not stop those after
        // it. Only KBException is caught; other exceptions end the import.
        try {
            if (entries[i].typeId() != QMetaType::QVariantMap)
                KBRaise(NSInvalidArgumentException, QStringLiteral("the entry is not a dictionary"));
            (this->*load)(entries[i].toMap());
        } catch (const KBException& exception) {
            qWarning().noquote() << logPrefix << exception.reason();
            // The reported number counts from zero: the first entry is #0.
            nonFatalError(NonFatalErrors::error(kCustomDefinitionErrorCode, errorFormat,
                                                {QString::number(i), exception.reason()}));
        }
    }
}

void PropertyListImportContext::loadCustomShape(const QVariantMap& entry)
{
    Ref<LoadableShape> shape = makeRef<LoadableShape>();
    shape->loadPropertyListRepresentation(entry);
    // Taken from the archive's own data because the graphics of the canvas refer to the shape by
    // this name, whatever name the registry gives it.
    const QString archivedName = shape->shapeName();
    // The registry answers with another name when the archived one belongs to a different
    // outline; the graphics of this canvas then get the renamed shape.
    const QString registeredName = Shape::registerShape(shape);
    // The key stays the archived name even after a renaming. If "Star" was registered as "Star 2",
    // a graphic asking for "Star" gets the shape named "Star 2". A null answer from the registry
    // leaves the shape just loaded in use.
    m_importShapes.insert(archivedName,
                          registeredName.isNull() ? Ref<Shape>(shape) : Shape::shapeWithShapeName(registeredName));
}

void PropertyListImportContext::loadCustomLineEnd(const QVariantMap& entry)
{
    Ref<LoadableLineEnd> lineEnd = makeRef<LoadableLineEnd>();
    lineEnd->loadPropertyListRepresentation(entry);
    // A name already registered keeps its first definition; this canvas still gets the
    // definition it carried.
    LineEnd::registerLineEnd(lineEnd);
    // When two entries carry the same name, the later one replaces the earlier in this table.
    m_importLineEnds.insert(lineEnd->lineEndName(), lineEnd);
}

void PropertyListImportContext::finishModelImport()
{
    m_importShapes.clear();
    m_importLineEnds.clear();
    forgetGraphics();
    forgetLayers();
}

KMLayer* PropertyListImportContext::layerFromIdentifier(const QVariant& identifier, bool amongShared)
{
    return handedInLayer(identifier.isNull() ? std::optional<quint32>(0)
                                             : ContextIdentifiers::unsignedIndexValue(identifier),
                         amongShared);
}

Ref<Shape> PropertyListImportContext::shapeFromIdentifier(const QVariant& identifier)
{
    const QString name = nameValue(identifier);
    // The canvas's own definition goes before the registry's. Each caller gets a copy, so the
    // object in the table is not handed out itself.
    if (const Ref<Shape> custom = m_importShapes.value(name))
        return custom->copy();
    bool known = false;
    Ref<Shape> shape = Shape::shapeWithShapeName(name, &known);
    if (!known) {
        // The replacement is still returned and the load goes on. The two placeholders take the
        // unknown name and the replacement's name, which is empty when there is no replacement.
        nonFatalError(NonFatalErrors::error(kUnknownShapeErrorCode,
                                            QStringLiteral("Unknown shape \"%@\", will replace with %@"),
                                            {name, shape ? shape->shapeName() : QString()}));
    }
    return shape;
}

Ref<LineEnd> PropertyListImportContext::lineEndFromIdentifier(const QVariant& identifier)
{
    const QString name = nameValue(identifier);
    // Identifiers that are neither text nor integers arrive here as an empty name and so mean no
    // line end.
    if (name.isEmpty() || name == NoLineEndIdentifier)
        return {};
    // Tried before the number test, so a custom line end named "3" is found here and not taken for
    // legacy arrow 3.
    if (const Ref<LineEnd> custom = m_importLineEnds.value(name))
        return custom->copy();
    // Zero means that the name does not begin with a usable number. Any other value settles the
    // matter: "3" gives legacy arrow 3, and the registry is not asked for that name.
    if (const qint32 oldIndex = leadingIntValue(name))
        return LineEnd::lineEndForOldIndex(oldIndex);
    // Names of a single character that are not numbers are not looked up and give no line end.
    if (name.size() > 1)
        return LineEnd::lineEndWithName(name);
    return {};
}

void PropertyListImportContext::setGraphicsBuiltAhead(Ref<GraphicsBuiltAhead> graphics)
{
    m_graphicsBuiltAhead = std::move(graphics);
}

std::optional<PropertyListImportContext::BuiltAhead> PropertyListImportContext::takeGraphicsBuiltAhead(const QVariantList& entries)
{
    // The member is emptied whatever the outcome, so only the first canvas to ask can get these
    // graphics.
    const Ref<GraphicsBuiltAhead> ahead = std::exchange(m_graphicsBuiltAhead, {});
    if (!ahead)
        return std::nullopt;
    // The order matters: adopting the graphic IDs acts on this context's own table, so it is tried
    // only after the other conditions hold.
    if (m_readCustomDefinitions || !ahead->standsFor(entries, m_loadingVersion, m_labelOffsetsMayBeReversed)
        || !adoptGraphicsByID(*ahead)) {
        // beginModelImport made no room while graphics built in advance were present. The canvas
        // now builds its own, so the room is made here.
        reserveGraphics(entries.size());
        return std::nullopt;
    }
    BuiltAhead built{ahead->takeGraphics(), ahead->takeLayerNumbers(), ahead->takeUniqueIDs()};
    return built;
}

void PropertyListImportContext::setLabelOffsetsMayBeReversed(bool flag)
{
    // Turning the flag off keeps the queue, so connections already waiting can still be corrected;
    // turning it on again does not discard them either.
    m_labelOffsetsMayBeReversed = flag;
    if (flag && !m_labelConnectionsToCheck)
        m_labelConnectionsToCheck.emplace();
}

void PropertyListImportContext::labelOffsetMayBeReversed(KMLabelConnection* connection,
                                                         const QPointF& savedLocation)
{
    // Until the flag has been turned on once there is no queue, and the call does nothing.
    if (m_labelConnectionsToCheck && connection)
        m_labelConnectionsToCheck->append({Ref<KMLabelConnection>(connection), savedLocation});
}

void PropertyListImportContext::fixReversedLabelOffsets()
{
    if (!m_labelConnectionsToCheck)
        return;
    // Taken first, so that a connection queueing itself again lands in a fresh queue.
    const auto queue = std::exchange(*m_labelConnectionsToCheck, {});
    // The queue holds references, which keep the connections alive while they are corrected.
    for (const auto& [connection, savedLocation] : queue)
        connection->fixReversedOffset(savedLocation);
}
