/*
 * Turns graphics into a property-list dictionary and back, for the pasteboard, LinkBack data and
 * copies within the process. Writing archives the graphics through one export context, then adds
 * scale, images, colours, zoom and document settings. Reading goes the other way in a fixed order:
 * images and layers, then the graphics, then the references between them, and document settings
 * last. The steps share one import context, and the results collect in the helper's members for
 * the caller to fetch. Malformed input raises an exception, which the public readers catch and
 * log.
 */
#include "tools/PasteboardHelper.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"
#include "images/ImageReference.h"

#include "AppKit/Pasteboard.h"
#include "ColorSync/KAColorProfile.h"
#include "Foundation/GeometryStrings.h"
#include "KytoAppKit/KAColor.h"
#include "KytoBase/KBAssert.h"
#include "LinkBack/LinkBack.h"

#include <QDebug>

#include <algorithm>

#include <cmath>

const QString GraphicsListKey = QStringLiteral("GraphicsList");
const QString PasteboardHelper::GraphicPboardType = QStringLiteral("KytoMorvane Graphic Format");

namespace PasteboardHelperDetail {

const QString kLayerIndexKey = QStringLiteral("LayerIndex");
const QString kLayersKey = QStringLiteral("Layers");
const QString kScaleKey = QStringLiteral("Scale");
const QString kOriginKey = QStringLiteral("Origin");
const QString kImageListKey = QStringLiteral("ImageList");
const QString kImageIDKey = QStringLiteral("ID");
const QString kColorKey = QStringLiteral("Color");
const QString kColorProfileKey = QStringLiteral("ColorSyncProfile");
const QString kZoomLevelKey = QStringLiteral("ZoomLevel");
const QString kDocumentSettingsKey = QStringLiteral("DocumentSettings");
const QString kSheetTitleKey = QStringLiteral("SheetTitle");
const QString kModelIndexKey = QStringLiteral("ModelIndex");
const QString kModelCountKey = QStringLiteral("ModelCount");
const QString kServerName = QStringLiteral("KytoMorvane");
const char* const kFullReadName = "unloadFromPropertyList:intoDocument:intoModel:useDocumentInformationFromPropertyList:";

// How graphics archived on one canvas are placed on another: by the ratio of the two drawing
// scales, about the two canvas origins.
struct Rebasing {
    bool applies = false;
    double factor = 1.0;
    QPointF sourceOrigin;
    QPointF destinationOrigin;

