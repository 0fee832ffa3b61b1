#pragma once
// The application's document layer over the model's document: its windows, its saving (the
// safe save with its permission check, packages that keep version-control folders, Save To that
// leaves the document's own settings alone, revert), printing and menu validation. Never made
// itself: every document of the application is a KMMorvaneDocument.
#include "document/GraphDocument.h"

#include "AppKit/Responder.h"
#include "Foundation/KMError.h"

#include <QList>
#include <QPageLayout>
#include <QStringList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KMAbstractWindowController;
class QIcon;
class QImage;
class KMModel;
class PrintInfo;
class QPrinter;
class FileWrapper;
class NativeFileSnapshot;

// Posted by a document once it was read again from its file ("DocumentReverted").
extern const QString DocumentRevertedNotification;

class KMAbstractDocument : public GraphDocument, public Responder {
public:
    // The save operations, in the platform's numbering.
    enum SaveOperationType : unsigned { SaveOperation = 0, SaveAsOperation = 1, SaveToOperation = 2, AutosaveOperation = 3 };

    ~KMAbstractDocument() override;

    // ---- Windows (KMAbstractDocumentWindows.cpp) --------------------------------------------
    // In order; the document owns them.
    const QList<KMAbstractWindowController*>& windowControllers() const { return m_windowControllerList; }
    void addWindowController(std::unique_ptr<KMAbstractWindowController> controller);
    // Detaches the controller and frees it once the event being handled is over.
    void removeWindowController(KMAbstractWindowController* controller);
    // Makes the first window controller when there is none yet.
    void makeWindowControllers();
    // Makes a document window controller, adds it and returns it (null when it cannot be made).
    virtual KMAbstractWindowController* makeNewWindowController() = 0;
    // A new document window controller, not yet added (null when it cannot be made).
    std::unique_ptr<KMAbstractWindowController> makeDocumentWindowController();
    void showWindows();
    // The main window's controller when it shows this document, else the first controller.
    KMAbstractWindowController* currentlyActiveController() const;
    // With two or more windows: the main window's controller becomes the first one.
    void putFrontmostWindowControllerFirst();
    void synchronizeWindowTitlesWithDocumentName();
    // The first window state a window controller gives, in controller order.
    QVariantMap windowControllerPropertyList() const override;
    // The canvas shown by the first window that shows canvases (for the pasteboard information).
    std::optional<KMModel*> currentModelOfFirstCanvasWindow() const override;
    void beginUndo() override;
    void endUndo() override;

    // The file name, else "Untitled" (numbered from the second untitled document on).
    QString displayName() const override;
    // Asks about unsaved changes (save, don't save, cancel): true when the document may close.
    bool canCloseDocument();
    // Closes every window and leaves the document controller.
    virtual void close();
    bool isClosed() const { return m_closed; }

    // The question asked before a document with unsaved changes closes.
    enum SaveChangesAnswer { SaveChanges, DiscardChanges, CancelClosing };
    using SaveChangesQuestion = std::function<SaveChangesAnswer(const KMAbstractDocument&)>;
    // The program shows an alert; tests answer it. Null restores the alert.
    static void setSaveChangesQuestion(SaveChangesQuestion question);

    // The answer to any failure a user must see: an alert in the program, a recorder in tests.
    using ErrorPresenter = std::function<void(const KMError&)>;
    static void setErrorPresenter(ErrorPresenter presenter);
    static void presentError(const KMError& error);

    unsigned saveOperation() const override { return m_saveOperation; }

    // ---- Saving (KMAbstractDocumentSaving.cpp) ----------------------------------------------
    // The three save commands. Save writes in place (or asks where, for an untitled document);
    // Save As and Save To ask where and in which type. True when a file was written.
    virtual bool saveDocument();
    virtual bool saveDocumentAs();
    bool saveDocumentTo();
    // Where and as what a save panel chose to write; empty when the user cancelled.
    struct SaveDestination {
        QUrl url;
        QString type;
    };
    using SavePanelRunner = std::function<std::optional<SaveDestination>(KMAbstractDocument&, unsigned operation)>;
    // The program runs a file dialog; tests choose. Null restores the dialog.
    static void setSavePanelRunner(SavePanelRunner runner);
    // The types a save operation may write: the native ones for Save and Save As, and the export
    // types besides for Save To.
    QStringList writableTypesForSaveOperation(unsigned operation) const;

