#pragma once
// The application's one delegate: what runs while the program starts (support folders, the
// document controller, shape files, reopening the documents of the last run unless Shift is
// held, the first document), the autosave interval, and quitting in order (the documents to
// reopen, unsaved changes, the clipboard's private graphics). It ends the responder chain and
// takes the application-wide commands (New, Quit, About).
#include "AppKit/Responder.h"
#include "KytoFoundation/Ref.h"
#include "document/ResourceReference.h"

#include <QObject>
#include <QPointF>
#include <QList>
#include <QStringList>

#include <functional>

class Graphic;
class KMAbstractDocument;
class MorvaneView;
class QTimer;
class QWidget;
class UserDefaults;

class MorvaneAppDelegate : public QObject, public Responder {
    Q_OBJECT
public:
    // The one delegate, made on first use.
    static MorvaneAppDelegate& sharedDelegate();

    // "Inches" or "Centimeters" from the system's measurement units becomes the registered
    // "MorvaneRulerUnits"; nothing for anything else. Runs once.
    static void initialize(UserDefaults& defaults);

    bool isFinishingLaunch() const { return m_isFinishingLaunch; }
    void setIsFinishingLaunch(bool finishing) { m_isFinishingLaunch = finishing; }
    // The folder name of the application's files under the user's data folder.
    static QString applicationSupportDirectoryName() { return QStringLiteral("Morvane"); }

    // Before the documents named at launch open: support folders, the document controller and
    // the shape files.
    void applicationWillFinishLaunching();
    // Opens the files the command line names (arguments starting with "-" are options, not
    // files), presenting what fails; whether any file was named.
    bool openFilesNamedAtLaunch(const QStringList& arguments);
    // After them: reopening the last run's documents (unless launchModifiers hold Shift, or files
    // were named at launch: the user asked for those alone), the queued first-document check and
    // autosaving.
    void applicationDidFinishLaunching(Qt::KeyboardModifiers launchModifiers, bool filesNamedAtLaunch = false);
    // The Dock-icon click of other systems: a first document when no window is visible.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // The quit command: the documents to reopen are taken while all are open, then unsaved
    // documents are reviewed (a cancel stops quitting), then the program ends. False when
    // quitting was cancelled.
    bool terminate();
    // The review of unsaved documents: true when every document may close.
    bool reviewUnsavedDocuments();
    // Collects the documents to reopen: "~/"-relative paths below the home folder, absolute
    // paths elsewhere; untitled documents and documents never shown are left out.
    void earlyShouldTerminate();
    const QStringList& documentsOpenAtQuit() const { return m_documentsOpenAtQuit; }
    // Stores what the next launch needs and clears the clipboard of the application's private
    // graphic data.
    void applicationWillTerminate();

    // Applies "AutosaveInterval" (seconds; 0 turns autosaving off) to the document controller.
    void setupAutosavingDelay();
    // Reads every shape-definition file: the application's and those of "ShapeSearchPaths".
    void loadAllShapes();
    // A refused file is logged ("Invalid shape file - %@") and skipped.
    void loadShapesInFile(const QString& path);
    // Opens the documents listed under key (paths, "~/" paths or URLs); failures other than a
    // missing file are presented, a missing file is skipped silently.
    void openArrayWithKey(const QString& key);
    // A first document when the preferences ask for one and none is open: from the default
    // template when new documents use it, else the template picker asks.
    void openUntitledIfNoDocumentIsOpen();
    // Nothing stays on screen here without a window: when the last one has gone (the last
    // document window closed, the template picker cancelled) and none has come by the next turn
    // of the event loop, the program quits as Quit does.
    void quitWhenNoWindowIsShown();
    // An exception that escaped the event loop: logged and shown, and the program goes on.
    void handleRunException(const QString& reason);

