// Click actions: every kind written into a file and read back with its targets resolved, damaged
// payloads refused with a reported error, and following an action through a window, with the
// user's confirmation guarding everything that reaches outside the document.
#include "NativeDocumentTestSupport.h"

#include "archiving/PropertyListImportContext.h"
#include "graphics/Link.h"
#include "graphics/LinkWindowController.h"
#include "images/FileReference.h"
#include "images/ImageReference.h"

#include "AppKit/Workspace.h"
#include "Foundation/PropertyList.h"
#include "Graphics/Image.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace LinkTestDetail {

using NativeDocumentTest::shapeAt;

// What a window was asked to do by followed actions.
class RecordingWindow : public LinkWindowController {
public:
    QUrl linkBaseURL() const override { return base; }
    // Keeps just the pointer, so the link that owns the jump must still exist when a test looks at
    // it.
    void performJump(DocumentJump* jump) override { jumps.append(jump); }
    void performHideShowLayers(LayersActionLink* layers) override { layerActions.append(layers); }
    // Stores the message text alone, which lets tests compare plain strings.
    void displayError(const QVariantMap& error) override { errors.append(error.value(LinkScriptErrorMessageKey).toString()); }

    // Empty unless a test sets it, and a relative address then has nothing to be resolved against.
    QUrl base;
    QList<DocumentJump*> jumps;
    QList<LayersActionLink*> layerActions;
    QStringList errors;
};

// A script engine that knows one statement, "beep".
class BeepScripts : public LinkScriptRunner {
public:
    // Surrounding blanks are ignored. Success gives the bytes "compiled:beep"; any other source
    // fills in the error, which must not be null, and returns no value.
    std::optional<QByteArray> compile(const QString& source, QVariantMap* error) override
    {
        if (source.trimmed() == QLatin1String("beep"))
            return QByteArray("compiled:beep");
        error->insert(LinkScriptErrorMessageKey, QStringLiteral("Expected end of line"));
        return std::nullopt;
    }
    // Succeeds for any input and records it, so the length of executed is the number of runs.
    bool execute(const QByteArray& compiled, QVariantMap*) override
    {
        executed.append(compiled);
        return true;
    }
    // Skips the nine characters of "compiled:", which turns "compiled:beep" back into "beep".
    QString sourceOfScript(const QByteArray& compiled) override { return QString::fromUtf8(compiled.mid(9)); }
    QList<QByteArray> executed;
};

// The desktop and the user, scripted: what was opened, what was asked, and the answer.
struct ScriptedDesktop {
    // The handlers go into the one shared workspace and refer to this object, so they must be
    // taken out again before it is gone. Returning true reports a successful opening.
    explicit ScriptedDesktop(bool agree) : agrees(agree)
    {
        Workspace& w = Workspace::sharedWorkspace();
        w.setOpenHandler([this](const QString& path) { opened.append(path); return true; });
        // Files and addresses end up in the same list. Addresses are stored fully encoded, so a
        // blank shows as %20.
        w.setURLHandler([this](const QUrl& url) { opened.append(url.toString(QUrl::FullyEncoded)); return true; });
        w.setConfirmation([this](const QString& subject) { asked.append(subject); return agrees; });
        w.setBeepHandler([this] { ++beeps; });
        Link::setClickedGraphicRecorder([this](Graphic* g) { clicked.append(g); });
    }
    // Puts back empty handlers so that nothing reaches a destroyed object or leaks into the next
    // test. The script runner is cleared here too, although the tests install it themselves.
    ~ScriptedDesktop()
    {
        Workspace& w = Workspace::sharedWorkspace();
        w.setOpenHandler({});
        w.setURLHandler({});
        w.setConfirmation({});
        w.setBeepHandler({});
        Link::setClickedGraphicRecorder({});
        Link::setScriptRunner(nullptr);
    }
    // The answer given to every question in this test.
    bool agrees;
    QStringList opened;
    QStringList asked;
    QList<Graphic*> clicked;
    int beeps = 0;
};

