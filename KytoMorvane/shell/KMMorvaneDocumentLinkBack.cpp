/*
 * Runs a document whose content belongs to a linked client. While a connection is set, both save
 * commands go to sendLinkEdit, which packs the first canvas in three formats and marks the
 * document saved only after a successful send. A failed send and a close by the client meet in
 * remoteConnectionDidClose, which closes the document or turns it into an untitled one. The member
 * m_linkBack decides which behaviour applies, so each path clears it before the document goes on
 * without a link.
 */
#include "shell/KMMorvaneDocument.h"

#include "drawing/KMGraphic2Image.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"
#include "tools/PasteboardHelper.h"

#include "Foundation/UndoManager.h"
#include "LinkBack/LinkBack.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include <QMessageBox>
#include <QPushButton>

const QString KMMorvaneDocument::GraphicPasteboardType = QStringLiteral("KytoMorvane Graphic Format");
const QString KMMorvaneDocument::PDFPasteboardType = QStringLiteral("PDF");

namespace KMMorvaneDocumentLinkBackDetail {

// Created on first use, so a question can be installed during static initialisation too. It starts
// empty, and then the message box is used.
KMMorvaneDocument::LinkClosedQuestion& linkClosedQuestion()
{
    static KMMorvaneDocument::LinkClosedQuestion question;
    return question;
}

bool askToMakeUntitled(const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Warning, QString(), title);
    box.setInformativeText(message);
    QPushButton* keep = box.addButton(KMLocalizedString(QStringLiteral("Make Untitled")), QMessageBox::AcceptRole);
    box.addButton(KMLocalizedString(QStringLiteral("Don\u2019t Save")), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.exec();
    // Any outcome but the default button counts as no, and the caller then closes the document
    // without its changes.
    return box.clickedButton() == keep;
}

} // namespace KMMorvaneDocumentLinkBackDetail

void KMMorvaneDocument::setLinkClosedQuestion(LinkClosedQuestion question)
{
    KMMorvaneDocumentLinkBackDetail::linkClosedQuestion() = std::move(question);
}

void KMMorvaneDocument::setLinkBack(const Ref<KMLinkBackConnection>& connection)
{
    m_linkBack = connection;
    // displayName depends on the link, so the titles must be refreshed after it is set or cleared.
    synchronizeWindowTitlesWithDocumentName();
}

QString KMMorvaneDocument::displayName() const
{
    // Both names are filled in by one call, so a "%2" inside the item's name stays as it is
    // instead of being replaced by the application's name.
    if (m_linkBack)
        return KMLocalizedString(QStringLiteral("LinkBack from %1 (%2)")).arg(m_linkBack->sourceName(), m_linkBack->sourceApplicationName());
    return KMAbstractDocument::displayName();
}

bool KMMorvaneDocument::saveDocument()
{
    return m_linkBack ? sendLinkEdit() : KMAbstractDocument::saveDocument();
}

bool KMMorvaneDocument::saveDocumentAs()
{
    return m_linkBack ? sendLinkEdit() : KMAbstractDocument::saveDocumentAs();
}

bool KMMorvaneDocument::sendLinkEdit()
{
    // With no link or no canvas nothing is sent, and the link and the edited state stay as they
    // are.
    if (!m_linkBack || models().isEmpty())
        return false;
    KMModel* canvas = models().first().get();
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : canvas->graphics())
        graphics.append(graphic.get());
    // The graphic format as a copy writes it, at one pixel a point, with neither background
    // colour nor colour profile; the same data as the item's LinkBack properties, so that the
    // client asks for the edited drawing, not the first one, when it is edited again.
    const QVariantMap drawing = PasteboardHelper::propertyListDictionaryForGraphics(graphics, canvas, std::nullopt, 1.0f, nullptr);
    KMError error;
    const QVariantMap pasteboard{
        {GraphicPasteboardType, drawing},
        {LinkBackPboardType, LinkBack::linkBackDataWithServerName(QStringLiteral("KytoMorvane"), drawing)},
        {PDFPasteboardType, KMGraphic2Image::PDFRepresentationOfModels({canvas}, false, true, false, false, 1.0, &error)},
    };
    // Handling a failed send can close this document and drop m_linkBack. The two local references
    // keep the document and the connection alive until the function returns.
    Ref<KMMorvaneDocument> alive(this);
    Ref<KMLinkBackConnection> connection = m_linkBack;
    if (!connection->sendEdit(pasteboard, &error)) {
        // The changes never reached the client: they stay unsaved here, and the closed link
        // offers to keep them as an untitled document.
        qWarning().noquote() << error.displayString();
        // Should closeLink already report the close to this document, the link is gone by the time
        // of the next call, which then returns at once. The user is therefore asked no more than
        // once.
        connection->closeLink();
        remoteConnectionDidClose(connection.get());
        return false;
    }
    // Reached only after the client took the edit; the failure branch returns earlier, with the
    // undo steps and the edited state untouched.
    clearUndo();
    markSaved();
    synchronizeWindowTitlesWithDocumentName();
    return true;
}

void KMMorvaneDocument::remoteConnectionDidClose(KMLinkBackConnection* connection)
{
    // Ignores a late or repeated notice: once the link is cleared or replaced, the reporting
    // connection no longer matches.
    if (!m_linkBack || m_linkBack.get() != connection)
        return;
    Ref<KMMorvaneDocument> alive(this); // until this handling ends
    // Everything has already reached the client, so there is nothing to ask about.
    if (!isDocumentEdited()) {
        close();
        return;
    }
    const QString application = m_linkBack->sourceApplicationName();
    const QString title = KMLocalizedString(QStringLiteral("%1 has closed the connection for this LinkBack attachment.  Do you want to keep the changes?"))
                              .arg(application);
    const QString message =
        KMLocalizedString(QStringLiteral("This document has modifications that cannot be saved because %1 has closed the connection to it or exited.  "
                                         "You may preserve your changes by making this document untitled and severing the link, or you may close "
                                         "this window and abandon your changes."))
            .arg(application);
    const LinkClosedQuestion& question = KMMorvaneDocumentLinkBackDetail::linkClosedQuestion();
    // An installed question replaces the message box completely, so this path can run without any
    // dialog.
    const bool makeUntitled = question ? question(*this, title, message) : KMMorvaneDocumentLinkBackDetail::askToMakeUntitled(title, message);
    if (makeUntitled) {
        // The link must go before the titles are refreshed, or displayName would still give the
        // LinkBack title. From here on, saving takes the ordinary path of the base class.
        m_linkBack.reset();
        KMDocumentController::sharedDocumentController().addDocument(Ref<KMAbstractDocument>(this));
        synchronizeWindowTitlesWithDocumentName();
    } else {
        close();
    }
}

void KMMorvaneDocument::close()
{
    // The member is emptied before closeLink runs. If closing the link calls back into
    // remoteConnectionDidClose, that finds no link and returns, so close is not entered a second
    // time from there.
    if (Ref<KMLinkBackConnection> connection = std::exchange(m_linkBack, {}))
        connection->closeLink();
    KMAbstractDocument::close();
}
