// Saved documents with seeded damage (values of the dictionary, bytes of the file, members of
// the package) open or fail with an error: never a crash, never a sanitizer report, never a
// byte read from outside the package.
#include "LineTestSupport.h"
#include "NativeFileTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "document/NativeFileEnumerations.h"
#include "document/NativePackage.h"
#include "geometry/PrintInfoArchive.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "lines/KMLabelConnection.h"

#include "Foundation/AttributedString.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUrl>

#include <limits>
#include <random>

#include <gtest/gtest.h>

using namespace NativeFileTest;

namespace NativeDocumentMutationTest {

// Builds a shape with the given bounds, adds text only when some is passed, and puts it on layer 0
// of the canvas. The returned reference lets the caller go on to attach lines or a label, or to
// group the shape.
Ref<ShapedGraphic> shapeAt(KMModel* canvas, const QRectF& bounds, const QString& text = {})
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->reallySetBounds(bounds);
    if (!text.isEmpty())
        shape->setTextContents(AttributedString(text));
    canvas->addGraphicToLayerIndex(shape, 0);
    return shape;
}

// Two canvases on two layers, shapes with text, a line attached at both ends with a label, a
// group, a master canvas shown by the second canvas, and one stored image.
Ref<GraphDocument> sampleDocument()
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* first = document->models().first().get();
    // The line is added to layer index 1 further down, so this layer has to exist before that.
    first->addLayerAtIndex(1);
    const Ref<ShapedGraphic> a = shapeAt(first, QRectF(10, 10, 60, 30), QStringLiteral("Start"));
    const Ref<ShapedGraphic> b = shapeAt(first, QRectF(200, 120, 60, 30), QStringLiteral("End\nof the line"));
    // The end points are the centres of the two shapes: 10 + 60/2 and 10 + 30/2 give (40, 25) for
    // the first, 200 + 60/2 and 120 + 30/2 give (230, 135) for the second.
    Ref<LineGraphic> line = LineTest::line({{40, 25}, {230, 135}}, LineStyleElement::OrthogonalLine);
    first->addGraphicToLayerIndex(line, 1);
    LineTest::attachTail(line.get(), a.get());
    LineTest::attachHead(line.get(), b.get());
    const Ref<ShapedGraphic> label = shapeAt(first, QRectF(0, 0, 30, 12), QStringLiteral("yes"));
    const Ref<KMLabelConnection> connection = line->newLabelConnectionAtPosition(0.3f);
    label->setLabelConnection(connection);
    connection->setOffset(6);
    const Ref<ShapedGraphic> c = shapeAt(first, QRectF(300, 10, 20, 20));
    const Ref<ShapedGraphic> d = shapeAt(first, QRectF(330, 10, 20, 20), QStringLiteral("grouped"));
    Group::groupGraphics({c.get(), d.get()});

    const Ref<KMModel> master = document->addMasterModel();
    shapeAt(master.get(), QRectF(0, 0, 500, 20), QStringLiteral("Header"));
    const Ref<KMModel> second = document->addModel();
    shapeAt(second.get(), QRectF(50, 50, 100, 100), QStringLiteral("Second"));
    second->addMasterModel(master.get());
    // No graphic shows this image; it is reached only through the document's image references,
    // whose first entry the test looks up to find the package member to damage.
    storedImage(document.get());
    return document;
}

// The document dictionary as the file stores it; a package lists its stored images as members.
QVariantMap documentDictionary(GraphDocument& document, bool package)
{
    // One export context serves the canvases and the masters, so both lists are written against
    // the same document.
    const Ref<PropertyListExportContext> context = makeRef<PropertyListExportContext>(&document);
    QVariantMap dictionary;
    QVariantList sheets;
    for (const Ref<KMModel>& model : document.models())
        sheets.append(model->propertyListRepresentation(context.get()));
    QVariantList masters;
    for (const Ref<KMModel>& master : document.masterModels())
        masters.append(master->propertyListRepresentation(context.get()));
    dictionary.insert("Sheets", sheets);
    dictionary.insert("MasterSheets", masters);
    QVariantList images;
    QVariantList names;
    QVariantList linkBacks;
    for (const Ref<ImageReference>& image : document.imageReferences()) {
        if (package) {
            names.append(image->filename());
            // Each name gets an empty entry here, which keeps the two lists the same length and
            // matched by position.
            linkBacks.append(QVariantMap());
        } else {
            images.append(image->propertyListRepresentation());
        }
    }
    if (!images.isEmpty())
        dictionary.insert("Images", images);
    if (!names.isEmpty()) {
        dictionary.insert("ImageList", names);
        dictionary.insert("ImageLinkBack", linkBacks);
    }
    dictionary.insert("ImageCounter", qint64(document.imageCounter()));
    dictionary.insert("GraphDocumentVersion", qint64(6));
    dictionary.insert("PrintInfo", PrintInfoArchive::propertyListRepresentation(*document.printInfo()));
    dictionary.insert("PageBreaks", "YES");
    dictionary.insert("UseEntirePage", false);
    dictionary.insert("CreationDate", "2026-12-13 08:00:00 +0000");
    dictionary.insert("Creator", "Tester");
    dictionary.insert("UserInfo", QVariantMap{{"kMDItemKeywords", QVariantList{"plan"}}});
    return dictionary;
}

