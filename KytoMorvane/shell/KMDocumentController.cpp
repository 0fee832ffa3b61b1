/*
 * Finds the type of a file, makes the document object for that type, reads it and keeps the list
 * of open documents. Registration fills shared tables that lead from an extension to a type, from
 * a type to an item and from an item to a factory; a plug-in's module is loaded when a document of
 * its type is first wanted. Opening goes from typeForContentsOfURL to
 * makeDocumentWithContentsOfURL, then adds the document, notes it as recent and shows it. New
 * documents and copies of templates skip the type search and are marked saved after their contents
 * are read. Plug-ins must be registered before a file of their type is opened.
 */
#include "shell/KMDocumentController.h"

#include "document/ResourceReference.h"

#include "document/KMImportFilter.h"
#include "document/KMModel.h"

#include "shell/KMAbstractWindowController.h"
#include "shell/KMMorvaneDocument.h"
#include "shell/KMOpenDocumentsLookup.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/Window.h"
#include "Foundation/Bundle.h"
#include "KytoFoundation/KFBundleRegistry.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

const QString KMDocumentController::FolderHierarchyType = QStringLiteral("FolderHierarchyType");

namespace KMDocumentControllerDetail {

// The tables are chained: extension to type, type to item, item to class. An item can have a
// bundle and no class yet; documentClassForType then loads the bundle and looks for the class
// again.
struct Tables {
    QHash<QString, QString> extensionTable; // extension → type name
    QHash<QString, QString> typeTable;      // type name → item name
    QHash<QString, Ref<KFPluginBundle>> bundleTable; // item name → its plug-in bundle
    QHash<QString, KMDocumentController::DocumentFactory> classes; // item name → class
};

// Built on the first call, so registration works however early it runs. There is no lock around
// the tables.
Tables& tables()
{
    static Tables shared;
    return shared;
}

// The application's own document types, with their extensions.
const QList<std::pair<QString, QString>>& declaredTypes()
{
    static const QList<std::pair<QString, QString>> types{
        {GraphDocument::FormatTypeName, QStringLiteral("morvane")},
        {GraphDocument::StencilTypeName, QStringLiteral("mvstencil")},
        {GraphDocument::TemplateTypeName, QStringLiteral("mvtemplate")},
        {GraphDocument::DiagramStyleTypeName, QStringLiteral("mvdiagramstyle")},
    };
    return types;
}

// Canonical paths resolve links and "..", so a link inside the folder that points elsewhere does
// not count as inside. A path that does not exist has an empty canonical form and gives false. The
// added slash keeps /a/plugins2/x from matching /a/plugins, and also means that the folder is not
// inside itself.
bool isInsideFolder(const QString& path, const QString& folder)
{
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalPath.isEmpty() && !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

// Loads the module of a plug-in bundle (once, through the bundle); only bundles inside the
// application's own plug-in folders are loaded, so no file placed elsewhere can bring code into
// the program.
bool loadBundle(KFPluginBundle* bundle)
{
    // An item registered without a bundle, or missing from the bundle table, arrives here as null;
    // its type then has no class.
    if (!bundle)
        return false;
    if (bundle->isLoaded())
        return true;
    const QStringList folders = KMDocumentController::plugInFolders();
    const bool trusted = std::any_of(folders.cbegin(), folders.cend(),
                                     [&](const QString& folder) { return isInsideFolder(bundle->path(), folder); });
    if (!trusted) {
        qWarning().noquote() << QStringLiteral("Refusing to load the plug-in %1: it is not in the application's plug-in folders.").arg(bundle->path());
        return false;
    }
    KMError error;
    if (!bundle->load(&error)) {
        qWarning().noquote() << error.displayString();
        return false;
    }
    return true;
}

} // namespace KMDocumentControllerDetail

KMDocumentController& KMDocumentController::sharedDocumentController()
{
    static KMDocumentController controller;
    return controller;
}

KMDocumentController::KMDocumentController()
{
    KMOpenDocumentsLookup::install();
}

KMDocumentController::~KMDocumentController()
{
    delete m_autosaveTimer;
    delete m_archiveKeepingTimer;
}

// Records which types and extensions an item handles without loading its code. Registering an item
// name again replaces its bundle and overwrites the entries it names, but leaves entries that the
// new description no longer mentions.
void KMDocumentController::registerItemName(const QString& itemName, const Ref<KFPluginBundle>& bundle, const QVariantMap& description)
{
    KMDocumentControllerDetail::Tables& shared = KMDocumentControllerDetail::tables();
    shared.bundleTable.insert(itemName, bundle);
    const QVariantList types = description.value(QStringLiteral("types")).toList();
    // Inserting overwrites, so walking backwards lets the earliest entry win within one
    // description: if its first and third types both claim "abc", the third is stored first and
    // the first then replaces it. Between two calls, the later call wins.
    for (auto entry = types.crbegin(); entry != types.crend(); ++entry) {
        const QVariantMap type = entry->toMap();
        const QString name = type.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            continue;
        shared.typeTable.insert(name, itemName);
        const QVariantList extensions = type.value(QStringLiteral("extensions")).toList();
        for (auto extension = extensions.crbegin(); extension != extensions.crend(); ++extension)
            shared.extensionTable.insert(extension->toString(), name);
    }
}

// Import types get extensions but no entry in the type table. That is what makes
// documentClassForType return nothing for a type known only from here and sends
// makeDocumentWithContentsOfURL on to the import filter.
void KMDocumentController::registerImportTypes(const QVariantMap& description)
{
    KMDocumentControllerDetail::Tables& shared = KMDocumentControllerDetail::tables();
    const QVariantMap types = description.value(QStringLiteral("types")).toMap();
    for (auto type = types.constBegin(); type != types.constEnd(); ++type) {
        const QVariantList extensions = type.value().toMap().value(QStringLiteral("extensions")).toList();
        for (auto extension = extensions.crbegin(); extension != extensions.crend(); ++extension) {
            const QString text = extension->toString();
            // An empty extension is skipped, since it would otherwise become a table key that
            // matches names without an extension.
            if (!text.isEmpty())
                shared.extensionTable.insert(text, type.key());
        }
    }
}

// Keyed by item name, not by type, so one factory serves all the types registered for the item.
// documentClassForType looks here again after loading a bundle, so a module has to register its
// class by the time its load returns.
void KMDocumentController::registerDocumentClass(const QString& itemName, DocumentFactory factory)
{
    KMDocumentControllerDetail::tables().classes.insert(itemName, std::move(factory));
}

QStringList KMDocumentController::plugInFolders()
{
    QStringList folders;
    // applicationDirPath needs an application object. Without one the list is empty, and
    // loadBundle then refuses every bundle not loaded already.
    if (QCoreApplication::instance()) {
        const QString program = QCoreApplication::applicationDirPath();
        folders << QDir::cleanPath(program + QLatin1String("/../lib/morvane/plugins"))
                << QDir::cleanPath(program + QLatin1String("/plugins"));
    }
    return folders;
}

QString KMDocumentController::typeFromFileExtension(const QString& extension)
{
    // A null string, as opposed to an empty one, is the caller's way to say that there is no
    // extension.
    if (extension.isNull())
        return FolderHierarchyType;
    const KMDocumentControllerDetail::Tables& shared = KMDocumentControllerDetail::tables();
    // Registered extensions come first, so a plug-in can take over one of the application's own.
    // This lookup is case-sensitive while the one below is not: "MORVANE" still finds the native
    // type, but a plug-in's "abc" is not found as "ABC".
    if (auto found = shared.extensionTable.constFind(extension); found != shared.extensionTable.cend())
        return found.value();
    for (const auto& [type, declared] : KMDocumentControllerDetail::declaredTypes()) {
        if (declared.compare(extension, Qt::CaseInsensitive) == 0)
            return type;
    }
    return {};
}

// Sorted because the keys of a hash come in no fixed order. The application's declared extensions
// appear here only if they were registered too.
QStringList KMDocumentController::registeredExtensions()
{
    QStringList extensions = KMDocumentControllerDetail::tables().extensionTable.keys();
    extensions.sort();
    return extensions;
}

// Returns an empty factory when the type is unknown or its plug-in cannot be loaded, so callers
// test the result before calling it. A type in the type table does not fall back to the native
// class when its plug-in fails.
KMDocumentController::DocumentFactory KMDocumentController::documentClassForType(const QString& type)
{
    KMDocumentControllerDetail::Tables& shared = KMDocumentControllerDetail::tables();
    if (auto item = shared.typeTable.constFind(type); item != shared.typeTable.cend()) {
        if (auto made = shared.classes.constFind(item.value()); made != shared.classes.cend())
            return made.value();
        if (!KMDocumentControllerDetail::loadBundle(shared.bundleTable.value(item.value()).get()))
            return {};
        // Loading may have registered the class, so the table is asked again; value gives an empty
        // factory if it did not.
        return shared.classes.value(item.value());
    }
    for (const auto& declared : KMDocumentControllerDetail::declaredTypes()) {
        if (declared.first == type)
            return [] { return Ref<KMAbstractDocument>(KMMorvaneDocument::create()); };
    }
    return {};
}

// An empty result means that no type was found. The error is set for a missing file or an unknown
// type, but not for an empty URL.
QString KMDocumentController::typeForContentsOfURL(const QUrl& url, KMError* error) const
{
    if (url.isEmpty())
        return {};
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        if (!info.exists()) {
            setError(error, KMError(NSCocoaErrorDomain, NSFileNoSuchFileError,
                                    KMLocalizedString(QStringLiteral("The file \u201c%1\u201d doesn\u2019t exist.")).arg(info.fileName()),
                                    QString(), {{NSFilePathErrorKey, info.absoluteFilePath()}}));
            return {};
        }
        // A package is a folder too: its extension decides before the folder rule does.
        const QString type = typeFromFileExtension(info.suffix().isEmpty() ? QString() : info.suffix());
        // A folder with a suffix that leads to no document type falls through to the folder rule:
        // "notes.v2", with nothing registered for "v2", becomes FolderHierarchyType. A package
        // with a known extension returns its own type here.
        if (!type.isEmpty() && !(info.isDir() && type == FolderHierarchyType && !info.suffix().isEmpty()))
            return type;
        if (info.isDir())
            return FolderHierarchyType;
    }
    // Reached by URLs that are not local and by local files with an unknown extension; only the
    // path's suffix is looked at.
    const QString type = typeFromFileExtension(QFileInfo(url.path()).suffix());
    if (type.isEmpty())
        setError(error, KMError(NSCocoaErrorDomain, NSFileReadUnsupportedSchemeError,
                                KMLocalizedString(QStringLiteral("The document \u201c%1\u201d could not be opened. KytoMorvane cannot open files of this type."))
                                    .arg(QFileInfo(url.path()).fileName())));
    return type;
}