    // Moves the bounds to be relative to the source origin, scales, then adds the destination
    // origin. With source origin (10, 10), factor 2 and destination origin (100, 50), bounds at
    // (30, 20) sized 40 by 10 land at (140, 70) sized 80 by 20.
    QRectF rebased(const QRectF& bounds) const
    {
        return QRectF((bounds.x() - sourceOrigin.x()) * factor + destinationOrigin.x(),
                      (bounds.y() - sourceOrigin.y()) * factor + destinationOrigin.y(), bounds.width() * factor,
                      bounds.height() * factor);
    }
};

bool isFinitePoint(QPointF point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// Returns a rebasing that does not apply unless the destination canvas keeps graphics to scale and
// the dictionary holds a scale string that KMScale accepts. Callers need no check of their own,
// since buildGraphics looks at the applies flag before touching bounds.
Rebasing rebasingFor(const QVariantMap& dictionary, KMModel* model)
{
    Rebasing rebasing;
    if (model)
        rebasing.destinationOrigin = model->canvasOrigin();
    const QVariant scaleString = dictionary.value(kScaleKey);
    if (!model || !model->keepGraphicsToScale() || scaleString.typeId() != QMetaType::QString)
        return rebasing;
    const Ref<KMScale> scale = makeRef<KMScale>();
    if (!scale->setScaleString(scaleString.toString()))
        return rebasing;
    const QVariant origin = dictionary.value(kOriginKey);
    if (origin.typeId() == QMetaType::QString) {
        const QPointF parsed = pointFromString(origin.toString());
        // An origin that does not parse to finite numbers leaves the source origin at (0, 0)
        // instead of spreading NaN into the bounds.
        if (isFinitePoint(parsed))
            rebasing.sourceOrigin = parsed;
    }
    // A canvas without a display scale gives 0 here; the division then yields infinity or NaN,
    // which the check below turns away.
    const double destinationFraction = model->displayScale() ? model->displayScale()->representativeFraction() : 0.0;
    // A source fraction of 0.02 pasted onto a canvas of 0.01 gives 2, so the graphics are drawn
    // twice as large.
    const double factor = double(scale->representativeFraction()) / destinationFraction;
    // A factor that is no finite positive number would put every graphic nowhere: the graphics
    // are then taken as they were archived.
    if (!std::isfinite(factor) || factor <= 0) {
        qWarning().noquote() << "PasteboardHelper: the pasted drawing scale cannot be applied here";
        return rebasing;
    }
    if (rebasing.sourceOrigin != QPointF(0, 0) || factor != 1.0) {
        rebasing.applies = true;
        rebasing.factor = factor;
    }
    return rebasing;
}

// A missing key reads as an empty list, so optional parts need no test before the call. A value of
// another type raises, which ends the whole read.
QVariantList listForKey(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    if (value.isNull())
        return {};
    if (value.typeId() != QMetaType::QVariantList)
        KBRaise(NSInvalidArgumentException, QStringLiteral("\"%1\" is not an array").arg(key));
    return value.toList();
}

QVariantMap entryDictionary(const QVariant& entry, const QString& key)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        KBRaise(NSInvalidArgumentException, QStringLiteral("an entry of \"%1\" is not a dictionary").arg(key));
    return entry.toMap();
}

std::optional<qint64> integerValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    // The clamp comes before the cast because converting a double outside the range of qint64 is
    // undefined.
    if (value.typeId() == QMetaType::Double && std::isfinite(value.toDouble()))
        return qint64(std::clamp(value.toDouble(), -1e15, 1e15));
    return std::nullopt;
}

QString errorsDescription(const QList<KMError>& errors)
{
    QStringList lines;
    for (const KMError& error : errors)
        lines.append(error.localizedDescription());
    return QStringLiteral("(") + lines.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// Builds the graphics of "GraphicsList" from its last entry to its first, rebased; the entry of
// each built graphic comes with it.
QList<std::pair<Ref<Graphic>, QVariantMap>> buildGraphics(const QVariantMap& dictionary, PropertyListImportContext* context,
                                                          const Rebasing& rebasing, bool holdNotifications)
{
    const QVariantList entries = listForKey(dictionary, GraphicsListKey);
    QList<std::pair<Ref<Graphic>, QVariantMap>> built;
    built.reserve(entries.size());
    // Walks the list backwards, so the result is in the reverse of the archived order. Code that
    // pairs a graphic with its archive must use the entry returned with it, not a position in the
    // list.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const QVariantMap entry = entryDictionary(*it, GraphicsListKey);
        Ref<Graphic> graphic = Graphic::graphicWithPropertyListRepresentation(entry, context);
        // An entry that yields no graphic is skipped, so the result can be shorter than the list.
        if (!graphic)
            continue;
        // Keeps the graphic quiet while it is still being assembled. A caller passing true has to
        // call allowNotifications on the graphics afterwards, as readGraphics does.
        if (holdNotifications)
            graphic->disallowNotifications();
        if (rebasing.applies) {
            // Bounds and text are scaled by the same factor, so that labels keep their proportion
            // to the shapes.
            graphic->setBounds(rebasing.rebased(graphic->bounds()));
            graphic->scaleText(float(rebasing.factor));
        }
        built.append({graphic, entry});
    }
    return built;
}

