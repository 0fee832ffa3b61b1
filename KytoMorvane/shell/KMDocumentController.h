#pragma once
// The application's one document controller: the open documents, the document types with the
// extensions and classes that plug-ins register, opening files by type (the native reader or an
// import plug-in), a second open of the same file answered by the open document, untitled
// documents from the default template, the recent-documents list and the front-most document.
// In the responder chain it follows the documents and takes New, Open and Open Recent.
#include "shell/KMAutosaveStore.h"

#include "AppKit/Responder.h"
#include "Foundation/KMError.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class KFPluginBundle;
class KMAbstractDocument;
class KMAbstractWindowController;
class QTimer;
class ResourceReference;

class KMDocumentController : public Responder {
public:
    // The type names the application declares.
    static const QString FolderHierarchyType; // "FolderHierarchyType"
    // Makes a document of a class registered by name.
    using DocumentFactory = std::function<Ref<KMAbstractDocument>()>;

    // The shared controller, made on first use.
    static KMDocumentController& sharedDocumentController();
    KMDocumentController();
    ~KMDocumentController();
    KMDocumentController(const KMDocumentController&) = delete;
    KMDocumentController& operator=(const KMDocumentController&) = delete;

    // ---- Document types ----------------------------------------------------------------------
    // A plug-in's registration: its "types", each with "name" and "extensions". Within one
    // description the first entry naming a type or an extension wins; across registrations the
    // last one registered.
    static void registerItemName(const QString& itemName, const Ref<KFPluginBundle>& bundle, const QVariantMap& description);
    // An import plug-in's registration: its "types" dictionary is keyed by type name, each entry
    // with "extensions". Those extensions open through the import filter of the type; a later
    // registration of an extension wins, as a later registration of the type does for the filter.
    static void registerImportTypes(const QVariantMap& description);
    // The class named itemName, made available by the module of its plug-in when it loads.
    static void registerDocumentClass(const QString& itemName, DocumentFactory factory);
    // The folders plug-ins are loaded from: the application's own, and no other.
    static QStringList plugInFolders();
    // The type of a file extension: a plug-in's, else the application's own types; a null
    // extension (a folder) is FolderHierarchyType. Empty when nothing reads it.
    static QString typeFromFileExtension(const QString& extension);
    // The extensions plug-ins registered, sorted.
    static QStringList registeredExtensions();
    // The class making documents of type, loading its plug-in when first needed; null when no
    // class reads the type (or the plug-in lies outside the application's plug-in folders).
    static DocumentFactory documentClassForType(const QString& type);
    // The type of the file at url: a folder, or by its extension. Empty for a null url.
    QString typeForContentsOfURL(const QUrl& url, KMError* error) const;

    // ---- Opening -----------------------------------------------------------------------------
    // A new document read from url as type; null with *error when it cannot be read.
    Ref<KMAbstractDocument> makeDocumentWithContentsOfURL(const QUrl& url, const QString& type, KMError* error);
    // The document of the file, opened when it is not open yet (with its windows when display);
    // a file already open answers its document. A file whose opening is still in progress
    // fails with NSCocoaErrorDomain 3072 (cancelled: not shown to the user).
    Ref<KMAbstractDocument> openDocumentWithContentsOfURL(const QUrl& url, bool display, KMError* error);
    // Opens a diagram-style file in the background, kept out of the recent list.
    Ref<KMAbstractDocument> openOutlineTemplate(const QUrl& url, KMError* error);
    // The open document whose file is url; null when none.
    KMAbstractDocument* documentForURL(const QUrl& url) const;

    // ---- Documents ---------------------------------------------------------------------------
    const QList<Ref<KMAbstractDocument>>& documents() const { return m_documents; }
    void addDocument(const Ref<KMAbstractDocument>& document);
    void removeDocument(KMAbstractDocument* document);
    // Takes every open document's windows away, touching neither the documents nor their files.
    void removeWindowsOfOpenDocuments();
    // The document of the active window; null when no document window is active.
    KMAbstractDocument* currentDocument() const;
    // The document whose first window is front-most among the document windows on screen.
    KMAbstractDocument* topmostDocument() const;
    // The first window controller of the current (else the top-most) document.
    static KMAbstractWindowController* mainWindowController();

