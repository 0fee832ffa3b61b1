/*
 * Builds a document window's menu bar in two stages, so that the window can appear before the
 * items exist. install puts titled, empty menus in the bar and leaves a PendingItems object with
 * the window; that object calls fillMenus once, after the first paint or as soon as something
 * needs the items. fillMenus turns tables of title, action string and key into items, then adds
 * submenus at places counted or searched for among items already made, so the order of its calls
 * matters. Lists that change while the program runs are rebuilt in aboutToShow handlers. Items
 * sharing an action string are told apart by tag or represented object.
 */
#include "shell/KMMainMenu.h"

#include "shell/KMAbstractWindowController.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"
#include "inspectors/InspectorManager.h"

#include "text/TextTag.h"

#include "AppKit/FontManager.h"
#include "AppKit/Menu.h"
#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "AppKit/Window.h"
#include "ColorSync/KAColorProfile.h"
#include "KytoAppKit/KAFindPanel.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace KMMainMenuDetail {

// One row of a menu table. For an item, the title is UTF-8 and doubles as the lookup key of its
// localized text; action and keyEquivalent are read as Latin-1, so they must stay plain. An empty
// keyEquivalent gives an empty key sequence, which means no shortcut.
struct Entry {
    const char* title; // null: a separator
    const char* action;
    const char* keyEquivalent;
};

// Appends the rows, in order, after whatever the menu already holds. Some callers then insert
// submenus at a fixed position, counting separators too, so a row added to or taken from such a
// table moves those positions.
void addItems(QMenu* menu, std::initializer_list<Entry> entries)
{
    for (const Entry& entry : entries) {
        if (!entry.title) {
            menu->addSeparator();
            continue;
        }
        // An "&" marks the letter that chooses the item from the keyboard while its menu is open.
        const QString title = KMLocalizedString(QString::fromUtf8(entry.title));
        // The lookup above uses the title with its "&", so a translation can mark another letter
        // or none. The item is made from the plain title and the marked text is put on its action
        // afterwards: "New &Vertical Guide" is added as "New Vertical Guide", then shown with V as
        // its letter.
        MenuItem item = MenuItem::add(menu, QString(title).remove(QLatin1Char('&')), QString::fromLatin1(entry.action),
                                      QKeySequence(QString::fromLatin1(entry.keyEquivalent)));
        if (title.contains(QLatin1Char('&')))
            item.qAction()->setText(title);
    }
}

// Open Recent: the recent documents, most recent first, then Clear Menu; rebuilt as it opens.
void addOpenRecentMenu(QMenu* fileMenu, QAction* before)
{
    auto* recent = new QMenu(KMLocalizedString(QStringLiteral("Open Recent")), fileMenu);
    fileMenu->insertMenu(before, recent);
    QObject::connect(recent, &QMenu::aboutToShow, recent, [recent] {
        // Clearing removes the fixed tail along with the old documents, so the separator and Clear
        // Menu are added again on each opening. With no recent documents they are all the menu
        // holds.
        recent->clear();
        for (const QUrl& url : KMDocumentController::sharedDocumentController().recentDocumentURLs()) {
            MenuItem item = MenuItem::add(recent, QFileInfo(url.toLocalFile()).fileName(), QStringLiteral("_openRecentDocument:"), {});
            // The title is only the file name, which two documents in different folders can share;
            // the full URL travels with the item so that the receiver of the command knows which
            // one was meant.
            item.setRepresentedObject(url);
            item.qAction()->setToolTip(url.toLocalFile());
        }
        recent->addSeparator();
        MenuItem::add(recent, KMLocalizedString(QStringLiteral("Clear Menu")), QStringLiteral("clearRecentDocuments:"), {});
    });
    // Must come after the connection above: slots run in the order they were connected, so the
    // validation meets the rebuilt items and not the ones about to be deleted.
    ResponderChain::validateBeforeShowing(recent);
}

