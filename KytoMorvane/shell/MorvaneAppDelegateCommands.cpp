/*
 * Turns the action names sent by menus and launcher flags into calls. One table maps a name to a
 * small function; respondsToAction and performAction look names up there or among the font
 * actions, and validateMenuItem decides whether an item is enabled and which title or state it
 * shows. New, the launcher's "--new" and the first document at launch share defaultTemplate, and
 * the first two fall back to the template picker when it yields nothing. The graphic commands'
 * menu items depend on inspectableGraphics and on what the general pasteboard holds.
 */
#include "shell/MorvaneAppDelegate.h"

#include "inspectors/InspectorManager.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KMPreferenceWindow.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"
#include "stencils/KMDiagramStyleChooser.h"
#include "stencils/KMNewTemplateChooser.h"
#include "stencils/KMResourceController.h"
#include "stencils/KMTemplatePicker.h"
#include "tools/KMToolPalette.h"

#include "document/KMTemplateReference.h"
#include "graphics/KMMagneticGraphic.h"

#include "AppKit/ActionTable.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/MenuItem.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QMessageBox>

#include <algorithm>

namespace MorvaneAppDelegateCommandsDetail {

void showAboutPanel()
{
    // activeWindow() may be null; the box then simply has no parent.
    QMessageBox::about(QApplication::activeWindow(), KMLocalizedString(QStringLiteral("About KytoMorvane")),
                       KMLocalizedString(QStringLiteral("KytoMorvane %1\nDiagrams, charts and drawings."))
                           .arg(QCoreApplication::applicationVersion()));
}

// Holds the opener for the whole process in a static made on first use. An empty function means
// that the desktop opens the folder.
MorvaneAppDelegate::FolderOpener& folderOpener()
{
    static MorvaneAppDelegate::FolderOpener opener;
    return opener;
}

// Built once, on first use. The functions capture nothing and are handed the delegate at each
// call. An action added here is enabled in menus unless validateMenuItem has a case for it.
const ActionTable<MorvaneAppDelegate>& actions()
{
    static const ActionTable<MorvaneAppDelegate> table{
        {"terminate:", [](MorvaneAppDelegate& d, QObject*) { d.terminate(); }},
        {"newMorvaneDocument:", [](MorvaneAppDelegate& d, QObject*) { d.newMorvaneDocument(); }},
        {"newFromTemplate:", [](MorvaneAppDelegate& d, QObject*) { d.newFromTemplate(); }},
        {"newTemplate:", [](MorvaneAppDelegate&, QObject*) { KMNewTemplateChooser::sharedNewTemplateChooser().runModalNewTemplate(); }},
        {"newDiagramStyle:",
         [](MorvaneAppDelegate&, QObject*) { KMDiagramStyleChooser::sharedDiagramStyleChooser().runModalNewDiagramStyle(); }},
        {"orderFrontStandardAboutPanel:", [](MorvaneAppDelegate&, QObject*) { showAboutPanel(); }},
        // The document window performs it; without one the item stays disabled (below).
        {"newEditorWindow:", [](MorvaneAppDelegate&, QObject*) {}},
        {"forceAutosave:", [](MorvaneAppDelegate&, QObject*) { KMDocumentController::sharedDocumentController().autosaveDocuments(); }},
        {"copyMagnets:", [](MorvaneAppDelegate& d, QObject*) { d.copyMagnets(); }},
        {"pasteMagnets:", [](MorvaneAppDelegate& d, QObject*) { d.pasteMagnets(); }},
        {"deleteMagnets:", [](MorvaneAppDelegate& d, QObject*) { d.deleteMagnets(); }},
        {"copyGraphicStyle:", [](MorvaneAppDelegate& d, QObject*) { d.copyGraphicStyle(); }},
        {"pasteGraphicStyle:", [](MorvaneAppDelegate& d, QObject*) { d.pasteGraphicStyle(); }},
        {"toggleGrammarChecking:",
         [](MorvaneAppDelegate&, QObject*) { KMPreferences::setCheckGrammarWithSpelling(!KMPreferences::checkGrammarWithSpelling()); }},
        {"toggleContinuousSpellChecking:",
         [](MorvaneAppDelegate&, QObject*) { KMPreferences::setContinuallyCheckSpelling(!KMPreferences::continuallyCheckSpelling()); }},
        {"showPreferencesPanelAction:", [](MorvaneAppDelegate&, QObject*) { KMPreferenceWindow::showPreferencesPanel(); }},
        {"launchColorSyncUtility:", [](MorvaneAppDelegate& d, QObject*) { d.openColorProfileFolder(); }},
        {"showHideInspectors:", [](MorvaneAppDelegate&, QObject* sender) { InspectorManager::showHideInspectors(sender); }},
        {"showHideAllInspectors:", [](MorvaneAppDelegate&, QObject* sender) { InspectorManager::showHideAllInspectors(sender); }},
        {"toggleResourceBrowserAction:", [](MorvaneAppDelegate&, QObject*) {
             // One action both opens and closes the browser, depending on what is on screen.
             KMResourceController& browser = KMResourceController::sharedResourceController();
             if (browser.isVisible())
                 browser.close();
             else
                 browser.showWindow();
         }},
        {"showToolPalette:",
         [](MorvaneAppDelegate&, QObject*) {
             // Launch makes the palette only near its end, so there may be none yet, and the
             // command then does nothing.
             if (KMToolPalette* palette = KMToolPalette::sharedPalette()) {
                 // Despite its name the action toggles, which is why validateMenuItem switches its
                 // title between "Hide Tools" and "Show Tools".
                 if (palette->isVisible())
                     palette->hideTools();
                 else
                     palette->forceShowTools();
             }
         }},
        {"hideToolPalette:",
         [](MorvaneAppDelegate&, QObject*) {
             // Only ever hides, unlike the toggle above.
             if (KMToolPalette* palette = KMToolPalette::sharedPalette())
                 palette->hideTools();
         }},
    };
    return table;
}

} // namespace MorvaneAppDelegateCommandsDetail

