#include "shell/MorvaneAppDelegate.h"

#include "shell/KMDocumentController.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"

#include "graphics/KMMagneticGraphic.h"

#include "AppKit/ActionTable.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/MenuItem.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>

namespace MorvaneAppDelegateCommandsDetail {

void showAboutPanel()
{
    QMessageBox::about(QApplication::activeWindow(), KMLocalizedString(QStringLiteral("About KytoMorvane")),
                       KMLocalizedString(QStringLiteral("KytoMorvane %1\nDiagrams, charts and drawings."))
                           .arg(QCoreApplication::applicationVersion()));
}

const ActionTable<MorvaneAppDelegate>& actions()
{
    static const ActionTable<MorvaneAppDelegate> table{
        {"terminate:", [](MorvaneAppDelegate& d, QObject*) { d.terminate(); }},
        {"newMorvaneDocument:", [](MorvaneAppDelegate& d, QObject*) { d.newMorvaneDocument(); }},
        {"orderFrontStandardAboutPanel:", [](MorvaneAppDelegate&, QObject*) { showAboutPanel(); }},
        {"forceAutosave:", [](MorvaneAppDelegate&, QObject*) { KMDocumentController::sharedDocumentController().autosaveDocuments(); }},
        {"copyMagnets:", [](MorvaneAppDelegate& d, QObject*) { d.copyMagnets(); }},
        {"pasteMagnets:", [](MorvaneAppDelegate& d, QObject*) { d.pasteMagnets(); }},
        {"deleteMagnets:", [](MorvaneAppDelegate& d, QObject*) { d.deleteMagnets(); }},
        {"copyGraphicStyle:", [](MorvaneAppDelegate& d, QObject*) { d.copyGraphicStyle(); }},
        {"pasteGraphicStyle:", [](MorvaneAppDelegate& d, QObject*) { d.pasteGraphicStyle(); }},
    };
    return table;
}

} // namespace MorvaneAppDelegateCommandsDetail

void MorvaneAppDelegate::newMorvaneDocument()
{
    // Without the template picker a new document always starts from the default template (the
    // built-in blank one unless the user chose another).
    const bool useTemplate = KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(UseDocumentTemplateForNewDocuments);
    KMDocumentController::sharedDocumentController().newDocumentFromTemplate(useTemplate ? KMDocumentController::defaultTemplate() : QUrl());
}

bool MorvaneAppDelegate::respondsToAction(const QString& action) const
{
    return MorvaneAppDelegateCommandsDetail::actions().contains(action);
}

bool MorvaneAppDelegate::performAction(const QString& action, QObject* sender)
{
    return MorvaneAppDelegateCommandsDetail::actions().perform(*this, action, sender);
}

bool MorvaneAppDelegate::validateMenuItem(MenuItem& item)
{
    const QString action = item.action();
    const bool magnetAction = action == QLatin1String("copyMagnets:") || action == QLatin1String("deleteMagnets:")
                              || action == QLatin1String("pasteMagnets:");
    const bool styleAction = action == QLatin1String("copyGraphicStyle:") || action == QLatin1String("pasteGraphicStyle:");
    if (!magnetAction && !styleAction)
        return true;
    const QList<Graphic*> graphics = inspectableGraphics();
    if (magnetAction) {
        const bool magnetic = std::any_of(graphics.cbegin(), graphics.cend(),
                                          [](Graphic* graphic) { return dynamic_cast<KMMagneticGraphic*>(graphic) != nullptr; });
        if (action == QLatin1String("pasteMagnets:"))
            return magnetic && Pasteboard::generalPasteboard().availableTypeFromArray({MagnetPasteboardType}) == MagnetPasteboardType;
        return magnetic;
    }
    if (action == QLatin1String("copyGraphicStyle:"))
        return graphics.size() == 1;
    return !graphics.isEmpty() && Pasteboard::generalPasteboard().availableTypeFromArray({StylePasteboardType}) == StylePasteboardType;
}