    // Saves to url as type: Save and Save As make it the document's file (and mark it saved),
    // Save To and autosave leave the document's location, type and changes as they were.
    bool saveToURL(const QUrl& url, const QString& type, unsigned operation, KMError* error);
    // The entry of every save: the folders leading to the file, the permission check, the write,
    // and the remembered save and export folders.
    bool writeSafelyToURL(const QUrl& url, const QString& type, unsigned operation, KMError* error);
    // The write itself. A package keeps the version-control folders of the package it replaces;
    // Save To of the native type takes the export settings for this one write. A failed write
    // leaves whatever was at url as it was, also when a flat file becomes a package.
    bool writeToURL(const QUrl& url, const QString& type, unsigned operation, const QUrl& originalContentsURL, KMError* error);
    // Collects the folders named by "VersionControlFileNames" found in folderPath under key.
    static void handleCVSWrappers(WrapperLists& wrappers, const QString& folderPath, const QString& key);
    // The folder a Save panel opens in (made when missing for stencils, templates and diagram
    // styles); empty with *error when it cannot be made.
    QString saveDirectory(KMError* error) const;
    // The folder the panel of a save operation opens in: the document's own folder, else the
    // folder last used for that operation (saveDirectory, or the last export's), else the
    // documents folder, else home.
    static QString savePanelFolder(const KMAbstractDocument& document, unsigned operation);
    // Reads the file again, forgets the changes and posts "DocumentReverted".
    bool revertToContentsOfURL(const QUrl& url, const QString& type, KMError* error);
    bool revertDocumentToSaved(KMError* error);
    // The name of the document's autosaved copy: made once for the document's life, so that two
    // documents never share a copy whatever they are called.
    QString autosaveIdentifier() const;
    // What an autosave writes, taken now as the autosave operation (see GraphDocument::
    // autosaveSnapshot).
    std::optional<NativeFileSnapshot> takeAutosaveSnapshot(KMError* error);
    // The file name being written during a safe save; empty otherwise.
    QString savingFilename() const { return m_savingFilename; }

    // The export types of Save To, with their extensions.
    static const QString PNGDataType; // "PNG"
    static const QString PDFDataType; // "PDF"
    static QString extensionForType(const QString& type);

    // ---- Export (KMAbstractDocumentExport.cpp) ------------------------------------------------
    // The types written by the export writers of KMExportWriters.
    static const QString VisioXMLDrawingType;   // "VisioXMLDrawingType"
    static const QString OutlinerType;          // "KytoOutliner v3"
    static const QString OutlinerExtensionType; // "ko3": written as the outliner folder too
    static const QString HTMLImageMapType;      // "HTML Image Map"
    static const QString SVGType;               // "Scalable Vector Graphics XML File Type"
    // Whether one file of the type holds every canvas (the native format, Visio XML, PDF,
    // outliner and SVG); the others export all canvases as one file per canvas in a folder.
    static bool documentTypeSupportsMultipleModels(const QString& type);
    // The bytes of a Save To in a type that is not native, from the graphics the export area
    // chooses (hidden layers never, non-printing layers only when the preferences say so); empty
    // with *error (KMErrorDomain code 1, 2 for an all-canvases PDF) on failure.
    QByteArray dataOfType(const QString& type, KMError* error);
    // What a Save To of a non-native type writes: a folder for the outliner ("contents.xml"
    // inside) and for an SVG export of several files, else one file of dataOfType. Null with
    // *error on failure.
    std::shared_ptr<FileWrapper> fileWrapperOfType(const QString& type, KMError* error);
    // The canvas written during an export of every canvas one file at a time; null otherwise.
    KMModel* savingModel() const { return m_savingModel; }
    // During the export of an HTML image map, the picture written beside the page.
    QUrl HTMLImageFileURL() const { return m_HTMLImageFileURL; }

    // ---- Previews (KMAbstractDocumentPreview.cpp) ----------------------------------------------
    // What the file viewer shows without the program: every canvas a page of a PDF (layers that
    // do not print included), and the first canvas as a TIFF fitting 128 by 128 points (empty
    // without a canvas). The native writer stores them in packages and flat files.
    QByteArray previewPDF() const override;
    QByteArray thumbnailData() const override;
    // The first canvas fitting side by side points (one pixel a point), with its background;
    // null without a canvas. The desktop's thumbnailer asks for other sides than 128.
    QImage thumbnailImage(qreal side) const;
    // A document icon showing the first canvas's graphics at 128, 32 and 16 points.
    QIcon documentPreviewIcon() const;
    static constexpr qreal kThumbnailSide = 128; // points