// The Window menu's list of document windows, rebuilt as it opens; the window of this menu bar
// is checked.
void addWindowList(QMenu* windowMenu, Window* owner)
{
    // This separator is the fixed mark from which the list is found again. In the Window menu it
    // sits at position 8, after seven table rows and the Workspaces submenu, so the windows start
    // at 9.
    QAction* listStart = windowMenu->addSeparator();
    QPointer<Window> ownerWindow(owner);
    QObject::connect(windowMenu, &QMenu::aboutToShow, windowMenu, [windowMenu, listStart, ownerWindow] {
        const QList<QAction*> items = windowMenu->actions();
        // Everything after the separator is deleted, whoever added it, so the window list has to
        // stay the last part of its menu. The loop walks a copy of the action list, and deleting
        // an action therefore does not shift the indexes still to come.
        for (qsizetype index = items.indexOf(listStart) + 1; index < items.size(); ++index)
            delete items.at(index);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<Window*>(widget);
            // Qt counts a minimized window as visible, so minimized windows stay in the list while
            // hidden ones drop out.
            if (!window || !window->isVisible())
                continue;
            // The window can be destroyed between the building of the list and the choice of the
            // item, so the handler holds a guarded pointer and checks it before use.
            QPointer<Window> target(window);
            QString title = window->windowTitle();
            // windowTitle() returns the title with Qt's "[*]" placeholder still in it; only the
            // title bar replaces it with the mark for unsaved changes.
            title.remove(QLatin1String("[*]"));
            Menu::addItem(
                windowMenu, title,
                [target] {
                    if (!target)
                        return;
                    // Raising and activating do not bring a minimized window back, so it is
                    // restored first.
                    if (target->isMinimized())
                        target->showNormal();
                    target->raise();
                    target->activateWindow();
                },
                0, window == ownerWindow);
        }
    });
}

// The proofing-device submenu: the working space first, the soft-proofing switch last, the
// devices between them, rebuilt each time it opens so that profiles installed since show.
void addProofMenu(QMenu* parent)
{
    auto* proof = new QMenu(KMLocalizedString(QStringLiteral("Proof Setup")), parent);
    parent->addMenu(proof);
    ResponderChain::validateBeforeShowing(proof);
    // The three entries made here (this item, the separator and Proof Colors) are the frame
    // buildProofDeviceMenu counts on: it takes anything beyond three for devices of an earlier
    // build and removes from position 1. A further fixed entry needs that count changed as well.
    MenuItem::add(proof, KMLocalizedString(QStringLiteral("Working CMYK")), QStringLiteral("chooseProofingDevice:"), {});
    proof->addSeparator();
    MenuItem::add(proof, KMLocalizedString(QStringLiteral("Proof Colors")), QStringLiteral("toggleSoftProofing:"), {});
    // The devices are listed as the menu opens: finding them reads every profile on the machine,
    // which no window should wait for.
    QObject::connect(proof, &QMenu::aboutToShow, proof, [proof] { KMMainMenu::buildProofDeviceMenu(proof, KAColorProfile::proofingDeviceProfileNames()); });
}

// Window ▸ Workspaces: storing the layout of the inspectors, panels, stencil browser and tool
// palette under a name, the default layout, and each stored one, listed as the menu opens.
void addWorkspaceMenu(QMenu* parent)
{
    auto* workspaces = new QMenu(KMLocalizedString(QStringLiteral("Workspaces")), parent);
    parent->addMenu(workspaces);
    QObject::connect(workspaces, &QMenu::aboutToShow, workspaces, [workspaces] {
        // The whole submenu is rebuilt at each opening, so a workspace saved a moment ago shows
        // the next time without any notification.
        workspaces->clear();
        QObject::connect(workspaces->addAction(KMLocalizedString(QStringLiteral("Save Workspace\u2026"))), &QAction::triggered,
                         workspaces, [] {
                             bool ok = false;
                             const QString name = QInputDialog::getText(nullptr, KMLocalizedString(QStringLiteral("Save Workspace")),
                                                                        KMLocalizedString(QStringLiteral("Workspace name:")),
                                                                        QLineEdit::Normal, QString(), &ok)
                                                      .trimmed();
                             // Cancelling the dialog, or giving a name that is only spaces (empty
                             // once trimmed), stores nothing. The inspectors are loaded before the
                             // registry is asked to save, and the handlers for the default and the
                             // stored workspaces keep the same order.
                             if (ok && !name.isEmpty()) {
                                 InspectorManager::loadInspectors();
                                 KIInspectorRegistry::sharedInspector().saveWorkspace(name);
                             }
                         });
        QObject::connect(workspaces->addAction(KMLocalizedString(QStringLiteral("Default Workspace"))), &QAction::triggered,
                         workspaces, [] {
                             InspectorManager::loadInspectors();
                             KIInspectorRegistry::sharedInspector().switchToDefault();
                         });
        const QStringList names = KIInspectorRegistry::sharedInspector().workspaceNames();
        if (!names.isEmpty())
            workspaces->addSeparator();
        // The name is captured by value, because the list it comes from is gone by the time the
        // item is chosen.
        for (const QString& name : names)
            QObject::connect(workspaces->addAction(name), &QAction::triggered, workspaces, [name] {
                InspectorManager::loadInspectors();
                KIInspectorRegistry::sharedInspector().restoreWorkspace(name);
            });
    });
}

