#include "LineTestSupport.h"
#include "NativeDocumentTestSupport.h"

#include "archiving/GraphicsBuiltAhead.h"
#include "archiving/PropertyListImportContext.h"
#include "document/NativeFileData.h"
#include "graphics/Connection.h"
#include "graphics/SolidGraphic.h"
#include "graphics/TableGroup.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFDataCompression.h"

#include <gtest/gtest.h>

#include <functional>

namespace ReadAheadTest {

const QString kGraphicsList = QStringLiteral("GraphicsList");
const QString kFormat = GraphDocument::FormatTypeName;

QDateTime fixedTime()
{
    return QDateTime(QDate(2026, 12, 16), QTime(1, 0), Qt::UTC);
}

// Rows of shapes with text, each pair joined by a line: no images, no custom shapes, one canvas.
Ref<GraphDocument> connectedShapes(int pairs)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    document->setClock(fixedTime);
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    for (int i = 0; i < pairs; ++i) {
        const qreal y = 40 * (i % 20), x = 200 * (i / 20);
        const Ref<ShapedGraphic> a = NativeDocumentTest::shapeAt(canvas, QRectF(x, y, 50, 25), QStringLiteral("From %1").arg(i));
        const Ref<ShapedGraphic> b = NativeDocumentTest::shapeAt(canvas, QRectF(x + 110, y, 50, 25), QStringLiteral("To %1").arg(i),
                                                                 QStringLiteral("Circle"));
        const Ref<LineGraphic> joint = LineTest::line({a->bounds().center(), b->bounds().center()});
        canvas->addGraphicToLayerIndex(joint, 0);
        LineTest::attachTail(joint.get(), a.get());
        LineTest::attachHead(joint.get(), b.get());
    }
    return document;
}

// Shapes with text in rows, lines between them, a label on a line, a group, a table, and where
// asked a shape showing a stored image: every kind of graphic a canvas reads.
Ref<GraphDocument> everyKind(int pairs, bool withImage)
{
    Ref<GraphDocument> document = connectedShapes(pairs);
    KMModel* canvas = document->models().first().get();
    const Ref<ShapedGraphic> a = NativeDocumentTest::shapeAt(canvas, QRectF(10, 900, 60, 30), QStringLiteral("Start"));
    const Ref<ShapedGraphic> b = NativeDocumentTest::shapeAt(canvas, QRectF(200, 1000, 60, 60), QStringLiteral("End"), QStringLiteral("Circle"));
    const Ref<LineGraphic> routed = LineTest::line({{40, 915}, {230, 1030}}, LineStyleElement::OrthogonalLine);
    canvas->addGraphicToLayerIndex(routed, 0);
    LineTest::attachTail(routed.get(), a.get());
    LineTest::attachHead(routed.get(), b.get());
    const Ref<ShapedGraphic> label = NativeDocumentTest::shapeAt(canvas, QRectF(0, 0, 30, 12), QStringLiteral("yes"));
    label->setLabelConnection(routed->newLabelConnectionAtPosition(0.3f));
    const Ref<ShapedGraphic> c = NativeDocumentTest::shapeAt(canvas, QRectF(300, 900, 20, 20));
    const Ref<ShapedGraphic> d = NativeDocumentTest::shapeAt(canvas, QRectF(330, 900, 20, 20), QStringLiteral("grouped"), QStringLiteral("Diamond"));
    Group::groupGraphics({c.get(), d.get()});
    QList<Graphic*> cells;
    for (int i = 0; i < 4; ++i)
        cells.append(NativeDocumentTest::shapeAt(canvas, QRectF(400 + 40 * i, 900, 40, 20), QStringLiteral("cell %1").arg(i)).get());
    TableGroup::tableWithGraphics(cells, 2, 2);
    if (withImage)
        NativeDocumentTest::shapeAt(canvas, QRectF(10, 1200, 40, 40), QStringLiteral("stored"))
            ->setImageReference(NativeFileTest::storedImage(document.get()));
    return document;
}