// A document of two canvases, the first with two layers, the second showing a master canvas.
struct LinkDocument {
    LinkDocument()
    {
        document->setClock(fixedClock);
        // Setup is kept out of the undo history, so canUndo() and undo() in a test concern just
        // what the test itself did.
        document->undoManager()->disableUndoRegistration();
        first = document->models().first().get();
        first->addLayerAtIndex(1);
        second = document->addModel().get();
        target = shapeAt(second, QRectF(40, 40, 20, 20), QStringLiteral("target")).get();
        master = document->addMasterModel().get();
        second->addMasterModel(master);
        document->undoManager()->enableUndoRegistration();
    }
    // Adds a shape carrying the link without leaving an undo action. An empty link is accepted and
    // gives a plain shape. The canvas owns the result, so the pointer is good for as long as the
    // shape stays in the document.
    Graphic* withLink(KMModel* canvas, const Ref<Link>& link)
    {
        UndoManager* undo = document->undoManager();
        undo->disableUndoRegistration();
        // Shapes stand side by side, 20 wide with gaps of 10: on an empty canvas the first starts
        // at x = 10, the second at 40 and the third at 70.
        const Ref<ShapedGraphic> shape = shapeAt(canvas, QRectF(10 + 30 * canvas->graphics().size(), 10, 20, 20));
        shape->setLink(link);
        undo->enableUndoRegistration();
        return shape.get();
    }
    // Written dates stay the same however long the test takes.
    static QDateTime fixedClock() { return QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC); }
    // Owns everything the raw pointers below refer to, so they are valid only while this fixture
    // lives.
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* first = nullptr;
    KMModel* second = nullptr;
    KMModel* master = nullptr;
    Graphic* target = nullptr;
};

QString writePicture(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(path);
    return path;
}

