// The document dictionary of a save: the canvases (flat for one, "Sheets" otherwise), the master
// canvases in use, the images the graphics show (inline or listed as package members), and the
// document's settings and metadata; and the native writers built on it.
#include "document/GraphDocument.h"

#include "document/GraphDocumentKeys.h"

#include "document/KMModel.h"
#include "document/NativeFileData.h"
#include "document/NativeFileEnumerations.h"

#include "MorvaneShapes.h"
#include "archiving/PropertyListExportContext.h"
#include "geometry/PrintInfoArchive.h"
#include "graphics/Graphic.h"
#include "images/ImageReference.h"

#include "ColorSync/KAColorProfile.h"
#include "Foundation/FileWrapper.h"
#include "Foundation/KMError.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace GraphDocumentDictionaryDetail {

constexpr int kCurrentDocumentVersion = 6;
constexpr unsigned kSaveToOperation = 2;

const QString kWindowFrameKey = QStringLiteral("Frame");
const QString kAlwaysDiscardColorProfilesKey = QStringLiteral("AlwaysDiscardColorProfiles");
const QString kEmbedColorProfilesKey = QStringLiteral("EmbedColorProfiles");

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace GraphDocumentDictionaryDetail

const QList<GraphDocument::StoredFlag>& GraphDocument::storedViewFlags()
{
    static const QList<StoredFlag> flags = {
        {"GuidesVisible", &GraphDocument::m_showGuides},
        {"GuidesLocked", &GraphDocument::m_lockGuides},
        {"SmartAlignmentGuidesActive", &GraphDocument::m_smartGuidesEnabled},
        {"SmartDistanceGuidesActive", &GraphDocument::m_distanceGuidesEnabled},
        {"MagnetsVisible", &GraphDocument::m_magnetsVisible},
        {"LinksVisible", &GraphDocument::m_linksVisible},
        {"NotesVisible", &GraphDocument::m_notesVisible},
        {"OriginVisible", &GraphDocument::m_originVisible},
        {"ReadOnly", &GraphDocument::m_readOnly},
    };
    return flags;
}

QVariantMap GraphDocument::dictionaryForDocument()
{
    using namespace GraphDocumentDictionaryDetail;
    const Ref<PropertyListExportContext> context = makeRef<PropertyListExportContext>(this);
    // An autosave writes the document again every few minutes, mostly as it was: the graphics
    // unchanged since the last one give the archives they kept then.
    context->setKeepsGraphicArchives(m_isAutoSave);

    QVariantMap dictionary;
    if (m_models.size() == 1) {
        dictionary = m_models.first()->propertyListRepresentation(context.get());
    } else {
        QVariantList sheets;
        for (const Ref<KMModel>& model : std::as_const(m_models))
            sheets.append(model->propertyListRepresentation(context.get()));
        dictionary.insert(GraphDocumentKeys::Sheets, sheets);
    }
    QVariantList masterSheets;
    for (const Ref<KMModel>& master : std::as_const(m_masterModels))
        if (!master->dependentModels().isEmpty())
            masterSheets.append(master->propertyListRepresentation(context.get()));
    dictionary.insert(GraphDocumentKeys::MasterSheets, masterSheets);
    dictionary.insert(GraphDocumentKeys::PageBreaks, yesNo(m_pageBreaksVisible));
    dictionary.insert(GraphDocumentKeys::UseEntirePage, m_useEntireImageablePageBounds);

    // Only what the written graphics show stays: the document forgets the rest here.
    m_imageReferences = context->imageReferences();
    std::stable_sort(m_imageReferences.begin(), m_imageReferences.end(),
                     [](const Ref<ImageReference>& a, const Ref<ImageReference>& b) { return a->saveOrdering(*b) < 0; });
    const bool flat = useFlatFile();
    QVariantList inlineImages;
    QVariantList imageList;
    QVariantList imageLinkBacks;
    for (const Ref<ImageReference>& image : std::as_const(m_imageReferences)) {
        if (flat || (image->isAlias() && !m_isCopyingLinkedImages)) {
            inlineImages.append(m_isPalette                ? image->propertyListRepresentationWithCachedImage()
                                : m_isCopyingLinkedImages ? image->propertyListRepresentationWithoutAliases()
                                                          : image->propertyListRepresentation());
        } else {
            imageList.append(image->filename());
            imageLinkBacks.append(image->linkBackProperties());
        }
    }
    if (!imageList.isEmpty()) {
        dictionary.insert(GraphDocumentKeys::ImageList, imageList);
        dictionary.insert(GraphDocumentKeys::ImageLinkBack, imageLinkBacks);
    }
    if (!inlineImages.isEmpty())
        dictionary.insert(GraphDocumentKeys::Images, inlineImages);
    dictionary.insert(GraphDocumentKeys::ImageCounter, qint64(m_imageCounter));

    // A controller's own frame is not part of a copy saved elsewhere; the stored window info is
    // written as it was read.
    QVariantMap windowInfo = windowControllerPropertyList();
    if (!windowInfo.isEmpty() && saveOperation() == kSaveToOperation)
        windowInfo.remove(kWindowFrameKey);
    if (windowInfo.isEmpty())
        windowInfo = m_windowInfo;
    if (!windowInfo.isEmpty())
        dictionary.insert(GraphDocumentKeys::WindowInfo, windowInfo);
    if (!m_interfaceInfo.isEmpty())
        dictionary.insert(GraphDocumentKeys::InterfaceInfo, m_interfaceInfo);
    dictionary.insert(GraphDocumentKeys::Version, qint64(kCurrentDocumentVersion));
    dictionary.insert(GraphDocumentKeys::ApplicationVersion, QVariantList{KMApplicationIdentifier, KMApplicationVersion()});
    const QVariantMap printInfoArchive = PrintInfoArchive::propertyListRepresentation(*printInfo());
    if (!printInfoArchive.isEmpty())
        dictionary.insert(GraphDocumentKeys::PrintInfo, printInfoArchive);

    for (const StoredFlag& stored : storedViewFlags())
        dictionary.insert(QLatin1String(stored.key), yesNo(this->*stored.flag));
    dictionary.insert(GraphDocumentKeys::SaveQuickLookFiles, yesNo(m_saveQuickLookFiles));

    // With one canvas the document's user data stands in for the canvas's, when it has any.
    if (!m_userData.isEmpty())
        dictionary.insert(GraphDocumentKeys::UserInfo, m_userData);
    if (m_preferredFileType != PreferenceFileType)
        dictionary.insert(GraphDocumentKeys::FileType, KMSaveAsFlatFileEnumeration().nameForValue(m_preferredFileType));
    addMetadataToDictionary(dictionary);

    const KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    if (m_colorProfile && !preferences.boolForKey(kAlwaysDiscardColorProfilesKey))
        dictionary.insert(GraphDocumentKeys::ColorProfile, m_colorProfile->propertyListRepresentation());
    else if (preferences.boolForKey(kEmbedColorProfilesKey))
        dictionary.insert(GraphDocumentKeys::ColorProfile, KAColorProfile::defaultDocumentProfile()->propertyListRepresentation());

    if (m_isAutoSave) {
        // An autosaved copy names the file it stands for and carries no preview.
        dictionary.insert(GraphDocumentKeys::AutosavedUrl, m_fileURL.isEmpty() ? QString() : m_fileURL.toString(QUrl::FullyEncoded));
        return dictionary;
    }
    if (m_saveQuickLookFiles && flat && !m_models.isEmpty()) {
        if (const QByteArray preview = previewPDF(); !preview.isEmpty())
            dictionary.insert(QStringLiteral("QuickLookPreview"), preview);
        if (const QByteArray thumbnail = thumbnailData(); !thumbnail.isEmpty())
            dictionary.insert(QStringLiteral("QuickLookThumbnail"), thumbnail);
    }
    return dictionary;
}