// Format ▸ Font: the font commands on the selection's text; Bold and Italic carry their trait
// and Bigger and Smaller their step as the item's tag.
void fillFormatMenu(QMenu* format)
{
    auto* font = new QMenu(KMLocalizedString(QStringLiteral("Font")), format);
    format->addMenu(font);
    ResponderChain::validateBeforeShowing(font);
    // The table has a tag column that addItems does not know, hence the separate loop below. Bold
    // and Italic share one action, as do Bigger and Smaller, and only the tag tells the receiver
    // which was chosen; the other items carry 0.
    const struct {
        const char* title;
        const char* action;
        const char* key;
        int tag;
    } items[] = {
        {"Bold", "addFontTrait:", "Ctrl+B", int(NSBoldFontMask)},
        {"Italic", "addFontTrait:", "Ctrl+I", int(NSItalicFontMask)},
        {"Underline", "underline:", "Ctrl+U", 0},
        {"Outline", "outline:", "", 0},
        {nullptr, nullptr, nullptr, 0},
        {"Bigger", "modifyFont:", "Ctrl+Alt+=", NSSizeUpFontAction},
        {"Smaller", "modifyFont:", "Ctrl+Alt+-", NSSizeDownFontAction},
        {nullptr, nullptr, nullptr, 0},
        {"Use Standard Kerning", "useStandardKerning:", "", 0},
        {"Turn Off Kerning", "turnOffKerning:", "", 0},
        {"Tighten Kerning", "tightenKerning:", "", 0},
        {"Loosen Kerning", "loosenKerning:", "", 0},
        {nullptr, nullptr, nullptr, 0},
        {"Copy Font", "copyFont:", "Ctrl+Alt+Shift+C", 0},
        {"Paste Font", "pasteFont:", "Ctrl+Alt+Shift+P", 0},
    };
    for (const auto& entry : items) {
        if (!entry.title) {
            font->addSeparator();
            continue;
        }
        MenuItem item = MenuItem::add(font, KMLocalizedString(QString::fromUtf8(entry.title)), QString::fromLatin1(entry.action),
                                      QKeySequence(QString::fromLatin1(entry.key)));
        item.setTag(entry.tag);
    }
}

// Edit ▸ Find: the find panel's commands, each with its action as the item's tag, put before
// the spelling items.
void addFindMenu(QMenu* edit)
{
    // The place is found by looking for the item that sends "showGuessPanel:", so the Edit menu's
    // own items must exist by now. If none sends it, before stays null and Qt appends both the
    // submenu and the separator at the end of the menu.
    auto* find = new QMenu(KMLocalizedString(QStringLiteral("Find")), edit);
    const QList<QAction*> items = edit->actions();
    QAction* before = nullptr;
    for (QAction* item : items)
        if (MenuItem(item).action() == QLatin1String("showGuessPanel:"))
            before = item;
    edit->insertMenu(before, find);
    // Goes between Find and the spelling items. The separator already ahead of the spelling items
    // now stands ahead of Find, so the submenu forms a group by itself.
    edit->insertSeparator(before);
    ResponderChain::validateBeforeShowing(find);
    const struct {
        const char* title;
        int tag;
        const char* key;
    } entries[] = {
        {"Find\u2026", KAFindPanelActionShowFindPanel, "Ctrl+F"},
        {"Find Next", KAFindPanelActionNext, "F3"},
        {"Find Previous", KAFindPanelActionPrevious, "Shift+F3"},
        {"Use Selection for Find", KAFindPanelActionSetFindString, "Ctrl+E"},
        {"Replace All in Selection", KAFindPanelActionReplaceAllInSelection, ""},
    };
    // The entries all send the same action, and the receiver reads the tag to know which find
    // command is meant; an entry without the right tag would run another command.
    for (const auto& entry : entries) {
        MenuItem item = MenuItem::add(find, KMLocalizedString(QString::fromUtf8(entry.title)), QStringLiteral("performFindPanelAction:"),
                                      QKeySequence(QString::fromLatin1(entry.key)));
        item.setTag(entry.tag);
    }
}

