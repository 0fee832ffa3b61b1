/*
 * Drives KMImportFilter from registration to the finished document, with a scripted reader in
 * place of a real one. A Registrations object fills the process-wide tables with types and
 * classes, scripted() fetches a filter for a type, and a DocumentControllerDouble stands in for
 * the application's open documents. The tests then check which target a filter settles on, where
 * the imported canvas ends up, what kind of document results and how errors come back. One test
 * loads a real plug-in module instead, and the last covers the XML check, which needs none of
 * this.
 */
#include "DocumentControllerDouble.h"
#include "SolidGraphicTestSupport.h"

#include "document/KMImportFilter.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "lines/LineGraphic.h"

#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFBundleRegistry.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ImportFilterTests {

using SolidTest::ScopedDefault;

// A reader whose panel answers from the test and whose read can be made to fail or raise.
class ScriptedImporter : public KMImportFilter {
public:
    // The answer false plays a user who cancels; the counter lets a test prove that no panel came
    // up.
    bool runModalPanel() override
    {
        ++panelsShown;
        return panelAnswer;
    }
    bool readFromFileWithError(KMError* error) override
    {
        ++reads;
        // Sampled during the read because the batch is closed again by the time the caller gets
        // its document. The model is tested first, as a read may be called without one.
        batchOpenWhileReading = model() && model()->isAccumlatingGraphicChanges();
        // Raising comes before the ordinary failure, so a test that sets both flags would see the
        // exception.
        if (raise)
            throw std::runtime_error("the reader broke");
        if (fail)
            return setError(error, KMError(KMErrorDomain, 4, QStringLiteral("failed")));
        return true;
    }
    bool panelAnswer = true;
    bool raise = false;
    bool fail = false;
    int panelsShown = 0;
    int reads = 0;
    bool batchOpenWhileReading = false;
};

// Behaves exactly like its base; its separate type lets a dynamic_cast tell which registration was
// chosen.
class OtherImporter : public ScriptedImporter {};

// Registers both importer classes for the life of one test. The tables are global, so they are
// cleared at the start as well as at the end, and nothing left by an earlier test can change the
// result.
struct Registrations {
    Registrations()
    {
        KMImportFilter::resetRegistrations();
        KFBundledClass::registerClass("ScriptedImporter", [] { return Ref<KFObject>(new ScriptedImporter); });
        KFBundledClass::registerClass("OtherImporter", [] { return Ref<KFObject>(new OtherImporter); });
    }
    // Runs before the bundles member is destroyed, so the type registrations are gone while their
    // bundles are still alive.
    ~Registrations()
    {
        KMImportFilter::resetRegistrations();
        KFBundledClass::unregisterClass("ScriptedImporter");
        KFBundledClass::unregisterClass("OtherImporter");
    }
    // Builds the description a plug-in would supply: a "types" map keyed by type name, where each
    // entry repeats the name and lists the one extension "x".
    static QVariantMap types(const QStringList& names)
    {
        QVariantMap types;
        for (const QString& name : names)
            types.insert(name, QVariantMap{{"name", name}, {"extensions", QStringList{"x"}}});
        return {{"types", types}};
    }
    // The class name also names the bundle and the registered item. A type name already registered
    // by an earlier call is taken over by this one.
    void add(const QString& className, const QStringList& typeNames)
    {
        Ref<KFPluginBundle> bundle = KFPluginBundle::builtInBundle(className, {});
        // registerItemName is handed a bare pointer, so this list holds a reference for as long as
        // the fixture lives.
        bundles << bundle;
        KMImportFilter::registerItemName(className, bundle.get(), types(typeNames));
    }
    QList<Ref<KFPluginBundle>> bundles;
};

// The cast also accepts an OtherImporter, which derives from ScriptedImporter. The tests below
// count panels from zero for each filter they fetch, so they rely on getting a fresh one per call.
Ref<ScriptedImporter> scripted(const QString& type = "Graph")
{
    return dynamicRefCast<ScriptedImporter>(KMImportFilter::importFilterForType(type));
}

