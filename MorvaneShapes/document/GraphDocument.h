#pragma once
// The document: its canvases and master canvases, its one undo manager, and the hooks that the
// application's document classes fill (showing the canvas a change is undone on, read-only and
// editing state, the system beep).
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"
#include "LinkBack/LinkBack.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class FileWrapper;
class Image;
class ImageRep;
class ImageReference;
class KAColorProfile;
class KMModel;
class PrintInfo;
class PropertyListImportContext;
class UndoManager;

class GraphDocument : public KFObject, public LinkBackDelegate {
public:
    GraphDocument();
    ~GraphDocument() override;
    GraphDocument(const GraphDocument&) = delete;
    GraphDocument& operator=(const GraphDocument&) = delete;

    UndoManager* undoManager() const { return m_undoManager.get(); }

    // Canvas lists (the document owns its canvases; each canvas knows it without retaining it).
    const QList<Ref<KMModel>>& models() const { return m_models; }
    const QList<Ref<KMModel>>& masterModels() const { return m_masterModels; }
    void addModel(const Ref<KMModel>& model);
    void addMasterModel(const Ref<KMModel>& master);
    // Takes a canvas out of either list; a master first loses its dependents.
    void removeModel(KMModel* model);
    // One canvas with one own layer: its only layer may not be made unprintable.
    bool hasOnlyOneModelAndOneLayer() const;

    // Metadata shown by text variables and the document inspector. Stored as given; undo and
    // the stamping on every edit are the document editing's business.
    QDateTime creationDate() const { return m_creationDate; }              // null: not recorded
    void setCreationDate(const QDateTime& date) { m_creationDate = date; }
    QDateTime lastModificationDate() const { return m_lastModificationDate; } // null: not recorded
    void setLastModificationDate(const QDateTime& date) { m_lastModificationDate = date; }
    // Who created and who last saved the document; the localized "Unknown" when not recorded.
    QString creator() const;
    void setCreator(const QString& creator) { m_creator = creator; }
    QString lastModifier() const;
    void setLastModifier(const QString& modifier) { m_lastModifier = modifier; }
    // Document properties ("kMDItemAuthors", "kMDItemKeywords" … as the metadata keys name them).
    QVariantMap userData() const { return m_userData; }
    void setUserData(const QVariantMap& userData) { m_userData = userData; }

    // Paper, margins, orientation and scaling the canvases lay their pages out on; a copy of the
    // application-wide settings until the document is given its own.
    PrintInfo* printInfo() const;
    void setPrintInfo(const Ref<PrintInfo>& printInfo);

    // ---- Images ---------------------------------------------------------------------------
    // Each distinct image is kept once, numbered from the image counter (the next number to give;
    // numbers are never given twice while the document is open).
    const QList<Ref<ImageReference>>& imageReferences() const { return m_imageReferences; }
    qint32 imageCounter() const { return m_imageCounter; }
    void setImageCounter(qint32 counter) { m_imageCounter = counter; }
    // Gives reference the next image number and keeps it.
    void addImageReference(const Ref<ImageReference>& reference);
    // The reference for image: an existing one showing it or an equal image, else a new one
    // holding the file's bytes (re-encoded as TIFF where that is safe) or, asAlias, linked to the
    // file. Null for a null image.
    Ref<ImageReference> addImage(const Ref<Image>& image, const QString& path = {}, bool asAlias = false);
    // The reference to use here for an image of another document: a similar image already kept,
    // else a new reference holding the same image, data, link and LinkBack data.
    Ref<ImageReference> addImageFromReference(ImageReference* reference);
    // The reference for an image dictionary from a pasteboard or another archive: the one holding
    // the same raw bytes, else the reference its image is added as.
    Ref<ImageReference> addArchivedImageReference(const QVariantMap& dictionary);
    // A kept reference showing image itself, else one whose first representation equals image's.
    ImageReference* similarImage(const Image* image) const;
    // Equal sizes and the same kind (PDF, EPS or bitmap) with equal data.
    static bool isImageRepSimilarToImageRep(const ImageRep* a, const ImageRep* b);
    // Re-reads every linked image whose file changed, last first, announces each change, and
    // answers whether any changed.
    bool checkForExternalFileUpdates();
    // Live editing of an image by another application.
    LinkBack* activeLinkBackForImageReference(const ImageReference* reference) const;
    bool editLinkBackForImageReference(ImageReference* reference, KMError* error = nullptr);
    void linkBackDidClose(LinkBack* link) override;
    void linkBackServerDidSendEdit(LinkBack* link) override;
    // Bracket a change of a reference's image so that it undoes (and redoes) as one step.
    void referenceWillChange(ImageReference* reference);
    void referenceDidChange(ImageReference* reference);

