// KMModel: the canvas dictionary of the file, with its attribute dictionary, and loading it back
// (graphics, layers rebuilt from the graphics' layer numbers, master canvases, settings).
#include "document/KMModel.h"
#include "layout/LayoutInfo.h"

#include "archiving/KMModelExportContext.h"
#include "archiving/KMModelImportContext.h"
#include "archiving/NonFatalErrors.h"
#include "archiving/PropertyListImportContext.h"
#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"

#include "Foundation/GeometryStrings.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

#include <QDebug>
#include <QScopedValueRollback>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

namespace KMModelArchiveDetail {

// Writing and reading share these keys, and their text is what stored files contain. Changing a
// string here makes the reader miss the value in files already saved.
const QString OutlineStyleKey = QStringLiteral("OutlineStyle");
const QString CanvasSizeKey = QStringLiteral("CanvasSize");
const QString HPagesKey = QStringLiteral("HPages");
const QString VPagesKey = QStringLiteral("VPages");
const QString AutoAdjustKey = QStringLiteral("AutoAdjust");
const QString CanvasOriginKey = QStringLiteral("CanvasOrigin");
const QString RowSpacingKey = QStringLiteral("RowSpacing");
const QString ColumnSpacingKey = QStringLiteral("ColumnSpacing");
const QString RowAlignKey = QStringLiteral("RowAlign");
const QString ColumnAlignKey = QStringLiteral("ColumnAlign");
const QString GridInfoKey = QStringLiteral("GridInfo");
const QString LayoutInfoKey = QStringLiteral("LayoutInfo");
const QString OrientationKey = QStringLiteral("Orientation");
const QString DisplayScaleKey = QStringLiteral("DisplayScale");
const QString KeepToScaleKey = QStringLiteral("KeepToScale");
const QString PrintOnePageKey = QStringLiteral("PrintOnePage");
const QString VerticalGuidesKey = QStringLiteral("VerticalGuides");
const QString HorizontalGuidesKey = QStringLiteral("HorizontalGuides");
const QString BackgroundGraphicKey = QStringLiteral("BackgroundGraphic");
const QString UniqueIDKey = QStringLiteral("UniqueID");
const QString ActiveLayerIndexKey = QStringLiteral("ActiveLayerIndex");
const QString MasterSheetKey = QStringLiteral("MasterSheet");
const QString MasterSheetTitlesKey = QStringLiteral("MasterSheetTitles");
const QString GraphicsListKey = QStringLiteral("GraphicsList");
const QString SheetTitleKey = QStringLiteral("SheetTitle");
const QString UserInfoKey = QStringLiteral("UserInfo");
const QString AllLayersKey = QStringLiteral("AllLayers");
const QString LayersKey = QStringLiteral("Layers");
const QString LayerKey = QStringLiteral("Layer");
const QString CanvasColorKey = QStringLiteral("CanvasColor");

// Guides further out than this many canvas sides are dropped when read.
constexpr qreal kGuideLimitInCanvasSides = 10;
// Archives of this format version and older wrote the drawing scale localized.
constexpr int kLastVersionWithLocalizedScale = 5;

// A context that is not a property list file has no version of its own and counts as current, so
// the handling of old formats stays off for it.
int loadingVersion(KMImportContext* context)
{
    const auto* file = dynamic_cast<PropertyListImportContext*>(context);
    return file ? file->loadingVersion() : PropertyListImportContext::kCurrentLoadingVersion;
}

// Only the position is stored. The direction of a guide is implied by the key its list goes under,
// so the two directions must not share a list.
QVariantList guideList(const QList<Ref<KMManualGuide>>& guides)
{
    QVariantList list;
    for (const Ref<KMManualGuide>& guide : guides)
        list.append(double(guide->position()));
    return list;
}

// Entries that are not numbers are skipped rather than read as 0, and the limit counts on both
// sides of zero. With a limit of 5000, both 5000 and -5000 are kept and 5001 is dropped; NaN fails
// the comparison and is dropped too.
QList<float> guidePositions(const QVariantMap& dictionary, const QString& key, qreal limit)
{
    QList<float> positions;
    for (const QVariant& entry : arrayForKey(dictionary, key))
        if (const std::optional<double> value = numberFromValue(entry); value && std::abs(*value) <= limit)
            positions.append(float(*value));
    return positions;
}

} // namespace KMModelArchiveDetail