// The second pass over read graphics: connections between them, then their click actions. A
// layers action names layers by their index among the source canvas's layers (its own and those
// shown from master canvases); on the destination canvas the same indexes name its layers, so a
// paste onto the canvas copied from keeps them and elsewhere an index out of range leaves the
// item undefined. Jumps resolve against the destination document's canvases, when given.
void restoreReferences(const QList<Ref<Graphic>>& graphics, PropertyListImportContext* context, KMModel* model,
                       GraphDocument* jumpDocument)
{
    // The passes are separate loops on purpose: a connection may name a graphic that comes later
    // in the list, so the whole list is restored before any connection is reset.
    for (const Ref<Graphic>& graphic : graphics)
        graphic->restoreFromArchiveWithContext(context);
    context->fixReversedLabelOffsets();
    for (const Ref<Graphic>& graphic : graphics)
        graphic->resetConnections();
    // Layer actions and jumps need a destination canvas to resolve against; without one the work
    // ends with the connections.
    if (!model)
        return;
    const QList<Ref<KMLayer>> layers = model->combinedLayers();
    context->setLayersByIndex(layers, false);
    context->setLayersByIndex(layers, true);
    for (const Ref<Graphic>& graphic : graphics)
        graphic->restoreArchivedLayerActionLink(context);
    if (jumpDocument)
        for (const Ref<Graphic>& graphic : graphics)
            graphic->restoreArchivedJump(jumpDocument->models());
}

} // namespace PasteboardHelperDetail

using namespace PasteboardHelperDetail;

PasteboardHelper::PasteboardHelper() = default;
PasteboardHelper::~PasteboardHelper() = default;

// ---- Writing --------------------------------------------------------------------------------

QVariantMap PasteboardHelper::propertyListForGraphics(const QList<Graphic*>& graphics, KMModel* model)
{
    QVariantMap dictionary;
    QVariantList archives;
    archives.reserve(graphics.size());
    // Connections among the copied graphics name their targets by these identifiers.
    for (Graphic* graphic : graphics)
        graphic->getUID();
    // One context serves the whole list. It hands out the layer identifiers and gathers the image
    // references read further down, so those are taken after the loop.
    const Ref<PropertyListExportContext> context = PropertyListExportContext::createWithModel(model, true, true);
    for (Graphic* graphic : graphics) {
        QVariantMap archive = graphic->propertyListRepresentation(context.get());
        const QVariant layer = context->identifierForLayer(graphic->layer());
        if (!layer.isNull())
            archive.insert(kLayerIndexKey, layer);
        archives.append(archive);
    }
    dictionary.insert(GraphicsListKey, archives);
    context->finishModelExport(dictionary);
    // Scale and origin are written together or not at all. Without the scale string, rebasingFor
    // leaves the graphics at their archived positions and sizes.
    if (model && model->keepGraphicsToScale() && model->displayScale()) {
        dictionary.insert(kScaleKey, model->displayScale()->scaleString());
        dictionary.insert(kOriginKey, stringFromPoint(model->canvasOrigin()));
    }
    if (!context->imageReferences().isEmpty()) {
        QVariantList images;
        for (const Ref<ImageReference>& reference : context->imageReferences())
            images.append(reference->propertyListRepresentation());
        dictionary.insert(kImageListKey, images);
    }
    return dictionary;
}

QVariantMap PasteboardHelper::propertyListDictionaryForGraphics(const QList<Graphic*>& graphics, KMModel* model,
                                                                const std::optional<Color>& backgroundColor,
                                                                float pixelsPerPoint, KAColorProfile* profile)
{
    // Colour, profile and settings are left out when there is nothing to say, and the reader takes
    // a missing key as no value. The zoom is written in any case, as a double, which is one of the
    // two number types readGraphics accepts for it.
    QVariantMap dictionary = propertyListForGraphics(graphics, model);
    if (backgroundColor)
        dictionary.insert(kColorKey, KAColor::propertyListRepresentation(*backgroundColor));
    if (profile)
        dictionary.insert(kColorProfileKey, profile->propertyListRepresentation());
    dictionary.insert(kZoomLevelKey, double(pixelsPerPoint));
    if (GraphDocument* document = model ? model->document() : nullptr)
        dictionary.insert(kDocumentSettingsKey, document->pasteboardDictionary());
    return dictionary;
}

