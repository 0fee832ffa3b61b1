// Save and open again: a document with masters, stored and linked images, text, lines and groups,
// on one or two canvases, saved flat or as a package with each compression, opens as a document
// that writes the very same dictionary.
#include "NativeFileTestSupport.h"
#include "SolidGraphicTestSupport.h"

#include "document/NativeFileEnumerations.h"
#include "graphics/Group.h"
#include "lines/LineGraphic.h"

#include "shapes/TextArea.h"
#include "Foundation/FileWrapper.h"
#include "Foundation/PropertyList.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace NativeDocumentRoundTripTest {

// A fixed time for the documents' clock, different from the creation date set on the sample, so
// the two cannot be confused.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

// Both the original and the reopened document are of this type, so a value taken from the clock
// cannot differ between them.
class ClockedDocument : public GraphDocument {
public:
    ClockedDocument() { setClock([] { return kNow; }); }
};

// The shape is not placed on any canvas; the caller adds it to a layer or a group.
Ref<ShapedGraphic> textShape(const QString& text, const QRectF& bounds, const QString& shapeName = {})
{
    const Ref<ShapedGraphic> g = SolidTest::shape(bounds, shapeName);
    // Typed text: its paragraphs take the text area's alignment.
    g->textArea()->setContents(text);
    return g;
}

// Everything a drawing holds: a master shown on the first canvas, two layers, shapes with text,
// a stored and a linked image, a line attached at both ends, and a group.
Ref<ClockedDocument> richDocument(bool twoCanvases)
{
    Ref<ClockedDocument> document = makeRef<ClockedDocument>();
    // Nothing done while building the sample is recorded for undo.
    document->undoManager()->disableUndoRegistration();
    const Ref<KMModel> master = document->addMasterModel();
    master->addGraphicToFirstVisibleUnlockedLayer(textShape("Letterhead", QRectF(0, 0, 300, 30)));
    const Ref<KMModel> canvas = document->models().first();
    // The group goes to layer index 1 below, so the layer is added first.
    canvas->addLayerAtIndex(1);
    const Ref<ShapedGraphic> start = textShape("Start", QRectF(20, 60, 80, 40));
    const Ref<ShapedGraphic> end = textShape("End", QRectF(220, 160, 60, 60), "Circle");
    // One shape shows the stored image and the other the linked one, which accounts for the two
    // image references expected after reopening.
    start->setImageReference(NativeFileTest::storedImage(document.get()));
    end->setImageReference(NativeFileTest::linkedImage(document.get()));
    canvas->addGraphicToLayerIndex(start, 0);
    canvas->addGraphicToLayerIndex(end, 0);
    const Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    // The route runs from the centre of the first shape, (60, 80), through a bend at (150, 80) to
    // the centre of the second, (250, 190). The tail then belongs to the first point and the head
    // to the last.
    line->addPoint(start->bounds().center());
    line->addPoint(QPointF(150, 80));
    line->addPoint(end->bounds().center());
    line->setTail(start->newConnectionAtPoint(QPointF(), 0));
    line->setHead(end->newConnectionAtPoint(QPointF(), 0));
    canvas->addGraphicToLayerIndex(line, 0);
    const Ref<Group> group = Graphic::create<Group>();
    // The members are handed straight to the group, and only the group itself is added to the
    // canvas.
    group->setGraphics({textShape("One", QRectF(40, 300, 50, 20)), textShape("Two", QRectF(100, 300, 50, 20), "Diamond")});
    canvas->addGraphicToLayerIndex(group, 1);
    // The canvas's own layers have indexes 0 and 1, so index 2 puts the master above both.
    canvas->addMasterModel(master.get(), 2);
    if (twoCanvases) {
        const Ref<KMModel> second = document->addModel();
        second->addGraphicToFirstVisibleUnlockedLayer(textShape("Second canvas", QRectF(10, 10, 120, 40)));
        second->addMasterModel(master.get());
    }
    document->setUserData({{"kMDItemKeywords", QVariantList{"plan"}}});
    document->setCreator("Ada");
    document->setCreationDate(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    document->setSmartGuidesEnabled(false);
    return document;
}

struct Container {
    const char* name;
    int fileType;
};
// The signature is what the data file must start with; an empty one means that the choice is left
// open and is checked separately.
struct Compression {
    const char* name; // the "CompressionType" preference
    QByteArray signature;
};

} // namespace NativeDocumentRoundTripTest

