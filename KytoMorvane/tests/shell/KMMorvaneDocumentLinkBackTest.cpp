// A document edited for another application: Save sends the edit back and writes no file; a
// failed send keeps the changes; the client closing the link closes an unchanged document and
// offers to keep a changed one as an untitled document.
#include "ShellTestSupport.h"

#include "shell/KMDocumentController.h"

#include "LinkBack/LinkBack.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// Runs a linked document against a scripted client and checks both ends of the link. The
// connection keeps each pasteboard it is sent and counts the closes, and LinkedDocument attaches
// one to a document with a single canvas. The tests then save, or report that the client has gone,
// and compare the document's state with what the connection recorded.
class ScriptedConnection : public KMLinkBackConnection {
public:
    QString sourceName() const override { return QStringLiteral("Figure 1"); }
    QString sourceApplicationName() const override { return QStringLiteral("Writer"); }
    bool sendEdit(const QVariantMap& pasteboard, KMError* error) override
    {
        // Appended before the accepts check, so a refused send is recorded too: the list counts
        // attempts, not successes.
        sent.append(pasteboard);
        if (!accepts)
            return setError(error, KMError(KMErrorDomain, 1, QStringLiteral("The client has quit.")));
        return true;
    }
    void closeLink() override { ++closed; }

    bool accepts = true;
    QList<QVariantMap> sent;
    int closed = 0;
};

struct LinkedDocument {
    LinkedDocument()
    {
        document = documentWithCanvases(1);
        connection = makeRef<ScriptedConnection>();
        document->setLinkBack(connection);
    }
    Ref<KMMorvaneDocument> document;
    // A second reference beside the document's own, so the counters can still be read after the
    // document has dropped its link.
    Ref<ScriptedConnection> connection;
};

} // namespace

TEST(KMMorvaneDocumentLinkBack, SaveSendsTheEditAndWritesNoFile)
{
    // Taken before the document exists, so the comparison at the end covers its creation as well
    // as the save.
    const QStringList homeBefore = QDir(homeFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    LinkedDocument linked;
    EXPECT_EQ(linked.document->displayName(), QStringLiteral("LinkBack from Figure 1 (Writer)"));
    renameCanvas(linked.document->models().first().get(), QStringLiteral("Edited"));
    ASSERT_TRUE(linked.document->isDocumentEdited());
    ASSERT_TRUE(linked.document->saveDocument());
    // An assertion that stops the test, because the lines below call first(), which needs a
    // non-empty list.
    ASSERT_EQ(linked.connection->sent.size(), 1);
    const QVariantMap drawing = linked.connection->sent.first().value(KMMorvaneDocument::GraphicPasteboardType).toMap();
    EXPECT_EQ(drawing.value(QStringLiteral("GraphicsList")).toList().size(), 2);
    // The client keeps the edited drawing as the item's LinkBack properties, to edit it again.
    EXPECT_EQ(linked.connection->sent.first().value(LinkBackPboardType).toMap().value(LinkBack::ApplicationDataKey).toMap(), drawing);
    EXPECT_TRUE(linked.connection->sent.first().value(KMMorvaneDocument::PDFPasteboardType).toByteArray().startsWith("%PDF"));
    EXPECT_FALSE(linked.document->isDocumentEdited());
    EXPECT_TRUE(linked.document->fileURL().isEmpty());
    EXPECT_EQ(QDir(homeFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), homeBefore);
}

TEST(KMMorvaneDocumentLinkBack, FailedSendKeepsTheChangesAndOffersToKeepThem)
{
    LinkedDocument linked;
    linked.connection->accepts = false;
    renameCanvas(linked.document->models().first().get(), QStringLiteral("Edited"));
    QString asked;
    KMMorvaneDocument::setLinkClosedQuestion([&](const KMMorvaneDocument&, const QString& title, const QString&) {
        asked = title;
        return true; // Make Untitled
    });
    EXPECT_FALSE(linked.document->saveDocument());
    // The question is static, shared by all documents, and its lambda holds a reference to the
    // local asked. It must be cleared before this test returns.
    KMMorvaneDocument::setLinkClosedQuestion({});
    EXPECT_TRUE(linked.document->isDocumentEdited());
    // The failed save itself ends the link: it is closed once, the question is asked, and the
    // answer true leaves an open, still edited document without a link or a LinkBack title.
    EXPECT_EQ(linked.connection->closed, 1);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("Writer has closed the connection")));
    EXPECT_EQ(linked.document->linkBack(), nullptr);
    EXPECT_FALSE(linked.document->displayName().contains(QStringLiteral("LinkBack from")));
    EXPECT_TRUE(KMDocumentController::sharedDocumentController().documents().contains(linked.document));
    linked.document->close();
}

TEST(KMMorvaneDocumentLinkBack, ClientClosingAnUnchangedDocumentClosesItWithoutAQuestion)
{
    LinkedDocument linked;
    // Gives the document a window controller to lose, so the empty list checked at the end means
    // something.
    linked.document->addWindowController(std::make_unique<PlainWindowController>());
    bool asked = false;
    // The assignment both records the call and answers true, the choice that keeps the document.
    KMMorvaneDocument::setLinkClosedQuestion([&](const KMMorvaneDocument&, const QString&, const QString&) { return asked = true; });
    linked.document->remoteConnectionDidClose(linked.connection.get());
    KMMorvaneDocument::setLinkClosedQuestion({});
    EXPECT_FALSE(asked);
    EXPECT_TRUE(linked.document->isClosed());
    EXPECT_TRUE(linked.document->windowControllers().isEmpty());
}