QList<Graphic*> graphicsOf(const QList<Ref<Graphic>>& graphics)
{
    QList<Graphic*> list;
    for (const Ref<Graphic>& graphic : graphics)
        if (graphic)
            list.append(graphic.get());
    return list;
}

struct LoadedAhead {
    Ref<GraphDocument> document;
    Ref<PropertyListImportContext> context;
    QList<Graphic*> built; // the graphics built ahead, taken or not
    QList<Graphic*> used;  // the graphics of the document's first canvas
};

// The dictionary loaded with graphics built ahead from entries, in batches of the size given.
LoadedAhead loadWithGraphicsBuiltAhead(const QVariantMap& dictionary, const QVariantList& entries, qsizetype batch)
{
    const Ref<GraphicsBuiltAhead> ahead = makeRef<GraphicsBuiltAhead>(batch);
    for (const QVariant& entry : entries)
        ahead->build(entry);
    LoadedAhead loaded{makeRef<GraphDocument>(), makeRef<PropertyListImportContext>(), graphicsOf(ahead->graphics()), {}};
    loaded.context->setGraphicsBuiltAhead(ahead);
    loaded.document->loadPropertyListRepresentation(dictionary, loaded.context.get());
    loaded.used = graphicsOf(loaded.document->models().first()->graphics());
    return loaded;
}

QByteArray saved(GraphDocument& document)
{
    document.setClock(fixedTime);
    return PropertyList::writeXML(document.dictionaryForDocument());
}

QStringList descriptions(const QList<KMError>& errors)
{
    QStringList list;
    for (const KMError& error : errors)
        list.append(error.localizedDescription());
    return list;
}

QVariantMap withEntry(QVariantMap dictionary, qsizetype index, const QString& key, const QVariant& value)
{
    QVariantList entries = dictionary.value(kGraphicsList).toList();
    QVariantMap entry = entries[index].toMap();
    entry.insert(key, value);
    entries[index] = entry;
    dictionary.insert(kGraphicsList, entries);
    return dictionary;
}

// A hub shape that many lines end on, among shapes each joined to it by a line, one of the lines
// carrying a label and another line's head where asked.
Ref<GraphDocument> linesToAHub(int spokes, bool withLabel)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    document->setClock(fixedTime);
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    const Ref<ShapedGraphic> hub = NativeDocumentTest::shapeAt(canvas, QRectF(500, 500, 60, 60), QStringLiteral("hub"));
    for (int i = 0; i < spokes; ++i) {
        const Ref<ShapedGraphic> rim = NativeDocumentTest::shapeAt(canvas, QRectF(60 * i, 0, 40, 20), QStringLiteral("rim %1").arg(i));
        const Ref<LineGraphic> spoke = LineTest::line({rim->bounds().center(), hub->bounds().center()});
        canvas->addGraphicToLayerIndex(spoke, 0);
        // Both ways round, so that the hub lists heads and tails.
        LineTest::attachTail(spoke.get(), i % 2 ? rim.get() : hub.get());
        LineTest::attachHead(spoke.get(), i % 2 ? hub.get() : rim.get());
        if (withLabel && i == spokes / 2) {
            const Ref<ShapedGraphic> label = NativeDocumentTest::shapeAt(canvas, QRectF(0, 0, 30, 12), QStringLiteral("label"));
            label->setLabelConnection(spoke->newLabelConnectionAtPosition(0.5f));
            // The labelled line is the target of another line too.
            const Ref<LineGraphic> tie = LineTest::line({hub->bounds().center(), QPointF(30 * i, 100)});
            canvas->addGraphicToLayerIndex(tie, 0);
            LineTest::attachTail(tie.get(), hub.get());
            LineTest::attachHead(tie.get(), spoke.get());
        }
    }
    return document;
}

// For each graphic of the first canvas, where in the canvas the graphics its incoming connections
// come from lie, in the order it lists them.
QList<QList<qsizetype>> incomingConnections(GraphDocument& document)
{
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : document.models().first()->graphics())
        graphics.append(graphic.get());
    QList<QList<qsizetype>> incoming;
    for (const Graphic* graphic : std::as_const(graphics)) {
        QList<qsizetype> from;
        for (const Ref<Connection>& connection : graphic->connections())
            from.append(graphics.indexOf(connection->dependent()));
        incoming.append(from);
    }
    return incoming;
}

} // namespace ReadAheadTest

