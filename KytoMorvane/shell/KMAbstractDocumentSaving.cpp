/*
 * Carries a document from a save command to disk, and reads it back on revert. A save command
 * settles on a URL and type, from the document itself or from a panel, and saveToURL passes them
 * to writeSafelyToURL, which prepares the folder and decides whether one file or one per canvas is
 * written. writeToURL then sends native types to GraphDocument and the rest through a file
 * wrapper. m_saveOperation tells the code running below which kind of save is under way, so it is
 * set before the write and put back afterwards. The URL, type and saved mark change after a
 * successful Save or Save As, while an export leaves them alone.
 */
#include "shell/KMAbstractDocument.h"

#include "export/KMExportHelper.h"
#include "shell/KMAbstractWindowController.h"
#include "shell/KMDocumentController.h"
#include "shell/KMExportWriters.h"
#include "shell/KMPanelFolders.h"
#include "shell/KMPreferences.h"
#include "shell/KMSupportFolders.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/Pasteboard.h"
#include "AppKit/Window.h"

#include "Foundation/FileWrapper.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "Graphics/ImageQuickTimeExport.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "document/KMModel.h"
#include "document/NativeFileSnapshot.h"
#include "graphics/Graphic.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <unistd.h>

const QString KMAbstractDocument::PNGDataType = QStringLiteral("PNG");
const QString KMAbstractDocument::PDFDataType = QStringLiteral("PDF");
const QString NSPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
const QString DocumentRevertedNotification = QStringLiteral("DocumentReverted");

namespace KMAbstractDocumentSavingDetail {

constexpr char kLastSaveDirectory[] = "LastSaveDirectory";
constexpr char kLastExportDirectory[] = "LastExportDirectory";
constexpr char kVersionControlFileNames[] = "VersionControlFileNames";

// The export types drawn by KMGraphic2Image and the extensions of their files.
struct PictureType {
    const char* name;
    const char* extension;
};
// The order here is the order in which Save To offers the types. The names are compared exactly
// with the type string, so the words "Format" in "JPEG Format" are part of the key.
constexpr PictureType kPictureTypes[] = {
    {"PDF", "pdf"},   {"PNG", "png"},         {"TIFF", "tiff"},  {"JPEG Format", "jpg"}, {"GIF Format", "gif"},
    {"BMP", "bmp"},   {"EPS Format", "eps"},  {"PICT", "pict"},  {"Photoshop", "psd"},
};
// The types of the export writers, offered while their writer is installed.
constexpr PictureType kWrittenTypes[] = {
    {"VisioXMLDrawingType", "vdx"},
    {"KytoOutliner v3", "ko3"},
    {"HTML Image Map", "html"},
    {"Scalable Vector Graphics XML File Type", "svg"},
};

// Holds the replacement for the built-in panel. While it is empty, saveThroughPanel falls back to
// runSavePanel.
KMAbstractDocument::SavePanelRunner& savePanelRunner()
{
    static KMAbstractDocument::SavePanelRunner runner;
    return runner;
}

// The user-default registrations of the class, made when a document first saves.
void registerSavingDefaults()
{
    // The initialiser of a local static runs once per process, so the functions that read or write
    // these preferences can each call this first at almost no cost.
    static const bool registered = [] {
        UserDefaults::standardUserDefaults().registerDefaults({
            // Until a panel was used, both open in the documents folder the desktop names.
            {QLatin1String(kLastSaveDirectory), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)},
            {QLatin1String(kLastExportDirectory), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)},
        });
        return true;
    }();
    (void)registered;
}

// Restores the settings of the open document that a Save To of the native type replaced for
// its one write.
class SaveToSettingsScope {
public:
    // Takes its copies at construction, so it must exist before the first setting is changed. The
    // qualified call reads the flag of GraphDocument itself and bypasses any override of readOnly.
    explicit SaveToSettingsScope(KMAbstractDocument& document)
        : m_document(document), m_readOnly(document.GraphDocument::readOnly()), m_compressed(document.saveCompressed()),
          m_fileType(document.storedPreferredFileType()), m_quickLook(document.saveQuickLookFiles()),
          m_copying(document.isCopyingLinkedImages())
    {
    }
    // Runs however the enclosing block is left, so a failed write also gives the open document its
    // own settings back.
    ~SaveToSettingsScope()
    {
        m_document.setReadOnly(m_readOnly);
        m_document.setIsCopyingLinkedImages(m_copying);
        m_document.setSaveCompressed(m_compressed);
        m_document.setPreferredFileType(m_fileType);
        m_document.setSaveQuickLookFiles(m_quickLook);
    }
    // A copy would put the settings back a second time, perhaps over later changes.
    SaveToSettingsScope(const SaveToSettingsScope&) = delete;
    SaveToSettingsScope& operator=(const SaveToSettingsScope&) = delete;

private:
    KMAbstractDocument& m_document;
    bool m_readOnly;
    bool m_compressed;
    int m_fileType;
    bool m_quickLook;
    bool m_copying;
};