// Makes and reads the document but does not add it to the open list or show it;
// openDocumentWithContentsOfURL does that. A null result comes from a type without a class, a
// factory that makes nothing, a failed read or an import that gave no document.
Ref<KMAbstractDocument> KMDocumentController::makeDocumentWithContentsOfURL(const QUrl& url, const QString& type, KMError* error)
{
    const DocumentFactory factory = documentClassForType(type);
    // Import is tried only without a factory, so a document class goes before an import filter for
    // the same type.
    if (!factory && KMImportFilter::canImportType(type)) {
        // A foreign type: its import plug-in reads it into a new document (or, when the user
        // chooses so, a new canvas of the current one).
        Ref<KMImportFilter> filter = KMImportFilter::importFilterForType(type);
        Ref<GraphDocument> imported = filter ? filter->newDocumentFromLocation(url, error) : Ref<GraphDocument>();
        return dynamicRefCast<KMAbstractDocument>(imported);
    }
    if (!factory) {
        setError(error, KMError(NSCocoaErrorDomain, NSFileReadUnsupportedSchemeError,
                                KMLocalizedString(QStringLiteral("The document \u201c%1\u201d could not be opened. KytoMorvane cannot open files of this type."))
                                    .arg(QFileInfo(url.path()).fileName())));
        return {};
    }
    Ref<KMAbstractDocument> document = factory();
    if (!document)
        return {};
    // URL and type are set before the read, so both are already in place while the contents are
    // read.
    document->setFileURL(url);
    document->setFileType(type);
    if (!document->readFromURL(url, type, error))
        return {};
    // This has to happen before the document is returned, since the caller decides from isPalette
    // about read-only display and the recent list.
    if (type == GraphDocument::StencilTypeName)
        document->setIsPalette(true);
    return document;
}