void MorvaneAppDelegate::setFolderOpener(FolderOpener opener)
{
    // Passing an empty function brings back the desktop's own way of opening folders.
    MorvaneAppDelegateCommandsDetail::folderOpener() = std::move(opener);
}

// Where a colour-profile utility would be, the user's own profile folder opens in the file
// manager: profiles put there are offered by the profile sheets and the proofing menu.
bool MorvaneAppDelegate::openColorProfileFolder()
{
    // On Linux the generic data location is XDG_DATA_HOME or, when that is unset, ~/.local/share,
    // so the folder is usually ~/.local/share/icc.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/icc");
    // An existing folder counts as success, so the error appears only when the folder is missing
    // and cannot be made.
    if (!QDir().mkpath(folder)) {
        KMAbstractDocument::presentError(KMError(
            KMErrorDomain, 0, KMLocalizedString(QStringLiteral("The color profile folder \u201c%1\u201d could not be made.")).arg(folder),
            KMLocalizedString(QStringLiteral("Check that you may write in the folder that holds it."))));
        return false;
    }
    const FolderOpener& opener = MorvaneAppDelegateCommandsDetail::folderOpener();
    // From openUrl, true means that the request was handed to the desktop, not that a window has
    // appeared.
    const bool shown = opener ? opener(folder) : QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    // The folder exists by now and stays, which is why the message can still tell the user to put
    // profiles there.
    if (!shown) {
        KMAbstractDocument::presentError(KMError(
            KMErrorDomain, 0, KMLocalizedString(QStringLiteral("The color profile folder \u201c%1\u201d could not be shown.")).arg(folder),
            KMLocalizedString(QStringLiteral("No program to show folders answered (xdg-open). Profiles you put in that folder are "
                                             "offered by Assign Profile and Proof Setup."))));
        return false;
    }
    return true;
}

const QList<MorvaneAppDelegate::DockMenuItem>& MorvaneAppDelegate::applicationDockMenu()
{
    // The titles are looked up at the first call and kept, so later calls return the same texts.
    static const QList<DockMenuItem> items{
        {KMLocalizedString(QStringLiteral("New")), QStringLiteral("newMorvaneDocument:"), QStringLiteral("--new")},
        {KMLocalizedString(QStringLiteral("Open\u2026")), QStringLiteral("openDocument:"), QStringLiteral("--open")},
    };
    return items;
}

bool MorvaneAppDelegate::performLauncherAction(const QString& commandLineFlag)
{
    // "--open" matches the second item, whose "openDocument:" goes to the document controller;
    // "--new" is handled by the delegate itself. An argument such as "--help" matches neither and
    // gives false.
    for (const DockMenuItem& item : applicationDockMenu()) {
        if (item.commandLineFlag != commandLineFlag)
            continue;
        if (item.action == QLatin1String("newMorvaneDocument:"))
            newMorvaneDocument();
        else
            KMDocumentController::sharedDocumentController().performAction(item.action, nullptr);
        // True says that the flag was recognised, not that the action succeeded: the result of
        // performAction is not looked at.
        return true;
    }
    return false;
}

Ref<ResourceReference> MorvaneAppDelegate::defaultTemplate()
{
    // The search goes from the user's choice to the library's "Blank" and then to the built-in
    // file, and the first one found is returned.
    const QVariant path = KFPreferenceWrapper::sharedPreferenceWrapper().objectForKey(NewDocumentTemplateKey);
    // A value that is not a string, or is empty, counts as no choice. A path the library does not
    // know falls through to "Blank" without an error.
    if (path.typeId() == QMetaType::QString && !path.toString().isEmpty())
        if (Ref<ResourceReference> chosen = ResourceReference::referenceWithPath(KMTemplateReference::kind(), path.toString()))
            return chosen;
    // The search below goes by title, so the name is first put into the user's language from the
    // TemplateNames table.
    const QString blank = ResourceReference::localizedApplicationString(QStringLiteral("Blank"), QStringLiteral("TemplateNames"));
    if (Ref<ResourceReference> found = ResourceReference::referenceWithTitle(KMTemplateReference::kind(), blank))
        return found;
    // Without template folders in the library the built-in template is still what New uses.
    const QUrl builtIn = KMDocumentController::defaultTemplate();
    // The null result makes the callers in this class show the template picker.
    if (!builtIn.isLocalFile())
        return {};
    return Ref<ResourceReference>(new KMTemplateReference(builtIn.toLocalFile(), QString(), KMDocumentController::isInternalTemplate(builtIn)));
}