// The path a save panel's choice names, with the chosen type's extension.
QString pathWithExtension(QString path, const QString& extension)
{
    // The comparison is case-sensitive and looks at the end of the path alone. With "pdf", "plan"
    // becomes "plan.pdf", "plan.pdf" stays as it is, and "plan.png" becomes "plan.png.pdf". An
    // empty extension leaves the path unchanged.
    if (!extension.isEmpty() && !path.endsWith(QLatin1Char('.') + extension))
        path += QLatin1Char('.') + extension;
    return path;
}

// The file dialog of Save, Save As and Save To. With export options, a value being typed is
// committed and a locked destination refused before the dialog accepts a name.
class SavePanel : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Not owned. It stays null for Save and Save As, which then accept like a plain QFileDialog;
    // runSavePanel sets it for Save To and keeps the helper alive while the dialog runs.
    KMExportHelper* exportHelper = nullptr;

    void accept() override
    {
        if (exportHelper) {
            exportHelper->savePanelWillClose();
            const QStringList files = selectedFiles();
            // The name is tested with its suffix added, since that is the file that would be
            // written. Returning without calling the base class keeps the dialog open for another
            // name.
            if (!files.isEmpty() && !exportHelper->isValidFilename(pathWithExtension(files.first(), defaultSuffix())))
                return;
        }
        QFileDialog::accept();
    }
};

} // namespace KMAbstractDocumentSavingDetail

// Picks the remembered folder by operation, so exports and ordinary saves each return to their own
// place. KMPanelFolders then weighs it together with the document's present URL.
QString KMAbstractDocument::savePanelFolder(const KMAbstractDocument& document, unsigned operation)
{
    using namespace KMAbstractDocumentSavingDetail;
    registerSavingDefaults();
    QString lastUsed;
    if (operation == SaveToOperation) {
        lastUsed = KFPreferenceWrapper::sharedPreferenceWrapper().objectForKey(QLatin1String(kLastExportDirectory)).toString();
    } else {
        KMError error;
        lastUsed = document.saveDirectory(&error);
        // A failure here is logged and no more: the panel still opens, with an empty last folder
        // handed on.
        if (lastUsed.isEmpty() && !error.localizedDescription().isEmpty())
            qWarning().noquote() << QStringLiteral("Error determining save directory: %1").arg(error.localizedDescription());
    }
    return KMPanelFolders::startFolder(document.fileURL(), lastUsed);
}