// Writes a shell script with a picture's extension, so a check that looks at the name alone would
// let it through. The tests never run it; the desktop's handlers merely record paths.
QString writeProgram(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("run.png"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("#!/bin/sh\nrm -rf \"$HOME\"\n");
    // Adds the owner's execute permission to those the file already has.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Reads with a fresh import context each time, so the errors are those of this one link and
// replace what the list held. The result is null when the payload is refused.
Ref<Link> readLink(const QVariantMap& dictionary, QList<KMError>* errors = nullptr)
{
    const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    Ref<Link> link = Link::linkWithPropertyList(dictionary, context.get());
    if (errors)
        *errors = context->errors();
    return link;
}

} // namespace LinkTestDetail

using namespace LinkTestDetail;

// Puts ten links on the first canvas and one on the master canvas, saves, reads into a second
// document and compares. The whole dictionaries are compared first, then each link, because equal
// output alone would not show that targets point into the reopened document.
TEST(Link, EveryKindOpensFromAFileWithItsTargetsResolved)
{
    LinkDocument f;
    QTemporaryDir dir;
    const QString picture = writePicture(dir);
    // Creates one item for each layer in the list; the types set below are looked for again after
    // reading.
    const Ref<LayersActionLink> layers = makeRef<LayersActionLink>(f.first->combinedLayers());
    layers->layers().at(0)->setType(LayerActionItem::Hide);
    layers->layers().at(1)->setType(LayerActionItem::Toggle);
    f.withLink(f.first, Link::createWithURLString(QStringLiteral("https://example.org/a b")));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. Two control bytes and six letters make 8.
    f.withLink(f.first, Link::createWithScript(QByteArray("\x00\x01opaque", 8)));
    f.withLink(f.first, Link::createWithScriptSource(QStringLiteral("beep")));
    f.withLink(f.first, Link::createWithDocumentJump(DocumentJump::createWithSelectedGraphic(f.target)));
    f.withLink(f.first, Link::createWithDocumentJump(DocumentJump::createWithViewPoint({15, 25}, f.second)));
    f.withLink(f.first, Link::createWithDocumentJump(DocumentJump::createWithZoomRect({10, 20, 300, 100}, f.second)));
    // The next-canvas jump is a single shared object, which is why it is compared by address after
    // reading.
    f.withLink(f.first, Link::createWithDocumentJump(Ref<DocumentJump>(DocumentJump::nextModelJump())));
    f.withLink(f.first, Link::createWithDocumentJump(DocumentJump::createWithModel(f.second)));
    f.withLink(f.first, Link::createWithFileReference(FileReference::createWithPath(picture)));
    f.withLink(f.first, Link::createWithLayersActionLink(layers));
    f.withLink(f.master, Link::createWithDocumentJump(DocumentJump::createWithModel(f.second)));

    const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("links.morvane")));
    KMError error;
    ASSERT_TRUE(f.document->writeToURL(url, GraphDocument::FormatTypeName, &error)) << qPrintable(error.displayString());
    const Ref<GraphDocument> reopened = makeRef<GraphDocument>();
    // Both documents use the same clock, so the dates they write cannot make the dictionaries
    // differ.
    reopened->setClock(LinkDocument::fixedClock);
    ASSERT_TRUE(reopened->readFromURL(url, GraphDocument::FormatTypeName, &error)) << qPrintable(error.displayString());
    const QVariantMap written = f.document->dictionaryForDocument();
    const QVariantMap rewritten = reopened->dictionaryForDocument();
    EXPECT_EQ(rewritten, written) << PropertyList::writeXML(rewritten).toStdString() << "\n----\n" << PropertyList::writeXML(written).toStdString();

    KMModel* first = reopened->models().at(0).get();
    KMModel* second = reopened->models().at(1).get();
    QList<Link*> links;
    for (const Ref<Graphic>& g : first->graphics())
        links.prepend(g->link()); // the front-most graphic is the last one added
    // Stops here if a link was lost, since the checks below use fixed indexes in the order the
    // links were added.
    ASSERT_EQ(links.size(), 10);
    EXPECT_EQ(links[0]->url(), QStringLiteral("https://example.org/a b"));
    EXPECT_EQ(links[1]->script(), QByteArray("\x00\x01opaque", 8));
    EXPECT_EQ(links[2]->scriptSource(), QStringLiteral("beep"));
    ASSERT_NE(links[3]->documentJump(), nullptr);
    EXPECT_EQ(links[3]->documentJump()->model(), second);
    ASSERT_NE(links[3]->documentJump()->graphic(), nullptr);
    // The graphic must belong to the reopened second canvas, which shows that the jump was
    // resolved anew and not merely stored.
    EXPECT_EQ(links[3]->documentJump()->graphic()->model(), second);
    EXPECT_EQ(links[4]->documentJump()->centerPoint(), QPointF(15, 25));
    EXPECT_EQ(links[4]->documentJump()->model(), second);
    EXPECT_EQ(links[5]->documentJump()->zoomRect(), QRectF(10, 20, 300, 100));
    EXPECT_EQ(links[6]->documentJump(), DocumentJump::nextModelJump());
    EXPECT_EQ(links[7]->documentJump()->type(), DocumentJump::ArbitraryModel);
    EXPECT_EQ(links[7]->documentJump()->model(), second);
    EXPECT_EQ(links[8]->fullPath(), picture);
    ASSERT_NE(links[9]->layersActionLink(), nullptr);
    const QList<Ref<LayerActionItem>>& items = links[9]->layersActionLink()->layers();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->type(), LayerActionItem::Hide);
    // Layers are compared by address with those of the reopened canvas, so a layer that merely
    // looks the same would not do.
    EXPECT_EQ(items[0]->layer(), first->combinedLayers().at(0).get());
    EXPECT_EQ(items[1]->type(), LayerActionItem::Toggle);
    EXPECT_EQ(items[1]->layer(), first->combinedLayers().at(1).get());
    // A master canvas's jumps resolve against the same canvas list.
    ASSERT_EQ(reopened->masterModels().size(), 1);
    const QList<Ref<Graphic>> onMaster = reopened->masterModels().first()->graphics();
    ASSERT_EQ(onMaster.size(), 1);
    ASSERT_NE(onMaster.first()->link()->documentJump(), nullptr);
    EXPECT_EQ(onMaster.first()->link()->documentJump()->model(), second);
}

// Each case holds one payload of the wrong kind and expects no link and exactly one error naming
// the key. A dictionary without any known key is different: it also gives no link, but nothing is
// reported. When several payloads are present the choice does not follow the map's sorted keys,
// since url wins over scriptSource.
TEST(Link, DamagedPayloadsAreRefusedWithAReportedError)
{
    const struct {
        const char* name;
        QVariantMap dictionary;
        QString error; // empty: none reported
    } cases[] = {
        {"no payload", {{"other", 1}}, {}},
        {"address of the wrong type", {{"url", 42}}, "Couldn't load the click action (url) on graphic"},
        {"compiled script as text", {{"compiledScript", "tell"}}, "Couldn't load compiled script on graphic"},
        {"empty compiled script", {{"compiledScript", QByteArray()}}, "Couldn't load compiled script on graphic"},
        {"script of the wrong type", {{"scriptSource", QVariantList{}}}, "Couldn't load the click action (scriptSource) on graphic"},
        {"jump not a dictionary", {{"documentJump", "next"}}, "Couldn't load the click action (documentJump) on graphic"},
        {"layers not a dictionary", {{"layersActionLink", 3}}, "Couldn't load the click action (layersActionLink) on graphic"},
        {"file not a dictionary", {{"fileReference", "/etc/passwd"}}, "Couldn't load the click action (fileReference) on graphic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<KMError> errors;
        EXPECT_EQ(readLink(c.dictionary, &errors), nullptr);
        // Checked first, because first() below needs a list that is not empty.
        ASSERT_EQ(errors.size(), c.error.isEmpty() ? 0 : 1);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(errors.first().localizedDescription(), c.error);
        }
    }
    // The first payload key in the reading order decides.
    EXPECT_EQ(readLink({{"scriptSource", "beep"}, {"url", "https://example.org"}})->linkType(), Link::URL);
}