    // ---- Commands (MorvaneAppDelegateCommands.cpp) ------------------------------------------
    // New: a document from the default template when new documents use it, else the template
    // picker (the program asks for the user's attention first when it is in the background).
    void newMorvaneDocument();
    // New from Template: the template picker as the place where the default template is chosen.
    void newFromTemplate();
    // The template new documents start from: the one at "MorvaneTemplateDocumentPath" when the
    // template library knows it, else the built-in "Blank" (null when even that is missing).
    static Ref<ResourceReference> defaultTemplate();
    // The Dock menu of other systems, "New" and "Open…". Here the desktop launcher's actions
    // stand in for it: the launcher starts the program with the item's flag.
    struct DockMenuItem {
        QString title;
        QString action;
        QString commandLineFlag;
    };
    static const QList<DockMenuItem>& applicationDockMenu();
    // "Color Profiles Folder": the user's own colour-profile folder, made when missing, shown by
    // the desktop's file manager; what stands in the way is presented as an error. False then.
    bool openColorProfileFolder();
    // Shows a folder to the user (xdg-open through Qt in the program; tests choose).
    using FolderOpener = std::function<bool(const QString& folder)>;
    static void setFolderOpener(FolderOpener opener);
    // Runs the Dock-menu item of a launcher flag; false for any other argument.
    bool performLauncherAction(const QString& commandLineFlag);
    // The graphics the graphic commands act on: the selection of the main document window's
    // canvas, else what its current tool inspects; none without a document window.
    static QList<Graphic*> inspectableGraphics();
    // The magnets of the first inspectable graphic that has magnets, as "KytoMorvane Magnet
    // Format"; the clipboard is left alone when no inspectable graphic has magnets.
    void copyMagnets();
    // The clipboard's magnets replace those of every inspectable graphic with magnets (undo
    // "Paste Magnets"); text that does not read as magnets is refused. False when nothing changed.
    bool pasteMagnets();
    // Removes every magnet of the inspectable graphics (undo "Delete Magnets").
    bool deleteMagnets();
    // The first inspectable graphic's whole style as "KytoMorvane Style Format".
    void copyGraphicStyle();
    // The clipboard's style applied to every inspectable graphic that can take it (undo "Paste
    // Style"); text that is not a style is refused. False when nothing changed.
    bool pasteGraphicStyle();

    // ---- Font commands (MorvaneAppDelegateFontCommands.cpp) ---------------------------------
    // Copy Font, Paste Font, Underline, Outline, the kerning commands, Bold and Italic
    // ("addFontTrait:" with the trait as the item's tag), Bigger and Smaller ("modifyFont:"),
    // the font panel's font and attributes and the text colour, on every editable text of the
    // inspectable graphics, each one undo step.
    static const QStringList& fontActions();
    // False when nothing was done (no inspectable graphic, no font to paste).
    bool performFontAction(const QString& action, QObject* sender);
    // Disabled without an inspectable graphic; Underline, Outline, Bold and Italic show the
    // selection's state; Paste Font needs a font on the font pasteboard.
    bool validateFontItem(MenuItem& item);
    // The font manager takes the graphics' text state, unless a text is being edited in place.
    void updateFontManager(const QList<Graphic*>& graphics);
    // Every completed selection change updates the font manager; from the delegate's making on.
    void observeSelectionsForFonts();

    static const QString StylePasteboardType;  // "KytoMorvane Style Format"
    static const QString MagnetPasteboardType; // "KytoMorvane Magnet Format"

    // "terminate:", "newMorvaneDocument:", "newFromTemplate:", "orderFrontStandardAboutPanel:", "forceAutosave:",
    // "copyMagnets:", "pasteMagnets:", "deleteMagnets:", "copyGraphicStyle:",
    // "pasteGraphicStyle:", "toggleGrammarChecking:", "toggleContinuousSpellChecking:",
    // "showPreferencesPanelAction:", "launchColorSyncUtility:", "showHideInspectors:",
    // "showHideAllInspectors:".
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;

    // ---- Mouse tips (MorvaneAppDelegateMouseTips.cpp) ---------------------------------------
    // While the application is active a timer polls the pointer every half second; a tip shows
    // the notes and user data of the graphic the pointer rests on.
    void enableToolTips();
    void disableToolTips();
    // One poll: the front document's canvas view, else the tip goes and the state is idle.
    void checkToolTips();
    // One poll over view: false when the pointer is not over it, when a window of a higher level
    // covers the pointer or when a sheet is on the view's window.
    bool checkToolTipsForView(MorvaneView* view, QPoint screenPoint);
    // Whether a visible window of a higher level than window (a floating panel) covers the point.
    static bool areThereWindowsAboveWindow(const QWidget* window, QPoint screenPoint);
    // Shows the tip of graphic below screenPoint; false when there is nothing to show.
    bool showNotesForGraphic(Graphic* graphic, QPoint screenPoint, MorvaneView* view);
    int toolTipState() const { return m_toolTipState; }
    bool isToolTipTimerRunning() const { return m_toolTipTimer != nullptr; }

    // The clipboard's MIME type of the application's graphic format.
    static const QString GraphicFormatMimeType;

signals:
    // Launch finished: the delegate has done everything that runs after the first documents.
    void launchFinished();

private:
    MorvaneAppDelegate();

    QStringList m_documentsOpenAtQuit;
    QTimer* m_toolTipTimer = nullptr; // owned through Qt's parent
    QPointF m_lastToolTipLocation;
    const Graphic* m_lastToolTipGraphic = nullptr; // compared, never followed: not retained
    int m_toolTipState = 1;
    bool m_isFinishingLaunch = false;
    bool m_terminating = false;
    bool m_quitCheckQueued = false;
};