KMAbstractDocument* KMDocumentController::documentForURL(const QUrl& url) const
{
    const QString path = url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteFilePath() : QString();
    for (const Ref<KMAbstractDocument>& document : m_documents) {
        const QUrl documentURL = document->fileURL();
        if (documentURL == url)
            return document.get();
        // The second comparison catches two URLs that are written differently but name the same
        // absolute path. Links are not resolved, so a file and a link to it count as two
        // documents.
        if (!path.isEmpty() && documentURL.isLocalFile() && QFileInfo(documentURL.toLocalFile()).absoluteFilePath() == path)
            return document.get();
    }
    return nullptr;
}

// Opens a file once: a document that is already open is returned again, shown if asked. A null
// result leaves the list of documents as it was.
Ref<KMAbstractDocument> KMDocumentController::openDocumentWithContentsOfURL(const QUrl& requested, bool display, KMError* error)
{
    QUrl url = requested;
    // Cleaning the path first gives the checks below one spelling: /a/b/../c.morvane and
    // /a/c.morvane become the same URL.
    if (url.isLocalFile())
        url = QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
    // A request for a URL whose read is still in progress, as when the read itself leads to
    // another open, ends as a user cancellation instead of making a second document for the file.
    if (m_openingURLs.contains(url)) {
        setError(error, KMError(NSCocoaErrorDomain, NSUserCancelledError, QString()));
        return {};
    }
    if (KMAbstractDocument* open = documentForURL(url)) {
        // Only a stencil without a window is made read-only here; one already on screen keeps the
        // state it has.
        if (display && open->isPalette() && !open->shouldEditPalette() && open->windowControllers().isEmpty())
            open->setReadOnly(true);
        if (display) {
            open->makeWindowControllers();
            open->showWindows();
        }
        return Ref<KMAbstractDocument>(open);
    }
    const bool wasNotAdding = m_doNotAddToRecent;
    // Opening without display keeps the document out of the recent list, and a suppression set by
    // an outer call stays in force. The old value is put back at the end.
    m_doNotAddToRecent = wasNotAdding || !display;
    m_openingURLs.append(url);

    Ref<KMAbstractDocument> document;
    const QString type = typeForContentsOfURL(url, error);
    if (!type.isEmpty())
        document = makeDocumentWithContentsOfURL(url, type, error);
    if (document) {
        // The user chose, while it was read, to open it without its script actions.
        if (document->shouldStripAppleScript()) {
            document->stripAppleScript();
            document->setShouldStripAppleScript(false);
        }
        // The document is added before its windows are made, so lookups through the open list can
        // already find it while they are being built.
        addDocument(document);
        noteNewRecentDocument(document.get());
        // This comes before the read-only test below: a stencil reopened from the recent list
        // counts as opened for editing and stays writable.
        if (document->isPalette() && (m_isOpeningRecent || document->shouldEditPalette()))
            document->setShouldEditPalette(true);
        // A stencil not opened for editing belongs in the stencil browser, which this program
        // does not have: asked to show it, it gets a window of its own in which it can be looked
        // at and copied from, read-only as a stencil shipped with the program opens, never a
        // program running on with nothing on screen.
        if (display && document->isPalette() && !document->shouldEditPalette())
            document->setReadOnly(true);
        if (display) {
            document->makeWindowControllers();
            document->showWindows();
        }
    }
    m_openingURLs.removeOne(url);
    m_doNotAddToRecent = wasNotAdding;
    return document;
}