using namespace ReadAheadTest;

// Graphics built ahead are taken only where the load would have built the same; either way the
// document reads, saves and reports exactly as one loaded the usual way.
TEST(GraphicsBuiltAhead, AreTakenOnlyWhereTheLoadWouldBuildTheSame)
{
    const QVariantMap base = connectedShapes(4)->dictionaryForDocument();
    const QVariantList baseEntries = base.value(kGraphicsList).toList();
    const QVariant firstID = baseEntries.first().toMap().value(QStringLiteral("ID"));
    qsizetype shape = 0;
    while (shape < baseEntries.size() && baseEntries[shape].toMap().value(QStringLiteral("Class")) != QStringLiteral("ShapedGraphic"))
        ++shape;
    ASSERT_LT(shape, baseEntries.size());
    const qint32 backgroundID = makeRef<KMModel>()->backgroundGraphic()->uniqueID();
    ASSERT_NE(backgroundID, 0);
    struct Case {
        const char* name;
        std::function<QVariantMap(QVariantMap)> change;
        bool fromCopies; // built from equal copies of the entries, not the entries themselves
        bool taken;
    };
    const Case cases[] = {
        {"a plain canvas", [](QVariantMap d) { return d; }, false, true},
        {"built from copies of the entries", [](QVariantMap d) { return d; }, true, false},
        {"an older format version", [](QVariantMap d) { d.insert(QStringLiteral("GraphDocumentVersion"), qint64(5)); return d; }, false, false},
        {"an ID the background graphic holds too",
         [&](QVariantMap d) {
             QVariantMap background = d.value(QStringLiteral("BackgroundGraphic")).toMap();
             background.insert(QStringLiteral("ID"), firstID);
             d.insert(QStringLiteral("BackgroundGraphic"), background);
             return d;
         },
         false, false},
        {"two graphics with one ID", [&](QVariantMap d) { return withEntry(d, 1, QStringLiteral("ID"), firstID); }, false, false},
        {"a shape naming an image", [&](QVariantMap d) { return withEntry(d, shape, QStringLiteral("ImageID"), qint64(7)); }, false, false},
        {"custom shapes with the canvas",
         [](QVariantMap d) { d.insert(QStringLiteral("ExportShapes"), QVariantList{QStringLiteral("not a shape")}); return d; }, false, false},
        {"a master canvas read first",
         [](QVariantMap d) {
             d.insert(QStringLiteral("MasterSheets"), QVariantList{QVariantMap{{QStringLiteral("SheetTitle"), QStringLiteral("Master")},
                                                                              {kGraphicsList, QVariantList()}}});
             return d;
         },
         false, false},
        {"a graphic of no known class", [](QVariantMap d) { return withEntry(d, 2, QStringLiteral("Class"), QStringLiteral("Nothing")); }, false, false},
        // The load places each graphic by the layer number its entry holds, in whatever form.
        {"layer numbers as text, as a real number, absent and past the layers",
         [](QVariantMap d) {
             QVariantList layers = d.value(QStringLiteral("Layers")).toList();
             layers.append(layers.value(0));
             d.insert(QStringLiteral("Layers"), layers);
             d = withEntry(d, 0, QStringLiteral("Layer"), QStringLiteral("1"));
             d = withEntry(d, 1, QStringLiteral("Layer"), 1.0);
             d = withEntry(d, 3, QStringLiteral("Layer"), qint64(7));
             QVariantList entries = d.value(kGraphicsList).toList();
             QVariantMap unplaced = entries[4].toMap();
             unplaced.remove(QStringLiteral("Layer"));
             entries[4] = unplaced;
             d.insert(kGraphicsList, entries);
             return d;
         },
         false, true},
        // The canvas gives these graphics identifiers of its own, one by one.
        {"a graphic without an ID", [](QVariantMap d) { return withEntry(d, 1, QStringLiteral("ID"), qint64(0)); }, false, true},
        {"a graphic with a negative ID", [](QVariantMap d) { return withEntry(d, 1, QStringLiteral("ID"), qint64(-3)); }, false, true},
        {"a graphic with the ID the canvas gave its background",
         [&](QVariantMap d) {
             QVariantMap background = d.value(QStringLiteral("BackgroundGraphic")).toMap();
             background.remove(QStringLiteral("ID"));
             d.insert(QStringLiteral("BackgroundGraphic"), background);
             return withEntry(d, 1, QStringLiteral("ID"), qint64(backgroundID));
         },
         false, true},
    };
    // One entry a batch puts every pair of entries in two batches built on different threads.
    for (const qsizetype batch : {qsizetype(1), qsizetype(2), GraphicsBuiltAhead::kDefaultBatchEntries})
    for (const Case& c : cases) {
        const QVariantMap dictionary = c.change(base);
        const Ref<GraphDocument> reference = makeRef<GraphDocument>();
        const Ref<PropertyListImportContext> referenceContext = makeRef<PropertyListImportContext>();
        reference->loadPropertyListRepresentation(dictionary, referenceContext.get());

        QVariantList entries = dictionary.value(kGraphicsList).toList();
        if (c.fromCopies)
            entries = PropertyList::read(PropertyList::writeXML(entries)).toList();
        const LoadedAhead loaded = loadWithGraphicsBuiltAhead(dictionary, entries, batch);
        EXPECT_EQ(loaded.used == loaded.built, c.taken) << c.name << ", batches of " << batch;
        EXPECT_EQ(saved(*loaded.document), saved(*reference)) << c.name << ", batches of " << batch;
        EXPECT_EQ(descriptions(loaded.context->errors()), descriptions(referenceContext->errors())) << c.name << ", batches of " << batch;
    }
}