namespace KMAbstractDocumentSavingDetail {

// Runs the dialog modally and turns its answer into a URL and a type. An empty result means that
// the user cancelled or that no file was selected, and saveThroughPanel then writes nothing.
std::optional<KMAbstractDocument::SaveDestination> runSavePanel(KMAbstractDocument& document, unsigned operation)
{
    KMAbstractWindowController* controller = document.currentlyActiveController();
    QWidget* parent = controller && controller->isWindowLoaded() ? controller->window() : nullptr;
    SavePanel dialog(parent, operation == KMAbstractDocument::SaveToOperation ? KMLocalizedString(QStringLiteral("Export"))
                                                                              : KMLocalizedString(QStringLiteral("Save")));
    // Qt's own dialog: the same on every desktop, and it takes a typed name and Return alone.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList types = document.writableTypesForSaveOperation(operation);
    // Entry i of filters describes entry i of types, for example "PNG (*.png)". The lookups below
    // go from a filter back to its type by that index, so the two lists must keep the same order
    // and length.
    QStringList filters;
    for (const QString& type : types)
        filters.append(QStringLiteral("%1 (*.%2)").arg(type, KMAbstractDocument::extensionForType(type)));
    dialog.setNameFilters(filters);
    // The chosen type's extension is added before the dialog checks for a file to replace.
    dialog.setDefaultSuffix(KMAbstractDocument::extensionForType(types.value(0)));
    // The suffix has to follow the filter, or a name typed after a change of type would get the
    // previous type's extension. The captured references stay valid because the dialog is run
    // inside this function.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &filters, &types](const QString& filter) {
        dialog.setDefaultSuffix(KMAbstractDocument::extensionForType(types.value(filters.indexOf(filter))));
    });
    dialog.setDirectory(KMAbstractDocument::savePanelFolder(document, operation));
    // The last extension is dropped so that the suffix of the chosen type can take its place:
    // "plan.v2.morvane" is proposed as "plan.v2".
    dialog.selectFile(QFileInfo(document.displayName()).completeBaseName());
    // Save To chooses its type, and the options of that type, in the export options.
    std::unique_ptr<KMExportHelper> exportHelper;
    if (operation == KMAbstractDocument::SaveToOperation) {
        exportHelper = std::make_unique<KMExportHelper>(document);
        dialog.exportHelper = exportHelper.get();
        exportHelper->setSavePanel(&dialog, [&dialog, &filters, &types](const QString& type) {
            const qsizetype index = types.indexOf(type);
            // A type that is not in the list leaves the selected filter as it was. The suffix is
            // set in both cases, without relying on filterSelected.
            if (index >= 0)
                dialog.selectNameFilter(filters[index]);
            dialog.setDefaultSuffix(KMAbstractDocument::extensionForType(type));
        });
    }
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // Done for a cancelled dialog as well, and while the dialog still exists, because the helper
    // was given a pointer to it.
    if (exportHelper)
        exportHelper->invalidate();
    if (!accepted)
        return std::nullopt;
    const qsizetype typeIndex = filters.indexOf(dialog.selectedNameFilter());
    // If the filter is not found, the index is -1 and the first type is used, which is normally
    // the document's own.
    const QString type = types.value(typeIndex < 0 ? 0 : typeIndex);
    // A suffix the dialog has already added is not doubled, because pathWithExtension checks the
    // ending first.
    const QString path = pathWithExtension(dialog.selectedFiles().first(), KMAbstractDocument::extensionForType(type));
    return KMAbstractDocument::SaveDestination{QUrl::fromLocalFile(path), type};
}

} // namespace KMAbstractDocumentSavingDetail

// Passing an empty runner brings the built-in panel back.
void KMAbstractDocument::setSavePanelRunner(SavePanelRunner runner)
{
    KMAbstractDocumentSavingDetail::savePanelRunner() = std::move(runner);
}

// Tries the fixed names first, then the two tables, then the image encoders. A type that none of
// them knows gives an empty string, and pathWithExtension then adds nothing to the path.
QString KMAbstractDocument::extensionForType(const QString& type)
{
    // The image type an HTML page's picture may be written as, by its pasteboard name.
    if (type == Pasteboard::TIFFType)
        return QStringLiteral("tiff");
    if (type == FormatTypeName)
        return QStringLiteral("morvane");
    if (type == StencilTypeName)
        return QStringLiteral("mvstencil");
    if (type == TemplateTypeName)
        return QStringLiteral("mvtemplate");
    if (type == DiagramStyleTypeName)
        return QStringLiteral("mvdiagramstyle");
    for (const KMAbstractDocumentSavingDetail::PictureType& picture : KMAbstractDocumentSavingDetail::kPictureTypes)
        if (type == QLatin1String(picture.name))
            return QLatin1String(picture.extension);
    for (const KMAbstractDocumentSavingDetail::PictureType& written : KMAbstractDocumentSavingDetail::kWrittenTypes)
        if (type == QLatin1String(written.name))
            return QLatin1String(written.extension);
    return ImageQuickTimeExport::availableExportTypes().value(type);
}

