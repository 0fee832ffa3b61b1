/*
 * Converts the raw property lists of older documents, and in one case the loaded models, into what
 * the rest of the program expects. The functions share no state. The first three inspect the
 * document map without altering it, and printInfoWithCanvasScale builds a separate result from the
 * current settings. attachOrphanedMasterModels edits the document itself, so the canvases, the
 * master canvases and the links between them must exist before it runs.
 */
#include "document/GraphDocumentUpgrades.h"

#include "document/GraphDocument.h"
#include "document/GraphDocumentKeys.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "geometry/PrintInfoArchive.h"

#include "AppKit/PrintInfo.h"
#include "KytoFoundation/KFDictionary.h"

#include <QDebug>

namespace GraphDocumentUpgradesDetail {

const QString GraphicsListKey = QStringLiteral("GraphicsList");
const QString PageSetupKey = QStringLiteral("PageSetup");
const QString CanvasScaleKey = QStringLiteral("CanvasScale");
const QString FloatType = QStringLiteral("float");
const QString OrphanTitlePrefix = QStringLiteral("**");

// The version that stored label offsets reversed and wrote an empty master canvas.
constexpr qint32 kVersionWithReversedLabels = 5;
constexpr qint32 kFirstVersionWithoutEmptyMaster = 6;

// The text of an archived number entry ("float", text); none when the entry is not one.
std::optional<double> archivedNumber(const QVariant& entry)
{
    // The type test rejects a string list, which toList would convert, and the size test comes
    // before pair[1] so that a short list is not indexed past its end.
    const QVariantList pair = entry.toList();
    if (entry.typeId() != QMetaType::QVariantList || pair.size() != 2 || pair[1].typeId() != QMetaType::QString)
        return std::nullopt;
    return numberFromValue(pair[1]);
}

} // namespace GraphDocumentUpgradesDetail

namespace GraphDocumentUpgrades {

bool labelOffsetsMayBeReversed(const QVariantMap& document, qint32 version)
{
    return version == GraphDocumentUpgradesDetail::kVersionWithReversedLabels
        && !document.contains(GraphDocumentKeys::ApplicationVersion);
}

QVariantList masterSheetEntries(const QVariantMap& document, qint32 version)
{
    using namespace GraphDocumentUpgradesDetail;
    const QVariantList entries = arrayForKey(document, GraphDocumentKeys::MasterSheets);
    // Two empty master canvases are both kept, and so is a lone entry that is not a map: it is
    // passed on as it stands.
    if (version < kFirstVersionWithoutEmptyMaster && entries.size() == 1) {
        const QVariant only = entries.first();
        if (only.typeId() == QMetaType::QVariantMap && arrayForKey(only.toMap(), GraphicsListKey).isEmpty())
            return {};
    }
    return entries;
}

Ref<PrintInfo> printInfoFromDocument(const QVariantMap& document)
{
    using namespace GraphDocumentUpgradesDetail;
    if (document.value(PageSetupKey).typeId() == QMetaType::QByteArray)
        qInfo() << "Ignoring the archived page setup of an older document; its print settings are read from" << GraphDocumentKeys::PrintInfo;
    return PrintInfoArchive::printInfoWithPropertyListRepresentation(dictionaryForKey(document, GraphDocumentKeys::PrintInfo));
}

Ref<PrintInfo> printInfoWithCanvasScale(const PrintInfo& current, const QVariantList& canvasEntries)
{
    using namespace GraphDocumentUpgradesDetail;
    if (canvasEntries.size() != 1 || canvasEntries.first().typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant stored = canvasEntries.first().toMap().value(CanvasScaleKey);
    const std::optional<double> scale = numberFromValue(stored);
    // An unreadable scale also gives null, and multiplying by 1 would change nothing.
    if (!scale || *scale == 1)
        return {};
    QVariantMap archive = PrintInfoArchive::propertyListRepresentation(current);
    QString factor;
    // The canvas scale multiplies a factor already in the settings: 0.5 on the canvas and 0.8
    // archived give "0.4". An archived entry that cannot be read counts as 1. Without an entry, a
    // scale stored as text is copied unchanged, which avoids the rounding to six significant
    // digits that QString::number does by default.
    if (const auto found = archive.constFind(NSPrintScalingFactor); found != archive.cend())
        factor = QString::number(*scale * archivedNumber(*found).value_or(1));
    else
        factor = stored.typeId() == QMetaType::QString ? stored.toString() : QString::number(*scale);
    archive.insert(NSPrintScalingFactor, QVariantList{FloatType, factor});
    return PrintInfoArchive::printInfoWithPropertyListRepresentation(archive);
}

void attachOrphanedMasterModels(GraphDocument& document)
{
    using namespace GraphDocumentUpgradesDetail;
    // first() below needs a non-empty list.
    if (document.models().isEmpty())
        return;
    KMModel* first = document.models().first().get();
    for (const Ref<KMModel>& master : document.masterModels()) {
        if (!master->dependentModels().isEmpty() || master->graphicCount() == 0)
            continue;
        KMLayerClone* shared = first->addMasterModel(master.get());
        // Without a layer the master keeps its title, so the prefix is added just to masters that
        // were attached here.
        if (!shared)
            continue;
        shared->setIsPrintable(false);
        shared->setIsVisible(false);
        master->internalSetSheetTitle(OrphanTitlePrefix + master->sheetTitle());
        first->moveCombinedLayer(shared, first->combinedLayers().size());
    }
}

} // namespace GraphDocumentUpgrades