TEST(ImportFilter, LaterRegistrationOfATypeWinsAndUnknownTypesHaveNoFilter)
{
    Registrations r;
    r.add("ScriptedImporter", {"Graph", "Outline"});
    // "Outline" is now claimed twice and "Graph" once: the second claim wins for "Outline", leaves
    // "Graph" alone and does not list the type twice.
    r.add("OtherImporter", {"Outline"});
    Ref<KMImportFilter> graph = KMImportFilter::importFilterForType("Graph");
    Ref<KMImportFilter> outline = KMImportFilter::importFilterForType("Outline");
    ASSERT_TRUE(graph && outline);
    EXPECT_FALSE(dynamic_cast<OtherImporter*>(graph.get()));
    EXPECT_TRUE(dynamic_cast<OtherImporter*>(outline.get()));
    EXPECT_EQ(outline->typeToBeOpened(), "Outline");
    EXPECT_FALSE(KMImportFilter::importFilterForType("Nothing"));
    EXPECT_EQ(KMImportFilter::registeredTypes(), QStringList({"Graph", "Outline"}));
}

TEST(ImportFilter, APlugInModuleIsLoadedOnlyWhenItsTypeIsFirstAskedFor)
{
    KMImportFilter::resetRegistrations();
    KFBundleRegistry registry;
    registry.addRegistrant(KMImportFilter::RegistrantName,
                           [](const QString& name, KFPluginBundle* bundle, const QVariantMap& description) {
                               KMImportFilter::registerItemName(name, bundle, description);
                           });
    // The folder that does not exist adds no bundle and does not stop the scan, so exactly one is
    // found.
    const auto bundles = registry.scanFolders({MORVANE_TEST_PLUGINS, "/nonexistent/plugins"});
    ASSERT_EQ(bundles.size(), 1);
    // The type is known from the bundle's description alone; neither this question nor the scan
    // may load the module or register its class.
    EXPECT_TRUE(KMImportFilter::canImportType("TestListType"));
    EXPECT_FALSE(bundles[0]->isLoaded());
    EXPECT_FALSE(KFBundledClass::isClassRegistered("TestListImporter"));

    QTemporaryDir dir;
    const QString path = dir.filePath("graph.tlist");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two items and a connection from a to b, which become the two shapes and one line expected
    // below.
    file.write("a\nb\na->b\n");
    file.close();

    DocumentControllerDouble controller; // no document open: a new one is made, no panel
    Ref<KMImportFilter> filter = KMImportFilter::importFilterForType("TestListType");
    ASSERT_TRUE(filter);
    EXPECT_TRUE(bundles[0]->isLoaded());
    KMError error;
    Ref<GraphDocument> document = filter->newDocumentFromLocation(QUrl::fromLocalFile(path), &error);
    ASSERT_TRUE(document) << error.displayString().toStdString();
    EXPECT_EQ(controller.untitledMade, 1);
    EXPECT_EQ(document->fileType(), GraphDocument::FormatTypeName);
    // The result is a new document in the native format, so it must not point at the imported
    // file, where a save could overwrite it.
    EXPECT_TRUE(document->fileURL().isEmpty());
    KMModel* canvas = document->models().constFirst().get();
    const QList<Ref<Graphic>> graphics = canvas->graphics();
    ASSERT_EQ(graphics.size(), 3);
    // Lines lie behind the other graphics (index 0 is the front-most).
    auto* line = dynamic_cast<LineGraphic*>(graphics.last().get());
    ASSERT_TRUE(line);
    const QSet<Graphic*> shapes{graphics[0].get(), graphics[1].get()};
    // Compared as sets, so the test does not depend on which shape is in front or which end of the
    // line meets which shape.
    EXPECT_EQ(QSet<Graphic*>({line->tail()->target(), line->head()->target()}), shapes);
    // The connected line is routed between its shapes (50 pt wide, 100 pt apart), so it draws.
    const QRectF span = line->bounds();
    // The gap between the shapes runs from 50 to 100; half a point of slack is allowed at each
    // end.
    EXPECT_LE(span.left(), 50.5) << span.left();
    EXPECT_GE(span.right(), 99.5) << span.right();
    KMImportFilter::resetRegistrations();
}