// Builds the list that the panel shows. Order matters: runSavePanel preselects the first entry and
// falls back to it, so the document's own type leads.
QStringList KMAbstractDocument::writableTypesForSaveOperation(unsigned operation) const
{
    QStringList types{fileType().isEmpty() ? FormatTypeName : fileType()};
    // The document's own type may be one of these four, so it is skipped when its turn comes. A
    // template gives template, document, stencil, diagram style.
    for (const QString& native : {FormatTypeName, TemplateTypeName, StencilTypeName, DiagramStyleTypeName}) {
        if (!types.contains(native))
            types.append(native);
    }
    if (operation == SaveToOperation) {
        for (const KMAbstractDocumentSavingDetail::PictureType& picture : KMAbstractDocumentSavingDetail::kPictureTypes)
            types << QLatin1String(picture.name);
        for (const KMAbstractDocumentSavingDetail::PictureType& written : KMAbstractDocumentSavingDetail::kWrittenTypes)
            if (KMExportWriters::isTypeAvailable(QLatin1String(written.name)))
                types << QLatin1String(written.name);
        // The image encoders chosen by name, for the kinds of file no type above writes already
        // (by the kind the extension names: "tif" files are TIFF files too).
        const QMimeDatabase kinds;
        // Looks at the name alone, so "file.tif" need not exist. Both "tif" and "tiff" give the
        // TIFF type. An extension the database does not know stands for itself; otherwise all
        // unknown extensions would share the default type and count as one kind.
        const auto kindOf = [&kinds](const QString& extension) {
            const QMimeType kind = kinds.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
            return kind.isDefault() ? extension : kind.name();
        };
        // The kinds of file already covered, filled before any encoder is looked at.
        QStringList offered;
        for (const QString& type : std::as_const(types))
            offered << kindOf(extensionForType(type));
        const QMap<QString, QString>& encoders = ImageQuickTimeExport::availableExportTypes();
        for (auto encoder = encoders.cbegin(); encoder != encoders.cend(); ++encoder)
            if (!offered.contains(kindOf(encoder.value())) && !types.contains(encoder.key())) {
                // The kind is recorded along with the type, so a second encoder for the same kind
                // is left out. An encoder writing "jpeg" files is not offered either, since "jpg"
                // from the picture table is the same kind.
                types << encoder.key();
                offered << kindOf(encoder.value());
            }
    }
    // A read-only document may be saved in other forms, but not as a Visio or SVG file that
    // would pass its contents on editable.
    if (readOnly()) {
        // Applied last so that it also catches the document's own type at the head of the list. If
        // that was a Visio type, the native document type moves up and becomes the panel's
        // default.
        static const QStringList refused{
            QStringLiteral("VisioXMLDrawingType"), QStringLiteral("VisioXMLTemplateType"),
            QStringLiteral("VisioXMLStencilType"), QStringLiteral("Scalable Vector Graphics XML File Type"),
            QStringLiteral("VisioBinaryDrawingType"), QStringLiteral("VisioBinaryTemplateType"),
            QStringLiteral("VisioBinaryStencilType")};
        for (const QString& type : refused)
            types.removeAll(type);
    }
    return types;
}

// Writes in place when the document has a local file. An untitled document, or one whose URL is
// not local, goes through the Save As panel instead. The result is false for a cancelled panel as
// well as for a failed write.
bool KMAbstractDocument::saveDocument()
{
    if (fileURL().isLocalFile()) {
        m_saveOperation = SaveOperation;
        // Code that takes the first controller with an answer, such as
        // windowControllerPropertyList, then meets the window in use first.
        putFrontmostWindowControllerFirst();
        KMError error;
        const bool saved = saveToURL(fileURL(), fileType(), SaveOperation, &error);
        if (!saved)
            presentError(error);
        return saved;
    }
    return saveDocumentAs();
}

bool KMAbstractDocument::saveDocumentAs()
{
    return saveThroughPanel(SaveAsOperation);
}

bool KMAbstractDocument::saveDocumentTo()
{
    return saveThroughPanel(SaveToOperation);
}

// Shared by Save As and Save To. Cancelling returns false without an error message, while a failed
// write is shown to the user before false is returned.
bool KMAbstractDocument::saveThroughPanel(unsigned operation)
{
    // Set before the panel opens, so that code running while it is up already sees the right
    // operation.
    m_saveOperation = operation;
    putFrontmostWindowControllerFirst();
    const SavePanelRunner& runner = KMAbstractDocumentSavingDetail::savePanelRunner();
    const std::optional<SaveDestination> destination =
        runner ? runner(*this, operation) : KMAbstractDocumentSavingDetail::runSavePanel(*this, operation);
    bool saved = false;
    if (destination) {
        KMError error;
        saved = saveToURL(destination->url, destination->type, operation, &error);
        if (!saved)
            presentError(error);
    }
    // Goes back to the plain Save value, not to the one found on entry, and does so after a cancel
    // too.
    m_saveOperation = SaveOperation;
    return saved;
}