Ref<KMAbstractDocument> KMDocumentController::openOutlineTemplate(const QUrl& url, KMError* error)
{
    const bool wasNotAdding = m_doNotAddToRecent;
    m_doNotAddToRecent = true;
    Ref<KMAbstractDocument> document = openDocumentWithContentsOfURL(url, false, error);
    m_doNotAddToRecent = wasNotAdding;
    return document;
}

void KMDocumentController::addDocument(const Ref<KMAbstractDocument>& document)
{
    if (document && !m_documents.contains(document))
        m_documents.append(document);
}

// The list holds a counted reference, so dropping the entry may destroy the document; a caller
// that goes on using it needs a reference of its own.
void KMDocumentController::removeDocument(KMAbstractDocument* document)
{
    m_documents.removeIf([document](const Ref<KMAbstractDocument>& open) { return open.get() == document; });
}

void KMDocumentController::removeWindowsOfOpenDocuments()
{
    // The loop runs over a copy, because removing a document's last window may change m_documents.
    // The copy also keeps each document alive until the loop is over. The inner loop ends only
    // because each removal shortens the controller list.
    for (const Ref<KMAbstractDocument>& document : QList<Ref<KMAbstractDocument>>(m_documents))
        while (!document->windowControllers().isEmpty())
            document->removeWindowController(document->windowControllers().last());
}