// Lines built ahead are connected while the batches join, before their targets or after them in
// the list, in batches apart or together: each target still lists its connections in the order a
// serial load gives, also where a label or an end naming no graphic leaves the rest to the load.
TEST(GraphicsBuiltAhead, ConnectLinesInTheOrderOfTheSerialLoad)
{
    for (const bool withLabel : {false, true}) {
        const QVariantMap base = linesToAHub(12, withLabel)->dictionaryForDocument();
        const QVariantList entries = base.value(kGraphicsList).toList();
        QVariantList reversed(entries.crbegin(), entries.crend());
        // Every other entry moved to the end: lines and their shapes far apart.
        QVariantList interleaved;
        for (const int parity : {0, 1})
            for (qsizetype i = parity; i < entries.size(); i += 2)
                interleaved.append(entries[i]);
        qsizetype line = 0;
        while (entries[line].toMap().value(QStringLiteral("Class")) != QStringLiteral("LineGraphic"))
            ++line;
        QVariantMap dangling = entries[line].toMap();
        dangling.insert(QStringLiteral("Head"), QVariantMap{{QStringLiteral("ID"), qint64(999999)}});
        QVariantList withDangling = entries;
        withDangling[line] = dangling;
        const struct {
            const char* name;
            QVariantList entries;
        } orders[] = {{"as saved", entries}, {"reversed", reversed}, {"interleaved", interleaved}, {"an end naming no graphic", withDangling}};
        for (const auto& order : orders) {
            QVariantMap dictionary = base;
            dictionary.insert(kGraphicsList, order.entries);
            const Ref<GraphDocument> reference = makeRef<GraphDocument>();
            const Ref<PropertyListImportContext> referenceContext = makeRef<PropertyListImportContext>();
            reference->loadPropertyListRepresentation(dictionary, referenceContext.get());
            for (const qsizetype batch : {qsizetype(1), qsizetype(2), qsizetype(5), GraphicsBuiltAhead::kDefaultBatchEntries}) {
                const LoadedAhead loaded = loadWithGraphicsBuiltAhead(dictionary, dictionary.value(kGraphicsList).toList(), batch);
                EXPECT_EQ(loaded.used, loaded.built) << order.name << ", label " << withLabel << ", batches of " << batch;
                EXPECT_EQ(incomingConnections(*loaded.document), incomingConnections(*reference))
                    << order.name << ", label " << withLabel << ", batches of " << batch;
                EXPECT_EQ(saved(*loaded.document), saved(*reference)) << order.name << ", label " << withLabel << ", batches of " << batch;
            }
        }
    }
}