    // Notifications of the document's canvases ("ModelDidChangeNotification") are posted only
    // while allowed; loading and bulk refreshes turn them off.
    bool allowsNotifications() const { return m_allowsNotifications; }
    void allowNotifications() { m_allowsNotifications = true; }
    void disallowNotifications() { m_allowsNotifications = false; }

    // Hooks the application's documents fill.
    // Registers an undo step that shows the canvas where the change happened; the model library
    // shows nothing.
    virtual void prepareUndoToDisplayTheActiveDocument() {}
    virtual bool editingDisabled() const { return false; }
    virtual bool readOnly() const { return editingDisabled(); }
    // Whether magnets are shown (passed along with a layer's lock change).
    virtual bool magnetsVisible() const { return false; }
    // Sounds the system beep when an edit is refused; the model library has no sound to make.
    virtual void beep() {}
    // The name the document is shown under (its file name, or "Untitled"); the model library
    // has no file, so none.
    virtual QString displayName() const { return QString(); }

    // ==== Native files, colour profiles and print settings ===================================
    // (GraphDocumentNativeFiles.cpp, GraphDocumentNativeReading.cpp,
    // GraphDocumentColorProfiles.cpp, GraphDocumentPrintInfo.cpp)

    // Packaging settings (KMSaveAsFlatFileEnumeration's values, and 3 for the preference).
    enum FileTypeSetting { FlatFileType = 0, AutomaticFileType = 1, PackageFileType = 2, PreferenceFileType = 3 };
    // The stored setting, or for 3 the user default "PrivateMorvaneFlatFile".
    int preferredFileType() const;
    int storedPreferredFileType() const { return m_preferredFileType; }
    void setPreferredFileType(int setting) { m_preferredFileType = setting; }
    // Flat for 0, a package for 2, otherwise flat exactly when no image is stored in the file.
    bool useFlatFile() const;
    // Whether some image is stored in the file (not linked, or linked but copied).
    bool hasInternalResources() const;
    bool saveCompressed() const { return m_saveCompressed; }
    void setSaveCompressed(bool compressed) { m_saveCompressed = compressed; }
    bool saveQuickLookFiles() const { return m_saveQuickLookFiles; }
    void setSaveQuickLookFiles(bool save) { m_saveQuickLookFiles = save; }
    bool isCopyingLinkedImages() const { return m_isCopyingLinkedImages; }
    void setIsCopyingLinkedImages(bool copying) { m_isCopyingLinkedImages = copying; }
    // A stencil: its package keeps the cached renderings of its images.
    bool isPalette() const { return m_isPalette; }
    void setIsPalette(bool palette) { m_isPalette = palette; }
    // Set only while an autosave or the reopening of an autosaved copy runs.
    bool isAutoSave() const { return m_isAutoSave; }
    // Version-control wrappers carried into the next package: key "" for the top level,
    // "QuickLook" for the preview folder. The application fills them from the old package.
    using WrapperLists = QMap<QString, QList<std::shared_ptr<FileWrapper>>>;
    const WrapperLists& cvsFileWrappers() const { return m_cvsFileWrappers; }
    void setCvsFileWrappers(const WrapperLists& wrappers) { m_cvsFileWrappers = wrappers; }
    // Preview PDF and thumbnail TIFF for the QuickLook files; the model library has none.
    virtual QByteArray previewPDF() const { return {}; }
    virtual QByteArray thumbnailData() const { return {}; }