using namespace KMModelArchiveDetail;

// ---- Writing ----------------------------------------------------------------------------------

QVariantMap KMModel::attributesPropertyListRepresentation() const
{
    // Used for the file and also for copying settings between canvases in memory
    // (takeAttributesFromModel), so nothing here may depend on an export context.
    QVariantMap d;
    if (!m_outlineStyleName.isEmpty())
        d.insert(OutlineStyleKey, m_outlineStyleName);
    // The presence of this key is itself the flag: the reader takes an explicit size when it finds
    // the string and falls back to the page counts when it does not. Writing it for a canvas
    // measured in pages would change how the canvas is sized after loading.
    if (!m_canvasSizeIsMeasuredInPages)
        d.insert(CanvasSizeKey, stringFromSize(m_canvasSize));
    d.insert(HPagesKey, qint64(m_horizontalPages));
    d.insert(VPagesKey, qint64(m_verticalPages));
    setBoolValue(d, m_autoAdjustCanvasSize, AutoAdjustKey);
    d.insert(CanvasOriginKey, stringFromPoint(m_canvasOrigin));
    d.insert(RowSpacingKey, double(m_rowSpacing));
    d.insert(ColumnSpacingKey, double(m_columnSpacing));
    d.insert(RowAlignKey, qint64(m_rowAlignment));
    d.insert(ColumnAlignKey, qint64(m_columnAlignment));
    d.insert(GridInfoKey, m_gridInfo->propertyListRepresentation());
    d.insert(LayoutInfoKey, m_layoutInfo->propertyListRepresentation());
    d.insert(OrientationKey, qint64(m_pageOrientation));
    // Written without localization, so the text does not depend on the user's language. The reader
    // asks for a localized parse only for format version 5 and older.
    d.insert(DisplayScaleKey, m_displayScale->nonLocalizedScaleString());
    setBoolValue(d, m_displayScale->scaleEnabled(), KeepToScaleKey);
    setBoolValue(d, m_printCanvasOnOnePage, PrintOnePageKey);
    // An empty list can be left out because the reader removes the existing guides before it adds
    // any, so a missing key means no guides.
    if (!m_verticalGuides.isEmpty())
        d.insert(VerticalGuidesKey, guideList(m_verticalGuides));
    if (!m_horizontalGuides.isEmpty())
        d.insert(HorizontalGuidesKey, guideList(m_horizontalGuides));
    return d;
}

QVariantMap KMModel::propertyListRepresentation(KMModelExportContext* context)
{
    // The context is told of this model before anything is written through it, and
    // finishModelExport closes the pair once all the keys below are in the dictionary.
    context->beginModelExport(this);
    QVariantMap d = attributesPropertyListRepresentation();
    if (m_backgroundGraphic)
        d.insert(BackgroundGraphicKey, m_backgroundGraphic->propertyListRepresentation(context));
    d.insert(UniqueIDKey, qint64(m_modelUniqueID));
    // An active layer that is a clone of a master's layer is not recorded. After loading, an
    // ordinary canvas without this key has no stored active layer, while a master canvas falls
    // back to its first layer.
    KMLayer* active = activeLayer();
    if (active && !dynamic_cast<KMLayerClone*>(m_activeLayer.get()))
        if (const QVariant identifier = context->identifierForLayer(active); identifier.isValid())
            d.insert(ActiveLayerIndexKey, identifier);
    // A single master is named by the title of the canvas its layer belongs to. With two or more
    // clones the list of names is written as well, and the reader then ignores the single title.
    if (!m_layerClones.isEmpty()) {
        const KMLayer* first = m_layerClones.first()->masterLayer();
        if (first && first->model())
            d.insert(MasterSheetKey, first->model()->sheetTitle());
        if (m_layerClones.size() > 1) {
            QVariantList titles;
            for (const Ref<KMLayerClone>& clone : m_layerClones)
                titles.append(clone->name());
            d.insert(MasterSheetTitlesKey, titles);
        }
    }
    addGraphicsToDictionary(d, context);
    if (!m_sheetTitle.isEmpty())
        d.insert(SheetTitleKey, m_sheetTitle);
    if (!m_userData.isEmpty())
        d.insert(UserInfoKey, m_userData);
    // The names of own and cloned layers together, in their combined order. This is what lets the
    // reader put each clone back between the right own layers instead of at the end.
    if (!m_layerClones.isEmpty()) {
        QVariantList names;
        for (const Ref<KMLayer>& layer : combinedLayers())
            names.append(layer->name());
        d.insert(AllLayersKey, names);
    }
    context->finishModelExport(d);
    return d;
}