// Picks a replacement that is likely to be of the wrong type or out of range for the key it lands
// on: non-finite numbers, the largest integer, -1 to -3, counts from 0 to 19, empty or nearly
// empty containers, and strings or byte runs that may have length zero.
QVariant randomValue(std::mt19937& random)
{
    switch (random() % 14) {
    case 0: return QStringLiteral("YES");
    case 1: return QStringLiteral("{{1e308, -5}, {nan, 3}}");
    case 2: return QString(int(random() % 64), QChar(0x2603));
    case 3: return std::numeric_limits<qint64>::max();
    case 4: return qint64(-1) - qint64(random() % 3);
    case 5: return qint64(random() % 20);
    case 6: return std::numeric_limits<double>::quiet_NaN();
    case 7: return 1e308;
    case 8: return bool(random() % 2);
    case 9: return QByteArray(int(random() % 32), char(random()));
    case 10: return QVariantMap{{"Class", "Group"}};
    case 11: return QVariantList{QVariantMap{}, qint64(7)};
    case 12: return QDateTime::fromSecsSinceEpoch(qint64(random() % 4000000000));
    default: return QVariantMap();
    }
}

// Replaces or removes the node at index (counted depth first from 0, the top level excluded).
bool mutateNode(QVariant& node, int& index, std::mt19937& random)
{
    // The counter is shared through the whole recursion and drops by one for each node met, a node
    // before its children. In {a: {b: 1}, c: 2} with index 2, a lowers it to 1, b to 0, and c is
    // the one changed. Removal is left to a callback because maps and lists erase differently.
    const auto mutateChild = [&](QVariant& child, const auto& remove) {
        if (index-- == 0) {
            if (random() % 3 == 0)
                remove();
            else
                child = randomValue(random);
            return true;
        }
        return mutateNode(child, index, random);
    };
    if (node.typeId() == QMetaType::QVariantMap) {
        // This is a copy, as is each child taken from it, so a change deep in the tree survives
        // only because every level puts its child back and then assigns the container to its node.
        QVariantMap map = node.toMap();
        for (const QString& key : map.keys()) {
            QVariant child = map.value(key);
            bool removed = false;
            if (mutateChild(child, [&] { removed = true; })) {
                if (removed)
                    map.remove(key);
                else
                    map.insert(key, child);
                node = map;
                return true;
            }
        }
    } else if (node.typeId() == QMetaType::QVariantList) {
        QVariantList list = node.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            bool removed = false;
            // The child is a reference into the list, so a replacement lands in place, while a
            // removal is only flagged and carried out once the call has returned.
            if (mutateChild(list[i], [&] { removed = true; })) {
                if (removed)
                    list.removeAt(i);
                node = list;
                return true;
            }
        }
    }
    // The target lies beyond this subtree. The counter has already been lowered by the nodes
    // passed, so the caller carries on with the next sibling.
    return false;
}

// Has to count just as mutateNode walks, with the root left out and each child as one plus its
// descendants. {a: {b: 1}, c: 2} gives 3, so the valid indexes are 0 to 2.
int nodeCount(const QVariant& node)
{
    int count = 0;
    if (node.typeId() == QMetaType::QVariantMap)
        for (const QVariant& child : node.toMap())
            count += 1 + nodeCount(child);
    else if (node.typeId() == QMetaType::QVariantList)
        for (const QVariant& child : node.toList())
            count += 1 + nodeCount(child);
    return count;
}

// Makes one to three edits in the tree. The root is never a target, so the result is still a map
// at the end.
void mutateDictionary(QVariantMap& dictionary, std::mt19937& random)
{
    QVariant tree = dictionary;
    for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
        // Counted afresh for each edit, since the one before may have removed or added a whole
        // subtree. An empty tree ends the loop, as the modulo below needs a count above zero.
        const int count = nodeCount(tree);
        if (count == 0)
            break;
        int index = int(random() % unsigned(count));
        mutateNode(tree, index, random);
    }
    dictionary = tree.toMap();
}

// Makes one to four edits in memory and writes the file back whole. A truncation at position 0
// leaves nothing to index, so the loop also stops once the bytes run out.
void mutateBytes(const QString& path, std::mt19937& random)
{
    QByteArray bytes = fileContents(path);
    for (int edits = 1 + int(random() % 4); edits > 0 && !bytes.isEmpty(); --edits) {
        const qsizetype at = qsizetype(random() % quint64(bytes.size()));
        switch (random() % 4) {
        case 0: bytes[at] = char(random()); break;
        case 1: bytes.truncate(at); break;
        case 2: bytes.insert(at, char(random())); break;
        // Flipping one bit always changes the byte, whereas the random replacement above may
        // happen to pick the value already there.
        default: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break;
        }
    }
    writeFile(path, bytes);
}