// The canvas commands, the canvas list (made as the menu opens) and the Layers submenu with the
// layer commands and the list of the current canvas's layers.
void fillCanvasMenu(QMenu* canvas)
{
    addItems(canvas, {
                         {"New Canvas", "newWorksheet:", "Ctrl+Alt+N"},
                         {"Duplicate Canvas", "duplicateWorksheet:", ""},
                         {"Delete Canvas", "deleteWorksheet:", ""},
                         {nullptr, nullptr, nullptr},
                         {"Previous Canvas", "previousWorksheet:", "Ctrl+PgUp"},
                         {"Next Canvas", "nextWorksheet:", "Ctrl+PgDown"},
                         {"Show Canvas Using Shared Layer", "displayDependentCanvas:", ""},
                     });
    auto* layers = new QMenu(KMLocalizedString(QStringLiteral("Layers")), canvas);
    // Positions are counted in the table above: 0 to 2 are the New, Duplicate and Delete items, 3
    // the separator and 4 Previous Canvas. Layers goes in at 4, which pushes Previous Canvas to 5,
    // and the separator then goes in before it. Adding a row near the top of the table means
    // adjusting both numbers.
    canvas->insertMenu(canvas->actions().at(4), layers);
    canvas->insertSeparator(canvas->actions().at(5));
    ResponderChain::validateBeforeShowing(layers);
    addItems(layers, {
                         {"New Layer", "newLayer:", "Ctrl+Alt+L"},
                         {"Duplicate Layer", "duplicateLayer:", ""},
                         {"New Shared Layer", "newSharedLayer:", ""},
                         {"Merge Layer Down", "mergeLayerDown:", ""},
                         {"Delete Layer", "deleteLayer:", ""},
                         {"Delete All Copies", "deleteAllClones:", ""},
                         {nullptr, nullptr, nullptr},
                         {"Select All in Layer", "selectAllInLayer:", ""},
                     });
}

// The menus of the bar, in their order.
enum class TopMenu { File, Edit, View, Arrange, Canvas, Format, Layout, Insert, Window, Help, Diagnostics, Count };
using TopMenus = std::array<QMenu*, std::size_t(TopMenu::Count)>;

