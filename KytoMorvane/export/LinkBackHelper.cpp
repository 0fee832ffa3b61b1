#include "export/LinkBackHelper.h"

#include "shell/KMDocumentController.h"
#include "shell/KMLinkBackConnection.h"
#include "shell/KMMorvaneDocument.h"
#include "shell/KytoMorvaneBundle.h"

#include "ColorSync/KAColorProfile.h"
#include "LinkBack/LinkBack.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAColor.h"
#include "MorvaneShapes.h"
#include "archiving/PropertyListImportContext.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"
#include "images/ImageReference.h"

#include <QDebug>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

const QString KMApplicationBundleIdentifier = QStringLiteral("com.morvane.kytomorvane");
const QString LinkBackHelper::ServerName = QStringLiteral("KytoMorvane");

namespace LinkBackHelperDetail {

const QString kVersionKey = QStringLiteral("GraphDocumentVersion");
const QString kColorProfileKey = QStringLiteral("ColorSyncProfile");
const QString kImageListKey = QStringLiteral("ImageList");
const QString kImageIDKey = QStringLiteral("ID");
const QString kLayersKey = QStringLiteral("Layers");
const QString kScaleKey = QStringLiteral("Scale");
const QString kGraphicsListKey = QStringLiteral("GraphicsList");
const QString kLayerIndexKey = QStringLiteral("LayerIndex");
const QString kColorKey = QStringLiteral("Color");
const QString kDocumentSettingsKey = QStringLiteral("DocumentSettings");
constexpr qint32 kVersionWhenAbsent = 5;
// Largest coordinate of a drawing that is centred: a few times the farthest a graphic's origin
// may lie, so that no canvas size past what the archive's floats hold is made.
constexpr qreal kMaxCentredExtent = 4 * Graphic::kMaxOriginMagnitude; // points

std::unique_ptr<LinkBackHelper>& running()
{
    static std::unique_ptr<LinkBackHelper> helper;
    return helper;
}

// The document's side of a served link.
class ServedConnection : public KMLinkBackConnection {
public:
    explicit ServedConnection(LinkBackServedLink* link) : m_link(link) {}
    LinkBackServedLink* link() const { return m_link.get(); }
    QString sourceName() const override { return m_link->sourceName(); }
    QString sourceApplicationName() const override
    {
        const QString name = m_link->sourceApplicationName();
        return name.isEmpty() ? KMLocalizedString(QStringLiteral("another application")) : name;
    }
    bool sendEdit(const QVariantMap& pasteboard, KMError* error) override { return m_link->sendEdit(pasteboard, error); }
    void closeLink() override { m_link->closeLink(); }

private:
    Ref<LinkBackServedLink> m_link;
};

// The application data of the item's LinkBack properties; none when they hold no drawing.
std::optional<QVariantMap> linkBackAppData(const LinkBackServedLink* link)
{
    const QVariant properties = link->pasteboard().value(LinkBackPboardType);
    if (properties.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant data = properties.toMap().value(LinkBack::ApplicationDataKey);
    if (data.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return data.toMap();
}

QVariantList listValue(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

std::optional<qint64> integerValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    return std::nullopt;
}

// The format version the drawing was written in: its own, else the one its copy recorded with the
// source document's information (where a copy made here puts it). Read as the oldest version
// instead, a drawing copied here today would come back with the text padding of old files.
qint32 loadingVersionOf(const QVariantMap& appData)
{
    std::optional<qint64> version = integerValue(appData.value(kVersionKey));
    if (!version) {
        const QVariant settings = appData.value(kDocumentSettingsKey);
        if (settings.typeId() == QMetaType::QVariantMap)
            version = integerValue(settings.toMap().value(kVersionKey));
    }
    return version ? qint32(std::clamp<qint64>(*version, 0, std::numeric_limits<qint32>::max())) : kVersionWhenAbsent;
}

// Shows the document's windows in front, made first when it has none; the program comes forward
// with them (showing a window activates it).
void showDocument(KMMorvaneDocument& document)
{
    if (document.windowControllers().isEmpty())
        document.makeWindowControllers();
    document.showWindows();
}

} // namespace LinkBackHelperDetail

using namespace LinkBackHelperDetail;

bool LinkBackHelper::controllerStartRunning(KMError* error)
{
    running() = std::make_unique<LinkBackHelper>();
    for (const QString& identifier : {KMApplicationIdentifier, KMApplicationBundleIdentifier}) {
        if (!LinkBackServer::publishServerWithName(ServerName, identifier, running().get(), error)) {
            controllerWillEnd();
            return false;
        }
    }
    return true;
}

void LinkBackHelper::controllerWillEnd()
{
    if (!running())
        return;
    for (const QString& identifier : {KMApplicationIdentifier, KMApplicationBundleIdentifier})
        LinkBackServer::retractServerWithName(ServerName, identifier);
    // Links still open keep their documents; they no longer report to this helper.
    running().reset();
}

LinkBackHelper* LinkBackHelper::runningHelper() { return running().get(); }

KMMorvaneDocument* LinkBackHelper::documentForItemKey(const QString& itemKey) const
{
    for (LinkBackServedLink* link : m_served)
        if (link->itemKey() == itemKey)
            return dynamic_cast<KMMorvaneDocument*>(link->representedObject().get());
    return nullptr;
}

void LinkBackHelper::linkBackClientDidRequestEdit(LinkBackServedLink* link)
{
    if (auto* open = dynamic_cast<KMMorvaneDocument*>(link->representedObject().get())) {
        // Already being edited here: shown again, not reloaded.
        showDocument(*open);
        return;
    }
    const std::optional<QVariantMap> appData = linkBackAppData(link);
    if (!appData)
        throw std::invalid_argument(KMLocalizedString(QStringLiteral("The item holds no drawing to edit.")).toStdString());
    KMError error;
    const Ref<KMAbstractDocument> made =
        KMDocumentController::sharedDocumentController().makeUntitledDocumentOfType(GraphDocument::FormatTypeName, &error);
    Ref<KMMorvaneDocument> document(dynamic_cast<KMMorvaneDocument*>(made.get()));
    if (!document || document->models().isEmpty())
        throw std::runtime_error((error.isNull() ? KMLocalizedString(QStringLiteral("No document could be made for the item."))
                                                 : error.localizedDescription())
                                     .toStdString());
    link->setRepresentedObject(Ref<KFObject>(document.get()));
    document->setLinkBack(makeRef<ServedConnection>(link));
    m_served.append(link);
    loadLinkBackData(*appData, document->models().first().get());
    showDocument(*document);
}

void LinkBackHelper::linkBackDidClose(LinkBackServedLink* link)
{
    m_served.removeAll(link);
    const Ref<KFObject> represented = link->representedObject();
    // The link lets go of its document first: the document holds the link through its connection.
    link->setRepresentedObject({});
    auto* document = dynamic_cast<KMMorvaneDocument*>(represented.get());
    auto* connection = document ? dynamic_cast<ServedConnection*>(document->linkBack()) : nullptr;
    if (connection && connection->link() == link)
        document->remoteConnectionDidClose(connection);
}

void LinkBackHelper::loadLinkBackData(const QVariantMap& appData, KMModel* canvas)
{
    GraphDocument* document = canvas ? canvas->document() : nullptr;
    if (!document)
        return;
    UndoManager* undo = document->undoManager();
    const bool registering = undo && undo->isUndoRegistrationEnabled();
    if (registering)
        undo->disableUndoRegistration();

    const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    context->beginModelImport(appData, canvas);
    context->setLoadingVersion(loadingVersionOf(appData));

    if (appData.contains(kColorProfileKey))
        if (Ref<KAColorProfile> profile = KAColorProfile::colorProfileFromPropertyListRepresentation(appData.value(kColorProfileKey)))
            document->assignColorProfile(profile);

    for (const QVariant& item : listValue(appData, kImageListKey)) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = item.toMap();
        const Ref<ImageReference> read = makeRef<ImageReference>();
        read->loadPropertyListRepresentation(entry);
        Ref<ImageReference> kept = document->addImageFromReference(read.get());
        if (!kept)
            continue;
        kept->setLinkBackProperties(read->linkBackProperties());
        context->setImageReference(kept.get(), entry.value(kImageIDKey));
    }

    QList<KMLayer*> loadedLayers;
    if (appData.contains(kLayersKey)) {
        KMLayer* previousLast = canvas->layers().isEmpty() ? nullptr : canvas->layers().last().get();
        for (const QVariant& item : listValue(appData, kLayersKey)) {
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            const Ref<KMLayer> layer = canvas->addLayerAtIndex(loadedLayers.size());
            layer->loadPropertyListRepresentation(item.toMap());
            loadedLayers.append(layer.get());
        }
        if (!loadedLayers.isEmpty() && previousLast)
            canvas->removeLayer(previousLast);
    }

    if (const QVariant scale = appData.value(kScaleKey); scale.typeId() == QMetaType::QString) {
        canvas->displayScale()->setScaleString(scale.toString(), false);
        canvas->setKeepGraphicsToScale(true);
    }

    // Each graphic goes behind the graphics already on its layer, in list order: gathered per
    // layer and inserted once a layer.
    QList<std::pair<KMLayer*, QList<Ref<Graphic>>>> perLayer;
    QList<Ref<Graphic>> held;
    for (const QVariant& item : listValue(appData, kGraphicsListKey)) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = item.toMap();
        Ref<Graphic> graphic = Graphic::graphicWithPropertyListRepresentation(entry, context.get());
        if (!graphic)
            continue;
        // Nobody sees the drawing before it is whole: its graphics announce nothing until then.
        graphic->disallowNotifications();
        held.append(graphic);
        KMLayer* layer = canvas->layers().isEmpty() ? nullptr : canvas->layers().first().get();
        if (!loadedLayers.isEmpty())
            if (const std::optional<qint64> index = integerValue(entry.value(kLayerIndexKey)))
                if (*index >= 0 && *index < loadedLayers.size())
                    layer = loadedLayers.at(qsizetype(*index));
        if (!layer)
            continue;
        auto slot = std::find_if(perLayer.begin(), perLayer.end(), [layer](const auto& entry) { return entry.first == layer; });
        if (slot == perLayer.end())
            perLayer.append({layer, {graphic}});
        else
            slot->second.append(graphic);
    }
    for (const auto& [layer, graphics] : perLayer)
        canvas->insertGraphics(graphics, layer->graphicIndex() + layer->graphicCount(), layer);