    // ---- New documents -----------------------------------------------------------------------
    // A native document filled from the default template (an unreadable template is not
    // reported and leaves the document empty); other types as the platform makes them.
    Ref<KMAbstractDocument> makeUntitledDocumentOfType(const QString& type, KMError* error);
    // The New command: an untitled document, added and shown.
    Ref<KMAbstractDocument> openUntitledDocumentAndDisplay(bool display, KMError* error);
    // A new untitled document from the template file (the New command without one); an
    // unreadable template presents its error, and a template that raises falls back to New.
    Ref<KMAbstractDocument> newDocumentFromTemplate(const QUrl& templateURL);
    // An untitled template document filled from the template (a read failure is not reported),
    // shown; null when no template document can be made (the error is presented).
    Ref<KMAbstractDocument> copyAndEditTemplate(const Ref<ResourceReference>& reference);
    // An untitled diagram style read from the reference's file (an empty one without a file).
    Ref<KMAbstractDocument> copyAndEditDiagramStyle(const Ref<ResourceReference>& reference);
    // An untitled stencil read from the reference's file, shown for editing.
    Ref<KMAbstractDocument> copyAndEditPalette(const Ref<ResourceReference>& reference);
    // A new, empty stencil, shown for editing; null (the error presented) when none can be made.
    Ref<KMAbstractDocument> newPalette();
    // Whether url lies in the application's own "Templates" resource folder.
    static bool isInternalTemplate(const QUrl& url);
    // The template new documents start from: "MorvaneTemplateDocumentPath" when its file
    // exists, else the application's built-in blank template; empty when there is neither.
    static QUrl defaultTemplate();

    // ---- Recent documents and autosave -------------------------------------------------------
    // Enters the document into the recent list unless it is one of those kept out (opened
    // without display, library stencils, templates, diagram styles).
    void noteNewRecentDocument(KMAbstractDocument* document);
    void noteNewRecentDocumentURL(const QUrl& url);
    const QList<QUrl>& recentDocumentURLs() const { return m_recentURLs; }
    static constexpr int kMaxRecentDocuments = 10;

    // ---- Autosave (KMDocumentControllerAutosave.cpp) -----------------------------------------
    // Seconds between autosaves of edited documents; 0 turns autosaving off.
    double autosavingDelay() const { return m_autosavingDelay; }
    void setAutosavingDelay(double seconds);
    // Queues a copy of every edited document (never over its own file); the number queued. The
    // copies are written off the main thread.
    int autosaveDocuments();
    // While autosaving is on, the edited documents' graphics are archived in short turns of the
    // event loop, so that the autosave, the first one included, archives only what changed since
    // (GraphDocument::keepGraphicArchives). True while a turn is due at once: some edited document
    // still has graphics to go; false once every one was walked, until the next look.
    bool isKeepingGraphicArchives() const;
    // Forgets the document's copy: it was saved, or closed with or without saving.
    void removeAutosavedCopy(const KMAbstractDocument& document);
    // The copies of this run and of the runs before it, made on first use.
    KMAutosaveStore& autosaveStore();
    // At launch: when an earlier run left copies, the recovery panel lists them; the user
    // restores the checked ones, deletes them, or decides at a later launch.
    void offerAutosavedCopies();
    // Opens a document from a copy an earlier run left: the document's own file, when it still
    // exists and is not open, stays its location; edited until saved; the copy becomes its copy
    // in this run. Null with *error when the copy cannot be read.
    Ref<KMAbstractDocument> restoreAutosavedCopy(const KMAutosaveStore::LeftCopy& copy, KMError* error);

    // ---- Commands (KMDocumentControllerCommands.cpp) ----------------------------------------
    // The Open command: the files chosen in the open panel, each opened and shown; a failure is
    // presented and the other files still open.
    void openDocument();
    // The open panel: the chosen files, none when the user cancelled. The program shows a file
    // dialog; tests choose. Null restores the dialog.
    using OpenPanelRunner = std::function<QList<QUrl>(const QStringList& extensions)>;
    static void setOpenPanelRunner(OpenPanelRunner runner);
    // The extensions the open panel offers: the application's own and every plug-in's.
    static QStringList openableExtensions();
    // Opens a recent document (shown), as the Open Recent items do.
    void openRecentDocument(const QUrl& url);
    void clearRecentDocuments() { m_recentURLs.clear(); }
    // "newDocument:", "openDocument:", "_openRecentDocument:" (the item's represented object is
    // the URL), "clearRecentDocuments:".
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;
    // The application delegate.
    Responder* nextResponder() const override;

private:
    // An untitled document of type filled from the reference's file, added and shown.
    Ref<KMAbstractDocument> copyAndEditReference(const Ref<ResourceReference>& reference, const QString& type);
    QList<Ref<KMAbstractDocument>> m_documents;
    QList<QUrl> m_openingURLs;
    QList<QUrl> m_recentURLs;
    QTimer* m_autosaveTimer = nullptr;
    QTimer* m_archiveKeepingTimer = nullptr;
    void keepGraphicArchivesForAutosave();
    std::unique_ptr<KMAutosaveStore> m_autosaveStore;
    double m_autosavingDelay = 0;
    bool m_doNotAddToRecent = false;
    bool m_isOpeningRecent = false;
};