// Reading and resolving are separate steps. A jump is read without knowing the canvases, so odd
// values still give a link; restoreArchivedJump() then matches the stored indexes against the
// canvas list, and a jump that finds no target is no longer returned by the link.
TEST(Link, HostileJumpsAndLayerItemsResolveToNothing)
{
    LinkDocument f;
    const QList<Ref<KMModel>> canvases = f.document->models();
    // Out-of-range and absurd indexes leave the jump without target: it is then stale.
    for (const QVariantMap& jump : {QVariantMap{{"Type", 1}, {"Graphic", -3}, {"Worksheet", 1}},
                                    QVariantMap{{"Type", 6}, {"Worksheet", qint64(1) << 40}},
                                    QVariantMap{{"Type", 2}, {"Point", "{nan, 1e999}"}, {"Worksheet", "x"}},
                                    QVariantMap{{"Type", 99}, {"Worksheet", 0}}}) {
        // Reading must succeed even for these values; the failure is expected only when the
        // targets are resolved.
        const Ref<Link> link = readLink({{"documentJump", jump}});
        ASSERT_NE(link, nullptr);
        link->documentJump()->restoreArchivedJump(canvases);
        EXPECT_EQ(link->documentJump(), nullptr);
        // A stale jump is written as an empty dictionary, so none of the bad indexes gets back
        // into a file.
        EXPECT_EQ(link->propertyListRepresentation(nullptr), (QVariantMap{{"documentJump", QVariantMap()}}));
    }
    // An old jump without a type is a view point on the canvas it names.
    const Ref<Link> old = readLink({{"documentJump", QVariantMap{{"Rect", "{{10, 20}, {0, 0}}"}, {"Worksheet", 1}}}});
    old->documentJump()->restoreArchivedJump(canvases);
    ASSERT_NE(old->documentJump(), nullptr);
    EXPECT_EQ(old->documentJump()->type(), DocumentJump::ViewPoint);
    // The archived rectangle has no size, so it comes down to its origin, (10, 20).
    EXPECT_EQ(old->documentJump()->centerPoint(), QPointF(10, 20));
    EXPECT_EQ(old->documentJump()->model(), f.second);
    // A next-canvas jump is the shared one whatever else it holds.
    EXPECT_EQ(readLink({{"documentJump", QVariantMap{{"Type", 5}, {"Worksheet", 7}}}})->documentJump(), DocumentJump::nextModelJump());

    // Layer items naming no layer the canvas has end up doing nothing.
    const Ref<Link> layers = readLink({{"layersActionLink", QVariantMap{{"ActionItems", QVariantList{
        1, QVariantMap{{"Type", 3}, {"Layer", "zz"}}, QVariantMap{{"Type", 2}, {"Combined-Layer", 4000000000LL}},
        QVariantMap{{"Type", 1}}}}}}});
    ASSERT_NE(layers->layersActionLink(), nullptr);
    const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    context->beginModelImport({}, nullptr);
    // Items can name a layer by either of two keys, so both tables are supplied: the canvas's own
    // layers and the combined ones.
    context->setLayersByIndex(f.first->layers(), false);
    context->setLayersByIndex(f.first->combinedLayers(), true);
    layers->layersActionLink()->restoreArchivedLayerActionLink(context.get());
    // Of the four entries the bare number 1 is dropped, as it is not a dictionary. The other three
    // are kept without a layer, which leaves the action undefined.
    EXPECT_EQ(layers->layersActionLink()->layers().size(), 3);
    EXPECT_FALSE(layers->layersActionLink()->isDefined());
}

