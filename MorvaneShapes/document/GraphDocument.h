#pragma once
// The document: its canvases and master canvases, its one undo manager, and the hooks that the
// application's document classes fill (showing the canvas a change is undone on, read-only and
// editing state, the system beep).
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"
#include "LinkBack/LinkBack.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class Image;
class ImageRep;
class ImageReference;
class KMModel;
class PrintInfo;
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
    // Whether linked images are copied into the file at the next save.
    bool isCopyingLinkedImages() const { return m_copyingLinkedImages; }
    void setCopyingLinkedImages(bool copying) { m_copyingLinkedImages = copying; }
    // Whether some image is stored in the document (or linked ones are being copied).
    bool hasInternalResources() const;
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

private:
    std::unique_ptr<UndoManager> m_undoManager;
    QList<Ref<KMModel>> m_models;
    QList<Ref<KMModel>> m_masterModels;
    QList<Ref<ImageReference>> m_imageReferences;
    QList<Ref<LinkBack>> m_activeLinkBacks;
    qint32 m_imageCounter = 1;
    bool m_copyingLinkedImages = false;
    bool m_allowsNotifications = true;
    QDateTime m_creationDate;
    QDateTime m_lastModificationDate;
    QString m_creator;
    QString m_lastModifier;
    QVariantMap m_userData;
    mutable Ref<PrintInfo> m_printInfo; // made on first use
};