KMAbstractDocument* KMDocumentController::currentDocument() const
{
    // The cast gives null when no window is active or when the active one is not a Window, such as
    // a plain dialog. Callers that still need a document then turn to topmostDocument.
    const auto* active = qobject_cast<const Window*>(QApplication::activeWindow());
    if (!active)
        return nullptr;
    for (const Ref<KMAbstractDocument>& document : m_documents) {
        for (KMAbstractWindowController* controller : document->windowControllers()) {
            if (controller->isWindowLoaded() && controller->window() == active)
                return document.get();
        }
    }
    return nullptr;
}

KMAbstractDocument* KMDocumentController::topmostDocument() const
{
    // Front to back: the active window first, then the others in the order the window system
    // stacks them (Qt lists top-level widgets back to front once they have been raised).
    QList<QWidget*> onScreen;
    if (QWidget* active = QApplication::activeWindow())
        onScreen.append(active);
    const QWidgetList all = QApplication::topLevelWidgets();
    for (auto widget = all.crbegin(); widget != all.crend(); ++widget) {
        if ((*widget)->isVisible() && !onScreen.contains(*widget))
            onScreen.append(*widget);
    }
    KMAbstractDocument* topmost = nullptr;
    qsizetype best = std::numeric_limits<qsizetype>::max();
    for (const Ref<KMAbstractDocument>& document : m_documents) {
        if (document->windowControllers().isEmpty())
            continue;
        // Only a document's first window is ranked. With a panel at 0, document B at 1 and
        // document A at 2, B is returned; the panel belongs to no document and is passed over.
        KMAbstractWindowController* first = document->windowControllers().first();
        if (!first->isWindowLoaded())
            continue;
        const qsizetype position = onScreen.indexOf(first->window());
        // A position of -1 means that the window is not visible, so the document does not compete.
        if (position >= 0 && position < best) {
            best = position;
            topmost = document.get();
        }
    }
    return topmost;
}

