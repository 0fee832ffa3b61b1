/*
 * Turns menu actions into opened documents. One table maps action names to controller calls and
 * serves both respondsToAction and performAction, so the two cannot disagree. Opening from the
 * panel and opening a recent item both end in openAndShow, which decides whether a failure is
 * shown. The files come from a replaceable runner or, when none is set, from a Qt dialog. The
 * application delegate follows the controller in the responder chain.
 */
#include "shell/KMDocumentController.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"
#include "shell/KMPanelFolders.h"
#include "shell/MorvaneAppDelegate.h"

#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QFileDialog>

namespace KMDocumentControllerCommandsDetail {

KMDocumentController::OpenPanelRunner& openPanelRunner()
{
    // Returned by reference so that setOpenPanelRunner can assign to it. It starts out empty, and
    // openDocument takes an empty runner as the request for the dialog.
    static KMDocumentController::OpenPanelRunner runner;
    return runner;
}

// The file dialog of Open: Qt's own dialog, so that it behaves the same on every desktop and can
// be driven from the keyboard alone (type a path, press Return).
QList<QUrl> runOpenPanel(const QStringList& extensions)
{
    QFileDialog dialog(QApplication::activeWindow(), KMLocalizedString(QStringLiteral("Open")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    QStringList patterns;
    // Extensions come without their dot: "abc" and "xyz" become "*.abc *.xyz" between the
    // parentheses of a single name filter, where Qt expects patterns separated by spaces.
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    dialog.setNameFilters({KMLocalizedString(QStringLiteral("KytoMorvane Documents (%1)")).arg(patterns.join(QLatin1Char(' '))),
                           KMLocalizedString(QStringLiteral("All Files (*)"))});
    // Beside the document in front, else where the last document was saved.
    const KMAbstractDocument* front = KMDocumentController::sharedDocumentController().currentDocument();
    dialog.setDirectory(KMPanelFolders::startFolder(
        front ? front->fileURL() : QUrl(),
        KFPreferenceWrapper::sharedPreferenceWrapper().objectForKey(QStringLiteral("LastSaveDirectory")).toString()));
    // Cancelling yields an empty list, so the loop in openDocument has nothing to open and no
    // error appears.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedUrls();
}

const ActionTable<KMDocumentController>& actions()
{
    // Built on the first call and shared from then on. The lambdas capture nothing and get the
    // controller as an argument. The names must keep their trailing colon, since validateMenuItem
    // compares against the same spelling.
    static const ActionTable<KMDocumentController> table{
        {"newDocument:", [](KMDocumentController& c, QObject*) { c.newDocumentFromTemplate(QUrl()); }},
        {"openDocument:", [](KMDocumentController& c, QObject*) { c.openDocument(); }},
        {"_openRecentDocument:",
         [](KMDocumentController& c, QObject* sender) { c.openRecentDocument(MenuItem::fromSender(sender).representedObject().toUrl()); }},
        {"clearRecentDocuments:", [](KMDocumentController& c, QObject*) { c.clearRecentDocuments(); }},
    };
    return table;
}

// Opens url and shows it; failures other than a cancelled open are presented.
void openAndShow(KMDocumentController& controller, const QUrl& url)
{
    KMError error;
    if (controller.openDocumentWithContentsOfURL(url, true, &error))
        return;
    // Domain and code are tested together because a code has meaning only within its domain. This
    // is the error of a file whose opening is still in progress, so asking for it twice stays
    // silent.
    if (!(error.domain() == NSCocoaErrorDomain && error.code() == NSUserCancelledError))
        KMAbstractDocument::presentError(error);
}

} // namespace KMDocumentControllerCommandsDetail

void KMDocumentController::setOpenPanelRunner(OpenPanelRunner runner)
{
    KMDocumentControllerCommandsDetail::openPanelRunner() = std::move(runner);
}

QStringList KMDocumentController::openableExtensions()
{
    QStringList extensions;
    for (const QString& type : {GraphDocument::FormatTypeName, GraphDocument::StencilTypeName, GraphDocument::TemplateTypeName,
                                GraphDocument::DiagramStyleTypeName})
        extensions.append(KMAbstractDocument::extensionForType(type));
    // The application's own extensions stay in front. A plug-in extension equal to one of them, or
    // already added, is listed once.
    for (const QString& extension : registeredExtensions()) {
        if (!extensions.contains(extension))
            extensions.append(extension);
    }
    return extensions;
}

void KMDocumentController::openDocument()
{
    const OpenPanelRunner& runner = KMDocumentControllerCommandsDetail::openPanelRunner();
    const QList<QUrl> urls = runner ? runner(openableExtensions()) : KMDocumentControllerCommandsDetail::runOpenPanel(openableExtensions());
    for (const QUrl& url : urls)
        KMDocumentControllerCommandsDetail::openAndShow(*this, url);
}

void KMDocumentController::openRecentDocument(const QUrl& url)
{
    // A menu item that carries no URL converts to an empty one and ends here, before the flag is
    // touched.
    if (url.isEmpty())
        return;
    // Stays set during the whole open, including the presenting of an error, and is cleared
    // whether or not a document came back.
    m_isOpeningRecent = true;
    KMDocumentControllerCommandsDetail::openAndShow(*this, url);
    m_isOpeningRecent = false;
}

bool KMDocumentController::respondsToAction(const QString& action) const
{
    return KMDocumentControllerCommandsDetail::actions().contains(action);
}

bool KMDocumentController::performAction(const QString& action, QObject* sender)
{
    return KMDocumentControllerCommandsDetail::actions().perform(*this, action, sender);
}

bool KMDocumentController::validateMenuItem(MenuItem& item)
{
    if (item.action() == QLatin1String("clearRecentDocuments:"))
        return !m_recentURLs.isEmpty();
    // Only the form of the URL is checked, not whether the file exists: an item for a deleted file
    // stays enabled, and choosing it leads to the error of the failed open.
    if (item.action() == QLatin1String("_openRecentDocument:"))
        return item.representedObject().toUrl().isValid();
    return true;
}

Responder* KMDocumentController::nextResponder() const
{
    return &MorvaneAppDelegate::sharedDelegate();
}
