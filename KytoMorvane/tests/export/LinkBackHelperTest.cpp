// The live-link server as another program meets it: a client process (Python, speaking the
// channel's framed property lists) asks for a drawing to be edited, gets the edit back when the
// document is saved, reuses its document on a second request, and gets an answer to a malformed
// request; a client of another user is refused.
#include "export/LinkBackHelper.h"

#include "ShellTestSupport.h"

#include "Foundation/PropertyList.h"
#include "LinkBack/LinkBack.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/RefList.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "shell/KMDocumentController.h"
#include "shell/KMMorvaneDocument.h"
#include "text/TextArea.h"
#include "tools/PasteboardHelper.h"

#include "LinkBackTestPeer.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using TestSupport::spinUntil;

namespace {

// A client in a process of its own. It reads one command a line from its input and prints one
// JSON line for each answer it reads:
//   connect [uid]        connects (after becoming uid, when given)
//   edit KEY B64PLIST     sends an edit request whose data is the property list
//   raw B64               sends bytes as they are
//   send B64PLIST         sends a message given whole
//   read                  prints the next message, or {"closed": true} when the server closed
const char* const kClientScript = R"PY(
import base64, json, os, plistlib, socket, struct, sys
path = sys.argv[1]
s = None
def reply(obj):
    def plain(o):
        if isinstance(o, bytes): return {"bytes": len(o)}
        if isinstance(o, dict): return {k: plain(v) for k, v in o.items()}
        if isinstance(o, list): return [plain(v) for v in o]
        return o
    print(json.dumps(plain(obj)), flush=True)
def read_exact(n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk: return None
        data += chunk
    return data
def send(obj):
    body = plistlib.dumps(obj, fmt=plistlib.FMT_XML)
    s.sendall(struct.pack(">I", len(body)) + body)
for line in sys.stdin:
    words = line.split()
    if not words: continue
    try:
        if words[0] == "connect":
            if len(words) > 1:
                os.setgid(int(words[1])); os.setuid(int(words[1]))
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM); s.settimeout(20); s.connect(path)
            reply({"connected": True})
        elif words[0] == "edit":
            send({"Message": "Edit", "ItemKey": words[1], "SourceName": "Report.odt", "SourceApplication": "Writer",
                  "Data": plistlib.loads(base64.b64decode(words[2]))})
        elif words[0] == "send":
            send(plistlib.loads(base64.b64decode(words[1])))
        elif words[0] == "raw":
            s.sendall(base64.b64decode(words[1]))
        elif words[0] == "read":
            header = read_exact(4)
            body = read_exact(struct.unpack(">I", header)[0]) if header else None
            reply(plistlib.loads(body) if body else {"closed": True})
    except (OSError, socket.timeout) as error:
        reply({"error": str(error)})
)PY";

class ClientProcess {
public:
    explicit ClientProcess(const QString& socketPath)
    {
        m_process.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kClientScript), socketPath});
        m_started = m_process.waitForStarted(20000);
    }
    ~ClientProcess()
    {
        m_process.closeWriteChannel();
        spinUntil([this] { return m_process.state() == QProcess::NotRunning; });
    }
    bool started() const { return m_started; }
    void command(const QByteArray& line) { m_process.write(line + '\n'); }
    // The next answer, read while the event loop runs (the server lives in this process).
    QJsonObject answer()
    {
        spinUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; });
        const QByteArray line = m_process.readLine();
        if (line.isEmpty())
            ADD_FAILURE() << "the client said nothing: " << m_process.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(line).object();
    }
    void edit(const QString& key, const QVariantMap& data)
    {
        command("edit " + key.toUtf8() + ' ' + PropertyList::writeXML(data).toBase64());
    }

private:
    QProcess m_process;
    bool m_started = false;
};

// The serving program with its runtime folder of its own.
struct Serving {
    QTemporaryDir runtime;
    QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    QString socketPath;