// Damages the package's members: an image or the dictionary missing, garbage, a folder, or a
// link to a file outside.
void mutateMembers(const QString& package, const QString& image, const QString& outside, std::mt19937& random)
{
    const QString member = package + QLatin1Char('/') + (random() % 2 ? image : NativePackage::kDataFilename);
    // The old member has to go first, because neither a folder nor a link can be created where a
    // file still exists. Case 0 then simply leaves it missing.
    QFile::remove(member);
    switch (random() % 4) {
    case 0: break;
    case 1: writeFile(member, QByteArray(int(random() % 64), char(random()))); break;
    case 2: QDir().mkpath(member); break;
    default: QFile::link(outside, member); break;
    }
}

} // namespace NativeDocumentMutationTest

using namespace NativeDocumentMutationTest;

TEST(NativeFileMutations, DamagedSavedDocumentsOpenOrFailCleanly)
{
    QTemporaryDir root;
    const QString outside = root.filePath("outside.png");
    // The suffix makes these bytes differ from the stored image, which comes from the same
    // fixture, so a match at the end can only mean that the outside file was read.
    const QByteArray outsideBytes = ImageTestSupport::fixture("photo.png") + QByteArray("outside");
    writeFile(outside, outsideBytes);
    const Ref<GraphDocument> sources[] = {sampleDocument(), sampleDocument()};
    // Index 0 is the flat form and index 1 the package form, matching the value of package in the
    // loop.
    const QVariantMap dictionaries[] = {documentDictionary(*sources[0], false), documentDictionary(*sources[1], true)};
    const QString image = sources[1]->imageReferences().first()->filename();
    const char* compressions[] = {"none", "gzip", "bzip2"};
    // Warnings are part of what is checked (they must not crash), not of what is shown.
    GraphDocument::setLoadWarningPresenter([](const GraphDocument&, const GraphDocument::LoadWarning&) {});
    // The fixed seed repeats the same damage on every run. All cases draw from this one generator,
    // so case n depends on the draws of the cases before it and cannot be reproduced by starting
    // at n.
    std::mt19937 random(30);
    const int cases = TestSupport::randomCaseCount(300);
    int opened = 0;
    for (int n = 0; n < cases; ++n) {
        const int package = n % 2;
        // Dividing by two first gives both containers each compression: cases 0 and 1 use none, 2
        // and 3 gzip, 4 and 5 bzip2, then it starts over. The scope lasts for one case and so
        // covers the reading too.
        DefaultScope compression(KMCompressionTypePreferenceKey, QString::fromLatin1(compressions[(n / 2) % 3]));
        GraphDocument& source = *sources[package];
        source.setSaveCompressed(true);
        source.setPreferredFileType(package ? GraphDocument::PackageFileType : GraphDocument::FlatFileType);
        // A fresh copy, so that damage does not carry over into later cases.
        QVariantMap dictionary = dictionaries[package];
        // 0 damages the dictionary before it is saved, 1 the bytes of the saved file, 2 the
        // members of a package. A flat file has no members, so 2 damages its bytes as well.
        const int damage = int(random() % 3);
        if (damage == 0)
            mutateDictionary(dictionary, random);
        const QString path = root.filePath(QStringLiteral("case%1.morvane").arg(n));
        KMError error;
        // Saving has to succeed even with a damaged dictionary, as it is the reading that is under
        // test.
        ASSERT_TRUE(source.writeDictionaryToURL(dictionary, QUrl::fromLocalFile(path), &error)) << n;
        if (damage == 1)
            mutateBytes(package ? path + "/data.plist" : path, random);
        else if (damage == 2 && package)
            mutateMembers(path, image, outside, random);
        else if (damage == 2)
            mutateBytes(path, random);

        Ref<GraphDocument> document = makeRef<GraphDocument>();
        // Cleared so that the check below sees only what reading reports: success must leave no
        // error, and failure must set one.
        error = KMError();
        const bool read = document->readFromURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, &error);
        EXPECT_EQ(read, error.isNull()) << n << ": " << qPrintable(error.displayString());
        if (read) {
            ++opened;
            EXPECT_FALSE(document->models().isEmpty()) << n;
        }
        // Checked after a failed read too, since the document may already hold images by then.
        for (const Ref<ImageReference>& reference : document->imageReferences())
            EXPECT_NE(reference->originalData(), outsideBytes) << n << ": read from outside the package";
        if (package)
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    GraphDocument::setLoadWarningPresenter({});
    // Guards against a reader that passes by rejecting nearly everything: with 300 cases, more
    // than 75 must open.
    EXPECT_GT(opened, cases / 4) << "most damage leaves a document that opens";
}