void PasteboardHelper::loadGraphics(const QList<Graphic*>& graphics, KMModel* model,
                                    const std::optional<Color>& backgroundColor, float pixelsPerPoint,
                                    KAColorProfile* profile, Pasteboard& pasteboard)
{
    // Built once and used for both types, so the graphic format and the LinkBack data describe the
    // same state.
    const QVariantMap dictionary = propertyListDictionaryForGraphics(graphics, model, backgroundColor, pixelsPerPoint, profile);
    pasteboard.setPropertyList(dictionary, GraphicPboardType);
    pasteboard.setPropertyList(LinkBack::linkBackDataWithServerName(kServerName, dictionary), LinkBackPboardType);
}

void PasteboardHelper::loadGraphics(const QList<Graphic*>& graphics, const std::optional<Color>& backgroundColor,
                                    float pixelsPerPoint, KAColorProfile* profile, Pasteboard& pasteboard)
{
    // With no graphics the canvas is null, and the dictionary then carries neither scale nor
    // document settings.
    KMModel* model = graphics.isEmpty() ? nullptr : graphics.first()->model();
    loadGraphics(graphics, model, backgroundColor, pixelsPerPoint, profile, pasteboard);
}

void PasteboardHelper::loadLinkBackForGraphics(const QList<Graphic*>& graphics, const std::optional<Color>& backgroundColor,
                                               float pixelsPerPoint, KAColorProfile* profile, Pasteboard& pasteboard)
{
    KMModel* model = graphics.isEmpty() ? nullptr : graphics.first()->model();
    const QVariantMap dictionary = propertyListDictionaryForGraphics(graphics, model, backgroundColor, pixelsPerPoint, profile);
    pasteboard.setPropertyList(LinkBack::linkBackDataWithServerName(kServerName, dictionary), LinkBackPboardType);
}

// ---- Reading --------------------------------------------------------------------------------

void PasteboardHelper::unloadFromPropertyList(const QVariant& plist, GraphDocument* document, KMModel* model,
                                              bool useDocumentInformation)
{
    // The boundary for exceptions: the reading functions raise freely, and here the failure
    // becomes a log line. A raise inside buildGraphics leaves m_graphics as it was, because the
    // new graphics are appended after the whole list is built; a later raise leaves them in place.
    try {
        // Null means there was nothing to read. Zoom and background return to their defaults,
        // while graphics from an earlier read stay.
        if (plist.isNull()) {
            m_pixelsPerPoint = 1.0f;
            m_backgroundColor.reset();
            return;
        }
        if (plist.typeId() != QMetaType::QVariantMap)
            KBRaise(NSInvalidArgumentException, QStringLiteral("the graphic format is not a dictionary"));
        readGraphics(plist.toMap(), document, model, useDocumentInformation);
    } catch (const std::exception& exception) {
        qWarning().noquote() << QStringLiteral("PasteboardHelper: %1").arg(QString::fromUtf8(exception.what()));
    }
}