    // ---- Printing and menu validation (KMAbstractDocumentPrinting.cpp) -----------------------
    // Print: every canvas, one a page, or as the canvas's grid of pages.
    bool printDocument();
    // Print Canvases: the canvases selected in the current window's canvas list (the given ones
    // when a list is passed), for this one print only.
    bool printCanvases(const QList<KMModel*>& canvases = {});
    // The print dialog: the program shows it; tests set the printer up (a PDF file) and accept.
    using PrintPanelRunner = std::function<bool(QPrinter& printer)>;
    static void setPrintPanelRunner(PrintPanelRunner runner);
    // Prints the chosen canvases (all when none were chosen) on the printer, then forgets the
    // choice. False when the printer could not be painted on.
    bool printWithPrinter(QPrinter& printer);
    // Puts the print settings back as an undo step (and registers the way back).
    void restorePrintInfo(const Ref<PrintInfo>& printInfo);
    // Page Setup: the page-setup dialog edits the paper, orientation and margins the canvases lay
    // their pages out on; the settings taken go through the document's margin checks, with undo.
    // False when the user cancelled.
    bool runPageLayout();
    // The page-setup dialog: the program shows it; tests answer with a layout (none: cancelled).
    using PageLayoutRunner = std::function<std::optional<QPageLayout>(const QPageLayout& current)>;
    static void setPageLayoutRunner(PageLayoutRunner runner);
    // The canvases the next print prints; empty for all.
    QList<KMModel*> printingCanvases() const;

    // A command's state in a menu.
    struct MenuItemState {
        bool enabled = false;
        QString title; // empty: the item keeps its own title
    };
    // "printCanvases:", "documentUndo:", "documentRedo:", "revertDocumentToSaved:"; other
    // commands are enabled. selectedCanvasCount: canvases selected in the current window's canvas
    // list.
    MenuItemState menuItemState(const QString& action, int selectedCanvasCount = 0) const;

    // ---- Commands (KMAbstractDocumentCommands.cpp) -------------------------------------------
    // "saveDocument:", "saveDocumentAs:", "saveDocumentTo:", "revertDocumentToSaved:",
    // "runPageLayout:", "printDocument:", "printCanvases:", "documentUndo:", "documentRedo:".
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;
    // The document controller.
    Responder* nextResponder() const override;
    // Revert to Saved asks first; the program shows an alert, tests answer. Null restores it.
    using RevertQuestion = std::function<bool(const KMAbstractDocument&)>;
    static void setRevertQuestion(RevertQuestion question);
    // The sheet "Undo Past Last Save": the program shows an alert, tests answer. Null restores it.
    using UndoPastSaveQuestion = std::function<bool(const KMAbstractDocument&)>;
    static void setUndoPastSaveQuestion(UndoPastSaveQuestion question);
    bool askToUndoPastLastSave() override;

protected:
    KMAbstractDocument();

    unsigned m_saveOperation = SaveOperation;

private:
    // Save As and Save To: the panel chooses where and as what.
    bool saveThroughPanel(unsigned operation);
    // Every canvas as its own file of the type, in a new folder named after url.
    bool exportEachCanvas(const QUrl& url, const QString& type, unsigned operation, KMError* error);
    // The HTML page, then its picture beside it; true only when both were written.
    bool exportHTMLWithImage(const QUrl& url, unsigned operation, KMError* error);

    std::vector<std::unique_ptr<KMAbstractWindowController>> m_windowControllers;
    QList<KMAbstractWindowController*> m_windowControllerList; // the same, in order
    QString m_savingFilename;
    KMModel* m_savingModel = nullptr; // not retained: set only while the document writes it
    QUrl m_HTMLImageFileURL;
    QList<Ref<KMModel>> m_printingCanvases; // empty: all canvases print
    mutable int m_untitledNumber = 0; // given when an untitled document is first named
    mutable QString m_autosaveIdentifier;
    bool m_closed = false;
};