TEST(Link, UpdatingWithLayersFollowsTheirOrderAndKeepsTheirActions)
{
    LinkDocument f;
    // A copy taken before the new layer is added, so order[0] and order[1] go on naming the two
    // original layers.
    QList<Ref<KMLayer>> order = f.first->layers();
    LayersActionLink action(order);
    action.layers().at(0)->setType(LayerActionItem::Show);
    action.layers().at(1)->setType(LayerActionItem::Hide);
    const Ref<KMLayer> added = f.first->addLayerAtIndex(0);
    // Actions follow their layer and not their position: Hide was set on the second item and now
    // comes first, Show moves to the end, and the new layer between them starts with None.
    action.updateWithLayers({order[1], added, order[0]});
    ASSERT_EQ(action.layers().size(), 3);
    EXPECT_EQ(action.layers()[0]->layer(), order[1].get());
    EXPECT_EQ(action.layers()[0]->type(), LayerActionItem::Hide);
    EXPECT_EQ(action.layers()[1]->layer(), added.get());
    EXPECT_EQ(action.layers()[1]->type(), LayerActionItem::None);
    EXPECT_EQ(action.layers()[2]->type(), LayerActionItem::Show);
    // Layers left out of the list lose their items. What remains has no action, so the whole link
    // counts as undefined.
    action.updateWithLayers({added});
    EXPECT_FALSE(action.isDefined());
}

TEST(Link, LayerActionsShowHideAndToggleWithUndo)
{
    LinkDocument f;
    KMLayer* front = f.first->layers().at(0).get();
    KMLayer* back = f.first->layers().at(1).get();
    // Hidden without registration, so that undoing the action brings back this hidden state and
    // not the visible one before it.
    f.document->undoManager()->disableUndoRegistration();
    back->setIsVisible(false);
    f.document->undoManager()->enableUndoRegistration();
    LayersActionLink action(f.first->layers());
    action.layers().at(0)->setType(LayerActionItem::Hide);
    action.layers().at(1)->setType(LayerActionItem::Toggle);
    UndoManager* undo = f.document->undoManager();
    // Gathers both layer changes in one group, so that a single undo reverses them.
    undo->beginUndoGrouping();
    action.performAction();
    undo->endUndoGrouping();
    EXPECT_FALSE(front->isVisible());
    // Toggle turns the hidden layer visible, while Hide turns the visible one off.
    EXPECT_TRUE(back->isVisible());
    undo->undo();
    EXPECT_TRUE(front->isVisible());
    EXPECT_FALSE(back->isVisible());
}