    Serving()
    {
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        KMError error;
        EXPECT_TRUE(LinkBackHelper::controllerStartRunning(&error)) << error.displayString().toStdString();
        socketPath = LinkBack::socketPathForServerName(LinkBackHelper::ServerName);
        KMMorvaneDocument::setLinkClosedQuestion([](const KMMorvaneDocument&, const QString&, const QString&) { return false; });
    }
    ~Serving()
    {
        // Clients that went away are let go of before the server stops.
        spinUntil([] { return LinkBackServer::servedClientCount() == 0; });
        LinkBackHelper::controllerWillEnd();
        KMMorvaneDocument::setLinkClosedQuestion({});
        qputenv("XDG_RUNTIME_DIR", previousRuntime);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A drawing as a copy puts it on the clipboard: count shapes on a canvas of another document,
// each with the text given.
QVariantMap drawingData(int count, const QRectF& first = QRectF(10, 10, 60, 40), const QString& text = {})
{
    Ref<KMMorvaneDocument> source = KMMorvaneDocument::create();
    KMModel* canvas = source->models().first().get();
    QList<Graphic*> graphics;
    for (int i = 0; i < count; ++i) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(first.translated(i * 70, 0));
        if (!text.isEmpty())
            shape->textArea()->setContents(text);
        canvas->addGraphicToLayerIndex(shape, 0);
        graphics.append(shape.get());
    }
    return LinkBack::linkBackDataWithServerName(LinkBackHelper::ServerName,
                                                PasteboardHelper::propertyListDictionaryForGraphics(graphics, canvas, std::nullopt, 1.0f, nullptr));
}

KMMorvaneDocument* documentFor(const char* itemKey)
{
    LinkBackHelper* helper = LinkBackHelper::runningHelper();
    return helper ? helper->documentForItemKey(QString::fromLatin1(itemKey)) : nullptr;
}

} // namespace

TEST(LinkBackHelper, ARequestOpensTheDrawingCentredAndSavingSendsItBack)
{
    Serving serving;
    ClientProcess client(serving.socketPath);
    ASSERT_TRUE(client.started());
    client.command("connect");
    ASSERT_TRUE(client.answer().value(QStringLiteral("connected")).toBool());

    KMMorvaneDocument* opened = nullptr;
    client.edit(QStringLiteral("item-1"), drawingData(2));
    ASSERT_TRUE(spinUntil([&] { return (opened = documentFor("item-1")) != nullptr; }));
    KMModel* canvas = opened->models().first().get();
    ASSERT_EQ(canvas->graphics().size(), 2);
    // Two shapes of 60 × 40, 10 apart, drawn (shadows too) in the middle of a one-page canvas.
    const QRectF drawn = KMModel::drawingBoundsForGraphics({canvas->graphics().at(0).get(), canvas->graphics().at(1).get()});
    const QSizeF page = canvas->pageSize();
    EXPECT_EQ(canvas->canvasSize(), page);
    EXPECT_NEAR(drawn.center().x(), page.width() / 2, 1.0);
    EXPECT_NEAR(drawn.center().y(), page.height() / 2, 1.0);
    EXPECT_TRUE(canvas->autoAdjustCanvasSize());
    EXPECT_FALSE(opened->undoManager()->canUndo());
    EXPECT_FALSE(opened->isDocumentEdited());
    EXPECT_TRUE(opened->displayName().contains(QStringLiteral("Report.odt"))) << opened->displayName().toStdString();
    EXPECT_TRUE(opened->displayName().contains(QStringLiteral("Writer")));
    EXPECT_FALSE(opened->windowControllers().isEmpty());

    // An edit, saved: the graphics go back to the client.
    canvas->graphics().first()->setBounds(QRectF(0, 0, 30, 30));
    ASSERT_TRUE(opened->saveDocument());
    client.command("read");
    const QJsonObject edit = client.answer();
    EXPECT_EQ(edit.value(QStringLiteral("Message")).toString(), QStringLiteral("SendEdit"));
    EXPECT_EQ(edit.value(QStringLiteral("ItemKey")).toString(), QStringLiteral("item-1"));
    const QJsonObject pasteboard = edit.value(QStringLiteral("Pasteboard")).toObject();
    EXPECT_EQ(pasteboard.value(KMMorvaneDocument::GraphicPasteboardType).toObject().value(QStringLiteral("GraphicsList")).toArray().size(), 2)
        << QJsonDocument(edit).toJson().toStdString();
    EXPECT_EQ(pasteboard.value(LinkBackPboardType).toObject().value(QStringLiteral("ServerName")).toString(), LinkBackHelper::ServerName);

    // Asking again for the same item shows the same document, not reloaded.
    // (The answer to the nonsense below comes after the second request was handled.)
    client.edit(QStringLiteral("item-1"), drawingData(5));
    client.command("send " + PropertyList::writeXML(QVariantMap{{QStringLiteral("Message"), QStringLiteral("Nonsense")},
                                                                  {QStringLiteral("ItemKey"), QStringLiteral("item-1")}})
                                 .toBase64());
    client.command("read");
    EXPECT_EQ(client.answer().value(QStringLiteral("Message")).toString(), QStringLiteral("Error"));
    EXPECT_EQ(documentFor("item-1"), opened);
    EXPECT_EQ(canvas->graphics().size(), 2);

    // The client closes: the unedited document closes with it.
    client.command("send " + PropertyList::writeXML(QVariantMap{{QStringLiteral("Message"), QStringLiteral("Close")},
                                                                  {QStringLiteral("ItemKey"), QStringLiteral("item-1")}})
                                 .toBase64());
    ASSERT_TRUE(spinUntil([&] { return documentFor("item-1") == nullptr; }));
}