bool GraphDocument::keepGraphicArchives(const QDeadlineTimer& deadline)
{
    // The canvases in the order a document write takes them: the canvases, then the master
    // canvases some canvas uses. Read afresh each call: canvases come and go between calls.
    QList<KMModel*> canvases;
    for (const Ref<KMModel>& model : std::as_const(m_models))
        canvases.append(model.get());
    for (const Ref<KMModel>& master : std::as_const(m_masterModels))
        if (!master->dependentModels().isEmpty())
            canvases.append(master.get());
    for (; m_keepingCanvas < canvases.size(); ++m_keepingCanvas, m_keepingGraphic = 0) {
        KMModel* canvas = canvases[m_keepingCanvas];
        // The context a document write gives this canvas: each answer the archives record is the
        // one the autosave gets, or the autosave archives the graphic again.
        const Ref<PropertyListExportContext> context = makeRef<PropertyListExportContext>(this);
        context->beginModelExport(canvas);
        while (m_keepingGraphic < canvas->graphicCount()) {
            Graphic* graphic = canvas->graphicAtIndex(m_keepingGraphic++);
            if (graphic->hasKeptArchive())
                continue;
            graphic->getUID(); // as the write does first, so the kept stamp holds the identifier
            graphic->keptPropertyListRepresentation(context.get());
            if (deadline.hasExpired())
                return false;
        }
    }
    m_keepingCanvas = 0;
    m_keepingGraphic = 0;
    return true;
}

std::shared_ptr<FileWrapper> GraphDocument::fileWrapperOfType(const QString& type, KMError* error)
{
    using namespace GraphDocumentDictionaryDetail;
    if (!isNativeType(type)) {
        setError(error, NativeFileData::unknownFileTypeError());
        return {};
    }
    return fileWrapperForDictionary(dictionaryForDocument(), error);
}

bool GraphDocument::writeToURL(const QUrl& url, const QString& type, KMError* error)
{
    using namespace GraphDocumentDictionaryDetail;
    if (!isNativeType(type))
        return setError(error, NativeFileData::unknownFileTypeError());
    return writeMadeDictionaryToURL([this] { return dictionaryForDocument(); }, url, error);
}

bool GraphDocument::autosaveDocumentToURL(const QUrl& autosaveURL, KMError* error)
{
    return autosaveToURL([this] { return dictionaryForDocument(); }, autosaveURL, error);
}