    // The document's location (empty for an untitled document) and what the location says.
    QUrl fileURL() const { return m_fileURL; }
    void setFileURL(const QUrl& url);
    bool loadWasFromAppWrapper() const { return m_loadWasFromAppWrapper; }
    bool loadWasFromDirectory() const { return m_loadWasFromDirectory; }
    // Where the application's own files lie (documents there open read-only); the folder of
    // the running program unless set.
    static QString mainBundlePath();
    static void setMainBundlePath(const QString& path);

    // The file of the document dictionary: the XML property list, compressed when the document
    // saves compressed, alone (flat) or as "data.plist" of a package with one file per image
    // stored in it and the QuickLook folder. packageImages are the images the dictionary lists
    // under "ImageList". Empty with *error on failure.
    std::shared_ptr<FileWrapper> fileWrapperForDictionary(const QVariantMap& dictionary, KMError* error);
    // Writes the dictionary's file to url atomically: a failure leaves what was there byte for
    // byte. NSCocoaErrorDomain 518 for a location that is not a file, 512 "Could not save".
    bool writeDictionaryToURL(const QVariantMap& dictionary, const QUrl& url, KMError* error);
    // Autosaving: the dictionary maker is called with isAutoSave() set (it then adds
    // "AutosavedUrl"). A document whose file vanished is not saved and reports why.
    bool autosaveToURL(const std::function<QVariantMap()>& makeDictionary, const QUrl& autosaveURL, KMError* error);
    // Reopening a document from its autosaved copy: the backup question decides between the
    // copy (read by reopen) and the document's own file; 3072 (cancelled) when neither.
    bool reopenFromAutosavedCopy(const QUrl& documentURL, const QUrl& autosavedURL,
                                 const std::function<bool(const QUrl&, KMError*)>& reopen, KMError* error);
    // The backup question: 1000 use the backup, 1001 the document's own file, 1002 cancel. The
    // model library asks nothing.
    virtual int runBackupAlert(const QString& displayName, bool withSaveOption);

    // Reading. dictionaryFromData: the document dictionary of a native file's bytes, plain or
    // compressed (recognised by content); empty with KMErrorDomain 4 when empty, undecodable or
    // not a dictionary.
    static std::optional<QVariantMap> dictionaryFromData(const QByteArray& data, KMError* error, bool* wasCompressed = nullptr);
    // The file or package at url, checked as the Part says (262 not a file URL, 4 missing,
    // 257 unreadable); the package's images are read into the document and the context.
    // readingFilename() is the path only while this runs.
    std::optional<QVariantMap> readNativeContainerFromURL(const QUrl& url, PropertyListImportContext* context, KMError* error);
    // The same for a wrapper already read (flat file or package).
    std::optional<QVariantMap> readNativeContainerFromFileWrapper(const FileWrapper& wrapper, PropertyListImportContext* context, KMError* error);
    QString readingFilename() const { return m_readingFilename; }
    // Opening an autosaved copy directly (its dictionary has "AutosavedUrl") asks first; "Open"
    // makes the document untitled, anything else is 3072 (cancelled). A copy being reopened by
    // reopenFromAutosavedCopy passes without a question.
    bool checkForOpeningOfAutoSavedDocument(const QVariantMap& dictionary, KMError* error);
    enum AutosavedCopyAnswer { OpenAutosavedCopy = 1, CancelAutosavedCopy = 0, ShowOriginalOfAutosavedCopy = -1 };
    // The question, as a modal alert; "Show Original" is offered only when the original exists.
    virtual AutosavedCopyAnswer runAutosavedCopyAlert(const QString& originalDisplayName, bool originalExists);
    // Loads the separately stored images of a package ("ImageList", "ImageLinkBack"); problems
    // with one image are non-fatal errors of the context.
    void readImagesFromWrapper(const FileWrapper& package, const QVariantMap& dictionary, PropertyListImportContext* context);