    const QList<Ref<Graphic>> all = canvas->graphics();
    for (const Ref<Graphic>& graphic : all)
        graphic->restoreFromArchiveWithContext(context.get());
    context->fixReversedLabelOffsets();
    for (const Ref<Graphic>& graphic : all)
        graphic->resetConnections();
    for (const Ref<Graphic>& graphic : all)
        graphic->restoreArchivedJump(document->models());
    const QList<Ref<KMLayer>>& combined = canvas->combinedLayers();
    context->setLayersByIndex(combined, false);
    context->setLayersByIndex(combined, true);
    for (const Ref<Graphic>& graphic : all)
        graphic->restoreArchivedLayerActionLink(context.get());
    context->finishModelImport();

    if (appData.contains(kColorKey))
        if (const std::optional<Color> color = KAColor::colorFromPropertyListRepresentation(appData.value(kColorKey)))
            canvas->setCanvasColor(color->toQColor());

    // The drawing is centred on a canvas at least one page large.
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : all)
        graphics.append(graphic.get());
    QRectF bounds = KMModel::drawingBoundsForGraphics(graphics);
    // A drawing past any canvas (damaged sizes) is left where it is, on a one-page canvas.
    // Nor does the canvas then grow to it: its size would pass what the archive's floats hold.
    const auto within = [](qreal value) { return std::isfinite(value) && std::abs(value) <= kMaxCentredExtent; };
    const bool placeable = within(bounds.left()) && within(bounds.top()) && within(bounds.right()) && within(bounds.bottom());
    if (!placeable)
        bounds = QRectF();
    const QSizeF page = canvas->pageSize();
    const QSizeF size(std::max(bounds.width(), page.width()), std::max(bounds.height(), page.height()));
    const qreal dx = (size.width() - bounds.width()) * 0.5 - bounds.x();
    const qreal dy = (size.height() - bounds.height()) * 0.5 - bounds.y();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        // A line's label moves with its line.
        if (!(*it)->isLineLabel())
            (*it)->moveBy(dx, dy);
    }
    for (const Ref<Graphic>& graphic : held)
        graphic->allowNotifications();
    canvas->setCanvasSize(size);
    if (placeable)
        canvas->setAutoAdjustCanvasSize(true);

    if (registering)
        undo->enableUndoRegistration();
    if (!context->errors().isEmpty())
        document->possiblyPresentWarnings(context->errors());
    document->clearUndo();
    document->markSaved();
    if (auto* shown = dynamic_cast<KMAbstractDocument*>(document))
        shown->synchronizeWindowTitlesWithDocumentName();
}