void KMModel::addGraphicsToDictionary(QVariantMap& dictionary, KMModelExportContext* context)
{
    // The results are discarded: the calls are made for their effect, and for all graphics before
    // the first entry is built, so no entry is written while a later graphic has still to be
    // asked.
    m_graphics.forEach([](Graphic* g) { g->getUID(); });
    // With a single layer no numbers are written. The reader takes a graphic without a number as
    // belonging to layer 0 whenever the file lists layers, so nothing is lost.
    const bool withLayers = m_layers.size() > 1 && context->includesLayers();
    const bool keepArchives = context->keepsGraphicArchives();
    QVariantList list;
    list.reserve(m_graphics.count());
    m_graphics.forEach([&](Graphic* g) {
        QVariantMap entry = keepArchives ? g->keptPropertyListRepresentation(context) : g->propertyListRepresentation(context);
        if (withLayers)
            if (const QVariant identifier = context->identifierForLayer(g->layer()); identifier.isValid())
                entry.insert(LayerKey, identifier);
        list.append(entry);
    });
    dictionary.insert(GraphicsListKey, list);
}

// ---- Reading attributes -----------------------------------------------------------------------

void KMModel::loadAttributesPropertyListRepresentation(const QVariantMap& a)
{
    // The size comes first because the guide limits further down are computed from m_canvasSize.
    // Page counts are raised to at least 1 before the cast: a stored 0 gives 1, and a stored -1
    // also gives 1 rather than wrapping to a huge unsigned number.
    if (const QVariant size = a.value(CanvasSizeKey); size.typeId() == QMetaType::QString)
        setCanvasSize(sizeFromString(size.toString()));
    else
        setHorizontalPagesVerticalPages(unsigned(std::max(1, intForKey(a, HPagesKey, 1))),
                                        unsigned(std::max(1, intForKey(a, VPagesKey, 1))));
    // A master canvas keeps its own origin whatever the dictionary says.
    if (!m_isMasterModel)
        if (const QVariant origin = a.value(CanvasOriginKey); origin.typeId() == QMetaType::QString)
            setCanvasOrigin(pointFromString(origin.toString()));
    if (const QVariant style = a.value(OutlineStyleKey); style.typeId() == QMetaType::QString) {
        // The field is assigned directly, so the undo step has to be registered here, with the old
        // name captured before it is overwritten. The captured Ref keeps the model alive for as
        // long as the undo step exists.
        registerUndo([self = Ref<KMModel>(this), old = m_outlineStyleName] { self->setOutlineStyleName(old); });
        m_outlineStyleName = style.toString();
    }
    if (const std::optional<bool> adjust = booleanFromValue(a.value(AutoAdjustKey)))
        m_autoAdjustCanvasSize = *adjust;
    // From here on, a missing or unreadable value leaves the present setting untouched instead of
    // resetting it to a default.
    if (const std::optional<double> v = realForKey(a, RowSpacingKey))
        setRowSpacing(float(*v));
    if (const std::optional<double> v = realForKey(a, ColumnSpacingKey))
        setColumnSpacing(float(*v));
    if (const std::optional<qint64> v = integerForKey(a, RowAlignKey))
        setRowAlignment(int(*v));
    if (const std::optional<qint64> v = integerForKey(a, ColumnAlignKey))
        setColumnAlignment(int(*v));
    if (const std::optional<qint64> v = integerForKey(a, OrientationKey))
        setPageOrientation(int(*v));
    // Switched off first so that the state does not carry over from before: without a readable
    // KeepToScale value the scale stays off, whatever the scale string says.
    m_displayScale->setScaleEnabled(false);
    // The second argument asks for a localized parse: true for a file of version 5, false for
    // version 6.
    if (const QVariant text = a.value(DisplayScaleKey); text.typeId() == QMetaType::QString)
        m_displayScale->setScaleString(text.toString(), m_loadingVersion <= kLastVersionWithLocalizedScale);
    if (const std::optional<bool> keep = booleanFromValue(a.value(KeepToScaleKey)))
        m_displayScale->setScaleEnabled(*keep);
    if (const std::optional<bool> onePage = booleanFromValue(a.value(PrintOnePageKey)))
        setPrintCanvasOnOnePage(*onePage);
    if (const QVariant layout = a.value(LayoutInfoKey); layout.typeId() == QMetaType::QVariantMap) {
        m_layoutInfo->loadPropertyListRepresentation(layout.toMap());
        // The graphics are in place by now (a canvas reads them before its attributes); listed only
        // where rank groups name some.
        if (m_layoutInfo->hasArchivedRankInfo()) {
            QList<Graphic*> graphics;
            m_graphics.forEach([&graphics](Graphic* g) { graphics.append(g); });
            m_layoutInfo->restoreRankInfoWithGraphics(graphics);
        }
    }
    if (const QVariant grid = a.value(GridInfoKey); grid.typeId() == QMetaType::QVariantMap)
        m_gridInfo->loadPropertyListRepresentation(grid.toMap(), m_loadingVersion);
    setUserData(dictionaryForKey(a, UserInfoKey));
    // Guides are replaced, not merged. Taking the last one each time ends only because
    // removeHorizontalGuide shortens the list.
    while (!m_horizontalGuides.isEmpty())
        removeHorizontalGuide(m_horizontalGuides.last().get());
    // A horizontal guide is placed along the canvas height, so the height sets its limit: a canvas
    // 800 high keeps positions from -8000 to 8000. The temporary Ref ends with the statement, so
    // addHorizontalGuide has to take a reference of its own.
    for (float position : guidePositions(a, HorizontalGuidesKey, kGuideLimitInCanvasSides * m_canvasSize.height()))
        addHorizontalGuide(makeRef<KMManualGuide>(position, false).get());
    while (!m_verticalGuides.isEmpty())
        removeVerticalGuide(m_verticalGuides.last().get());
    for (float position : guidePositions(a, VerticalGuidesKey, kGuideLimitInCanvasSides * m_canvasSize.width()))
        addVerticalGuide(makeRef<KMManualGuide>(position, true).get());
}