// Fills the empty menus of one window; the array is indexed by TopMenu and must hold no null. It
// only appends and inserts, so a second run would double the items, which PendingItems prevents by
// running it once.
void fillMenus(Window* window, const TopMenus& menus)
{
    const auto menuAt = [&menus](TopMenu menu) { return menus[std::size_t(menu)]; };
    QMenu* file = menuAt(TopMenu::File);
    addItems(file,
             {
                 {"New", "newMorvaneDocument:", "Ctrl+N"},
                 {"New from Template\u2026", "newFromTemplate:", "Ctrl+Shift+N"},
                 {"New Template\u2026", "newTemplate:", ""},
                 {"New Diagram Style\u2026", "newDiagramStyle:", ""},
                 {"Open\u2026", "openDocument:", "Ctrl+O"},
                 {nullptr, nullptr, nullptr},
                 {"Close", "performClose:", "Ctrl+W"},
                 {"Save", "saveDocument:", "Ctrl+S"},
                 {"Save As\u2026", "saveDocumentAs:", "Ctrl+Shift+S"},
                 {"Export\u2026", "saveDocumentTo:", "Ctrl+Shift+E"},
                 {"Revert to Saved", "revertDocumentToSaved:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Page Setup\u2026", "runPageLayout:", "Ctrl+Shift+P"},
                 {"Print\u2026", "printDocument:", "Ctrl+P"},
                 {"Print Canvas", "printCanvases:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Quit KytoMorvane", "terminate:", "Ctrl+Q"},
             });
    // Position 5 is the separator that follows Open…, after New, the three template and style
    // items and Open… at 0 to 4. Open Recent therefore lands directly below Open….
    addOpenRecentMenu(file, file->actions().at(5));

    addItems(menuAt(TopMenu::Edit),
             {
                 {"Undo", "documentUndo:", "Ctrl+Z"},
                 {"Redo", "documentRedo:", "Ctrl+Shift+Z"},
                 {nullptr, nullptr, nullptr},
                 {"Cut", "cut:", "Ctrl+X"},
                 {"Copy", "copy:", "Ctrl+C"},
                 {"Paste", "paste:", "Ctrl+V"},
                 {"Paste As Plain Text", "pasteAsPlainText:", "Ctrl+Alt+Shift+V"},
                 {"Duplicate", "duplicate:", "Ctrl+D"},
                 {"Copy As PDF", "copyAsPDF:", ""},
                 {"Copy As TIFF", "copyAsTIFF:", ""},
                 {"Copy As EPS", "copyAsEPS:", ""},
                 {"Copy As PICT", "copyAsPICT:", ""},
                 {"Copy As AppleScript", "copyAsAppleScript:", ""},
                 {"Place Image…", "placeImage:", ""},
                 {"Delete", "delete:", "Del"},
                 {"Select All", "selectAll:", "Ctrl+A"},
                 {"Deselect All", "deselectAll:", "Ctrl+Shift+A"},
                 {nullptr, nullptr, nullptr},
                 {"Copy Style", "copyGraphicStyle:", "Ctrl+Alt+C"},
                 {"Paste Style", "pasteGraphicStyle:", "Ctrl+Alt+V"},
                 {"Copy Magnets", "copyMagnets:", ""},
                 {"Paste Magnets", "pasteMagnets:", ""},
                 {"Delete Magnets", "deleteMagnets:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Show Spelling", "showGuessPanel:", "Ctrl+:"},
                 {"Check Spelling", "checkSpelling:", "Ctrl+;"},
                 {"Check Spelling While Typing", "toggleContinuousSpellChecking:", ""},
                 {"Check Grammar With Spelling", "toggleGrammarChecking:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Preferences\u2026", "showPreferencesPanelAction:", "Ctrl+,"},
             });

    // Runs after the Edit table has been added, since it looks for the spelling item there.
    addFindMenu(menuAt(TopMenu::Edit));
    fillCanvasMenu(menuAt(TopMenu::Canvas));

    QMenu* view = menuAt(TopMenu::View);
    addItems(view,
             {
                 {"Zoom In", "zoomIn:", "Ctrl+="},
                 {"Zoom Out", "zoomOut:", "Ctrl+-"},
                 {"Actual Size", "zoomTo100Percent:", "Ctrl+0"},
                 {"Fit in Window", "toggleFitInWindow:", ""},
                 {"Zoom to Selection", "zoomToSelection:", ""},
                 {"Previous Zoom", "previousZoom:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Start Presentation", "showPresentation:", "Ctrl+Alt+P"},
                 {nullptr, nullptr, nullptr},
                 {"Canvases", "toggleSidebar:", "Ctrl+Alt+S"},
                 {"Outline", "toggleOutline:", "Ctrl+Alt+O"},
                 {"List", "toggleList:", "Ctrl+Alt+T"},
                 {"Show Rulers", "toggleRulers:", "Ctrl+R"},
                 {"Show Guides", "showGuides:", ""},
                 {"Lock Guides", "lockGuides:", ""},
                 {"Smart Alignment Guides", "toggleSmartGuides:", ""},
                 {"Smart Distance Guides", "toggleDistanceGuides:", ""},
                 {"New &Vertical Guide", "newVerticalGuide:", ""},
                 {"New &Horizontal Guide", "newHorizontalGuide:", ""},
                 {"Clear Guides", "clearGuides:", ""},
                 {"Page Breaks", "togglePageBreaks:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Assign Profile\u2026", "assignColorProfile:", ""},
                 {"Convert to Profile\u2026", "convertToColorProfile:", ""},
                 {"Color Profiles Folder", "launchColorSyncUtility:", ""},
             });
    addProofMenu(view);
    // Ctrl++ zooms in too, where "+" needs Shift on the keyboard.
    QAction* zoomIn = view->actions().first();
    // setShortcuts replaces the list given when the item was made, so "Ctrl+=" has to be named
    // again beside the new one. Zoom In is reached as the first action of the menu and must stay
    // the first row of the table.
    zoomIn->setShortcuts({QKeySequence(QStringLiteral("Ctrl+=")), QKeySequence(QStringLiteral("Ctrl++"))});

    addItems(menuAt(TopMenu::Arrange),
             {
                 {"Bring to Front", "bringToFront:", "Ctrl+Shift+F"},
                 {"Bring Forward", "bringForward:", "Ctrl+Alt+F"},
                 {"Send Backward", "sendBackward:", "Ctrl+Alt+B"},
                 {"Send to Back", "sendToBack:", "Ctrl+Shift+B"},
                 {nullptr, nullptr, nullptr},
                 {"Group", "group:", "Ctrl+G"},
                 {"Ungroup", "ungroup:", "Ctrl+Shift+G"},
                 {"Group as Subgraph", "groupAsSubgraph:", ""},
                 {"Collapse Subgraph", "collapseSubgraph:", ""},
                 {"Expand Subgraph", "expandSubgraph:", ""},
                 {"Lock", "lock:", "Ctrl+L"},
                 {"Unlock", "unlock:", "Ctrl+Shift+L"},
                 {nullptr, nullptr, nullptr},
                 {"Align Left Edges", "alignLeftEdges:", ""},
                 {"Align Vertical Centers", "alignVerticalCenters:", ""},
                 {"Align Right Edges", "alignRightEdges:", ""},
                 {"Align Top Edges", "alignTopEdges:", ""},
                 {"Align Horizontal Centers", "alignHorizontalCenters:", ""},
                 {"Align Bottom Edges", "alignBottomEdges:", ""},
                 {"Make Centered Column", "distributeColumn:", ""},
                 {"Make Centered Row", "distributeRow:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Make Same Width", "makeSameWidth:", ""},
                 {"Make Same Height", "makeSameHeight:", ""},
                 {"Make Same Size", "makeSameSize:", ""},
                 {"Make Natural Size", "makeNaturalSize:", ""},
                 {"Size to Fit Image", "sizeToFitImage:", ""},
                 {"Make Points Editable", "toggleShapePointsEditable:", ""},
                 {"Remove Midpoints", "removePointsAction:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Union", "unionShapes:", ""},
                 {"Intersection", "intersectShapes:", ""},
                 {"Subtraction", "subtractShapes:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Align Text Left", "alignLeft:", ""},
                 {"Center Text", "alignCenter:", ""},
                 {"Align Text Right", "alignRight:", ""},
                 {"Justify Text", "alignJustified:", ""},
                 {"Text at Top", "alignTop:", ""},
                 {"Text in Middle", "alignMiddle:", ""},
                 {"Text at Bottom", "alignBottom:", ""},
                 {"Allow Hyphenation", "toggleHyphenation:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Snap to Grid", "snapsToGridMenuAction:", ""},
                 {"Show Grid", "showsGridMenuAction:", ""},
                 {"Align Objects to Grid", "gridSelectedGraphicsAction:", ""},
                 {"Size Objects to Grid", "sizeToGridSelectedGraphicsAction:", ""},
                 {"Grid Centers", "gridCenters:", ""},
                 {nullptr, nullptr, nullptr},
                 {"Select Similar", "selectSimilar:", ""},
                 {"Select Related", "selectRelated:", ""},
                 {"Select Ancestors", "selectAncestors:", ""},
                 {"Select Descendents", "selectDescendents:", ""},
             });
    fillFormatMenu(menuAt(TopMenu::Format));
    // The canvas view's layout commands (validated by the view): the whole canvas or the selection.
    addItems(menuAt(TopMenu::Layout), {
                                          {"Lay Out Diagram", "autoLayout:", ""},
                                          {"Lay Out Selection", "autoLayoutSelection:", ""},
                                          {nullptr, nullptr, nullptr},
                                          {"Add Child", "addChild:", ""},
                                          {"Add Sibling", "addSibling:", ""},
                                          {"Add Parent", "addParent:", ""},
                                          {"Add Aunt", "addAunt:", ""},
                                          {"Add Spouse", "addSpouse:", ""},
                                          {nullptr, nullptr, nullptr},
                                          {"Choose Diagram Style\u2026", "pickDiagramStyle:", ""},
                                          {"Reapply Diagram Style", "reapplyStyle:", ""},
                                          {"Restyle Selected Objects", "synchronizeStyle:", ""},
                                      });

    // Without a list of its own the call takes the default, all text tags as they stand when the
    // items are made; a tag that appears later does not reach this menu.
    KMMainMenu::setupInsertMenu(menuAt(TopMenu::Insert));

    QMenu* windows = menuAt(TopMenu::Window);
    addItems(windows, {{"Minimize", "performMiniaturize:", "Ctrl+M"},
                       {"New Window on Document", "newEditorWindow:", ""},
                       {nullptr, nullptr, nullptr},
                       {"Show Tools", "showToolPalette:", ""},
                       {"Show Inspectors", "showHideInspectors:", "Ctrl+Shift+I"},
                       {"Show All Inspectors", "showHideAllInspectors:", "Ctrl+Alt+I"},
                       {"Show Stencils", "toggleResourceBrowserAction:", ""}});
    // The submenu has to go in before the window list, which deletes whatever comes after its
    // separator each time the menu opens.
    addWorkspaceMenu(windows);
    addWindowList(windows, window);

    addItems(menuAt(TopMenu::Help), {{"About KytoMorvane", "orderFrontStandardAboutPanel:", ""},
                                     {"Send Feedback\u2026", "sendFeedback:", ""}});

    // Added directly, because addItems would look the title up for translation, and this menu is
    // kept in one language.
    MenuItem::add(menuAt(TopMenu::Diagnostics), QStringLiteral("Force Autosave"), QStringLiteral("forceAutosave:"), {});
}