TEST(LinkBackHelper, MalformedRequestsAreAnsweredWithTheirReason)
{
    Serving serving;
    const struct {
        const char* name;
        QByteArray command;
    } cases[] = {
        {"data that is no dictionary",
         "send " + PropertyList::writeXML(QVariantMap{{QStringLiteral("Message"), QStringLiteral("Edit")},
                                                      {QStringLiteral("ItemKey"), QStringLiteral("k")},
                                                      {QStringLiteral("Data"), QVariantList{1, 2}}})
                       .toBase64()},
        {"no item", "send " + PropertyList::writeXML(QVariantMap{{QStringLiteral("Message"), QStringLiteral("Edit")}}).toBase64()},
        {"no drawing in the item",
         "send " + PropertyList::writeXML(QVariantMap{{QStringLiteral("Message"), QStringLiteral("Edit")},
                                                      {QStringLiteral("ItemKey"), QStringLiteral("k")},
                                                      {QStringLiteral("Data"), QVariantMap{{QStringLiteral("ServerName"), QStringLiteral("KytoMorvane")}}}})
                       .toBase64()},
        {"a frame that is no property list", "raw " + QByteArray("\x00\x00\x00\x05<plis", 9).toBase64()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientProcess client(serving.socketPath);
        ASSERT_TRUE(client.started());
        client.command("connect");
        ASSERT_TRUE(client.answer().value(QStringLiteral("connected")).toBool());
        client.command(c.command);
        client.command("read");
        const QJsonObject answer = client.answer();
        EXPECT_EQ(answer.value(QStringLiteral("Message")).toString(), QStringLiteral("Error")) << QJsonDocument(answer).toJson().toStdString();
        EXPECT_FALSE(answer.value(QStringLiteral("Reason")).toString().isEmpty());
    }
    EXPECT_EQ(documentFor("k"), nullptr);
}

TEST(LinkBackHelper, AClientOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a program run by the superuser can start a client as another user";
    Serving serving;
    // Even where the folder and socket were opened to everyone, the server checks who connects.
    ::chmod(QFile::encodeName(serving.runtime.path()).constData(), 0755);
    ::chmod(QFile::encodeName(serving.socketPath).constData(), 0777);
    ClientProcess client(serving.socketPath);
    ASSERT_TRUE(client.started());
    client.command("connect 65534");
    ASSERT_TRUE(client.answer().value(QStringLiteral("connected")).toBool());
    client.edit(QStringLiteral("foreign"), drawingData(1));
    client.command("read");
    const QJsonObject answer = client.answer();
    EXPECT_TRUE(answer.value(QStringLiteral("closed")).toBool() || answer.contains(QStringLiteral("error")))
        << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ(documentFor("foreign"), nullptr);
}

TEST(LinkBackHelper, DataWithoutLayersOrVersionLandsOnLayerZeroAndALargeDrawingKeepsItsSize)
{
    Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
    KMModel* canvas = document->models().first().get();
    const QSizeF page = canvas->pageSize();
    QVariantMap data = drawingData(3, QRectF(0, 0, page.width(), page.height() * 2)).value(LinkBack::ApplicationDataKey).toMap();
    data.remove(QStringLiteral("Layers"));
    data.remove(QStringLiteral("GraphDocumentVersion"));
    LinkBackHelper::loadLinkBackData(data, canvas);
    ASSERT_EQ(canvas->graphics().size(), 3);
    for (const Ref<Graphic>& graphic : canvas->graphics())
        EXPECT_EQ(graphic->layer(), canvas->layers().first().get());
    const QRectF drawn = KMModel::drawingBoundsForGraphics({canvas->graphics().at(0).get(), canvas->graphics().at(1).get(),
                                                            canvas->graphics().at(2).get()});
    EXPECT_EQ(canvas->canvasSize().height(), drawn.height());
    EXPECT_NEAR(drawn.y(), 0, 0.5);
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST(LinkBackHelper, TextsComeBackWithThePaddingOfTheVersionTheyWereCopiedIn)
{
    // A copy made here records its format version with the source document's information only;
    // data that names no version anywhere is from old files, whose texts had no padding.
    const quint32 current = Graphic::create<ShapedGraphic>()->textArea()->verticalPadding();
    ASSERT_NE(current, 0u);
    const struct {
        const char* name;
        bool versionRecorded;
        quint32 padding;
    } cases[] = {{"copied here", true, current}, {"no version anywhere", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap data = drawingData(1, QRectF(10, 10, 60, 40), QStringLiteral("Label")).value(LinkBack::ApplicationDataKey).toMap();
        ASSERT_FALSE(data.contains(QStringLiteral("GraphDocumentVersion")));
        if (!c.versionRecorded)
            data.remove(QStringLiteral("DocumentSettings"));
        Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
        KMModel* canvas = document->models().first().get();
        LinkBackHelper::loadLinkBackData(data, canvas);
        ASSERT_EQ(canvas->graphics().size(), 1);
        auto* shape = dynamic_cast<ShapedGraphic*>(canvas->graphics().first().get());
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->textArea()->verticalPadding(), c.padding);
    }
}

TEST(LinkBackHelper, ADrawingIsCentredOnWhatItsTextsDrawMeasuredOrNot)
{
    // A field of shapes whose texts are short inside it and long (running past their shapes,
    // above, below or both) along its edges. The request centres it without laying out the texts
    // that cannot reach past the rest; the same drawing pasted, every text measured and then
    // centred, lands on exactly the same bounds.
    const QString longText = QStringLiteral("A text far longer than its shape, wrapped to many lines that run past it");
    Ref<KMMorvaneDocument> source = KMMorvaneDocument::create();
    KMModel* sourceCanvas = source->models().first().get();
    QList<Graphic*> drawn;
    constexpr int kColumns = 8;
    constexpr int kRows = 6;
    for (int i = 0; i < kColumns * kRows; ++i) {
        const int row = i / kColumns;
        const int column = i % kColumns;
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(QRectF(column * 70 + 0.25, row * 50 + 0.5, 60, 40));
        const bool edge = row == 0 || row == kRows - 1 || column == 0 || column == kColumns - 1;
        shape->textArea()->setContents(edge && i % 3 == 0 ? longText : QStringLiteral("Shape %1").arg(i));
        shape->setTextPlacement(i % 3);
        sourceCanvas->addGraphicToLayerIndex(shape, 0);
        drawn.append(shape.get());
    }
    const QVariantMap data = PasteboardHelper::propertyListDictionaryForGraphics(drawn, sourceCanvas, std::nullopt, 1.0f, nullptr);

    Ref<KMMorvaneDocument> requested = KMMorvaneDocument::create();
    KMModel* canvas = requested->models().first().get();
    LinkBackHelper::loadLinkBackData(data, canvas);

    Ref<KMMorvaneDocument> pasted = KMMorvaneDocument::create();
    KMModel* reference = pasted->models().first().get();
    pasted->undoManager()->disableUndoRegistration();
    PasteboardHelper helper;
    helper.unloadFromPropertyList(data, pasted.get(), reference, false);
    KMLayer* layer = reference->layers().first().get();
    reference->insertGraphics(helper.graphics(), layer->graphicIndex(), layer);
    for (const Ref<Graphic>& graphic : reference->graphics())
        graphic->drawingBounds();
    const QRectF before = KMModel::drawingBoundsForGraphics(rawPointers(reference->graphics()));
    const QSizeF page = reference->pageSize();
    const QSizeF size(std::max(before.width(), page.width()), std::max(before.height(), page.height()));
    for (const Ref<Graphic>& graphic : reference->graphics())
        graphic->moveBy((size.width() - before.width()) * 0.5 - before.x(), (size.height() - before.height()) * 0.5 - before.y());

    ASSERT_EQ(canvas->graphics().size(), kColumns * kRows);
    EXPECT_EQ(KMModel::drawingBoundsForGraphics(rawPointers(canvas->graphics())),
              KMModel::drawingBoundsForGraphics(rawPointers(reference->graphics())));
    EXPECT_EQ(canvas->canvasSize(), size);
    QList<QRectF> got;
    QList<QRectF> expected;
    for (const Ref<Graphic>& graphic : canvas->graphics())
        got.append(graphic->bounds());
    for (const Ref<Graphic>& graphic : reference->graphics())
        expected.append(graphic->bounds());
    const auto byPlace = [](const QRectF& a, const QRectF& b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); };
    std::sort(got.begin(), got.end(), byPlace);
    std::sort(expected.begin(), expected.end(), byPlace);
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(requested->undoManager()->canUndo());
    EXPECT_FALSE(requested->isDocumentEdited());
}