KMAbstractWindowController* KMDocumentController::mainWindowController()
{
    const KMDocumentController& shared = sharedDocumentController();
    KMAbstractDocument* document = shared.currentDocument();
    if (!document)
        document = shared.topmostDocument();
    if (!document || document->windowControllers().isEmpty())
        return nullptr;
    // The first controller of the document is returned, which need not be that of the active
    // window when the document has several.
    return document->windowControllers().first();
}

QUrl KMDocumentController::defaultTemplate()
{
    const QString stored = KFPreferenceWrapper::sharedPreferenceWrapper().objectForKey(NewDocumentTemplateKey).toString();
    // A stored path whose file is gone is passed over in favour of the bundled blank template. The
    // result is empty when that is missing too, and callers then start without a template.
    if (!stored.isEmpty() && QFileInfo::exists(stored))
        return QUrl::fromLocalFile(stored);
    const QString blank = kytoMorvaneBundle().pathForResource(QStringLiteral("Blank"), QStringLiteral("mvtemplate"), QStringLiteral("Templates"));
    return blank.isEmpty() ? QUrl() : QUrl::fromLocalFile(blank);
}

bool KMDocumentController::isInternalTemplate(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString folder = kytoMorvaneBundle().resourcePath();
    // The empty check matters because the joined path would otherwise be /Templates at the root of
    // the disk.
    return !folder.isEmpty() && KMDocumentControllerDetail::isInsideFolder(url.toLocalFile(), folder + QLatin1String("/Templates"));
}

// Returns a document that is neither in the open list nor shown; the callers do both. Only the
// native format starts from the default template; other types begin as the factory made them.
Ref<KMAbstractDocument> KMDocumentController::makeUntitledDocumentOfType(const QString& type, KMError* error)
{
    const DocumentFactory factory = documentClassForType(type);
    if (!factory) {
        setError(error, KMError(KMErrorDomain, 2, KMLocalizedString(QStringLiteral("No document of type %1 can be made.")).arg(type)));
        return {};
    }
    Ref<KMAbstractDocument> document = factory();
    document->setFileType(type);
    if (type == GraphDocument::FormatTypeName) {
        const QUrl templateURL = defaultTemplate();
        KMError ignored;
        if (!templateURL.isEmpty() && !document->readFromURL(templateURL, GraphDocument::FormatTypeName, &ignored)) {
            // An unreadable template leaves the document as it was made.
            qWarning().noquote() << ignored.displayString();
            // The failed read may have filled part of the first document, so a new one takes its
            // place.
            document = factory();
            document->setFileType(type);
        }
        if (isInternalTemplate(templateURL))
            document->setSaveCompressed(false);
        document->setFileType(type);
        // Reading the template can leave its creation date, undo steps and changes behind.
        // Clearing them makes the document start as new, with nothing to undo or save.
        document->resetCreationDateWithoutUndo();
        document->clearUndo();
        document->markSaved();
    }
    if (type == GraphDocument::StencilTypeName)
        document->setIsPalette(true);
    // Covers other types as well as a template without canvases, so the caller gets at least one
    // canvas to show.
    if (document->models().isEmpty())
        document->addModel();
    return document;
}

