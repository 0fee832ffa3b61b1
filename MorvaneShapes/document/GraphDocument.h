#pragma once
// The document: its canvases and master canvases with their undoable list edits, its one undo
// manager, its view flags, metadata and user data, and the hooks that the application's document
// classes fill (showing the canvas a change is undone on, read-only and editing state, the
// system beep, the "Undo Past Last Save" question).
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class Graphic;
class ImageRep;
class KMError;
class ImageReference;
class KMModel;
class PrintInfo;
class UndoManager;

class GraphDocument : public KFObject {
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
    bool useEntireImageablePageBounds() const { return m_useEntireImageablePageBounds; }

    // Flags without undo.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isCopyingLinkedImages() const { return m_isCopyingLinkedImages; }
    void setIsCopyingLinkedImages(bool copying) { m_isCopyingLinkedImages = copying; }
    bool shouldStripAppleScript() const { return m_shouldStripAppleScript; }
    void setShouldStripAppleScript(bool strip) { m_shouldStripAppleScript = strip; }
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
    bool saveCompressed() const { return m_saveCompressed; }
    int preferredFileType() const { return m_preferredFileType; }
    bool saveQuickLookFiles() const { return m_saveQuickLookFiles; }

    // Document properties ("kMDItemAuthors", "kMDItemKeywords" … as the metadata keys name them).
    QVariantMap userData() const { return m_userData; }
    void setUserData(const QVariantMap& userData);
    QVariantMap windowInfo() const { return m_windowInfo; }
    void setWindowInfo(const QVariantMap& info) { m_windowInfo = info; }
    QVariantMap& interfaceInfo() { return m_interfaceInfo; }

    // Shows the non-fatal errors of a load or a copy at once; the model library shows nothing.
    virtual void possiblyPresentWarnings(const QList<KMError>& errors) { Q_UNUSED(errors); }

    // Guarded undo: undoing past the last save asks first (askToUndoPastLastSave).
    void documentUndo();
    void documentRedo();
    void okayToUndo();
    void clearUndo();
    // Whether the document has changes not yet saved; the model library has no save, so it
    // counts the undo history's changes since markSaved.
    virtual bool isDocumentEdited() const { return m_changeCount != 0; }
    void markSaved() { m_changeCount = 0; }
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

    // Images, each kept once and numbered from the document's image counter.
    const QList<Ref<ImageReference>>& imageReferences() const { return m_imageReferences; }
    // Gives reference the next image number and keeps it.
    void addImageReference(const Ref<ImageReference>& reference);
    // The reference to use here for an image of another document: an equal image already kept,
    // else a new reference holding the same image, data, link and LinkBack data.
    Ref<ImageReference> addImageFromReference(ImageReference* reference);
    // Equal sizes and the same kind (PDF, EPS or bitmap) with equal data.
    static bool isImageRepSimilarToImageRep(const ImageRep* a, const ImageRep* b);
    // Re-reads every linked image whose file changed, last first, and announces each change.
    void checkForExternalImageUpdates();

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
    // Preview and thumbnail data for the writers; none in the model library.
    virtual QByteArray thumbnailData() const { return {}; }
    virtual QByteArray previewPDF() const { return {}; }
    // The save operation running (0 save, 1 save as, 2 save to, 3 autosave).
    virtual unsigned saveOperation() const { return 0; }
    // Sounds the system beep when an edit is refused; the model library has no sound to make.
    virtual void beep() {}
    // The name the document is shown under (its file name, or "Untitled"); the model library
    // has no file, so none.
    virtual QString displayName() const { return QString(); }

private:
    std::unique_ptr<UndoManager> m_undoManager;
    QList<Ref<KMModel>> m_models;
    QList<Ref<KMModel>> m_masterModels;
    QList<Ref<ImageReference>> m_imageReferences;
    qint32 m_imageCounter = 0;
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
    void storeValueForKey(const QVariant& value, const QString& key);
    QString m_fileType = FormatTypeName;
    QVariantMap m_windowInfo;
    QVariantMap m_interfaceInfo;
    std::function<QDateTime()> m_clock;
    qint64 m_changeCount = 0;
    int m_preferredFileType = 3;
    bool m_readOnly = false;
    bool m_isPalette = false;
    bool m_shouldEditPalette = false;
    bool m_shouldStripAppleScript = false;
    bool m_isCopyingLinkedImages = false;
    bool m_showGuides = true;
    bool m_lockGuides = false;
    bool m_smartGuidesEnabled = true;
    bool m_distanceGuidesEnabled = false;
    bool m_pageBreaksVisible = true;
    bool m_useEntireImageablePageBounds = false;
    bool m_magnetsVisible = false;
    bool m_linksVisible = false;
    bool m_notesVisible = false;
    bool m_originVisible = false;
    bool m_loadWasFromNewerVersion = false;
    bool m_saveCompressed = false;
    bool m_saveQuickLookFiles = false;
    bool m_touchingModificationDate = false;
};