TEST(Link, FollowingWaitsForTheEventLoopAndRecordsTheClickedGraphic)
{
    ScriptedDesktop desktop(true);
    LinkDocument f;
    Graphic* g = f.withLink(f.first, Link::createWithDocumentJump(DocumentJump::createWithModel(f.second)));
    RecordingWindow window;
    g->link()->followLinkForGraphic(g, &window);
    // The call returns before the window is asked to do anything, whereas the clicked graphic is
    // recorded at once.
    EXPECT_TRUE(window.jumps.isEmpty());
    EXPECT_EQ(desktop.clicked, QList<Graphic*>{g});
    // Runs the event loop until the jump arrives. The limit of 5 seconds makes a jump that never
    // comes fail the assertion below instead of hanging the test.
    for (QDeadlineTimer limit(5000); window.jumps.isEmpty() && !limit.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(window.jumps.size(), 1);
    EXPECT_EQ(window.jumps.first()->model(), f.second);
    // Once the action has run, null is recorded, so no graphic counts as clicked any longer.
    EXPECT_EQ(desktop.clicked.last(), nullptr);

    // A window that closes before the action runs is not called.
    auto closing = std::make_unique<RecordingWindow>();
    g->link()->followLinkForGraphic(g, closing.get());
    // Destroys the window while its action is still waiting; the action must notice this and not
    // call it.
    closing.reset();
    // Follows the link again on a living window, which gives the loop below something to wait for.
    // The count then reaches 2: one jump from before and this one.
    g->link()->followLinkForGraphic(g, &window);
    for (QDeadlineTimer limit(5000); window.jumps.size() < 2 && !limit.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(window.jumps.size(), 2);
}

// Cases that should open without a question have agree set to false, so an unexpected question
// would stop them. Cases that must be refused whatever the user says have it set to true, so the
// refusal cannot come from the answer. Only the ssh address depends on the reply.
TEST(Link, AddressesAndFilesOpenOnlyWithinTheirChecks)
{
    QTemporaryDir dir;
    const QString picture = writePicture(dir);
    const QString program = writeProgram(dir);
    const struct {
        const char* name;
        Ref<Link> link;
        QUrl base;
        bool agree;
        QString opened; // empty: nothing
        bool asks;
        bool beeps;
    } cases[] = {
        {"web address", Link::createWithURLString("https://example.org/a b"), {}, false, "https://example.org/a%20b", false, false},
        {"mail address", Link::createWithURLString("mailto:ops@example.org"), {}, false, "mailto:ops@example.org", false, false},
        {"relative address", Link::createWithURLString("notes/plan.html"), QUrl("https://example.org/docs/d.morvane"), false, "https://example.org/docs/notes/plan.html", false, false},
        {"other scheme refused", Link::createWithURLString("ssh://host/"), {}, false, {}, true, true},
        {"other scheme agreed", Link::createWithURLString("ssh://host/"), {}, true, "ssh://host/", true, false},
        {"relative without base", Link::createWithURLString("plan.html"), {}, true, {}, false, true},
        {"empty address", Link::createWithURLString("  "), {}, true, {}, false, true},
        {"picture by address", Link::createWithURL(QUrl::fromLocalFile(picture)), {}, false, picture, false, false},
        {"program by address", Link::createWithURL(QUrl::fromLocalFile(program)), {}, true, {}, false, true},
        {"picture file", Link::createWithFileReference(FileReference::createWithPath(picture)), {}, false, picture, false, false},
        {"program file", Link::createWithFileReference(FileReference::createWithPath(program)), {}, true, {}, false, true},
        {"missing file", Link::createWithFileReference(FileReference::createWithPath(dir.filePath("gone.png"))), {}, true, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDesktop desktop(c.agree);
        RecordingWindow window;
        window.base = c.base;
        // Calls the delayed step directly, without the event loop, so the results can be checked
        // straight away.
        c.link->delayedFollowLinkInController(&window, nullptr);
        // Comparing the whole list also catches a target that was opened twice. Local pictures are
        // recorded as plain paths even when the link holds a file address, and a relative address
        // replaces the last part of the base: docs/d.morvane becomes docs/notes/plan.html.
        EXPECT_EQ(desktop.opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
        EXPECT_EQ(desktop.asked.size(), c.asks ? 1 : 0);
        // One beep stands for every case that opens nothing, whether it was refused by a check or
        // by the user.
        EXPECT_EQ(desktop.beeps, c.beeps ? 1 : 0);
    }
}

TEST(Link, ScriptsRunOnlyWithAnEngineAndTheUsersLeave)
{
    LinkDocument f;
    {
        ScriptedDesktop desktop(true);
        RecordingWindow window;
        Graphic* g = f.withLink(f.first, Link::createWithScriptSource(QStringLiteral("beep")));
        g->link()->delayedFollowLinkInController(&window, g);
        // The missing engine is reported before any question is put, so the user is not asked
        // about a script that could not run.
        EXPECT_EQ(window.errors, QStringList{"Scripts cannot run: no script engine is installed."});
        EXPECT_TRUE(desktop.asked.isEmpty());
    }
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "agreed" : "refused");
        ScriptedDesktop desktop(agree);
        BeepScripts engine;
        Link::setScriptRunner(&engine);
        RecordingWindow window;
        Graphic* g = f.withLink(f.first, Link::createWithScriptSource(QStringLiteral("beep")));
        g->link()->delayedFollowLinkInController(&window, g);
        // The question shows the source text, so the user sees what would run and not the compiled
        // bytes.
        EXPECT_EQ(desktop.asked, QStringList{"beep"});
        EXPECT_EQ(engine.executed.size(), agree ? 1 : 0);
        // Once compiled, the action stays compiled.
        EXPECT_EQ(g->link()->linkType(), agree ? Link::CompiledScript : Link::ScriptSource);
        // The source is the same in both cases, but after agreement the link holds compiled bytes
        // and gets the text back through the engine.
        EXPECT_EQ(g->link()->scriptSource(), QStringLiteral("beep"));
    }
    ScriptedDesktop desktop(true);
    BeepScripts engine;
    Link::setScriptRunner(&engine);
    RecordingWindow window;
    Graphic* broken = f.withLink(f.first, Link::createWithScriptSource(QStringLiteral("beep twice")));
    // Followed twice to show that a failed compilation is not remembered: the source stays as it
    // was and the same error comes up each time.
    for (int i = 0; i < 2; ++i)
        broken->link()->delayedFollowLinkInController(&window, broken);
    EXPECT_EQ(window.errors, (QStringList{"Expected end of line", "Expected end of line"}));
    EXPECT_EQ(broken->link()->linkType(), Link::ScriptSource);
    EXPECT_TRUE(engine.executed.isEmpty());
}

TEST(Link, StaleJumpsAndEmptyLayerActionsLeaveTheirGraphic)
{
    ScriptedDesktop desktop(true);
    LinkDocument f;
    RecordingWindow window;
    Graphic* jump = f.withLink(f.first, Link::createWithDocumentJump(DocumentJump::createWithZoomRect({0, 0, 50, 50}, f.second)));
    // No item is given a type, so this action has nothing to do for any layer.
    Graphic* layers = f.withLink(f.first, Link::createWithLayersActionLink(makeRef<LayersActionLink>(f.first->layers())));
    // Deleting the canvas takes away the jump's target while the link itself stays on its graphic.
    f.document->deleteModel(f.second);
    EXPECT_EQ(jump->link()->propertyListRepresentation(nullptr), (QVariantMap{{"documentJump", QVariantMap()}}));
    // Following a link that has become useless removes it from its graphic, and the window hears
    // nothing of it.
    for (Graphic* g : {jump, layers})
        g->link()->delayedFollowLinkInController(&window, g);
    EXPECT_EQ(jump->link(), nullptr);
    EXPECT_EQ(layers->link(), nullptr);
    EXPECT_TRUE(window.jumps.isEmpty());
    EXPECT_TRUE(window.layerActions.isEmpty());
}

TEST(Link, StrippingScriptsReachesMasterCanvasesWithoutUndo)
{
    LinkDocument f;
    Graphic* onMaster = f.withLink(f.master, Link::createWithScriptSource(QStringLiteral("beep")));
    // Asked while the master canvas holds the only script, so true can come from nowhere else.
    EXPECT_TRUE(f.document->containsAppleScript());
    Graphic* onCanvas = f.withLink(f.second, Link::createWithScript(QByteArray("compiled")));
    Graphic* kept = f.withLink(f.first, Link::createWithURLString(QStringLiteral("https://example.org")));
    f.document->stripAppleScript();
    EXPECT_FALSE(f.document->containsAppleScript());
    EXPECT_EQ(onMaster->link(), nullptr);
    EXPECT_EQ(onCanvas->link(), nullptr);
    EXPECT_NE(kept->link(), nullptr);
    // Stripping registers no undo action, so the scripts cannot be brought back that way.
    EXPECT_FALSE(f.document->undoManager()->canUndo());
}

TEST(Link, TheDocumentThatHoldsAFileReferenceIsFoundByItsTopLevelGraphics)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("linked.png"));
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(picture));
    LinkDocument f;
    const Ref<FileReference> opened = FileReference::createWithPath(picture);
    // Creating a reference is not enough; the document must use it somewhere.
    EXPECT_FALSE(f.document->containsFileReference(opened.get()));
    f.withLink(f.master, Link::createWithFileReference(opened));
    EXPECT_TRUE(f.document->containsFileReference(opened.get())) << "a click action on a master canvas";

    // A linked image counts as the image fill of a top-level graphic, not inside a group.
    const Ref<ImageReference> linked = f.document->addImage(Image::imageWithContentsOfFile(picture), picture, true);
    // The image was added as linked, so it must carry a file reference; the checks below would
    // otherwise ask about null.
    ASSERT_TRUE(linked && linked->fileReference());
    // An empty link gives a shape without a click action, so just the image fill can account for
    // the reference.
    auto* filled = dynamic_cast<ShapedGraphic*>(f.withLink(f.first, {}));
    ASSERT_NE(filled, nullptr);
    filled->setImageReference(linked);
    EXPECT_TRUE(f.document->containsFileReference(linked->fileReference()));
    auto* partner = f.withLink(f.first, {});
    // Grouping moves the filled shape below the top level. It still has its image, yet the
    // document no longer reports the reference.
    Group::groupGraphics({filled, partner});
    EXPECT_FALSE(f.document->containsFileReference(linked->fileReference()));
    EXPECT_FALSE(f.document->containsFileReference(nullptr));
}
