/*
 * Exercises reading native files, from property lists handed straight to a document up to files
 * and packages opened by location. The first group of tests loads a dictionary through an import
 * context and then inspects both: the document for its contents, the context for the version and
 * the errors collected on the way. The second group goes through readFromURL, where failures come
 * back in an error object and problems with single images go to a warning presenter. That
 * presenter and the application's bundle path are shared by all documents, so whoever sets them
 * has to put them back.
 */
#include "LineTestSupport.h"
#include "NativeFileTestSupport.h"
#include "PaintTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "document/KMLayerClone.h"
#include "document/NativeFileEnumerations.h"
#include "graphics/ShapedGraphic.h"
#include "lines/KMLabelConnection.h"

#include "AppKit/ParagraphStyle.h"
#include "Foundation/AttributedString.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFDataCompression.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace NativeFileTest;
using CanvasTest::titles;

namespace LoadingTest {

const QString kFormat = GraphDocument::FormatTypeName;

QVariantMap fixtureDictionary(const char* name)
{
    // A fixture that cannot be parsed is recorded as a non-fatal failure with the reader's own
    // message, and an empty map is returned, so the calling test continues and may report further
    // failures that follow from this one.
    const QByteArray bytes = fileContents(TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("nativefiles/") + name));
    KMError error;
    const std::optional<QVariantMap> dictionary = GraphDocument::dictionaryFromData(bytes, &error);
    EXPECT_TRUE(dictionary) << name << ": " << qPrintable(error.displayString());
    return dictionary.value_or(QVariantMap());
}

QStringList descriptions(const QList<KMError>& errors)
{
    QStringList list;
    for (const KMError& error : errors)
        list.append(error.localizedDescription());
    return list;
}

// Loads dictionary into a new document through its own context.
struct Loaded {
    // The members' default initializers run before the constructor body, so the document and the
    // context both exist when loading starts, even though they are declared below. The context is
    // kept afterwards because the tests read the version and the errors from it.
    explicit Loaded(const QVariantMap& dictionary)
    {
        document->loadPropertyListRepresentation(dictionary, context.get());
    }
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
};

// Collects the warnings shown while it lives.
class WarningRecorder {
public:
    WarningRecorder()
    {
        // The presenter belongs to the class, not to one document, and captures this recorder. The
        // destructor therefore clears it before the list goes away, and copying is deleted because
        // a copy would not be the object the presenter writes to.
        GraphDocument::setLoadWarningPresenter([this](const GraphDocument&, const GraphDocument::LoadWarning& warning) {
            warnings.append(warning);
        });
    }
    ~WarningRecorder() { GraphDocument::setLoadWarningPresenter({}); }
    WarningRecorder(const WarningRecorder&) = delete;
    WarningRecorder& operator=(const WarningRecorder&) = delete;
    QList<GraphDocument::LoadWarning> warnings;
};

// A canvas whose line carries a shape as its label, 8 points to the side of its middle; the
// stored offset is then reversed, as version 5 sometimes wrote it.
QVariantMap canvasWithReversedLabel(QPointF* labelCenter)
{
    // The dictionary comes from a real export and only the offset is altered, so the rest of the
    // canvas has the form the program writes.
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* canvas = document->models().first().get();
    Ref<LineGraphic> line = LineTest::line({{0, 0}, {100, 0}});
    canvas->addGraphicToLayerIndex(line, 0);
    Ref<ShapedGraphic> label = Graphic::create<ShapedGraphic>();
    label->reallySetBounds(QRectF(0, 0, 20, 10));
    canvas->addGraphicToLayerIndex(label, 0);
    // 0.5 is the middle of the line from (0, 0) to (100, 0), that is (50, 0). The offset is set
    // after the label is attached, and the centre is noted only then, since it is the position a
    // repaired file must reproduce.
    Ref<KMLabelConnection> connection = line->newLabelConnectionAtPosition(0.5f);
    label->setLabelConnection(connection);
    connection->setOffset(8);
    *labelCenter = label->center();
    Ref<PropertyListExportContext> context = makeRef<PropertyListExportContext>(document.get());
    QVariantMap dictionary = canvas->propertyListRepresentation(context.get());
    QVariantList graphics = dictionary.value("GraphicsList").toList();
    // The variants hold their maps and lists by value, so toMap() gives a copy. Each changed copy
    // has to be put back one level up: the offset into the "Line" map, that into the graphic, the
    // graphic into its list entry, and the list into the dictionary. Leaving out one step would
    // lose the change silently.
    for (QVariant& entry : graphics) {
        QVariantMap graphic = entry.toMap();
        // Graphics without a "Line" entry are not attached to a line and keep what was exported.
        if (!graphic.contains("Line"))
            continue;
        QVariantMap onLine = graphic.value("Line").toMap();
        onLine.insert("Offset", -8.0);
        graphic.insert("Line", onLine);
        entry = graphic;
    }
    dictionary.insert("GraphicsList", graphics);
    return dictionary;
}

} // namespace LoadingTest