using namespace NativeDocumentRoundTripTest;

// Runs all 16 combinations of canvas count, container and compression, each with a newly built
// document.
TEST(NativeDocumentRoundTrip, EveryContainerAndCompressionOpensToTheSameDictionary)
{
    const Container containers[] = {{"flat", GraphDocument::FlatFileType}, {"package", GraphDocument::PackageFileType}};
    const Compression compressions[] = {
        {"none", "<?xml"}, {"gzip", QByteArray("\x1f\x8b", 2)}, {"bzip2", "BZh"}, {"auto", {}}};
    QTemporaryDir root;
    for (const bool twoCanvases : {false, true})
        for (const Container& container : containers)
            for (const Compression& compression : compressions) {
                // A name such as "two-package-gzip" is unique to its combination, so files in the
                // shared folder never overwrite each other, and it also labels failures.
                const QString name = QStringLiteral("%1-%2-%3").arg(twoCanvases ? "two" : "one", container.name, compression.name);
                SCOPED_TRACE(name.toStdString());
                // Has to be in force before the document is written, and is put back at the end of
                // each combination.
                const NativeFileTest::DefaultScope preference(KMCompressionTypePreferenceKey, compression.name);
                const Ref<ClockedDocument> original = richDocument(twoCanvases);
                original->setPreferredFileType(container.fileType);
                original->setSaveCompressed(true);
                const QString path = root.filePath(name + ".morvane");
                KMError error;
                ASSERT_TRUE(original->writeToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, &error))
                    << qPrintable(error.displayString());
                // Taken after saving, so anything the save itself changed in the document is part
                // of what is expected.
                const QVariantMap written = original->dictionaryForDocument();
                // The "Sheets" key is there only with two canvases; a single canvas is written
                // without it.
                EXPECT_EQ(written.contains("Sheets"), twoCanvases);

                const bool package = container.fileType == GraphDocument::PackageFileType;
                // Stops the test on a mismatch, as the path of the data file depends on the
                // container being a folder or a plain file.
                ASSERT_EQ(QFileInfo(path).isDir(), package);
                const QString dataPath = package ? path + "/data.plist" : path;
                const QByteArray bytes = NativeFileTest::fileContents(dataPath);
                if (!compression.signature.isEmpty()) {
                    EXPECT_TRUE(bytes.startsWith(compression.signature)) << bytes.left(8).toHex().toStdString();
                } else {
                    // With "auto" either compressed format will do, but plain XML will not.
                    EXPECT_TRUE(bytes.startsWith("\x1f\x8b") || bytes.startsWith("BZh"));
                }
                if (package) {
                    EXPECT_TRUE(QFileInfo::exists(path + "/image1.png")) << "the stored image is a member";
                }

                const Ref<ClockedDocument> reopened = makeRef<ClockedDocument>();
                ASSERT_TRUE(reopened->readFromURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, &error))
                    << qPrintable(error.displayString());
                // The original always asks for compression, yet a file written with "none" must
                // reopen as uncompressed. The QByteArray makes this a comparison of text, not of
                // pointers.
                EXPECT_EQ(reopened->saveCompressed(), QByteArray("none") != compression.name);
                EXPECT_EQ(reopened->models().size(), twoCanvases ? 2 : 1);
                EXPECT_EQ(reopened->masterModels().size(), 1);
                EXPECT_EQ(reopened->imageReferences().size(), 2);
                // Key by key, so that a difference names its key.
                const QVariantMap again = reopened->dictionaryForDocument();
                // The loop below visits only the keys that were written, so this is what catches a
                // key that appears only after reopening.
                EXPECT_EQ(again.keys(), written.keys());
                // Comparing the XML form checks the values as a file would store them, and a
                // failure prints readable text.
                for (auto it = written.cbegin(); it != written.cend(); ++it)
                    EXPECT_EQ(PropertyList::writeXML(again.value(it.key())).toStdString(), PropertyList::writeXML(it.value()).toStdString())
                        << qPrintable(it.key());
            }
}