// The name under which makeItems finds the waiting object. PendingItems declares no Q_OBJECT, so
// findChild cannot search for its type; it searches for a plain QObject of this name and a
// dynamic_cast confirms the class.
constexpr char kPendingItemsName[] = "KMMainMenuPendingItems";

// The items of a window's menus wait for the window's first paint, which they take no part in
// (the bar shows only the titles): they are made right after it, or as soon as anything could
// reach them before: a key (it may be an item's key equivalent, looked up after the key's
// shortcut override has been delivered, which comes here first), a click, a menu opening, or a
// caller asking for the menus.
class PendingItems : public QObject {
public:
    // The window is the parent, so an object still waiting when the window is destroyed goes with
    // it. The menus are copied into guarded pointers, since a menu may be deleted before the items
    // are made.
    PendingItems(Window* window, const TopMenus& menus) : QObject(window), m_window(window)
    {
        std::copy(menus.begin(), menus.end(), m_menus.begin());
        setObjectName(QLatin1String(kPendingItemsName));
        // Installed on the application and not on the window, so that a key or click is seen
        // before any widget gets it, wherever the focus is. Input in another window therefore also
        // fills this window's menus.
        QCoreApplication::instance()->installEventFilter(this);
        // Queued, so the items are made when control is back in the event loop and not inside the
        // painting that sends the signal.
        connect(window, &Window::firstPaintDone, this, &PendingItems::fill, Qt::QueuedConnection);
    }