// Writes the document and, if the operation makes the file its new home, adopts the URL and type.
// The error is filled in by the writing code and is not shown here.
bool KMAbstractDocument::saveToURL(const QUrl& url, const QString& type, unsigned operation, KMError* error)
{
    const unsigned previousOperation = m_saveOperation;
    m_saveOperation = operation;
    const bool written = writeSafelyToURL(url, type, operation, error);
    // Put back before the result is looked at, so a failed write does not leave the operation
    // behind.
    m_saveOperation = previousOperation;
    if (!written)
        return false;
    // A Save To makes a copy elsewhere, so the document keeps its URL, its type and its unsaved
    // changes. The URL must be set before the titles are refreshed, because displayName is derived
    // from it.
    if (operation == SaveOperation || operation == SaveAsOperation) {
        setFileURL(url);
        setFileType(type);
        markSaved();
        synchronizeWindowTitlesWithDocumentName();
        KMDocumentController& controller = KMDocumentController::sharedDocumentController();
        controller.noteNewRecentDocument(this);
        // The file now holds all the copy held.
        controller.removeAutosavedCopy(*this);
    }
    return true;
}

QString KMAbstractDocument::autosaveIdentifier() const
{
    // Made on first request and then kept, so later autosaves of this document use the same
    // identifier.
    if (m_autosaveIdentifier.isEmpty())
        m_autosaveIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return m_autosaveIdentifier;
}

std::optional<NativeFileSnapshot> KMAbstractDocument::takeAutosaveSnapshot(KMError* error)
{
    // The dictionary is built through a callback, so the operation is switched around the whole
    // call. The earlier value returns whether or not a snapshot was made.
    const unsigned previousOperation = m_saveOperation;
    m_saveOperation = AutosaveOperation;
    std::optional<NativeFileSnapshot> snapshot = autosaveSnapshot([this] { return dictionaryForDocument(); }, error);
    m_saveOperation = previousOperation;
    return snapshot;
}

// Prepares the folder, chooses the way of writing and remembers the folder for the next panel.
// m_savingFilename holds the bare file name during this call, and every return below clears it
// first.
bool KMAbstractDocument::writeSafelyToURL(const QUrl& url, const QString& type, unsigned operation, KMError* error)
{
    using namespace KMAbstractDocumentSavingDetail;
    registerSavingDefaults();
    m_savingFilename = QFileInfo(url.path()).fileName();
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        const QString folder = QFileInfo(path).absolutePath();
        // Missing parent folders are made too, and a folder that already exists counts as success.
        if (!QDir().mkpath(folder)) {
            m_savingFilename.clear();
            return setError(error, KMError(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                           KMLocalizedString(QStringLiteral("The folder \u201c%1\u201d could not be made.")).arg(folder),
                                           QString(), {{NSFilePathErrorKey, folder}}));
        }
        // The folder is tested rather than the file: putting a new entry into a folder needs write
        // permission on it, and reaching the entry needs search permission.
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
            // Copied at once, because the calls that follow may change errno before the message is
            // built.
            const int number = errno;
            m_savingFilename.clear();
            return setError(error, KMError(NSPOSIXErrorDomain, number,
                                           KMLocalizedString(QStringLiteral("No permission to write to this location.")),
                                           QString::fromLocal8Bit(strerror(number)),
                                           {{NSFilePathErrorKey, path},
                                            {NSLocalizedRecoverySuggestionErrorKey,
                                             KMLocalizedString(QStringLiteral("You may be able to change the permission settings on the folder or volume and try again."))}}));
        }
    }

    // With a single canvas, "all canvases" and "whole canvas" mean the same picture, so the export
    // becomes one file under the chosen name instead of going through exportEachCanvas.
    int area = KMPreferences::exportAreaType();
    if (area == KMPreferences::ExportAllCanvases && models().size() == 1)
        area = KMPreferences::ExportWholeCanvas;
    bool written = false;
    // Canvases are written one by one when all of them are wanted and the type cannot hold
    // several. For three canvases, a type that supports multiple models still takes the first
    // branch and gets one write.
    if (documentTypeSupportsMultipleModels(type) || area != KMPreferences::ExportAllCanvases) {
        if (type == HTMLImageMapType && operation == SaveToOperation)
            written = exportHTMLWithImage(url, operation, error);
        else
            written = writeToURL(url, type, operation, fileURL(), error);
    } else {
        written = exportEachCanvas(url, type, operation, error);
    }

    m_savingFilename.clear();
    if (url.isLocalFile()) {
        const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
        KFPreferenceWrapper& wrapper = KFPreferenceWrapper::sharedPreferenceWrapper();
        // Exports and saves keep separate keys, matching what savePanelFolder reads. Autosaves are
        // no choice of the user and are not remembered. Templates, stencils and diagram styles are
        // left out because saveDirectory takes their folders from other preferences.
        if (operation == SaveToOperation) {
            wrapper.setObject(folder, QLatin1String(kLastExportDirectory));
            wrapper.autoSynchronize();
        } else if (operation != AutosaveOperation && !isDiagramStyle() && !isTemplate() && !isPalette()) {
            wrapper.setObject(folder, QLatin1String(kLastSaveDirectory));
            wrapper.autoSynchronize();
        }
    }
    return written;
}