void MorvaneAppDelegate::newMorvaneDocument()
{
    // Both conditions must hold, the preference and a template that was found; otherwise the
    // picker asks.
    if (KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(UseDocumentTemplateForNewDocuments))
        if (const Ref<ResourceReference> standard = defaultTemplate()) {
            KMDocumentController::sharedDocumentController().newDocumentFromTemplate(standard->location());
            return;
        }
    // In the background the program asks for the user's attention with the picker's window.
    const bool inBackground = QGuiApplication::applicationState() != Qt::ApplicationActive;
    KMTemplatePicker& picker = KMTemplatePicker::sharedTemplatePicker();
    // The application state was read beforehand because showing the picker may itself make the
    // program active.
    picker.runModalNewDocumentPanel(nullptr);
    if (inBackground)
        QApplication::alert(picker.window());
}

void MorvaneAppDelegate::newFromTemplate()
{
    KMTemplatePicker::sharedTemplatePicker().runModalTemplateChooserPanel();
}

bool MorvaneAppDelegate::respondsToAction(const QString& action) const
{
    // Must cover the same two sources as performAction, or an action would be claimed and then not
    // carried out.
    return MorvaneAppDelegateCommandsDetail::actions().contains(action) || fontActions().contains(action);
}

bool MorvaneAppDelegate::performAction(const QString& action, QObject* sender)
{
    // Font actions are not in the table, so they are sorted out first, here and in
    // validateMenuItem alike.
    if (fontActions().contains(action))
        return performFontAction(action, sender);
    return MorvaneAppDelegateCommandsDetail::actions().perform(*this, action, sender);
}

bool MorvaneAppDelegate::validateMenuItem(MenuItem& item)
{
    const QString action = item.action();
    if (fontActions().contains(action))
        return validateFontItem(item);
    if (action == QLatin1String("toggleContinuousSpellChecking:")) {
        // The state is read from the preference at each validation, so the item follows changes
        // made elsewhere too.
        item.setState(KMPreferences::continuallyCheckSpelling());
        return true;
    }
    if (action == QLatin1String("toggleGrammarChecking:")) {
        item.setState(KMPreferences::checkGrammarWithSpelling());
        return true;
    }
    if (action == QLatin1String("showToolPalette:")) {
        const KMToolPalette* palette = KMToolPalette::sharedPalette();
        // No palette yet counts as hidden, which gives "Show Tools".
        const bool shown = palette && palette->isVisible();
        item.setTitle(KMLocalizedString(shown ? QStringLiteral("Hide Tools") : QStringLiteral("Show Tools")));
        return true;
    }
    if (action == QLatin1String("newEditorWindow:")) {
        item.setTitle(KMLocalizedString(QStringLiteral("New Window on Document")));
        // The delegate ends the responder chain, so the item gets here only when no document
        // window has taken it. It still needs its title while disabled.
        return false;
    }
    const bool magnetAction = action == QLatin1String("copyMagnets:") || action == QLatin1String("deleteMagnets:")
                              || action == QLatin1String("pasteMagnets:");
    const bool styleAction = action == QLatin1String("copyGraphicStyle:") || action == QLatin1String("pasteGraphicStyle:");
    // Actions without a rule of their own, such as Quit and New, are enabled, and the selection is
    // not gathered for them.
    if (!magnetAction && !styleAction)
        return true;
    const QList<Graphic*> graphics = inspectableGraphics();
    if (magnetAction) {
        // One graphic of the magnetic type is enough. The test is for the type, not for the number
        // of magnets it has now.
        const bool magnetic = std::any_of(graphics.cbegin(), graphics.cend(),
                                          [](Graphic* graphic) { return dynamic_cast<KMMagneticGraphic*>(graphic) != nullptr; });
        // Pasting needs both a graphic to receive magnets and magnets on the pasteboard. Only one
        // type is asked for, so the answer is either that type or no match.
        if (action == QLatin1String("pasteMagnets:"))
            return magnetic && Pasteboard::generalPasteboard().availableTypeFromArray({MagnetPasteboardType}) == MagnetPasteboardType;
        return magnetic;
    }
    // Copying takes the style of one graphic, so the item is off with none selected and also with
    // two, where the source would be unclear.
    if (action == QLatin1String("copyGraphicStyle:"))
        return graphics.size() == 1;
    // Pasting, by contrast, works on any number of graphics from one up, as long as a style is on
    // the pasteboard.
    return !graphics.isEmpty() && Pasteboard::generalPasteboard().availableTypeFromArray({StylePasteboardType}) == StylePasteboardType;
}
