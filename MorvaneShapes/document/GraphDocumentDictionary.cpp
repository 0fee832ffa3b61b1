// The document dictionary of a save: the canvases (flat for one, "Sheets" otherwise), the master
// canvases in use, the images the graphics show (inline or listed as package members), and the
// document's settings and metadata; and the native writers built on it.
#include "document/GraphDocument.h"

#include "document/KMModel.h"
#include "document/NativeFileEnumerations.h"

#include "MorvaneShapes.h"
#include "archiving/PropertyListExportContext.h"
#include "geometry/PrintInfoArchive.h"
#include "shapes/ImageReference.h"

#include "ColorSync/KAColorProfile.h"
#include "Foundation/DateDescription.h"
#include "Foundation/FileWrapper.h"
#include "Foundation/KMError.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <algorithm>

namespace GraphDocumentDictionaryDetail {

constexpr int kUnknownFileTypeCode = 2;
constexpr int kCurrentDocumentVersion = 6;
constexpr unsigned kSaveToOperation = 2;

const QString kWindowFrameKey = QStringLiteral("Frame");
const QString kAlwaysDiscardColorProfilesKey = QStringLiteral("AlwaysDiscardColorProfiles");
const QString kEmbedColorProfilesKey = QStringLiteral("EmbedColorProfiles");

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("YES") : QStringLiteral("NO");
}

KMError unknownFileType()
{
    const QString text = MorvaneLocalizedString(QStringLiteral("Unknown file type"));
    return KMError(KMErrorDomain, kUnknownFileTypeCode, text, text);
}

} // namespace GraphDocumentDictionaryDetail

QVariantMap GraphDocument::dictionaryForDocument()
{
    using namespace GraphDocumentDictionaryDetail;
    const Ref<PropertyListExportContext> context = makeRef<PropertyListExportContext>(this);

    QVariantMap dictionary;
    if (m_models.size() == 1) {
        dictionary = m_models.first()->propertyListRepresentation(context.get());
    } else {
        QVariantList sheets;
        for (const Ref<KMModel>& model : std::as_const(m_models))
            sheets.append(model->propertyListRepresentation(context.get()));
        dictionary.insert(QStringLiteral("Sheets"), sheets);
    }
    QVariantList masterSheets;
    for (const Ref<KMModel>& master : std::as_const(m_masterModels))
        if (!master->dependentModels().isEmpty())
            masterSheets.append(master->propertyListRepresentation(context.get()));
    dictionary.insert(QStringLiteral("MasterSheets"), masterSheets);
    dictionary.insert(QStringLiteral("PageBreaks"), yesNo(m_pageBreaksVisible));
    dictionary.insert(QStringLiteral("UseEntirePage"), m_useEntireImageablePageBounds);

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
        dictionary.insert(QStringLiteral("ImageList"), imageList);
        dictionary.insert(QStringLiteral("ImageLinkBack"), imageLinkBacks);
    }
    if (!inlineImages.isEmpty())
        dictionary.insert(QStringLiteral("Images"), inlineImages);
    dictionary.insert(QStringLiteral("ImageCounter"), qint64(m_imageCounter));

    // A controller's own frame is not part of a copy saved elsewhere; the stored window info is
    // written as it was read.
    QVariantMap windowInfo = windowControllerPropertyList();
    if (!windowInfo.isEmpty() && saveOperation() == kSaveToOperation)
        windowInfo.remove(kWindowFrameKey);
    if (windowInfo.isEmpty())
        windowInfo = m_windowInfo;
    if (!windowInfo.isEmpty())
        dictionary.insert(QStringLiteral("WindowInfo"), windowInfo);
    if (!m_interfaceInfo.isEmpty())
        dictionary.insert(QStringLiteral("InterfaceInfo"), m_interfaceInfo);
    dictionary.insert(QStringLiteral("GraphDocumentVersion"), qint64(kCurrentDocumentVersion));
    dictionary.insert(QStringLiteral("ApplicationVersion"), QVariantList{KMApplicationIdentifier, KMApplicationVersion()});
    const QVariantMap printInfoArchive = PrintInfoArchive::propertyListRepresentation(*printInfo());
    if (!printInfoArchive.isEmpty())
        dictionary.insert(QStringLiteral("PrintInfo"), printInfoArchive);

    const std::pair<const char*, bool> flags[] = {
        {"GuidesVisible", m_showGuides},
        {"GuidesLocked", m_lockGuides},
        {"SmartAlignmentGuidesActive", m_smartGuidesEnabled},
        {"SmartDistanceGuidesActive", m_distanceGuidesEnabled},
        {"MagnetsVisible", m_magnetsVisible},
        {"LinksVisible", m_linksVisible},
        {"NotesVisible", m_notesVisible},
        {"OriginVisible", m_originVisible},
        {"ReadOnly", m_readOnly},
        {"saveQuickLookFiles", m_saveQuickLookFiles},
    };
    for (const auto& [key, flag] : flags)
        dictionary.insert(QLatin1String(key), yesNo(flag));

    // With one canvas the document's user data stands in for the canvas's, when it has any.
    if (!m_userData.isEmpty())
        dictionary.insert(QStringLiteral("UserInfo"), m_userData);
    if (m_preferredFileType != PreferenceFileType)
        dictionary.insert(QStringLiteral("FileType"), KMSaveAsFlatFileEnumeration().nameForValue(m_preferredFileType));
    if (m_creationDate.isValid())
        dictionary.insert(QStringLiteral("CreationDate"), dateDescription(m_creationDate));
    dictionary.insert(QStringLiteral("ModificationDate"),
                      dateDescription(m_lastModificationDate.isValid() ? m_lastModificationDate : now()));
    if (!m_lastModifier.isEmpty())
        dictionary.insert(QStringLiteral("Modifier"), m_lastModifier);
    if (!m_creator.isEmpty())
        dictionary.insert(QStringLiteral("Creator"), m_creator);

    const KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    if (m_colorProfile && !preferences.boolForKey(kAlwaysDiscardColorProfilesKey))
        dictionary.insert(QStringLiteral("ColorProfile"), m_colorProfile->propertyListRepresentation());
    else if (preferences.boolForKey(kEmbedColorProfilesKey))
        dictionary.insert(QStringLiteral("ColorProfile"), KAColorProfile::defaultDocumentProfile()->propertyListRepresentation());

    if (m_isAutoSave) {
        // An autosaved copy names the file it stands for and carries no preview.
        dictionary.insert(QStringLiteral("AutosavedUrl"), m_fileURL.isEmpty() ? QString() : m_fileURL.toString(QUrl::FullyEncoded));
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

std::shared_ptr<FileWrapper> GraphDocument::fileWrapperOfType(const QString& type, KMError* error)
{
    using namespace GraphDocumentDictionaryDetail;
    if (!isNativeType(type)) {
        setError(error, unknownFileType());
        return {};
    }
    return fileWrapperForDictionary(dictionaryForDocument(), error);
}

bool GraphDocument::writeToURL(const QUrl& url, const QString& type, KMError* error)
{
    using namespace GraphDocumentDictionaryDetail;
    if (!isNativeType(type))
        return setError(error, unknownFileType());
    return writeMadeDictionaryToURL([this] { return dictionaryForDocument(); }, url, error);
}

bool GraphDocument::autosaveDocumentToURL(const QUrl& autosaveURL, KMError* error)
{
    return autosaveToURL([this] { return dictionaryForDocument(); }, autosaveURL, error);
}