// Writes one file or package of the given type. originalContentsURL is where the document lives
// now, which lets a Save take version control folders along or clear away the flat file it
// replaces.
bool KMAbstractDocument::writeToURL(const QUrl& url, const QString& type, unsigned operation, const QUrl& originalContentsURL,
                                    KMError* error)
{
    using namespace KMAbstractDocumentSavingDetail;
    // Stays empty unless a Save turns a flat file into a package at another URL.
    QString oldFlatFileToDelete;
    const bool native = isNativeType(type);
    if (!useFlatFile() && (type == FormatTypeName || type == StencilTypeName) && originalContentsURL.isLocalFile()) {
        // Cleared first, so that folders collected for an earlier save are not carried into this
        // one.
        setCvsFileWrappers({});
        const QFileInfo old(originalContentsURL.toLocalFile());
        if (old.exists() && operation == SaveOperation && !old.isDir()) {
            // A flat file becoming a package. At the same place the package write swaps the
            // file out only once the package is whole, so the file is never deleted first.
            if (url != originalContentsURL)
                oldFlatFileToDelete = old.absoluteFilePath();
        } else if (old.exists() && operation == SaveOperation && old.isDir()) {
            // The existing package is searched before the write starts. The empty key stands for
            // its top level and "QuickLook" for the subfolder of that name.
            WrapperLists wrappers;
            handleCVSWrappers(wrappers, old.absoluteFilePath(), QString());
            handleCVSWrappers(wrappers, old.absoluteFilePath() + QLatin1String("/QuickLook"), QStringLiteral("QuickLook"));
            setCvsFileWrappers(wrappers);
        }
    }

    bool written = false;
    if (native) {
        // Filled for an export in the native document type alone. It lives until the end of this
        // branch, so the settings return after the write has finished.
        std::optional<SaveToSettingsScope> restore;
        if (operation == SaveToOperation && type == FormatTypeName) {
            // Must come before the setters below, or the export preferences themselves would be
            // recorded and put back.
            restore.emplace(*this);
            setReadOnly(KMPreferences::exportMorvaneReadOnly());
            setIsCopyingLinkedImages(KMPreferences::exportMorvaneCopyLinkedImages());
            setPreferredFileType(KMPreferences::exportMorvanePreferredFileType());
            setSaveCompressed(KMPreferences::exportMorvaneCompress());
            setSaveQuickLookFiles(KMPreferences::exportMorvaneQuickLook());
        }
        const QString previousType = fileType();
        setFileType(type); // the writer records the kind of document it writes
        written = GraphDocument::writeToURL(url, type, error);
        // Undone even after success, because an export must not change the open document's type.
        // For Save and Save As, saveToURL sets the new type afterwards.
        setFileType(previousType);
    } else if (!url.isLocalFile()) {
        setError(error, KMError(NSCocoaErrorDomain, NSFileWriteUnsupportedSchemeError,
                                KMLocalizedString(QStringLiteral("Cannot write to a URL which is not a \"file:\" URL"))));
    } else if (std::shared_ptr<FileWrapper> file = fileWrapperOfType(type, error)) {
        written = file->writeToPathAtomically(url.toLocalFile(), error);
    }
    // Deleted last and only after a successful write, so a failure leaves the old file in place.
    if (written && !oldFlatFileToDelete.isEmpty())
        QFile::remove(oldFlatFileToDelete);
    return written;
}