// Every kind of graphic, read from a file with the graphics built in batches on pool threads as the
// entries arrive, opens as the same dictionary loaded the usual way: the same graphics in the same
// order, saved alike, with the same warnings; a stored image makes the load build its own.
TEST(GraphicsBuiltAhead, EveryKindOfGraphicBuiltInBatchesOpensAsTheSerialLoad)
{
    for (const bool withImage : {false, true}) {
        const QByteArray plain = saved(*everyKind(60, withImage));
        for (const qsizetype batch : {qsizetype(1), qsizetype(7), GraphicsBuiltAhead::kDefaultBatchEntries}) {
            const Ref<GraphicsBuiltAhead> ahead = makeRef<GraphicsBuiltAhead>(batch);
            const PropertyList::EntryTap tap = ahead->tap();
            KMError error;
            const std::optional<QVariantMap> dictionary =
                NativeFileData::dictionaryFromData(plain, &error, nullptr, NativeFileData::kMaximumInflatedBytes, &tap);
            ASSERT_TRUE(dictionary) << qPrintable(error.displayString());
            ahead->finish();
            const QList<Graphic*> built = graphicsOf(ahead->graphics());

            const Ref<GraphDocument> reference = makeRef<GraphDocument>();
            const Ref<PropertyListImportContext> referenceContext = makeRef<PropertyListImportContext>();
            reference->loadPropertyListRepresentation(*dictionary, referenceContext.get());
            const Ref<GraphDocument> document = makeRef<GraphDocument>();
            const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
            context->setGraphicsBuiltAhead(ahead);
            document->loadPropertyListRepresentation(*dictionary, context.get());

            QList<Graphic*> used;
            for (const Ref<Graphic>& graphic : document->models().first()->graphics())
                used.append(graphic.get());
            EXPECT_EQ(used == built, !withImage) << "image " << withImage << ", batches of " << batch;
            EXPECT_EQ(saved(*document), saved(*reference)) << "image " << withImage << ", batches of " << batch;
            EXPECT_EQ(descriptions(context->errors()), descriptions(referenceContext->errors()));
        }
    }
}

// Entries handed in and never finished are let go with the graphics under way.
TEST(GraphicsBuiltAhead, AreLetGoUnfinished)
{
    const QVariantList entries = connectedShapes(40)->dictionaryForDocument().value(kGraphicsList).toList();
    for (int round = 0; round < 20; ++round) {
        const Ref<GraphicsBuiltAhead> ahead = makeRef<GraphicsBuiltAhead>(3);
        for (const QVariant& entry : entries)
            ahead->build(entry);
    }
}

// A large file, read on two threads with its graphics built as their entries arrive, opens exactly
// as the same dictionary loaded after the read, plain or compressed, and keeps the graphics built.
TEST(GraphicsBuiltAhead, ALargeFileOpensAsItsDictionaryLoadedAfterTheRead)
{
    const QByteArray plain = saved(*connectedShapes(800));
    ASSERT_GE(plain.size(), qsizetype(1) << 20) << "large enough to be parsed on a pool thread";
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {{"plain", plain}, {"gzip", KFDataCompression::compressedData(plain, KFDataCompression::Method::Gzip)}};
    for (const auto& file : files) {
        const Ref<GraphicsBuiltAhead> ahead = makeRef<GraphicsBuiltAhead>();
        const PropertyList::EntryTap tap = ahead->tap();
        KMError error;
        const std::optional<QVariantMap> dictionary =
            NativeFileData::dictionaryFromData(file.bytes, &error, nullptr, NativeFileData::kMaximumInflatedBytes, &tap);
        ASSERT_TRUE(dictionary) << file.name << ": " << qPrintable(error.displayString());
        EXPECT_EQ(ahead->graphics().size(), 2400) << file.name;
        EXPECT_TRUE(ahead->standsFor(dictionary->value(kGraphicsList).toList(), KMImportContext::kCurrentLoadingVersion, false))
            << file.name;

        const Ref<GraphDocument> reference = makeRef<GraphDocument>();
        const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
        reference->loadPropertyListRepresentation(*dictionary, context.get());
        const Ref<GraphDocument> opened = makeRef<GraphDocument>();
        ASSERT_TRUE(opened->readFromData(file.bytes, kFormat, &error)) << file.name << ": " << qPrintable(error.displayString());
        EXPECT_EQ(saved(*opened), saved(*reference)) << file.name;
        EXPECT_EQ(opened->saveCompressed(), file.bytes != plain) << file.name;
    }
}