void KMModel::takeAttributesFromModel(KMModel* other)
{
    if (!other)
        return;
    // The copy goes through the same dictionary as the file, so an attribute that is to travel
    // between canvases must be both written and read there. The background is not part of that
    // dictionary and is copied separately.
    loadAttributesPropertyListRepresentation(other->attributesPropertyListRepresentation());
    copyBackgroundGraphicFromModel(other);
}

void KMModel::copyBackgroundGraphicFromModel(KMModel* other)
{
    // The fill, stroke and shadow of the other canvas's background (style filter bits 0x1 0x2 0x10).
    constexpr quint32 kBackgroundStyles = 19;
    // Both canvases need a background graphic. If either lacks one, this canvas is left as it is
    // and no background is created.
    if (!other || !other->m_backgroundGraphic || !m_backgroundGraphic)
        return;
    QVariantMap style;
    other->m_backgroundGraphic->addStyleToDictionary(kBackgroundStyles, style);
    m_backgroundGraphic->applyStyle(style);
}

// ---- Reading the canvas -------------------------------------------------------------------------

void KMModel::loadPropertyListRepresentation(const QVariantMap& d, KMModelImportContext* context, bool merging)
{
    // Holds a reference for the whole load, so that nothing released during the teardown below can
    // delete this model midway.
    const Ref<KMModel> keep(this);
    // Runs from the end so that the indices still to be visited stay valid as graphics are
    // removed.
    for (qsizetype i = m_graphics.count() - 1; i >= 0; --i)
        removeGraphicAtIndex(i);
    m_activeLayer = nullptr;
    clearMasterModels();
    // Something else may still hold a reference to one of these layers after the list is cleared,
    // so each is detached first and cannot point back to this model.
    for (const Ref<KMLayer>& layer : std::as_const(m_layers))
        layer->setModel(nullptr);
    m_layers.clear();
    m_combinedLayers.clear();
    graphicStructureDidChange();
    // Kept in a member because the attribute loading further down, which gets no context, needs
    // the version for the scale and the grid.
    m_loadingVersion = loadingVersion(context);

    context->beginModelImport(d, this);
    setCanvasColor(Qt::white);
    // An existing background graphic is loaded in place, otherwise one is made from the
    // dictionary. The plain CanvasColor is looked at only when the file has no background
    // dictionary, and white remains when neither gives a colour.
    if (const QVariant background = d.value(BackgroundGraphicKey); background.typeId() == QMetaType::QVariantMap) {
        if (m_backgroundGraphic) {
            m_backgroundGraphic->loadPropertyListRepresentation(background.toMap(), context);
        } else if (Ref<Graphic> made = Graphic::graphicWithPropertyListRepresentation(background.toMap(), context)) {
            setBackgroundGraphic(made);
        }
    } else {
        resetBackgroundToCanvasColor();
        if (const QVariant color = d.value(CanvasColorKey); color.typeId() == QMetaType::QVariantMap)
            if (const std::optional<Color> c = KAColor::colorFromPropertyListRepresentation(color))
                setCanvasColor(c->toQColor());
    }
    // The context learns the identifier even when merging, so references to this canvas in the
    // imported data can be resolved. The model's own number changes only in a plain load; when
    // merging it keeps the one it has.
    if (const QVariant identifier = d.value(UniqueIDKey); identifier.isValid()) {
        context->setModelForIdentifier(this, identifier);
        if (const std::optional<qint64> id = integerFromValue(identifier); id && !merging)
            m_modelUniqueID = int(*id);
    }
    {
        // Made unique in one pass once every layer is read (makeLayerNamesUnique).
        const QScopedValueRollback reading(m_readingLayers, true);
        loadGraphicsAndLayersFromDocumentDictionary(d, context);
    }
    if (m_backgroundGraphic)
        m_backgroundGraphic->setLayer(m_backgroundLayer.get());
    context->fixReversedLabelOffsets();
    if (const QVariant title = d.value(SheetTitleKey); title.typeId() == QMetaType::QString)
        internalSetSheetTitle(title.toString());
    loadAttributesPropertyListRepresentation(d);

    // The single title is used only when the list key is absent. A list that is present but holds
    // no strings gives no masters.
    QStringList titles;
    for (const QVariant& t : arrayForKey(d, MasterSheetTitlesKey))
        if (t.typeId() == QMetaType::QString)
            titles.append(t.toString());
    if (!d.contains(MasterSheetTitlesKey))
        if (const QVariant t = d.value(MasterSheetKey); t.typeId() == QMetaType::QString)
            titles.append(t.toString());
    GraphDocument* doc = document();
    // A master canvas gets no masters itself, and without a document there is nowhere to look
    // titles up. In both cases the canvas keeps just its own layers.
    if (!titles.isEmpty() && !m_isMasterModel && doc) {
        QList<KMModel*> matches;
        for (const QString& title : std::as_const(titles))
            for (const Ref<KMModel>& master : doc->masterModels())
                if (master->sheetTitle() == title)
                    matches.append(master.get());
        m_combinedLayers = m_layers;
        // Clones are placed by comparing combined layer names with master titles. For a master
        // titled A and AllLayers of Base, A, Notes, the first layer of A is recorded with index 1,
        // between the two own layers.
        if (!matches.isEmpty() && d.contains(AllLayersKey)) {
            QList<KMLayer*> cloned;
            QList<qsizetype> indices;
            const QVariantList all = arrayForKey(d, AllLayersKey);
            for (qsizetype i = 0; i < all.size(); ++i) {
                const QString name = all[i].toString();
                const auto found = std::find_if(matches.begin(), matches.end(),
                                                [&](const KMModel* m) { return m->sheetTitle() == name; });
                if (found == matches.end())
                    continue;
                cloned.append((*found)->layerAtIndex(0));
                indices.append(i);
                // A master already placed is taken out of the matches, so what remains afterwards
                // are those without a recorded position. The layer has to be read through the
                // iterator before this, as erasing invalidates it.
                matches.erase(found);
            }
            if (!cloned.isEmpty())
                setClonedLayers(cloned, indices);
        }
        // Masters without a recorded position go to the end. The size is asked for again each time
        // because every added master can lengthen the combined list.
        for (KMModel* master : std::as_const(matches))
            addMasterModel(master, combinedLayers().size());
    }
    // Registers the combined list, clones included, where the earlier call covered the file's own
    // layer entries. It has to come before the layer actions are resolved below.
    context->setLayersByIndex(combinedLayers(), true);
    makeLayerNamesUnique();
    // The page count can change here, so this needs the graphics and the attributes in place, and
    // the background is fitted afterwards, to the final canvas size.
    if (m_autoAdjustCanvasSize)
        autoAdjustPageCount();
    fitBackgroundGraphicToCanvas();
    // Layer actions name layers by index: they resolve now that every layer is in place.
    forEachGraphic([context](Graphic* g) { g->restoreArchivedLayerActionLink(context); });
    context->finishModelImport();
    // Set back so that a later attribute load that does not come from a file, such as
    // takeAttributesFromModel, is not treated as an old format.
    m_loadingVersion = PropertyListImportContext::kCurrentLoadingVersion;
}