// Collects the folders whose names the preference lists and which exist directly inside
// folderPath, and stores them under key. If none is found, no entry is made.
void KMAbstractDocument::handleCVSWrappers(WrapperLists& wrappers, const QString& folderPath, const QString& key)
{
    using namespace KMAbstractDocumentSavingDetail;
    QList<std::shared_ptr<FileWrapper>> found;
    const QVariantList names = KFPreferenceWrapper::sharedPreferenceWrapper().arrayForKey(QLatin1String(kVersionControlFileNames));
    for (const QVariant& name : names) {
        const QString folderName = name.toString();
        // The name comes from a preference and is about to be joined to a path, so one that the
        // check refuses is passed over.
        if (!FileWrapper::isSafeFilename(folderName))
            continue;
        const QFileInfo folder(QDir(folderPath).filePath(folderName));
        // isDir follows symbolic links, so a link to a folder needs the second test to be left
        // out.
        if (!folder.isDir() || folder.isSymLink())
            continue;
        KMError error;
        // A folder that cannot be read is logged and left out, and the remaining names are still
        // tried.
        if (std::shared_ptr<FileWrapper> wrapper = FileWrapper::fileWrapperWithPath(folder.absoluteFilePath(), &error))
            found.append(wrapper);
        else
            qWarning().noquote() << error.displayString();
    }
    if (!found.isEmpty())
        wrappers.insert(key, found);
}

// Finds the folder a document of this kind is normally saved in. An empty result with an error set
// means the folder could not be made, and savePanelFolder tells that apart from a folder that was
// merely not set.
QString KMAbstractDocument::saveDirectory(KMError* error) const
{
    using namespace KMAbstractDocumentSavingDetail;
    registerSavingDefaults();
    const KFPreferenceWrapper& wrapper = KFPreferenceWrapper::sharedPreferenceWrapper();
    struct Rule {
        bool applies;
        const char* key;
        const char* supportFolder;
    };
    // Tried from top to bottom, and the first rule that applies decides. An ordinary document
    // matches none and falls through to the last used folder.
    const Rule rules[] = {
        {isPalette(), "UserStencilDirectory", "Stencils"},
        {isDiagramStyle(), "UserOutlineTemplateDirectory", "Diagram Styles"},
        {isTemplate(), "UserTemplateDirectory", "Templates"},
    };
    for (const Rule& rule : rules) {
        if (!rule.applies)
            continue;
        // The user's own folder wins. The support folder is used while that preference is empty.
        QString folder = wrapper.objectForKey(QLatin1String(rule.key)).toString();
        if (folder.isEmpty())
            folder = KMSupportFolders::supportFolder(QLatin1String(rule.supportFolder));
        if (!QDir().mkpath(folder)) {
            setError(error, KMError(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                    KMLocalizedString(QStringLiteral("The folder \u201c%1\u201d could not be made.")).arg(folder)));
            return {};
        }
        return folder;
    }
    return wrapper.objectForKey(QLatin1String(kLastSaveDirectory)).toString();
}

// Replaces the contents with those of the file. If reading fails, the undo history and the saved
// mark are not touched here.
bool KMAbstractDocument::revertToContentsOfURL(const QUrl& url, const QString& type, KMError* error)
{
    if (!readFromURL(url, type, error))
        return false;
    // The undo steps belong to the contents just replaced, so they go before the document is
    // marked saved. The notification comes last, so observers find the title and the saved state
    // already up to date.
    clearUndo();
    markSaved();
    synchronizeWindowTitlesWithDocumentName();
    NotificationCenter::defaultCenter().post(DocumentRevertedNotification, this);
    return true;
}

bool KMAbstractDocument::revertDocumentToSaved(KMError* error)
{
    // Without a local file there is nothing to read back. False is returned and error is left
    // unset, so a caller cannot count on a message.
    if (!fileURL().isLocalFile())
        return false;
    return revertToContentsOfURL(fileURL(), fileType(), error);
}
