/*
 * Paints a template tile, with a frame while its container has it selected, and turns mouse
 * presses into either the tile's menu or an event left for the parent widget. The menu's actions
 * call back into the tile, which asks for its reference again at that moment and passes it on to
 * the document controller or the preferences. Selection is not stored here: each paint asks the
 * container for it.
 */
#include "stencils/KMSelectableTemplateView.h"

#include "stencils/KMResourceSelectionMatrix.h"
#include "stencils/KMResourceSelectionView.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/ResourceReference.h"

#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

KMSelectableTemplateView::KMSelectableTemplateView(QWidget* parent) : KMTemplateView(parent)
{
    setForUseInPicker(true);
}

bool KMSelectableTemplateView::isSelectedInContainer(const KMAbstractReferenceView* tile)
{
    // Only the direct parent is asked. A tile without a parent, or inside some other widget,
    // counts as not selected, because both casts then give null.
    QWidget* container = tile->parentWidget();
    if (const auto* matrix = dynamic_cast<const KMResourceSelectionMatrix*>(container))
        return matrix->selectedView() == tile;
    if (const auto* selection = dynamic_cast<const KMResourceSelectionView*>(container))
        return selection->selectedView() == tile;
    return false;
}

void KMSelectableTemplateView::drawContents(QPainter& painter)
{
    // The base paints first, so the frame ends up on top of the preview.
    KMTemplateView::drawContents(painter);
    if (!isSelectedInContainer())
        return;
    QPen frame(palette().color(QPalette::Active, QPalette::Highlight));
    frame.setWidthF(kSelectionLineWidth);
    frame.setJoinStyle(Qt::MiterJoin);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    // The line lies inside the image rectangle, as a framed rectangle does.
    const qreal half = kSelectionLineWidth / 2;
    painter.drawRect(imageRect().adjusted(half, half, -half, -half));
}

void KMSelectableTemplateView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // Accepting the event keeps it from travelling on to the parent widget, which would
        // otherwise receive the press.
        event->accept(); // no menu on the right button
        return;
    }
    // Control is the Meta key here (Command is Ctrl).
    if (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::MetaModifier)) {
        event->accept();
        popupContextMenu(event->globalPosition().toPoint());
        return;
    }
    event->ignore(); // the matrix selects and tracks
}

QMenu* KMSelectableTemplateView::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    ResourceReference* shown = reference();
    // Without a reference the menu comes back empty rather than null, so callers can use the
    // result unchecked.
    if (!shown)
        return menu;
    const QString title = shown->title();
    if (!shown->isInternal())
        QObject::connect(menu->addAction(KMLocalizedString(QStringLiteral("Edit %1")).arg(title)), &QAction::triggered, this,
                         [this] { editTemplate(Ref<ResourceReference>(reference())); });
    QObject::connect(menu->addAction(KMLocalizedString(QStringLiteral("Edit a copy of %1")).arg(title)), &QAction::triggered, this,
                     [this] { editCopy(); });
    QObject::connect(menu->addAction(KMLocalizedString(QStringLiteral("Use %1 for New Documents")).arg(title)),
                     &QAction::triggered, this, [this] { setDefaultTemplate(); });
    return menu;
}

void KMSelectableTemplateView::popupContextMenu(QPoint globalPosition)
{
    QMenu* menu = makeContextMenu(this);
    // popup() returns at once, while the menu is still open, so the menu has to delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void KMSelectableTemplateView::editTemplate(const Ref<ResourceReference>& shown)
{
    if (!shown)
        return;
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    // The application's own templates are never changed in place: they open as an untitled copy.
    if (shown->isInternal()) {
        controller.copyAndEditTemplate(shown);
        return;
    }
    // A null document, or one of another class, ends the edit here, before anything is noted as
    // recent.
    auto* opened = dynamic_cast<KMAbstractDocument*>(shown->document());
    if (!opened)
        return;
    opened->makeWindowControllers();
    opened->showWindows();
    controller.noteNewRecentDocumentURL(shown->location());
}

void KMSelectableTemplateView::editCopy()
{
    if (ResourceReference* shown = reference())
        KMDocumentController::sharedDocumentController().copyAndEditTemplate(Ref<ResourceReference>(shown));
}

void KMSelectableTemplateView::setDefaultTemplate()
{
    // Only the path: whether new documents use it stays the user's separate choice.
    if (ResourceReference* shown = reference())
        KFPreferenceWrapper::sharedPreferenceWrapper().setObject(shown->location().toLocalFile(), NewDocumentTemplateKey);
}