Ref<KMLayer> KMModel::layerFromDocumentDictionary(const QVariantList& layers, qsizetype index,
                                                  KMModelImportContext* context)
{
    // An index outside the list gives an empty dictionary, not an error. If loading throws, the
    // problem is reported as non-fatal, the layer is detached and null is returned; callers must
    // expect that. The graphics loop then puts a fresh layer in its place, and the pass over the
    // remaining entries skips it.
    Ref<KMLayer> layer = KMLayer::createWithModel(this);
    try {
        layer->loadPropertyListRepresentation(layers.value(index).toMap());
    } catch (const std::exception& e) {
        context->nonFatalError(NonFatalErrors::error(
            kLayerLoadErrorCode, QStringLiteral("Error while loading layer %d of canvas \"%@\": %@"),
            {QString::number(index), m_sheetTitle, QString::fromUtf8(e.what())}));
        layer->setModel(nullptr);
        return {};
    }
    return layer;
}

void KMModel::loadGraphicsAndLayersFromDocumentDictionary(const QVariantMap& d, KMModelImportContext* context)
{
    const QVariantList layerEntries = arrayForKey(d, LayersKey);
    const qsizetype n = m_isMasterModel ? std::min<qsizetype>(layerEntries.size(), 1) : layerEntries.size();
    // Indexed by the number of the entry in Layers, which need not match the position in m_layers:
    // that order follows the graphics. A slot stays null until its entry has been loaded.
    QList<Ref<KMLayer>> layerSlots(n);
    // Plain vectors: a QList would ask at every step whether it is shared.
    std::vector<Ref<Graphic>> loaded;
    // Held by m_layers: a plain pointer spares each graphic a count up and down on its layer.
    std::vector<KMLayer*> layerOf;
    try {
        std::optional<qint64> previous;
        bool warned = false;
        Ref<KMLayer> current;
        const QVariantList entries = arrayForKey(d, GraphicsListKey);
        auto* file = dynamic_cast<PropertyListImportContext*>(context);
        std::optional<PropertyListImportContext::BuiltAhead> builtAhead =
            file ? file->takeGraphicsBuiltAhead(entries) : std::nullopt;
        loaded.reserve(size_t(entries.size()));
        layerOf.reserve(size_t(entries.size()));
        // Taken through pointers: an index into a list would ask at every entry whether the list
        // is shared before handing out a writable element.
        Ref<Graphic>* aheadGraphics = builtAhead ? builtAhead->graphics.data() : nullptr;
        const std::optional<qint64>* aheadLayerNumbers = builtAhead ? builtAhead->layerNumbers.constData() : nullptr;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            Ref<Graphic> graphic;
            std::optional<qint64> number;
            // Both arrays are read with the index of the entry in GraphicsList, so they need one
            // element for each entry, including those that gave no graphic.
            if (aheadGraphics) {
                // A null graphic stands for an entry that is no dictionary or gave none.
                graphic = std::move(aheadGraphics[i]);
                if (!graphic)
                    continue;
                number = aheadLayerNumbers[i];
            } else {
                const QVariant& value = entries[i];
                // This check is what makes the cast below valid: constData points to a QVariantMap
                // only when the variant holds exactly that type.
                if (value.typeId() != QMetaType::QVariantMap)
                    continue;
                // Read in place: the graphic and its layer number come through one reader.
                const KFDictionaryReader entry(*static_cast<const QVariantMap*>(value.constData()));
                graphic = Graphic::graphicWithPropertyListReader(entry, context);
                if (!graphic)
                    continue;
                const QVariant* layerNumber = entry.find(LayerKey);
                number = layerNumber ? integerFromValue(*layerNumber) : std::nullopt;
            }
            // With layers listed, a missing or unreadable number means the first layer. With none
            // listed it stays empty, and neighbouring graphics without a number share a layer.
            if (!number && n > 0)
                number = 0;
            // Graphics without any layer information share one fresh layer rather than each
            // starting its own.
            const bool sameLayer = number ? previous && *number == *previous : !previous;
            // A layer is started for each run of equal numbers, so every layer's graphics stay one
            // unbroken stretch and the drawing order of the file is kept. Numbers 0, 0, 1, 0 give
            // three layers, the last loaded from entry 0 again. The test of current covers the
            // first graphic, where an empty number equals the empty previous.
            if (!(current && sameLayer)) {
                // Only a falling number is reported, and once per canvas: 0 followed by 2 is fine,
                // 2 followed by 1 is not. The title is taken from the dictionary because
                // m_sheetTitle is set after the graphics are read.
                if (number && previous && *number < *previous && !warned) {
                    warned = true;
                    context->nonFatalError(NonFatalErrors::error(
                        kLayersOutOfOrderErrorCode,
                        QStringLiteral("Warning: canvas \"%@\" graphics refer to layers out of order (%@ followed by %@)"),
                        {stringForKey(d, SheetTitleKey), QString::number(*previous), QString::number(*number)}));
                }
                Ref<KMLayer> layer;
                if (number) {
                    const qint64 k = m_isMasterModel ? 0 : *number;
                    // A negative number or one past the listed layers finds no entry; the graphic
                    // is still kept, on a fresh layer made below.
                    if (k >= 0 && k < n) {
                        layer = layerFromDocumentDictionary(layerEntries, k, context);
                        // When an entry is loaded for a second run, the slot keeps the first
                        // layer, so lookups by number lead to that one.
                        if (layer && !layerSlots[k])
                            layerSlots[k] = layer;
                    }
                }
                if (!layer)
                    layer = KMLayer::createWithModel(this);
                m_layers.append(layer);
                current = layer;
            }
            previous = number;
            loaded.push_back(std::move(graphic));
            layerOf.push_back(current.get());
        }
        // Adds the entries that have no layer yet, such as layers without graphics. Each goes
        // right after the nearest earlier entry that has one, or to the front. With graphics on 0
        // and 2 of four entries, m_layers starts as 0, 2; entry 1 goes in at position 1 and entry
        // 3 after 2, giving 0, 1, 2, 3.
        for (qsizetype k = 0; k < n; ++k) {
            if (layerSlots[k])
                continue;
            Ref<KMLayer> layer = layerFromDocumentDictionary(layerEntries, k, context);
            if (!layer)
                continue;
            qsizetype at = 0;
            for (qsizetype j = k - 1; j >= 0; --j)
                if (layerSlots[j]) {
                    at = m_layers.indexOf(layerSlots[j]) + 1;
                    break;
                }
            m_layers.insert(at, layer);
            layerSlots[k] = layer;
        }
        // Every canvas keeps at least one own layer: graphics are always inserted into one.
        if (m_layers.isEmpty())
            m_layers.append(KMLayer::createWithModel(this));
        // The stored number counts file entries, hence the lookup in layerSlots rather than
        // m_layers.
        const std::optional<qint64> active = integerFromValue(d.value(ActiveLayerIndexKey));
        if (active && *active >= 0 && *active < n)
            m_activeLayer = layerSlots[*active].get();
        else if (m_isMasterModel)
            m_activeLayer = m_layers.first().get();
        context->setLayersByIndex(layerSlots, false);
        // A second pass, begun when all graphics exist and the layers are registered with the
        // context, so restoring one graphic does not depend on its place in the list.
        // Notifications stay off until all of them are placed.
        for (const Ref<Graphic>& g : std::as_const(loaded)) {
            g->disallowNotifications();
            g->restoreFromArchiveWithContext(context);
        }
        for (const Ref<KMLayer>& layer : std::as_const(m_layers))
            layer->disableNotifications();
        InsertionBracket bracket(*this);
        // Each graphic joining a layer takes an identifier: registered ahead for all of them, or
        // room for all of them at once.
        const bool registeredAhead = builtAhead && builtAhead->uniqueIDs
            && adoptUniqueIDsRegisteredAhead(builtAhead->uniqueIDs->table, builtAhead->uniqueIDs->highest);
        if (!registeredAhead)
            m_uniqueDictionary.reserve(m_uniqueDictionary.size() + qsizetype(loaded.size()));
        // Puts the member back to its former value on leaving the block, also when placing a
        // graphic throws.
        const QScopedValueRollback placing(m_graphicRegisteredAhead);
        // The list takes over the load's references; each layer's count is set once for each run
        // of its graphics (placing a graphic reads no count).
        std::vector<Graphic*> placed;
        placed.reserve(loaded.size());
        const size_t count = loaded.size();
        size_t runStart = 0;
        for (size_t i = 0; i < count; ++i) {
            // The plain pointer has to be taken before the move, which leaves loaded[i] empty.
            Graphic* g = loaded[i].get();
            m_graphics.append(std::move(loaded[i]));
            placed.push_back(g);
            if (registeredAhead)
                m_graphicRegisteredAhead = g;
            g->setLayer(layerOf[i]);
            m_graphicRegisteredAhead = nullptr;
            // The end test comes first so that layerOf[i + 1] is never read past the end. For
            // layers A, A, B, step 1 adds 2 - 0 = 2 to A and moves runStart to 2, and step 2 adds
            // 3 - 2 = 1 to B.
            if (i + 1 == count || layerOf[i + 1] != layerOf[i]) {
                layerOf[i]->setGraphicCount(layerOf[i]->graphicCount() + qsizetype(i + 1 - runStart));
                runStart = i + 1;
            }
        }
        m_combinedLayers = m_layers;
        graphicStructureDidChange();
        // Placed after the counts are set and the order of graphics and layers is final.
        assertRuns();
        for (const Ref<KMLayer>& layer : std::as_const(m_layers))
            layer->enableNotifications();
        for (Graphic* g : std::as_const(placed))
            g->allowNotifications();
        // Closed explicitly, after layers and graphics may notify again, instead of being left to
        // the end of the block.
        bracket.close();
    } catch (const std::exception& e) {
        // Logged and passed on to the caller. The former content of the canvas was removed before
        // this point and is not brought back here.
        qWarning().noquote() << QStringLiteral("Exception loading canvas %1: %2").arg(m_sheetTitle, QString::fromUtf8(e.what()));
        throw;
    }
}