// Version 5 wrote an empty master canvas into every file, kept the printing scale on the canvas
// and its print settings in a platform archive ("PageSetup"); the same file marked version 6
// keeps its master. Print settings come only from "PrintInfo", with the canvas scale folded in.
TEST(NativeFileLoading, AVersion5FileLoadsWithItsUpgrades)
{
    // The three dictionaries come from one fixture and differ only in the entry changed below, so
    // a difference in the results can be put down to that entry.
    const QVariantMap version5 = LoadingTest::fixtureDictionary("version5.plist");
    QVariantMap version6 = version5;
    version6.insert("GraphDocumentVersion", qint64(6));
    QVariantMap scaledTwice = version5;
    QVariantMap printInfo = version5.value("PrintInfo").toMap();
    // Numbers in the print settings are stored as a pair of type name and text. The factor of 1.5
    // is multiplied by the canvas scale of 2, which gives the 3 expected in the last case; the
    // other cases end at 2.
    printInfo.insert(NSPrintScalingFactor, QVariantList{"float", "1.5"});
    scaledTwice.insert("PrintInfo", printInfo);
    const struct {
        const char* name;
        QVariantMap dictionary;
        QStringList masters;
        bool labelsMayBeReversed;
        float scaling;
    } cases[] = {
        {"version 5", version5, {}, true, 2},
        {"version 6", version6, {"Master 1"}, false, 2},
        {"scaled print settings", scaledTwice, {}, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new document and a new context, so the version and the errors of one
        // load cannot carry over to the next.
        LoadingTest::Loaded loaded(c.dictionary);
        GraphDocument* document = loaded.document.get();
        EXPECT_EQ(CanvasTest::titles(document->masterModels()), c.masters);
        EXPECT_EQ(CanvasTest::titles(document->models()), QStringList{"Plan"}) << "the dictionary is the one canvas";
        EXPECT_EQ(document->models().first()->graphicCount(), 2);
        EXPECT_EQ(loaded.context->loadingVersion(), c.dictionary.value("GraphDocumentVersion").toInt());
        // The flag only says that offsets may be reversed, which holds for both version 5 cases
        // here. Whether a given label is turned round is decided label by label, as the next test
        // shows.
        EXPECT_EQ(loaded.context->labelOffsetsMayBeReversed(), c.labelsMayBeReversed);
        EXPECT_FLOAT_EQ(document->printInfo()->scalingFactor(), c.scaling);
        EXPECT_EQ(document->printInfo()->paperSize(), QSizeF(612, 1008)) << "from the property-list archive";
        EXPECT_FALSE(document->loadWasFromNewerVersion());
        EXPECT_TRUE(loaded.context->errors().isEmpty());
    }
}

// A label offset that version 5 stored reversed is turned round when that puts the label back
// where the file had it; files that recorded the application, and later versions, are trusted.
TEST(NativeFileLoading, Version5LabelOffsetsAreRepaired)
{
    QPointF saved;
    // All three cases start from this one canvas, whose stored offset is -8. The expected result
    // is thus 8 where the repair applies and -8 where the stored value is kept.
    const QVariantMap canvas = LoadingTest::canvasWithReversedLabel(&saved);
    const struct {
        const char* name;
        qint64 version;
        bool withApplicationVersion;
        float offset;
    } cases[] = {
        {"version 5", 5, false, 8},
        {"version 5 from a recorded application", 5, true, -8},
        {"version 6", 6, false, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap dictionary = canvas;
        // The canvas dictionary doubles as the document dictionary: with no "Sheets" list in it,
        // the document's own level is read as its single canvas.
        dictionary.insert("GraphDocumentVersion", c.version);
        if (c.withApplicationVersion)
            dictionary.insert("ApplicationVersion", QVariantList{"org.morvane", "1"});
        LoadingTest::Loaded loaded(dictionary);
        const QList<Ref<Graphic>> graphics = loaded.document->models().first()->graphics();
        SolidGraphic* label = nullptr;
        for (const Ref<Graphic>& g : graphics)
            if (auto* solid = dynamic_cast<SolidGraphic*>(g.get()); solid && solid->labelConnection())
                label = solid;
        ASSERT_TRUE(label);
        // Exact comparison is fine here, since 8 and -8 are represented exactly as floats; the
        // centre below comes from a geometric calculation and gets a tolerance.
        EXPECT_EQ(label->labelConnection()->offset(), c.offset);
        // Only the repaired label has to be back at its saved centre. In the other cases the
        // reversed offset is kept, so the label lies on the other side of the line.
        if (c.offset > 0) {
            EXPECT_NEAR(label->center().x(), saved.x(), 1e-3);
            EXPECT_NEAR(label->center().y(), saved.y(), 1e-3);
        }
    }
}

// A file of a later version loads what it can and says so; its master canvas (empty, but
// version 6 or later) is kept and shown on the canvas that names it.
TEST(NativeFileLoading, ANewerVersionLoadsAndIsMarked)
{
    LoadingTest::Loaded loaded(LoadingTest::fixtureDictionary("version7.plist"));
    GraphDocument* document = loaded.document.get();
    EXPECT_TRUE(document->loadWasFromNewerVersion());
    EXPECT_EQ(CanvasTest::titles(document->models()), (QStringList{"First", "Second"}));
    ASSERT_EQ(CanvasTest::titles(document->masterModels()), QStringList{"Background"});
    // Compared by pointer: the master lists the first canvas as its only dependent, so the second
    // one does not show it.
    EXPECT_EQ(document->masterModels().first()->dependentModels(), QList<KMModel*>{document->models().first().get()});
    EXPECT_EQ(loaded.context->loadingVersion(), 7);
    EXPECT_FALSE(loaded.context->labelOffsetsMayBeReversed());
}

// Master canvases that no canvas shows would vanish at the next save: one with graphics is shown
// on the first canvas as the last, hidden and non-printing layer and its title marked; an empty
// one is left alone.
TEST(NativeFileLoading, AnOrphanedMasterWithGraphicsBecomesAHiddenLayerOfTheFirstCanvas)
{
    const QVariantMap graphic{{"Class", "Graphic"}, {"Bounds", "{{0, 0}, {10, 10}}"}, {"ID", 1}};
    // One master for each situation: "Used" is named by canvas "One", "Orphan" has a graphic but
    // nobody naming it, and "Empty" has neither graphics nor a user. Only the second should be
    // changed.
    const QVariantMap dictionary{
        {"MasterSheets", QVariantList{QVariantMap{{"SheetTitle", "Used"}, {"GraphicsList", QVariantList{graphic}}},
                                      QVariantMap{{"SheetTitle", "Orphan"}, {"GraphicsList", QVariantList{graphic}}},
                                      QVariantMap{{"SheetTitle", "Empty"}}}},
        {"Sheets", QVariantList{QVariantMap{{"SheetTitle", "One"}, {"MasterSheet", "Used"}}, QVariantMap{{"SheetTitle", "Two"}}}},
    };
    LoadingTest::Loaded loaded(dictionary);
    GraphDocument* document = loaded.document.get();
    // The asterisks are put in front of the rescued master's title only, and the order of the
    // masters stays as stored, which the index lookups below rely on.
    EXPECT_EQ(CanvasTest::titles(document->masterModels()), (QStringList{"Used", "**Orphan", "Empty"}));
    KMModel* first = document->models().first().get();
    const QList<Ref<KMLayer>>& layers = first->combinedLayers();
    // Three layers are the canvas's own, the clone of "Used" that the file asks for, and the added
    // clone of "Orphan", which comes last.
    ASSERT_EQ(layers.size(), 3);
    auto* shown = dynamic_cast<KMLayerClone*>(layers.last().get());
    ASSERT_TRUE(shown);
    // The clone must point at a layer of the second master itself, so the graphics stay in the
    // master and are not copied onto the canvas.
    EXPECT_EQ(shown->masterLayer()->model(), document->masterModels()[1].get());
    EXPECT_FALSE(shown->isVisible());
    EXPECT_FALSE(shown->isPrintable());
    EXPECT_TRUE(document->masterModels()[2]->dependentModels().isEmpty());
    EXPECT_TRUE(document->models()[1]->layerClones().isEmpty());
}

// The document keys set what they name; absent keys give the defaults of the format.
TEST(NativeFileLoading, DocumentKeysAndTheirDefaults)
{
    // Flags are given as "YES" or "NO" strings and once as a real boolean, and both forms must be
    // read. Most values are the opposite of the default, so a key that was ignored would show up.
    const QVariantMap full{
        {"GuidesVisible", "NO"}, {"GuidesLocked", "YES"}, {"SmartAlignmentGuidesActive", "NO"},
        {"SmartDistanceGuidesActive", "YES"}, {"MagnetsVisible", "YES"}, {"LinksVisible", "YES"},
        {"NotesVisible", "YES"}, {"OriginVisible", "YES"}, {"ReadOnly", "YES"}, {"PageBreaks", "NO"},
        {"UseEntirePage", true}, {"FileType", "package"}, {"saveQuickLookFiles", "NO"},
        {"Creator", "Ada"}, {"Modifier", "Grace"}, {"CreationDate", "2008-05-14 10:31:00 +0200"},
        {"ModificationDate", "not a date"}, {"UserInfo", QVariantMap{{"kMDItemKeywords", "plans"}}},
        {"WindowInfo", QVariantMap{{"Frame", "{{0, 0}, {800, 600}}"}}}, {"InterfaceInfo", QVariantMap{{"Sidebar", 1}}},
        {"ImageCounter", 12}};
    LoadingTest::Loaded loaded(full);
    GraphDocument* d = loaded.document.get();
    EXPECT_FALSE(d->showGuides());
    EXPECT_TRUE(d->lockGuides());
    EXPECT_FALSE(d->smartGuidesEnabled());
    EXPECT_TRUE(d->distanceGuidesEnabled());
    EXPECT_TRUE(d->magnetsVisible());
    EXPECT_TRUE(d->linksVisible());
    EXPECT_TRUE(d->notesVisible());
    EXPECT_TRUE(d->originVisible());
    EXPECT_TRUE(d->readOnly());
    EXPECT_FALSE(d->pageBreaksVisible());
    EXPECT_TRUE(d->useEntireImageablePageBounds());
    EXPECT_EQ(d->storedPreferredFileType(), GraphDocument::PackageFileType);
    EXPECT_FALSE(d->saveQuickLookFiles());
    EXPECT_EQ(d->creator(), QStringLiteral("Ada"));
    EXPECT_EQ(d->lastModifier(), QStringLiteral("Grace"));
    // 10:31 at an offset of two hours ahead is 08:31 UTC. Comparing in UTC keeps the check
    // independent of the time zone of the machine.
    EXPECT_EQ(d->creationDate().toUTC(), QDateTime(QDate(2008, 5, 14), QTime(8, 31), Qt::UTC));
    // Text that is not a date leaves the field null; it is not replaced by the current time.
    EXPECT_TRUE(d->lastModificationDate().isNull());
    EXPECT_EQ(d->userData(), full.value("UserInfo").toMap());
    EXPECT_EQ(d->models().first()->userData(), full.value("UserInfo").toMap()) << "one canvas shares the key";
    EXPECT_EQ(d->windowInfo(), full.value("WindowInfo").toMap());
    EXPECT_EQ(d->interfaceInfo(), full.value("InterfaceInfo").toMap());
    // The counter is taken from the file even though no images are stored, so numbers given out
    // before are not handed out again.
    EXPECT_EQ(d->imageCounter(), 12);
    EXPECT_EQ(d->undoManager(), nullptr) << "read-only";

    // An empty dictionary is a valid document: it yields one canvas, the default settings, no
    // unsaved changes and, unlike the read-only one above, an undo manager.
    LoadingTest::Loaded empty(QVariantMap{});
    GraphDocument* e = empty.document.get();
    EXPECT_TRUE(e->showGuides());
    EXPECT_TRUE(e->smartGuidesEnabled());
    EXPECT_TRUE(e->pageBreaksVisible());
    EXPECT_FALSE(e->readOnly());
    EXPECT_FALSE(e->useEntireImageablePageBounds());
    EXPECT_EQ(e->storedPreferredFileType(), GraphDocument::PreferenceFileType);
    EXPECT_TRUE(e->saveQuickLookFiles());
    EXPECT_TRUE(e->creationDate().isNull());
    EXPECT_EQ(e->models().size(), 1);
    EXPECT_FALSE(e->isDocumentEdited());
    EXPECT_FALSE(e->undoManager()->canUndo()) << "loading records no undo";
    EXPECT_TRUE(e->allowsNotifications());
}

// Inline images load with the IDs they were stored under; one that cannot be read is reported
// with its zero-based index, a linked one whose file is gone with the path it was looked for at.
TEST(NativeFileLoading, ImagesThatCannotBeLoadedAreReportedAndTheRestKept)
{
    QTemporaryDir root;
    // Position in this list matters, because the messages count from zero over all 4 entries: the
    // unreadable bytes are image 0, the missing link is 1, the good picture is 2 and the string is
    // 3. The good one stands between failures to show that loading goes on after an error.
    const QVariantList images{
        QVariantMap{{"ID", 3}, {"RawData", QByteArray("not an image")}, {"Extension", "png"}},
        QVariantMap{{"ID", 4}, {"FileReference", QVariantMap{{"path", "pictures/gone.png"}}}},
        QVariantMap{{"ID", 9}, {"RawData", ImageTestSupport::fixture("photo.png")}, {"Extension", "png"}},
        QString("not a dictionary"),
    };
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    // The location has to be known before loading, since the relative path of a linked image is
    // resolved against the document's folder: "pictures/gone.png" beside "plans/doc.morvane"
    // becomes "plans/pictures/gone.png" under the root. Neither file exists; only the path is
    // used.
    document->setFileURL(QUrl::fromLocalFile(root.filePath("plans/doc.morvane")));
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    document->loadPropertyListRepresentation({{"Images", images}, {"ImageCounter", 10}}, context.get());

    ASSERT_EQ(document->imageReferences().size(), 1);
    EXPECT_EQ(document->imageReferences().first()->uniqueID(), 9) << "not renumbered";
    // Graphics find their pictures through the context by stored identifier, so the lookup for 9
    // must give the same reference object that the document holds.
    EXPECT_EQ(context->imageReferenceFromIdentifier(qint64(9)).get(), document->imageReferences().first().get());
    // The stored counter lies above the highest identifier, 9, so the next image added would not
    // collide with a loaded one.
    EXPECT_EQ(document->imageCounter(), 10);
    const QList<KMError>& errors = context->errors();
    ASSERT_EQ(errors.size(), 3);
    for (const KMError& error : errors)
        EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(errors[0].localizedDescription(), QStringLiteral("Unable to load embedded image"));
    EXPECT_TRUE(errors[0].localizedFailureReason().startsWith("Unable to load image 0 of 4: "));
    EXPECT_EQ(errors[1].localizedDescription(), "Unable to find linked image: " + root.filePath("plans/pictures/gone.png"));
    EXPECT_TRUE(errors[2].localizedFailureReason().startsWith("Unable to load image 3 of 4: "));
}

// A canvas entry that cannot be read is reported and dropped; with none left the document still
// has one empty canvas.
TEST(NativeFileLoading, CanvasesThatCannotBeReadAreReportedAndOneCanvasRemains)
{
    // The bad entries are of different kinds: two canvases given as a string and a number, and one
    // master given as a list.
    LoadingTest::Loaded loaded({{"Sheets", QVariantList{"one", 2}}, {"MasterSheets", QVariantList{QVariantList{}}}});
    EXPECT_EQ(loaded.document->models().size(), 1);
    EXPECT_EQ(loaded.document->models().first()->graphicCount(), 0);
    EXPECT_TRUE(loaded.document->masterModels().isEmpty());
    const QStringList texts = LoadingTest::descriptions(loaded.context->errors());
    ASSERT_EQ(texts.size(), 3);
    // Masters are read before canvases, so the first message counts over the one master and the
    // next two over the two canvases. The wording is the same for both; only the totals 1 and 2
    // tell them apart.
    EXPECT_TRUE(texts[0].startsWith("Error while reading canvas 0/1: ")) << qPrintable(texts[0]);
    EXPECT_TRUE(texts[1].startsWith("Error while reading canvas 0/2: "));
    EXPECT_TRUE(texts[2].startsWith("Error while reading canvas 1/2: "));
    for (const KMError& error : loaded.context->errors())
        EXPECT_EQ(error.code(), 1);
}

// Opening by location: the file's form is remembered for the next save, problems with single
// images are shown once in one warning, and a damaged, empty or foreign file fails with the code
// that tells it apart.
TEST(NativeFileOpening, OpeningByLocationLoadsOrFailsClearly)
{
    QTemporaryDir root;
    const QVariantMap plan = LoadingTest::fixtureDictionary("version7.plist");
    const QByteArray xml = PropertyList::writeXML(plan);
    // The compressed file holds the same XML as the plain one, so both must open with the same
    // canvases and differ only in the remembered form.
    const QByteArray gzip = KFDataCompression::compressedData(xml, KFDataCompression::Method::Gzip);
    QByteArray corrupt = gzip;
    // Flipping bits with a nonzero mask always changes the byte. It sits halfway through the data,
    // so the start still looks like gzip and the damage only shows while unpacking.
    corrupt[gzip.size() / 2] = char(corrupt[gzip.size() / 2] ^ 0x5a);
    writeFile(root.filePath("plain.morvane"), xml);
    writeFile(root.filePath("gzip.morvane"), gzip);
    writeFile(root.filePath("corrupt.morvane"), corrupt);
    writeFile(root.filePath("empty.morvane"), QByteArray());
    writeFile(root.filePath("truncated.morvane"), xml.left(xml.size() / 3));
    // The type passed in is checked as well as the contents: the plain file that opens in the
    // first case fails with code 2 when offered as an image. Damaged, empty and cut-off files
    // share code 4, and a missing file reports the Cocoa domain and code instead of the program's
    // own.
    const struct {
        const char* file;
        QString type;
        bool opens;
        bool compressed;
        QString domain;
        int code;
    } cases[] = {
        {"plain.morvane", LoadingTest::kFormat, true, false, {}, 0},
        {"gzip.morvane", GraphDocument::StencilTypeName, true, true, {}, 0},
        {"corrupt.morvane", LoadingTest::kFormat, false, false, KMErrorDomain, 4},
        {"empty.morvane", LoadingTest::kFormat, false, false, KMErrorDomain, 4},
        {"truncated.morvane", LoadingTest::kFormat, false, false, KMErrorDomain, 4},
        {"plain.morvane", "public.png", false, false, KMErrorDomain, 2},
        {"missing.morvane", LoadingTest::kFormat, false, false, NSCocoaErrorDomain, NSFileNoSuchFileError},
    };
    // Installed before the first read and alive through all cases, so a warning from any of them
    // would be caught. Files that fail outright must report through the error object and show no
    // warning.
    LoadingTest::WarningRecorder recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        KMError error;
        EXPECT_EQ(document->readFromURL(QUrl::fromLocalFile(root.filePath(c.file)), c.type, &error), c.opens);
        // A successful read leaves the error as it was created, with an empty domain and code 0,
        // so the same two comparisons serve both outcomes.
        EXPECT_EQ(error.domain(), c.domain);
        EXPECT_EQ(error.code(), c.code);
        // The name is set only for the duration of a read and must be empty again afterwards,
        // whether the read succeeded or failed.
        EXPECT_TRUE(document->readingFilename().isEmpty());
        if (c.opens) {
            EXPECT_EQ(CanvasTest::titles(document->models()), (QStringList{"First", "Second"}));
            EXPECT_EQ(document->saveCompressed(), c.compressed);
        }
    }
    EXPECT_TRUE(recorder.warnings.isEmpty()) << "nothing to warn about";
}

// A package's image problems (a name leaving the package, a link out of it, a missing member, a
// damaged inline image) are collected and shown once, one line each; nothing outside the
// package is read.
TEST(NativeFileOpening, APackagesProblemsAreShownOnceAndNothingOutsideIsRead)
{
    QTemporaryDir root;
    // The helper keeps a second file, secret, outside the package. It is reached for in two ways
    // below: by a name that climbs out of the folder and by a link that looks like an ordinary
    // member.
    const PackageOnDisk package(root);
    package.write("image1.png", ImageTestSupport::fixture("photo.png"));
    package.link("image2.png", package.secret);
    QVariantMap dictionary = LoadingTest::fixtureDictionary("version7.plist");
    // An image's place in this list gives its number, so "image1.png" becomes image 1. The
    // remaining names each fail for a different reason, and the inline image added next is damaged
    // too.
    dictionary.insert("ImageList", QVariantList{"image1.png", "../secret.png", "image2.png", "image5.png"});
    dictionary.insert("Images", QVariantList{QVariantMap{{"ID", 6}, {"RawData", QByteArray("xx")}, {"Extension", "png"}}});
    package.writeDictionary(dictionary);

    LoadingTest::WarningRecorder recorder;
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMError error;
    // Trouble with single images does not make the read fail: it returns true and the problems go
    // to the presenter.
    ASSERT_TRUE(document->readFromURL(QUrl::fromLocalFile(package.path), LoadingTest::kFormat, &error));
    EXPECT_TRUE(document->loadWasFromDirectory());
    // One reference remains, the real member. Had either way out of the package been followed, the
    // outside file could have appeared here as a further image.
    ASSERT_EQ(document->imageReferences().size(), 1);
    EXPECT_EQ(document->imageReferences().first()->uniqueID(), 1);
    ASSERT_EQ(recorder.warnings.size(), 1);
    EXPECT_EQ(recorder.warnings.first().message, QStringLiteral("There was a problem while loading \"doc.morvane\"."));
    const QStringList lines = recorder.warnings.first().informativeText.split('\n');
    // Four problems make four lines in one warning, in the order of loading: the listed files
    // first, as they stand in "ImageList", and then the inline image.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains("../secret.png"));
    EXPECT_TRUE(lines[1].contains("image2.png"));
    EXPECT_EQ(lines[2], QStringLiteral("Image image5.png not found."));
    EXPECT_EQ(lines[3], QStringLiteral("Unable to load embedded image"));
}

// Opening an autosaved copy directly and answering "Open" gives an untitled document with
// changes to save; "Cancel" opens nothing.
TEST(NativeFileOpening, AnAutosavedCopyOpensAsAnEditedUntitledDocument)
{
    // The alert is a virtual method, so the override gives the answer at once and no dialog holds
    // up the test. The remaining behaviour is that of the ordinary document.
    struct AnsweringDocument : GraphDocument {
        AutosavedCopyAnswer answer = OpenAutosavedCopy;
        AutosavedCopyAnswer runAutosavedCopyAlert(const QString&, bool) override { return answer; }
    };
    QTemporaryDir root;
    QVariantMap copy = LoadingTest::fixtureDictionary("version7.plist");
    // This entry is what marks a file as an autosaved copy. The original it names is never created
    // here.
    copy.insert("AutosavedUrl", QUrl::fromLocalFile(root.filePath("original.morvane")).toString());
    writeFile(root.filePath("copy.morvane"), PropertyList::writeXML(copy));
    for (const auto answer : {GraphDocument::OpenAutosavedCopy, GraphDocument::CancelAutosavedCopy}) {
        Ref<AnsweringDocument> document = makeRef<AnsweringDocument>();
        document->answer = answer;
        const QUrl url = QUrl::fromLocalFile(root.filePath("copy.morvane"));
        // The document starts out with the copy's location, so the empty location after opening
        // shows that reading took it away; a save can then not write over the copy by default.
        document->setFileURL(url);
        KMError error;
        const bool opens = document->readFromURL(url, LoadingTest::kFormat, &error);
        EXPECT_EQ(opens, answer == GraphDocument::OpenAutosavedCopy);
        // Opened copies count as edited at once, because their contents have not been saved under
        // a name yet; after a cancel the document stays unedited.
        EXPECT_EQ(document->isDocumentEdited(), opens);
        if (opens) {
            EXPECT_TRUE(document->fileURL().isEmpty());
            EXPECT_EQ(document->models().size(), 2);
        } else {
            EXPECT_EQ(error.code(), int(NSUserCancelledError));
            // The count tells the two outcomes apart: the fixture has 2 canvases, while a new
            // document that loaded nothing still has its initial one.
            EXPECT_EQ(document->models().size(), 1) << "nothing was loaded";
        }
    }
}

// A package inside the application's own folder (a shipped stencil or template) opens read-only.
TEST(NativeFileOpening, APackageInsideTheApplicationOpensReadOnly)
{
    QTemporaryDir root;
    const PackageOnDisk package(root, "Stencils/Basic.morvane");
    package.writeDictionary(LoadingTest::fixtureDictionary("version7.plist"));
    // The package on disk stays the same for both rounds. Only the folder taken as the
    // application's changes, so read-only must follow from the location and not from the contents.
    for (const bool inside : {true, false}) {
        GraphDocument::setMainBundlePath(inside ? root.path() : root.filePath("elsewhere"));
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        const QUrl url = QUrl::fromLocalFile(package.path);
        document->setFileURL(url);
        KMError error;
        EXPECT_TRUE(document->readFromURL(url, GraphDocument::StencilTypeName, &error));
        EXPECT_EQ(document->readOnly(), inside);
    }
    // The path is shared by all documents in the process. It is set to the test program's own
    // folder again, since the temporary one vanishes with this test.
    GraphDocument::setMainBundlePath(QCoreApplication::applicationDirPath());
}

// Text handed to a shape without paragraph styles (as scripts, imports and new line labels hand
// it) is drawn by the shape's alignment and reopens so: the same alignment, the same picture;
// paragraphs that carry their own alignment keep it.
TEST(NativeFileOpening, TextWithoutParagraphStylesReopensAsDrawn)
{
    // With no paragraph alignment given, the text is passed without any style and the shape's own
    // alignment applies. The last field is the alignment expected from the shape both before
    // saving and after reopening.
    struct Case {
        const char* name;
        QString text;
        bool wrap;
        std::optional<NSTextAlignment> paragraphs;
        qint32 alignment;
    };
    // Too wide for the shape's 120 points, so without wrapping it runs over the edges, where a
    // change of alignment would move visible text.
    const QString longText = QStringLiteral("a line far wider than its shape");
    const Case cases[] = {
        {"short, wrapped", QStringLiteral("x"), true, std::nullopt, 1},
        {"overflowing, unwrapped", longText, false, std::nullopt, 1},
        {"right-aligned paragraphs", QStringLiteral("x"), true, NSRightTextAlignment, 2},
    };
    QTemporaryDir root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<GraphDocument> saved = makeRef<GraphDocument>();
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(QRectF(60, 10, 120, 40));
        saved->models().first()->addGraphicToLayerIndex(shape, 0);
        shape->setAutoWrap(c.wrap);
        AttributedString text(c.text);
        if (c.paragraphs) {
            ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
            style.setAlignment(*c.paragraphs);
            // The style covers the whole text; the shape then reports 2 as its alignment, where
            // unstyled text leaves it at 1.
            text.addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(style), {0, text.length()});
        }
        shape->setTextContents(text);
        // The shape spans 60 to 180 across a picture 240 wide, which leaves 60 on either side, so
        // text running over the edges is part of the comparison. One function draws both shapes,
        // so size and scale are the same.
        const auto picture = [](Graphic* g) {
            return PaintTest::paint(QSize(240, 60), 1, [g](KMAbstractDrawingView& view) { g->drawInView(&view); });
        };
        // Drawn before saving, so the picture shows the text as it was handed over and cannot be
        // affected by writing the file.
        const QImage drawn = picture(shape.get());
        EXPECT_EQ(shape->horizontalAlignment(), c.alignment);

        const QUrl url = QUrl::fromLocalFile(root.filePath(QStringLiteral("%1.morvane").arg(c.name)));
        KMError error;
        ASSERT_TRUE(saved->writeToURL(url, LoadingTest::kFormat, &error)) << qPrintable(error.displayString());
        const Ref<GraphDocument> reopened = makeRef<GraphDocument>();
        ASSERT_TRUE(reopened->readFromURL(url, LoadingTest::kFormat, &error)) << qPrintable(error.displayString());
        // The cast gives null both for a missing graphic and for one of another class, so the one
        // assertion below covers the two cases before the pointer is used.
        auto* back = dynamic_cast<ShapedGraphic*>(reopened->models().first()->graphicAtIndex(0));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->horizontalAlignment(), c.alignment);
        // Images are compared pixel by pixel with no tolerance. Equal alignment values alone would
        // not reveal text that was shifted or wrapped differently.
        EXPECT_TRUE(picture(back) == drawn) << "the reopened shape draws differently";
    }
}