void PasteboardHelper::readGraphics(const QVariantMap& dictionary, GraphDocument* document, KMModel* model,
                                    bool useDocumentInformation)
{
    const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();

    // Images come first, because the context must know them by identifier before the graphics that
    // use them are built.
    for (const QVariant& item : listForKey(dictionary, kImageListKey)) {
        const QVariantMap entry = entryDictionary(item, kImageListKey);
        Ref<ImageReference> reference = makeRef<ImageReference>();
        reference->loadPropertyListRepresentation(entry);
        // The document may answer with a different reference than the one offered; that one is
        // then registered, so the graphics share the document's image.
        if (document)
            if (Ref<ImageReference> kept = document->addImageFromReference(reference.get()))
                reference = kept;
        context->setImageReference(reference.get(), entry.value(kImageIDKey));
    }

    // With a destination canvas the archived layers are not rebuilt here, and placing the graphics
    // on its layers is left to the caller.
    const bool rebuildLayers = !model && dictionary.contains(kLayersKey);
    QList<Ref<KMLayer>> rebuilt;
    if (rebuildLayers) {
        for (const QVariant& item : listForKey(dictionary, kLayersKey)) {
            Ref<KMLayer> layer = makeRef<KMLayer>();
            layer->loadPropertyListRepresentation(entryDictionary(item, kLayersKey));
            rebuilt.append(layer);
        }
        // Replaces the layers of an earlier read, whereas the graphics below are appended. The
        // list also holds references to the layers that the graphics are given by plain pointer.
        m_copiedLayers = rebuilt;
    }

    const Rebasing rebasing = rebasingFor(dictionary, model);
    // Follows the images and precedes the graphics, since buildGraphics reads through the context
    // prepared here. The matching finishModelImport comes after the notifications are allowed
    // again.
    context->beginModelImport(dictionary, model);
    const QList<std::pair<Ref<Graphic>, QVariantMap>> built = buildGraphics(dictionary, context.get(), rebasing, true);
    QList<Ref<Graphic>> read;
    for (const auto& [graphic, entry] : built)
        read.append(graphic);
    m_graphics += read;
    // An explicit document wins over the canvas's own for resolving jumps. Without a canvas no
    // document is passed, as restoreReferences stops before the jumps anyway.
    restoreReferences(read, context.get(), model, model ? (document ? document : model->document()) : nullptr);
    // The archived index counts within the rebuilt list: with three layers, 0 to 2 are accepted. A
    // missing, negative or larger index is ignored and the graphic's layer is left untouched.
    if (rebuildLayers)
        for (const auto& [graphic, entry] : built)
            if (const std::optional<qint64> index = integerValue(entry.value(kLayerIndexKey));
                index && *index >= 0 && *index < rebuilt.size())
                graphic->setLayer(rebuilt.at(*index).get());

    m_colorProfile.reset();
    if (dictionary.contains(kColorProfileKey))
        m_colorProfile = KAColorProfile::colorProfileFromPropertyListRepresentation(dictionary.value(kColorProfileKey));
    const QVariant zoom = dictionary.value(kZoomLevelKey);
    // Set to 1 first, so a zoom that is missing, zero, negative, not finite or not a number type
    // reads as 100 %.
    m_pixelsPerPoint = 1.0f;
    if (zoom.typeId() == QMetaType::Double || zoom.typeId() == QMetaType::LongLong) {
        const double value = zoom.toDouble();
        if (std::isfinite(value) && value > 0)
            m_pixelsPerPoint = float(value);
    }
    m_backgroundColor = dictionary.contains(kColorKey) ? KAColor::colorFromPropertyListRepresentation(dictionary.value(kColorKey))
                                                      : std::nullopt;

    // Undoes the hold from buildGraphics once references, layers and bounds are in place, so
    // observers do not see half-built graphics.
    for (const auto& [graphic, entry] : built)
        graphic->allowNotifications();
    context->finishModelImport();

    const QVariant settings = dictionary.value(kDocumentSettingsKey);
    // Changes the document itself, unlike the steps before it that fill this helper, apart from
    // the images added above. It therefore needs the caller's consent, a document and a settings
    // dictionary.
    if (useDocumentInformation && document && settings.typeId() == QMetaType::QVariantMap)
        applyDocumentInformation(settings.toMap(), document, model);

    // Errors gathered by the context do not undo the read; they are reported in one line and the
    // graphics are kept.
    if (!context->errors().isEmpty())
        qWarning().noquote() << QStringLiteral("%1: %2").arg(QLatin1String(kFullReadName), errorsDescription(context->errors()));
}

void PasteboardHelper::applyDocumentInformation(const QVariantMap& information, GraphDocument* document, KMModel* model)
{
    // The pasted "FileName" names the source document; this document keeps its own name and
    // location, so that a later save never writes over a file the paste named.
    document->loadPasteboardSettings(information);
    // A missing count reads as 0 and a huge one is cut to the limit, so a pasted number cannot
    // make the loop run without end. A count of 5 adds three canvases, and 2 or less adds none.
    const qint64 count = std::clamp<qint64>(integerValue(information.value(kModelCountKey)).value_or(0), 0, kMaxPastedModelCount);
    for (qint64 k = 0; k < count - 2; ++k)
        document->addModel();
    if (model) {
        if (const std::optional<qint64> index = integerValue(information.value(kModelIndexKey)); index && *index >= 0) {
            // The canvas stands once in the list, at the index where the list reaches that far.
            const QList<Ref<KMModel>>& models = document->models();
            const qsizetype current = models.indexOf(Ref<KMModel>(model));
            // Limits the index to the last place the canvas can take. With three canvases in the
            // document an index of 9 becomes 2 if the canvas is among them, and 3, the end, if it
            // is still to be inserted.
            const qsizetype target = qsizetype(std::min<qint64>(*index, models.size() - (current < 0 ? 0 : 1)));
            if (current < 0)
                document->insertModel(Ref<KMModel>(model), target);
            else if (current != target)
                document->moveModel(model, target > current ? target + 1 : target);
        }
        const QVariant title = information.value(kSheetTitleKey);
        if (title.typeId() == QMetaType::QString)
            model->internalSetSheetTitle(title.toString());
    }
}

