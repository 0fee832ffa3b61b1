/*
 * Extends the Qt application with a catch around event delivery and with the services click
 * actions need. installClickActionServices hands two static functions to the link and workspace
 * code: one records the graphic being clicked, the other asks the user for permission. The
 * recorded graphic is a single weak reference shared by the whole program.
 */
#include "shell/KMApplication.h"

#include "shell/KytoMorvaneBundle.h"
#include "shell/MorvaneAppDelegate.h"

#include "graphics/Graphic.h"
#include "graphics/Link.h"

#include "AppKit/ApplicationStyle.h"
#include "AppKit/Workspace.h"
#include "KytoFoundation/KFWeakRef.h"

#include <QMessageBox>
#include <QPushButton>

#include <stdexcept>

namespace KMApplicationDetail {

KFWeakRef<Graphic>& clickedGraphicReference()
{
    // Created on first use, so it does not depend on the initialization order of other statics.
    static KFWeakRef<Graphic> clicked;
    return clicked;
}

} // namespace KMApplicationDetail

KMApplication::KMApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setStyle(new ApplicationStyle);
}

bool KMApplication::notify(QObject* receiver, QEvent* event)
{
    // Qt does not support exceptions travelling through its event loop, so they are stopped at
    // this point, where every event delivery passes. The event then counts as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& exception) {
        MorvaneAppDelegate::sharedDelegate().handleRunException(QString::fromUtf8(exception.what()));
    }
    return false;
}

bool KMApplication::hasDisplay()
{
    // One variable that is set and not empty is enough. Only the environment is read, so this can
    // be called before an application object exists.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void KMApplication::setClickedGraphic(Graphic* graphic)
{
    KMApplicationDetail::clickedGraphicReference() = graphic;
}

Graphic* KMApplication::clickedGraphic()
{
    return KMApplicationDetail::clickedGraphicReference().get();
}

bool KMApplication::askToOpenOrRun(const QString& subject)
{
    // The subject is cut to 500 characters so that a long script or address cannot stretch the box
    // beyond the screen.
    QMessageBox box(QMessageBox::Warning, KMLocalizedString(QStringLiteral("Click Action")),
                    KMLocalizedString(QStringLiteral("This action wants to open or run \u201c%1\u201d. Do you want to allow it?"))
                        .arg(subject.left(500)),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setInformativeText(KMLocalizedString(QStringLiteral("Only allow it when you trust the document it comes from.")));
    QPushButton* allow = box.addButton(KMLocalizedString(QStringLiteral("Allow")), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(KMLocalizedString(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    // Return pressed without reading must refuse, so Cancel is the default; only the Allow button
    // gives true.
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == allow;
}

void KMApplication::installClickActionServices()
{
    Link::setClickedGraphicRecorder(&KMApplication::setClickedGraphic);
    Workspace::sharedWorkspace().setConfirmation(&KMApplication::askToOpenOrRun);
}