    // Colour profiles. colorProfile: the assigned profile (empty: the default document profile).
    KAColorProfile* colorProfile() const { return m_colorProfile.get(); }
    void assignColorProfile(const Ref<KAColorProfile>& profile);
    void convertToColorProfile(const Ref<KAColorProfile>& profile);
    // The proofing profile, or the default proof profile.
    Ref<KAColorProfile> proofingProfile() const;
    void setProofingProfile(const Ref<KAColorProfile>& profile);
    bool softProofColors() const { return m_softProofColors; }
    void setSoftProofColors(bool softProof);
    // What to draw with: the assigned profile, or while soft proofing the composite of the
    // document's and the proofing profile.
    Ref<KAColorProfile> colorProfileForDisplay() const;
    void recalculateProofingAndRedisplayAll();
    // Asks about a stored or a missing profile after loading and assigns or converts as
    // answered; stencils, templates and diagram styles take a stored profile without asking.
    void applyLoadedColorProfile(const QVariant& storedProfile, bool takeWithoutAsking);

    // Print settings. acceptPrintInfo: the checks against the margins before new settings are
    // taken (the paper sheet when they do not fit).
    void acceptPrintInfo(const Ref<PrintInfo>& printInfo);
    // The answer of the paper sheet: which button, given the sheet's texts.
    enum PaperSheetButton { ScaleMarginsToFit = 1, DontChangePaperSize = 0, UsePrinterMargins = -1 };
    struct PaperSheet {
        QString title;
        QString message;
        QStringList buttons; // default, alternate, and the third when offered
    };
    using PaperSheetRunner = std::function<PaperSheetButton(const PaperSheet&)>;
    // The sheet is shown by the application; until it sets a runner the default button is taken.
    static void setPaperSheetRunner(PaperSheetRunner runner);
    void sheetDidEndShouldChangeMargins(PaperSheetButton returnCode, const Ref<PrintInfo>& printInfo);
    bool useEntireImageablePageBounds() const { return m_useEntireImageablePageBounds; }
    void setUseEntireImageablePageBounds(bool flag);
    bool updatePrintMargins();
    bool setPrintInfoMargins(float left, float right, float bottom, float top);
    void notifyModelsOfPrintInfoChange();
    // Margins 18 points left, right and top, 41 bottom; automatic horizontal pagination.
    static void setupThisPrintInfo(PrintInfo& printInfo);
    // ==== end of native files, colour profiles and print settings ==========================

private:
    std::unique_ptr<UndoManager> m_undoManager;
    QList<Ref<KMModel>> m_models;
    QList<Ref<KMModel>> m_masterModels;
    QList<Ref<ImageReference>> m_imageReferences;
    QList<Ref<LinkBack>> m_activeLinkBacks;
    qint32 m_imageCounter = 1;
    bool m_allowsNotifications = true;
    QDateTime m_creationDate;
    QDateTime m_lastModificationDate;
    QString m_creator;
    QString m_lastModifier;
    QVariantMap m_userData;
    mutable Ref<PrintInfo> m_printInfo; // made on first use

    // ==== Native files, colour profiles and print settings ===================================
    void storePrintInfo(const Ref<PrintInfo>& printInfo);
    Ref<KAColorProfile> m_colorProfile;
    Ref<KAColorProfile> m_proofProfile;
    mutable Ref<KAColorProfile> m_displayProfile; // made when first needed while soft proofing
    bool m_softProofColors = false;
    bool m_useEntireImageablePageBounds = false;
    int m_preferredFileType = PreferenceFileType;
    bool m_saveCompressed = false;
    bool m_saveQuickLookFiles = false;
    bool m_isCopyingLinkedImages = false;
    bool m_isPalette = false;
    bool m_isAutoSave = false;
    bool m_loadWasFromAppWrapper = false;
    bool m_loadWasFromDirectory = false;
    WrapperLists m_cvsFileWrappers;
    QUrl m_fileURL;
    QString m_readingFilename;
    // ==== end of native files, colour profiles and print settings ==========================
};
