#pragma once
// The application's document: every drawing, stencil, template, diagram style and imported
// document the application opens or creates is one. It shows the canvas of a change when the
// change is undone, makes its document windows, says whether it reopens at the next launch, and
// serves a live link: a document opened to edit another application's graphic sends its content
// back instead of saving to disk.
#include "shell/KMAbstractDocument.h"

#include "shell/KMLinkBackConnection.h"

class KMMorvaneDocument : public KMAbstractDocument {
public:
    KMMorvaneDocument();
    ~KMMorvaneDocument() override;

    static Ref<KMMorvaneDocument> create() { return Ref<KMMorvaneDocument>::create(); }

    // The document window; null when it cannot be made.
    KMAbstractWindowController* makeNewWindowController() override;
    // Registers an undo step that brings the first window back to the canvas it shows now, so
    // that undoing a change shows where it happened.
    void prepareUndoToDisplayTheActiveDocument() override;
    // Yes once one of its windows has been loaded.
    bool shouldReopenAtNextLaunch() const override;

    // ---- Live link -------------------------------------------------------------------------
    KMLinkBackConnection* linkBack() const { return m_linkBack.get(); }
    void setLinkBack(const Ref<KMLinkBackConnection>& connection);
    // "LinkBack from <item> (<application>)" while linked.
    QString displayName() const override;
    // While linked, Save and Save As send the edit back and write no file.
    bool saveDocument() override;
    bool saveDocumentAs() override;
    // Sends the first canvas's graphics (and a PDF of it) to the client. Only a send the client
    // took marks the document saved; a failed send closes the link and keeps the changes.
    bool sendLinkEdit();
    // The client closed the link: an unchanged document closes; a changed one asks whether to
    // keep the changes as an untitled document or close without them.
    void remoteConnectionDidClose(KMLinkBackConnection* connection);
    void close() override;

    // The question of a closed link with unsaved changes: true for "Make Untitled".
    using LinkClosedQuestion = std::function<bool(const KMMorvaneDocument&, const QString& title, const QString& message)>;
    static void setLinkClosedQuestion(LinkClosedQuestion question);

    // The pasteboard type of the application's graphics.
    static const QString GraphicPasteboardType; // "KytoMorvane Graphic Format"
    static const QString PDFPasteboardType;     // "PDF"

private:
    Ref<KMLinkBackConnection> m_linkBack;
};