Ref<KMAbstractDocument> KMDocumentController::openUntitledDocumentAndDisplay(bool display, KMError* error)
{
    Ref<KMAbstractDocument> document = makeUntitledDocumentOfType(GraphDocument::FormatTypeName, error);
    if (!document)
        return {};
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

Ref<KMAbstractDocument> KMDocumentController::copyAndEditTemplate(const Ref<ResourceReference>& reference)
{
    return copyAndEditReference(reference, GraphDocument::TemplateTypeName);
}

Ref<KMAbstractDocument> KMDocumentController::copyAndEditDiagramStyle(const Ref<ResourceReference>& reference)
{
    return copyAndEditReference(reference, GraphDocument::DiagramStyleTypeName);
}

// The edit flag is set after copyAndEditReference has already made and shown the windows.
Ref<KMAbstractDocument> KMDocumentController::copyAndEditPalette(const Ref<ResourceReference>& reference)
{
    Ref<KMAbstractDocument> document = copyAndEditReference(reference, GraphDocument::StencilTypeName);
    if (document)
        document->setShouldEditPalette(true);
    return document;
}

Ref<KMAbstractDocument> KMDocumentController::newPalette()
{
    // The null reference skips the reading step, which leaves an empty stencil.
    return copyAndEditPalette({});
}

Ref<KMAbstractDocument> KMDocumentController::copyAndEditReference(const Ref<ResourceReference>& reference, const QString& type)
{
    KMError error;
    Ref<KMAbstractDocument> document = makeUntitledDocumentOfType(type, &error);
    if (!document) {
        KMAbstractDocument::presentError(error);
        return {};
    }
    // The reference only supplies contents. The file URL is not set from it here, so the document
    // is a copy and not the referenced file opened. If the read fails, the error is dropped and
    // the document is still shown.
    if (reference && !reference->location().isEmpty()) {
        KMError ignored;
        if (document->readFromURL(reference->location(), type, &ignored)) {
            document->setFileType(type);
            // makeUntitledDocumentOfType added a canvas, but the contents just read may have
            // replaced it with none.
            if (document->models().isEmpty())
                document->addModel();
        }
    }
    document->resetCreationDateWithoutUndo();
    document->clearUndo();
    document->markSaved();
    addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    return document;
}

Ref<KMAbstractDocument> KMDocumentController::newDocumentFromTemplate(const QUrl& templateURL)
{
    KMError error;
    // Without a template this is the ordinary new document, which uses the default template.
    if (templateURL.isEmpty()) {
        Ref<KMAbstractDocument> document = openUntitledDocumentAndDisplay(true, &error);
        if (!document)
            KMAbstractDocument::presentError(error);
        return document;
    }
    Ref<KMAbstractDocument> document = documentClassForType(GraphDocument::FormatTypeName)();
    try {
        // The two kinds of failure end differently: a read that returns false shows its error and
        // gives no document, while an exception is logged and the user gets the default new
        // document instead.
        if (!document->readFromURL(templateURL, GraphDocument::FormatTypeName, &error)) {
            KMAbstractDocument::presentError(error);
            document->close();
            return {};
        }
    } catch (const std::exception& exception) {
        qWarning().noquote() << QStringLiteral("%1 cannot be used as a template [exception=%2]")
                                    .arg(templateURL.toString(), QString::fromUtf8(exception.what()));
        document->close();
        // The empty URL takes the first branch of this method, so the recursion goes one level
        // deep.
        return newDocumentFromTemplate(QUrl());
    }
    document->setFileType(GraphDocument::FormatTypeName);
    if (isInternalTemplate(templateURL))
        document->setSaveCompressed(false);
    document->resetCreationDateWithoutUndo();
    document->clearUndo();
    document->markSaved();
    if (document->models().isEmpty())
        document->addModel();
    addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    return document;
}

void KMDocumentController::noteNewRecentDocument(KMAbstractDocument* document)
{
    if (!document || m_doNotAddToRecent)
        return;
    // Stencils opened only for viewing, diagram styles and templates stay out of the list; a
    // stencil opened for editing goes in.
    if ((document->isPalette() && !document->shouldEditPalette()) || document->isDiagramStyle() || document->isTemplate())
        return;
    noteNewRecentDocumentURL(document->fileURL());
}

void KMDocumentController::noteNewRecentDocumentURL(const QUrl& url)
{
    if (url.isEmpty())
        return;
    // Removing before prepending moves a known URL to the front without a duplicate: noting b in
    // a, b, c gives b, a, c. The oldest entries drop off the end once the list is longer than
    // kMaxRecentDocuments.
    m_recentURLs.removeAll(url);
    m_recentURLs.prepend(url);
    while (m_recentURLs.size() > kMaxRecentDocuments)
        m_recentURLs.removeLast();
}