void PasteboardHelper::unloadFromPasteboard(const Pasteboard& pasteboard, GraphDocument* document, KMModel* model,
                                            bool useDocumentInformation)
{
    // Stays null when the format is absent, which unloadFromPropertyList treats as an empty read
    // and not as an error.
    QVariant plist;
    if (!pasteboard.availableTypeFromArray({GraphicPboardType}).isEmpty())
        plist = pasteboard.propertyListForType(GraphicPboardType);
    unloadFromPropertyList(plist, document, model, useDocumentInformation);
}

void PasteboardHelper::unloadFromPasteboard(const Pasteboard& pasteboard, KMModel* model, bool useDocumentInformation)
{
    unloadFromPasteboard(pasteboard, model ? model->document() : nullptr, model, useDocumentInformation);
}

std::optional<QList<Ref<Graphic>>> PasteboardHelper::pasteboardGraphics(const Pasteboard& pasteboard, KMModel* model)
{
    // Nullopt tells the caller that the pasteboard holds no graphics format, as distinct from an
    // empty list for one that could not be read.
    if (pasteboard.availableTypeFromArray({GraphicPboardType}).isEmpty())
        return std::nullopt;
    QList<Ref<Graphic>> graphics;
    // Drag feedback reads whatever another program dragged over the canvas: a malformed list
    // shows no feedback rather than ending the drag.
    const QVariant plist = pasteboard.propertyListForType(GraphicPboardType);
    if (plist.typeId() != QMetaType::QVariantMap)
        return graphics;
    const QVariantMap dictionary = plist.toMap();
    // Checked here so that a wrong type gives an empty list quietly, where listForKey would raise
    // and log.
    if (dictionary.value(GraphicsListKey).typeId() != QMetaType::QVariantList)
        return graphics;
    try {
        const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
        context->beginModelImport(dictionary, model);
        // Uses the same rebasing as the full read, so the feedback has the size and place a paste
        // would give. Notifications are not held, so there is nothing to release afterwards.
        const QList<std::pair<Ref<Graphic>, QVariantMap>> built =
            buildGraphics(dictionary, context.get(), rebasingFor(dictionary, model), false);
        for (const auto& [graphic, entry] : built)
            graphics.append(graphic);
        // No document is passed, so jumps stay unresolved; layer actions are still restored when
        // there is a canvas.
        restoreReferences(graphics, context.get(), model, nullptr);
        context->finishModelImport();
    } catch (const std::exception& exception) {
        qWarning().noquote() << QStringLiteral("PasteboardHelper: %1").arg(QString::fromUtf8(exception.what()));
        // Drops what was gathered before the failure, so that feedback does not show a partly
        // restored selection.
        graphics.clear();
    }
    return graphics;
}

void PasteboardHelper::copyGraphics(const QList<Graphic*>& graphics, KMModel* model)
{
    // The source canvas comes from the last graphic, so the graphics are expected to share one
    // canvas; the list may be empty, which gives a null source.
    KMModel* source = graphics.isEmpty() ? nullptr : graphics.last()->model();
    const QVariantMap dictionary = propertyListDictionaryForGraphics(graphics, source, std::nullopt, 1.0f, nullptr);
    // The dictionary goes straight to the reader and the pasteboard is left alone. Passing false
    // keeps the source document's settings, which the dictionary does carry, from being applied to
    // the destination.
    unloadFromPropertyList(dictionary, model ? model->document() : nullptr, model, false);
}
