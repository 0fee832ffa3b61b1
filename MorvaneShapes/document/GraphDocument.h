#pragma once
// The document: its canvases and master canvases with their undoable list edits, its one undo
// manager, its view flags, metadata and user data, and the hooks that the application's document
// classes fill (showing the canvas a change is undone on, read-only and editing state, the
// system beep, the "Undo Past Last Save" question).
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"
#include "LinkBack/LinkBack.h"
#include "images/FileReferenceDocument.h"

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
class Graphic;
class Image;
class ImageRep;
class KMError;
class ImageReference;
class KAColorProfile;
class KMModel;
class NativeFileSnapshot;
class PrintInfo;
class QDeadlineTimer;
class PropertyListImportContext;
struct TakenSheetTitles;
class ResourceReference;
class UndoManager;
namespace PropertyList {
struct EntryTap;
}

class GraphDocument : public KFObject, public LinkBackDelegate, public FileReferenceDocument {
public:
    GraphDocument();
    ~GraphDocument() override;
    GraphDocument(const GraphDocument&) = delete;
    GraphDocument& operator=(const GraphDocument&) = delete;

    // The document's undo manager; none for a read-only document, whose changes record no undo.
    UndoManager* undoManager() const;

    // ---- Canvas lists, kinds, settings and metadata ---------------------------------------------
    // Document type names; all four are the same file format.
    static const QString FormatTypeName;       // "KytoMorvane Format"
    static const QString StencilTypeName;      // "KytoMorvane Stencil"
    static const QString TemplateTypeName;     // "KytoMorvane Template"
    static const QString DiagramStyleTypeName; // "KytoMorvane Diagram Style"
    // User-info keys of DocumentDidChangeNotification: the lists as they were before a change.
    static const QString PreviousModelsKey;       // "GraphDocument: Previous Models"
    static const QString PreviousMasterModelsKey; // "GraphDocument: Previous Master Models"

    // Canvas lists (the document owns its canvases; each canvas knows it without retaining it).
    const QList<Ref<KMModel>>& models() const { return m_models; }
    const QList<Ref<KMModel>>& masterModels() const { return m_masterModels; }
    // Adopts a canvas at the end of its list without undo or notification: for readers and
    // builders of whole documents.
    void addModel(const Ref<KMModel>& model);
    void addMasterModel(const Ref<KMModel>& master);
    // Takes a canvas out of either list without undo; a master first loses its dependents.
    void removeModel(KMModel* model);
    // The undoable edits of the lists. Inserting gives the canvas this document and makes its
    // ID and title unique in its list.
    void insertModel(const Ref<KMModel>& model, qsizetype index);
    void insertMasterModel(const Ref<KMModel>& master, qsizetype index);
    void deleteModel(KMModel* model);
    void deleteMasterModel(KMModel* master);
    // One notification with the lists as they were; undo puts every canvas back at its index.
    void deleteModels(const QList<KMModel*>& models, const QList<KMModel*>& masters);
    // index counts positions before removal, as a drop between rows does.
    void moveModel(KMModel* model, qsizetype index);
    Ref<KMModel> addModelAtIndex(qsizetype index);
    Ref<KMModel> addModel();
    Ref<KMModel> addMasterModelAtIndex(qsizetype index);
    Ref<KMModel> addMasterModel();
    Ref<KMModel> duplicateModel(KMModel* model, qsizetype index, bool isMaster);
    Ref<KMModel> duplicateModel(KMModel* model, qsizetype index);
    // One canvas with one own layer: its only layer may not be made unprintable.
    bool hasOnlyOneModelAndOneLayer() const;
    // Gives an inserted canvas a title and identifier none of its list's others has.
    void checkSheetTitleForInsertedModel(KMModel* model);
    void applyFunctionToGraphics(void (*function)(Graphic*, void*, void*), void* context);