TEST(ImportFilter, SettlesTheTargetFromSettingsThePanelOrTheOpenDocuments)
{
    Registrations r;
    r.add("ScriptedImporter", {"Graph"});
    DocumentControllerDouble controller;
    CanvasTest::CanvasFixture f;
    const QUrl url = QUrl::fromLocalFile("/tmp/graph.gv");

    // One row per way of settling the target. A null settings pointer (0) and settings without a
    // target (4) are different cases: the second also forbids interaction, so with a document open
    // it must fail instead of showing the panel.
    struct Case {
        const char* name;
        bool documentOpen;
        int settings; // 0 none, 1 canvas target, 2 document target, 3 bad target, 4 no target
        bool interact;
        bool panelAnswer;
        bool importNewCanvas;
        int expectedTarget;
        int expectedPanels;
        QString errorDomain;
        int errorCode;
    };
    const Case cases[] = {
        {"nothing open, nothing said", false, 0, true, true, false, KMImportFilter::TargetNewDocument, 0, {}, 0},
        {"a document open: the panel, preset to a new document", true, 0, true, true, false,
         KMImportFilter::TargetNewDocument, 1, {}, 0},
        {"a document open: the panel, preset to a new canvas", true, 0, true, true, true,
         KMImportFilter::TargetNewCanvas, 1, {}, 0},
        {"the panel cancelled", true, 0, true, false, false, KMImportFilter::TargetNewDocument, 1,
         NSOSStatusErrorDomain, kImportUserCanceled},
        {"a canvas target", true, 1, true, true, false, KMImportFilter::TargetGivenCanvas, 0, {}, 0},
        {"a document target", true, 2, true, true, false, KMImportFilter::TargetNewCanvas, 0, {}, 0},
        {"a bad target", true, 3, true, true, false, KMImportFilter::TargetNotSettled, 0, KMErrorDomain, 2},
        {"no target, no interaction, a document open", true, 4, false, true, false,
         KMImportFilter::TargetNotSettled, 0, NSOSStatusErrorDomain, kImportUserInteractionNotAllowed},
        {"no target, no interaction, nothing open", false, 4, false, true, false,
         KMImportFilter::TargetNewDocument, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the default that presets the panel, so the two panel rows differ in nothing else
        // and end in a new document or a new canvas.
        ScopedDefault newCanvas(KMImportFilter::ImportNewCanvasKey, c.importNewCanvas);
        controller.current = c.documentOpen ? Ref<GraphDocument>(f.document) : Ref<GraphDocument>();
        Ref<ScriptedImporter> filter = scripted();
        filter->panelAnswer = c.panelAnswer;
        KMImportSettings settings;
        settings.interact = c.interact;
        // Kinds 1 to 3 carry a target; kind 4 passes settings that say they have none.
        settings.hasTarget = c.settings >= 1 && c.settings <= 3;
        if (c.settings == 1)
            settings.target = f.canvas;
        else if (c.settings == 2)
            settings.target = f.document;
        else if (c.settings == 3)
            settings.target = CanvasTest::box();
        KMError error;
        const bool settled = filter->setupForURL(url, c.settings ? &settings : nullptr, &error);
        // A row without an error domain is a success, and then the error object must also stay
        // untouched, with domain empty and code 0.
        EXPECT_EQ(settled, c.errorDomain.isEmpty());
        // Checked on failure too: a cancelled panel leaves the preset choice in place, while a bad
        // or forbidden target leaves it unsettled.
        EXPECT_EQ(filter->targetChoice(), c.expectedTarget);
        EXPECT_EQ(filter->panelsShown, c.expectedPanels);
        EXPECT_EQ(error.domain(), c.errorDomain);
        EXPECT_EQ(error.code(), c.errorCode);
        if (c.settings == 3) {
            EXPECT_EQ(error.localizedDescription(), "Bad target for file import");
        }
        // A given canvas becomes the filter's model during set-up, before anything is read.
        if (c.settings == 1) {
            EXPECT_EQ(filter->model(), f.canvas.get());
        }
    }
}

TEST(ImportFilter, ANewCanvasGoesRightAfterTheShownOneAndIsShown)
{
    Registrations r;
    r.add("ScriptedImporter", {"Graph"});
    DocumentControllerDouble controller;
    CanvasTest::CanvasFixture f;
    // A second canvas is needed to tell "right after the shown one" from "at the end": the new one
    // must take index 1 and push this one to index 2.
    Ref<KMModel> second = f.document->addModel();
    controller.current = f.document;
    controller.shown = f.canvas.get();
    Ref<ScriptedImporter> filter = scripted();
    KMImportSettings settings;
    settings.hasTarget = true;
    // Naming the document as target asks for a new canvas in it, so the same document must come
    // back, not a new one.
    settings.target = f.document;
    KMError error;
    Ref<GraphDocument> document = filter->newDocumentFromLocation(QUrl::fromLocalFile("/tmp/g.gv"), &error, &settings);
    ASSERT_EQ(document.get(), f.document.get());
    ASSERT_EQ(f.document->models().size(), 3);
    EXPECT_EQ(f.document->models()[0], f.canvas);
    EXPECT_EQ(f.document->models()[2], second);
    EXPECT_EQ(filter->model(), f.document->models()[1].get());
    EXPECT_EQ(controller.displayed, filter->model());
    // Changes are batched during the read and the batch is closed once the import returns.
    EXPECT_TRUE(filter->batchOpenWhileReading);
    EXPECT_FALSE(filter->model()->isAccumlatingGraphicChanges());
}

TEST(ImportFilter, ImportedStencilsAndTemplatesBecomeTheirDocumentKinds)
{
    Registrations r;
    r.add("ScriptedImporter", {"Graph"});
    DocumentControllerDouble controller;
    const QUrl url = QUrl::fromLocalFile("/tmp/shapes.vsx");
    // The type set on the filter decides the result. A stencil stays tied to its file and is
    // read-only, whereas a template or an ordinary graph becomes an editable document without a
    // URL.
    struct Case {
        QString type;
        QString documentType;
        bool readOnly;
        bool keepsURL;
    } cases[] = {
        {"VisioXMLStencilType", GraphDocument::StencilTypeName, true, true},
        {"VisioBinaryTemplateType", GraphDocument::TemplateTypeName, false, false},
        {"Graph", GraphDocument::FormatTypeName, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        Ref<ScriptedImporter> filter = scripted();
        filter->setFileType(c.type);
        // The error pointer may be null when the caller does not want the details.
        Ref<GraphDocument> document = filter->newDocumentFromLocation(url, nullptr);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->fileType(), c.documentType);
        EXPECT_EQ(document->readOnly(), c.readOnly);
        EXPECT_EQ(document->fileURL(), c.keepsURL ? url : QUrl());
    }
}

TEST(ImportFilter, AReaderThatFailsOrRaisesGivesAnErrorAndClosesTheBatch)
{
    Registrations r;
    r.add("ScriptedImporter", {"Graph"});
    DocumentControllerDouble controller;
    CanvasTest::CanvasFixture f;
    // Both ways of failing run against the same canvas, so a batch left open by the first would
    // also disturb the second.
    for (const bool raise : {false, true}) {
        Ref<ScriptedImporter> filter = scripted();
        filter->raise = raise;
        filter->fail = !raise;
        KMImportSettings settings;
        settings.hasTarget = true;
        settings.target = f.canvas;
        KMError error;
        EXPECT_FALSE(filter->newDocumentFromLocation(QUrl::fromLocalFile("/tmp/broken.gv"), &error, &settings));
        EXPECT_FALSE(f.canvas->isAccumlatingGraphicChanges());
        // An exception is turned into a general import error with code 2, naming the file without
        // its folder and giving the exception's text as the reason. An error the reader sets
        // itself arrives unchanged, here with code 4.
        if (raise) {
            EXPECT_EQ(error.code(), 2);
            EXPECT_EQ(error.localizedDescription(), "Could not import file \"broken.gv\".");
            EXPECT_EQ(error.localizedFailureReason(), "the reader broke");
        } else {
            EXPECT_EQ(error.code(), 4);
        }
    }
    // The base class has no reader of its own.
    KMImportFilter base;
    EXPECT_THROW(base.readFromFileWithError(nullptr), KBException);
}

TEST(ImportFilter, PreCheckRejectsTruncatedXML)
{
    // The rows fix the limits of the check: at least ten bytes, and a closing > at the end once
    // trailing white space is skipped, which may not run to eleven bytes. Zero bytes are refused
    // in 8-bit text but accepted after a UTF-16 byte order mark. The explicit lengths keep the
    // embedded zeros, at which a plain C string would end.
    struct Case {
        const char* name;
        QByteArray data;
        bool passes;
    } cases[] = {
        {"ends in > and white space", "<plist></plist>  \n\r\n", true},
        {"ends in /", "<plist></plist /", false},
        {"nine bytes", "<a></a>  ", false},
        {"ten bytes", "<ab></ab> ", true},
        {"a zero byte in 8-bit text", QByteArray("<plist></plist>\0\0", 17), false},
        {"UTF-16 big endian", QByteArray("\xFE\xFF\x00<\x00p\x00>\x00\x0A", 10), true},
        {"more than ten bytes of white space", "<plist></plist>" + QByteArray(11, ' '), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMError error;
        EXPECT_EQ(preCheckXML(c.data, &error), c.passes);
        if (!c.passes) {
            // Every rejected row gives the same code and message, whatever the cause.
            EXPECT_EQ(error.code(), 3);
            EXPECT_EQ(error.localizedDescription(), "The file does not seem to contain a well-formed XML document.");
        }
    }
}

} // namespace ImportFilterTests