    // Makes the items of all the menus at once, whichever trigger comes first. Several triggers
    // can still arrive afterwards, because the object lives on until the event loop deletes it; a
    // null m_window marks the work as done and turns those calls into no-ops.
    void fill()
    {
        if (!m_window)
            return;
        // Cleared before the work starts, so that a call arriving while the items are being made
        // returns at once and does not add them twice.
        Window* window = std::exchange(m_window, nullptr);
        QCoreApplication::instance()->removeEventFilter(this);
        TopMenus menus{};
        std::transform(m_menus.begin(), m_menus.end(), menus.begin(), [](const QPointer<QMenu>& menu) { return menu.data(); });
        // A menu gone with its window leaves nothing to fill.
        if (std::find(menus.begin(), menus.end(), nullptr) == menus.end())
            fillMenus(window, menus);
        // Not a plain delete: fill may have been called from this object's own eventFilter, which
        // goes on using the object after fill returns, or from a signal still being delivered to
        // it.
        deleteLater();
    }

protected:
    // Only watches. The items are made synchronously, then the base class lets the event go on, so
    // the same key or click already finds complete menus. Mouse moves, paints and other events
    // cost only this switch.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            fill();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A plain pointer is enough, as the window owns this object. Null once fill has started.
    Window* m_window;
    std::array<QPointer<QMenu>, std::size_t(TopMenu::Count)> m_menus;
};

} // namespace KMMainMenuDetail

// Adds only the titles and sets up the triggers; the items follow later, except for a window
// already on screen. A null window, or one that has been through here, is left alone.
void KMMainMenu::install(Window* window)
{
    using namespace KMMainMenuDetail;
    // The mark is a dynamic property on the window itself, so it lasts exactly as long as the
    // window and needs no separate record.
    if (!window || window->property("mainMenuInstalled").toBool())
        return;
    window->setProperty("mainMenuInstalled", true);

    // Each with its letter: Alt and the letter open the menu from the keyboard.
    static constexpr const char* kTitles[] = {"&File", "&Edit", "&View", "&Arrange", "&Canvas", "F&ormat", "&Layout", "&Insert", "&Window", "&Help"};
    // Ten titles and Diagnostics make the eleven values before Count. This checks the number only:
    // the titles must also be in the order of TopMenu, since the loop below stores each menu under
    // its title's index and fillMenus reads it back by name.
    static_assert(std::size(kTitles) + 1 == std::size_t(TopMenu::Count));
    TopMenus menus{};
    for (std::size_t index = 0; index < std::size(kTitles); ++index)
        menus[index] = window->menuBar()->addMenu(KMLocalizedString(QString::fromLatin1(kTitles[index])));
    // Not localized: a menu for those who look into the program's workings.
    menus[std::size_t(TopMenu::Diagnostics)] = window->menuBar()->addMenu(QStringLiteral("Diagnostics"));
    auto* pending = new PendingItems(window, menus);
    // Opening any one menu fills them all. The connections to the pending object end when it
    // deletes itself, so later openings only validate.
    for (QMenu* menu : menus) {
        // Made before the menu is validated, which looks at its items.
        QObject::connect(menu, &QMenu::aboutToShow, pending, &PendingItems::fill);
        ResponderChain::validateBeforeShowing(menu);
    }
    // A window already on screen may have painted before the connection to firstPaintDone was
    // made, and waiting for that signal could leave the menus empty until the next key or click.
    if (window->isVisible())
        pending->fill();
}