    // Kinds, told by the document type (fileType) or the stencil flag.
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }
    bool isPalette() const;
    void setIsPalette(bool isPalette) { m_isPalette = isPalette; }
    bool isTemplate() const { return m_fileType == TemplateTypeName; }
    bool isDiagramStyle() const { return m_fileType == DiagramStyleTypeName; }
    bool shouldEditPalette() const { return m_shouldEditPalette; }
    void setShouldEditPalette(bool edit) { m_shouldEditPalette = edit; }
    // The library reference the document was opened for, if any; not retained (the reference
    // keeps the document), null once the reference is gone.
    ResourceReference* stencilReference() const;
    void setStencilReference(ResourceReference* reference);

    // DocumentDidChangeNotification, only while notifications are allowed.
    void postDocumentChangedNotification(const QVariantMap& userInfo = {});

    // View flags: each setter records its undo under its action name; those that change what
    // canvases show make every canvas announce a change.
    bool showGuides() const { return m_showGuides; }
    void setShowGuides(bool flag);
    bool lockGuides() const { return m_lockGuides; }
    void setLockGuides(bool flag);
    bool smartGuidesEnabled() const { return m_smartGuidesEnabled; }
    void setSmartGuidesEnabled(bool flag);
    bool distanceGuidesEnabled() const { return m_distanceGuidesEnabled; }
    void setDistanceGuidesEnabled(bool flag);
    bool pageBreaksVisible() const { return m_pageBreaksVisible; }
    void setPageBreaksVisible(bool flag);
    // Whether magnets are shown (also passed along with a layer's lock change).
    virtual bool magnetsVisible() const { return m_magnetsVisible; }
    void setMagnetsVisible(bool flag);
    bool linksVisible() const { return m_linksVisible; }
    void setLinksVisible(bool flag);
    bool notesVisible() const { return m_notesVisible; }
    void setNotesVisible(bool flag);
    bool originVisible() const { return m_originVisible; }
    void setOriginVisible(bool flag);
    // Every canvas, then every master canvas, last first, announces a change.
    void allModelsDidChange();

    // Flags without undo.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool shouldStripAppleScript() const { return m_shouldStripAppleScript; }
    void setShouldStripAppleScript(bool strip) { m_shouldStripAppleScript = strip; }
    // Script actions on any graphic of any canvas, master canvases included: a master's graphics
    // show, and can be clicked, on every canvas that uses it.
    bool containsAppleScript() const;
    // Removes them all, without undo, so that undoing cannot bring a stripped script back.
    void stripAppleScript();
    // The document's file as a path; empty before it is saved.
    QString fileName() const override;
    // The very reference as the file of a top-level graphic's click action or of its image
    // fill, on any canvas or master canvas (graphics inside groups are not searched).
    bool containsFileReference(const FileReference* reference) const override;
    bool loadWasFromNewerVersion() const { return m_loadWasFromNewerVersion; }

    // Metadata shown by text variables and the document inspector.
    QDateTime creationDate() const { return m_creationDate; }              // null: not recorded
    QDateTime lastModificationDate() const { return m_lastModificationDate; } // null: not recorded
    // Who created and who last modified the document; the localized "Unknown" when not recorded.
    QString creator() const;
    QString lastModifier() const;
    // The key-value setter of the metadata and saving keys ("creationDate", "lastModificationDate",
    // "creator", "lastModifier", "saveCompressed", "preferredFileType", "saveQuickLookFiles"):
    // nothing when equal, else undo of the old value, the new value and a document change.
    // Values are checked first (validateValue); a refused value changes nothing.
    void setValueForKey(const QVariant& value, const QString& key);
    QVariant valueForKey(const QString& key) const;
    // Dates must be dates (or absent): anything else is refused with KMErrorDomain code 1.
    // Names must be strings: anything else is replaced by its description and accepted.
    bool validateValue(QVariant& value, const QString& key, KMError* error) const;
    // Stored as given, without undo or notification (reading, new documents).
    void setCreationDate(const QDateTime& date) { m_creationDate = date; }
    void setLastModificationDate(const QDateTime& date) { m_lastModificationDate = date; }
    void setCreator(const QString& creator) { m_creator = creator; }
    void setLastModifier(const QString& modifier) { m_lastModifier = modifier; }
    void resetCreationDate();
    void resetCreationDateWithoutUndo();
    // Stamps the current user as last modifier, and the date at most every
    // kModificationStampInterval.
    void touchModificationDate();
    static constexpr qint64 kModificationStampInterval = 5; // seconds
    // The clock the stamps read; tests give their own.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const;
    // The full name of the user editing; the platform's account name in the model library.
    virtual QString fullUserName() const;

    // Document properties ("kMDItemAuthors", "kMDItemKeywords" … as the metadata keys name them).
    QVariantMap userData() const { return m_userData; }
    void setUserData(const QVariantMap& userData);
    QVariantMap windowInfo() const { return m_windowInfo; }
    void setWindowInfo(const QVariantMap& info) { m_windowInfo = info; }
    QVariantMap& interfaceInfo() { return m_interfaceInfo; }

    // Shows the non-fatal errors of a load or a copy at once, as one warning: nothing when there
    // are none (GraphDocumentLoading.cpp).
    virtual void possiblyPresentWarnings(const QList<KMError>& errors);

    // Guarded undo: undoing past the last save asks first (askToUndoPastLastSave).
    void documentUndo();
    void documentRedo();
    void okayToUndo();
    void clearUndo();
    // Whether the document has changes not yet saved; the model library has no save, so it
    // counts the undo history's changes since markSaved.
    virtual bool isDocumentEdited() const { return m_changeCount != 0 || m_readOtherContents; }
    void markSaved() { m_changeCount = 0; m_readOtherContents = false; }
    // What was read is not what the document's file holds (an autosaved copy opened as a new
    // document): edited until saved.
    void markChangedByReadingOtherContents();
    // The sheet "Undo Past Last Save": true when the user chose "Undo". The model library has no
    // window to show it on and answers false; the application (and tests) answer it.
    virtual bool askToUndoPastLastSave() { return false; }
    // Sent to every window controller around an undo; nothing in the model library.
    virtual void beginUndo() {}
    virtual void endUndo() {}
    // -------------------------------------------------------------------------------------------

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
    // Whether editing is refused; the model library's document never refuses (the application's
    // documents decide).
    virtual bool editingDisabled() const { return false; }
    // The stored read-only flag; the application's documents may answer YES for other reasons.
    virtual bool readOnly() const { return m_readOnly; }
    virtual bool shouldReopenAtNextLaunch() const { return true; }
    // The save operation running (0 save, 1 save as, 2 save to, 3 autosave).
    virtual unsigned saveOperation() const { return 0; }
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

    // The document dictionary of a save, every canvas and master canvas written through one
    // export context. The document's images become those the written graphics show, in ID
    // order, so unused images are dropped from the document here.
    QVariantMap dictionaryForDocument();
    // Makes, a few graphics at a time, the archives the next autosave gives back unchanged, so
    // that even the first autosave archives only what changed since: archives the graphics with
    // none kept until deadline has passed (at least one per call), resuming where the last call
    // stopped. True once a walk over every canvas the autosave writes has ended; the next call
    // starts a new walk.
    bool keepGraphicArchives(const QDeadlineTimer& deadline);
    // The whole document as a file (flat) or folder (package) for a native type; KMErrorDomain 2
    // for another type.
    std::shared_ptr<FileWrapper> fileWrapperOfType(const QString& type, KMError* error);
    // Saves the document at url atomically as a native type (errors as writeDictionaryToURL).
    bool writeToURL(const QUrl& url, const QString& type, KMError* error);
    // Autosaves the document to autosaveURL (see autosaveToURL).
    bool autosaveDocumentToURL(const QUrl& autosaveURL, KMError* error);
    // The window state the first window controller archives ("WindowInfo"); empty when no
    // controller answers, and the stored window info is then written.
    virtual QVariantMap windowControllerPropertyList() const { return {}; }

    // The file of the document dictionary: the XML property list, compressed when the document
    // saves compressed, alone (flat) or as "data.plist" of a package with one file per image
    // stored in it and the QuickLook folder. packageImages are the images the dictionary lists
    // under "ImageList". Empty with *error on failure.
    std::shared_ptr<FileWrapper> fileWrapperForDictionary(const QVariantMap& dictionary, KMError* error);
    // Writes the dictionary's file to url atomically: a failure leaves what was there byte for
    // byte. NSCocoaErrorDomain 518 for a location that is not a file, 512 "Could not save".
    bool writeDictionaryToURL(const QVariantMap& dictionary, const QUrl& url, KMError* error);
    // Everything a write of the dictionary needs, taken now: the compression, and for a package
    // the image, preview and (when asked) version-control members, detached from the document so
    // that the snapshot may be written on another thread.
    NativeFileSnapshot nativeFileSnapshot(const QVariantMap& dictionary, bool withVersionControlFolders);
    // Autosaving: the dictionary maker is called with isAutoSave() set (it then adds
    // "AutosavedUrl"). A document whose file vanished is not saved and reports why.
    // autosaveSnapshot takes what the autosave writes (on the main thread); autosaveToURL writes it
    // at once.
    std::optional<NativeFileSnapshot> autosaveSnapshot(const std::function<QVariantMap()>& makeDictionary, KMError* error);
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
    static std::optional<QVariantMap> dictionaryFromData(const QByteArray& data, KMError* error, bool* wasCompressed = nullptr,
                                                         const PropertyList::EntryTap* tap = nullptr);
    // The file or package at url, after checking the location (error 262 for a URL that is not
    // a file, 4 for nothing there, 257 for no permission to read); the package's images are read
    // into the document and the context.
    // readingFilename() is the path only while this runs.
    std::optional<QVariantMap> readNativeContainerFromURL(const QUrl& url, PropertyListImportContext* context, KMError* error);
    // The same for a wrapper already read (flat file or package).
    std::optional<QVariantMap> readNativeContainerFromFileWrapper(const FileWrapper& wrapper, PropertyListImportContext* context, KMError* error,
                                                                  const PropertyList::EntryTap* tap = nullptr);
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

    // Opening (GraphDocumentLoading.cpp). The four document types are one native format.
    // readFromURL reads a flat file or a package and loads it; readFromFileWrapper a wrapper
    // already read; readFromData a flat file's bytes. False with *error when nothing was loaded:
    // KMErrorDomain 2 for another type or a file that raised while loading. As with the
    // platform's documents, the caller gives the document its location before reading.
    static bool isNativeType(const QString& type);
    bool readFromURL(const QUrl& url, const QString& type, KMError* error);
    bool readFromFileWrapper(const FileWrapper& wrapper, const QString& type, KMError* error);
    bool readFromData(const QByteArray& data, const QString& type, KMError* error);
    // Loads a document dictionary through context, bringing older versions up to date; an image
    // or canvas that cannot be read is a non-fatal error of the context.
    void loadPropertyListRepresentation(const QVariantMap& dictionary, PropertyListImportContext* context);
    // The warning shown once after a load with problems; the application shows it on the
    // document's window (tests script it). Without a presenter it is logged.
    struct LoadWarning {
        QString message;
        QString informativeText; // the errors' descriptions, one a line
    };
    using LoadWarningPresenter = std::function<void(const GraphDocument&, const LoadWarning&)>;
    static void setLoadWarningPresenter(LoadWarningPresenter presenter);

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

    // ---- Pasteboard information (GraphDocumentPasteboard.cpp) ---------------------------------
    // What travels on the pasteboard with copied graphics: versions, dates, who made and changed
    // the document, its display name, the canvas the first window shows and the canvas count.
    QVariantMap pasteboardDictionary() const;
    // The first window controller that shows canvases answers with its current canvas (null when
    // it shows none); nullopt when no window shows canvases. The model library has no windows.
    virtual std::optional<KMModel*> currentModelOfFirstCanvasWindow() const { return std::nullopt; }
    // Takes the dates, creator and last modifier of pasteboard information as given, without
    // undo; values of the wrong type are ignored. The document's name and location are never
    // taken from a pasteboard.
    void loadPasteboardSettings(const QVariantMap& information);
    // Adds the dates, last modifier and creator as the document file stores them.
    void addMetadataToDictionary(QVariantMap& dictionary) const;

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

    // ---- Canvas lists, kinds, settings and metadata ---------------------------------------------
    void observeUndoGroups();
    void setViewFlag(bool GraphDocument::*flag, bool value, void (GraphDocument::*setter)(bool),
                     const char* actionName, bool redisplay);
    void insertInList(QList<Ref<KMModel>>& list, const Ref<KMModel>& model, qsizetype index, bool master);
    void removeFromList(QList<Ref<KMModel>>& list, KMModel* model, bool master);
    void checkSheetTitleForInsertedModel(KMModel* model, bool master, TakenSheetTitles& others);
    void storeValueForKey(const QVariant& value, const QString& key);
    QString m_fileType = FormatTypeName;
    KFWeakRef<ResourceReference> m_stencilReference;
    QVariantMap m_windowInfo;
    QVariantMap m_interfaceInfo;
    std::function<QDateTime()> m_clock;
    qint64 m_changeCount = 0;
    bool m_readOtherContents = false;
    bool m_readOnly = false;
    bool m_shouldEditPalette = false;
    bool m_shouldStripAppleScript = false;
    bool m_showGuides = true;
    bool m_lockGuides = false;
    bool m_smartGuidesEnabled = true;
    bool m_distanceGuidesEnabled = false;
    bool m_pageBreaksVisible = true;
    bool m_magnetsVisible = false;
    bool m_linksVisible = false;
    bool m_notesVisible = false;
    bool m_originVisible = false;
    bool m_loadWasFromNewerVersion = false;
    bool m_touchingModificationDate = false;

    // ==== Native files, colour profiles and print settings ===================================
    void storePrintInfo(const Ref<PrintInfo>& printInfo);
    // The view flags stored as "YES"/"NO" under their keys, as written and as read.
    struct StoredFlag {
        const char* key;
        bool GraphDocument::*flag;
    };
    static const QList<StoredFlag>& storedViewFlags();
    void loadImages(const QVariantMap& dictionary, PropertyListImportContext* context, qint32 version);
    QString linkedImagePath(ImageReference& reference) const;
    // The dictionary is made only once the location is known to be a file, and inside the same
    // failure handling as the writing.
    bool writeMadeDictionaryToURL(const std::function<QVariantMap()>& makeDictionary, const QUrl& url, KMError* error);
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
    // Where keepGraphicArchives goes on: the canvas (the canvases, then the master canvases
    // written) and the graphic on it.
    qsizetype m_keepingCanvas = 0;
    qsizetype m_keepingGraphic = 0;
    bool m_loadWasFromAppWrapper = false;
    bool m_loadWasFromDirectory = false;
    WrapperLists m_cvsFileWrappers;
    QUrl m_fileURL;
    QString m_readingFilename;
    // ==== end of native files, colour profiles and print settings ==========================
};