// A large file that does not read fails with the reader's message, whatever was built meanwhile.
TEST(GraphicsBuiltAhead, ALargeFileThatDoesNotReadFailsAsBefore)
{
    QByteArray broken = saved(*connectedShapes(800));
    broken.truncate(broken.size() - 200);
    KMError expected;
    ASSERT_FALSE(NativeFileData::dictionaryFromData(broken, &expected));
    ASSERT_FALSE(expected.localizedFailureReason().isEmpty());

    const Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMError error;
    EXPECT_FALSE(document->readFromData(broken, kFormat, &error));
    EXPECT_EQ(error.localizedFailureReason(), expected.localizedFailureReason());
}

// The building threads note which texts hold no variable, so that placing and showing skip
// them; a variable typed into such a text later is still replaced, and the texts that had one
// show it replaced from the start.
TEST(GraphicsBuiltAhead, TextsFoundWithoutVariablesStillTakeOneTypedLater)
{
    const Ref<GraphDocument> original = makeRef<GraphDocument>();
    original->undoManager()->disableUndoRegistration();
    KMModel* canvas = original->models().first().get();
    canvas->setSheetTitle(QStringLiteral("Sheet"));
    const QStringList texts{QString(), QStringLiteral("Plain"), QStringLiteral("On <%Canvas%>")};
    for (qsizetype i = 0; i < texts.size(); ++i)
        NativeDocumentTest::shapeAt(canvas, QRectF(60 * i, 0, 50, 25), texts[i]);
    const QVariantMap dictionary = original->dictionaryForDocument();
    for (const qsizetype batch : {qsizetype(1), GraphicsBuiltAhead::kDefaultBatchEntries}) {
        const LoadedAhead loaded = loadWithGraphicsBuiltAhead(dictionary, dictionary.value(kGraphicsList).toList(), batch);
        ASSERT_EQ(loaded.used, loaded.built) << "batches of " << batch;
        KMModel* opened = loaded.document->models().first().get();
        ASSERT_EQ(loaded.used.size(), texts.size());
        int taggedSeen = 0;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            auto* shape = static_cast<SolidGraphic*>(loaded.used[i]);
            shape->updateDisplayContentsForModel(opened);
            const bool tagged = shape->textArea()->contents()->string().contains(QLatin1String("<%"));
            EXPECT_EQ(shape->textArea()->hasDisplayContents(), tagged) << i << ", batches of " << batch;
            EXPECT_EQ(shape->shouldCache(), !tagged) << i << ", batches of " << batch;
            if (tagged && shape->textArea()->hasDisplayContents()) {
                ++taggedSeen;
                EXPECT_EQ(shape->textArea()->displayContents()->string(), "On Sheet");
            }
            // Typed into afterwards, as the editor does.
            KMTextStorage* storage = shape->textArea()->contents();
            storage->replaceCharactersInRange({storage->length(), 0}, QStringLiteral(" by <%Canvas%>"));
            shape->updateDisplayContentsForModel(opened);
            ASSERT_TRUE(shape->textArea()->hasDisplayContents()) << i << ", batches of " << batch;
            EXPECT_TRUE(shape->textArea()->displayContents()->string().endsWith(QLatin1String(" by Sheet")))
                << qPrintable(shape->textArea()->displayContents()->string());
            EXPECT_FALSE(shape->shouldCache());
        }
        EXPECT_EQ(taggedSeen, 1);
    }
}