// For code that needs the items without waiting for a trigger; they exist when this returns.
// Calling it again does no harm: the waiting object is then gone or, if not yet deleted, does
// nothing.
void KMMainMenu::makeItems(Window* window)
{
    if (!window)
        return;
    if (auto* pending = dynamic_cast<KMMainMenuDetail::PendingItems*>(
            window->findChild<QObject*>(QLatin1String(KMMainMenuDetail::kPendingItemsName), Qt::FindDirectChildrenOnly)))
        pending->fill();
}

// Expects the frame addProofMenu makes: working space, separator, Proof Colors. With devices A and
// B the result is working space, separator, title, B, A, separator, Proof Colors.
void KMMainMenu::buildProofDeviceMenu(QMenu* submenu, const QStringList& deviceNames)
{
    // Deleting an action also takes it out of the menu, so position 1 keeps holding the next old
    // entry. After a build with two devices there are seven entries, and four deletions
    // (separator, title, two devices) leave the frame of three.
    while (submenu->actions().size() > 3)
        delete submenu->actions().at(1);
    if (submenu->actions().isEmpty())
        return;
    MenuItem working(submenu->actions().first());
    working.setRepresentedObject(QString());
    if (deviceNames.isEmpty())
        return;
    // The frame's own separator, now at 1. Both the new separator and the title go in before it,
    // giving working space, separator, title, frame separator, Proof Colors.
    QAction* before = submenu->actions().at(1);
    auto* separator = new QAction(submenu);
    separator->setSeparator(true);
    submenu->insertAction(before, separator);
    auto* title = new QAction(KMLocalizedString(QStringLiteral("Printing & Proofing Devices")), submenu);
    title->setEnabled(false);
    submenu->insertAction(before, title);
    for (const QString& name : deviceNames) {
        // Each device goes right after the title, so the list ends up reversed.
        const QList<QAction*> items = submenu->actions();
        // MenuItem::add puts the item at the end, so it is taken out and inserted again. The list
        // was copied before the item was added, so its position 3 is the entry right after the
        // title: the frame's separator for the first device, the previous device after that.
        MenuItem item = MenuItem::add(submenu, name, QStringLiteral("chooseProofingDevice:"), {});
        item.setRepresentedObject(name);
        submenu->removeAction(item.qAction());
        submenu->insertAction(items.at(3), item.qAction());
    }
}

// Appends to the menu without clearing it, so it is meant for an empty one. The grouping looks
// only at upward steps and so relies on tags coming in ascending order.
void KMMainMenu::setupInsertMenu(QMenu* menu, const QList<Ref<TextTag>>& tags)
{
    constexpr float kGroupGap = 100; // orders further apart than this start a new group
    float lastOrder = 0;
    for (const Ref<TextTag>& tag : tags) {
        const float order = tag->tagOrder();
        if (order == 0)
            continue;
        // Orders 10, 20, 150 and 250 give one separator, before 150 (a step of 130); the step of
        // exactly 100 to 250 gives none. The count starts from 0, so a first tag of order above
        // 100 is also preceded by a separator. Tags skipped for order 0 do not move lastOrder.
        if (order - lastOrder > kGroupGap)
            menu->addSeparator();
        MenuItem item = MenuItem::add(menu, tag->name(), QStringLiteral("insertTextTag:"), {});
        // Filed by its tag string, the name the variable is found by again.
        item.setRepresentedObject(tag->tagString());
        lastOrder = order;
    }
}

// Makes the items first, so the menu returned is never a bare title still waiting to be filled.
QMenu* KMMainMenu::menuTitled(Window* window, const QString& title)
{
    if (!window)
        return nullptr;
    makeItems(window);
    for (QAction* action : window->menuBar()->actions()) {
        // The marker letter is removed before comparing, so "F&ormat" is found as "Format". The
        // bar holds localized titles, so the caller has to pass the localized one.
        if (action->menu() && QString(action->text()).remove(QLatin1Char('&')) == title)
            return action->menu();
    }
    return nullptr;
}
