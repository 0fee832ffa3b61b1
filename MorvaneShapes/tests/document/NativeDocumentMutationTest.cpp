// Documents saved as the program saves them, then given seeded damage (values of the dictionary, bytes of the file, members of
// the package) open or fail with an error: never a crash, never a sanitizer report, never a
// byte read from outside the package.
#include "NativeDocumentTestSupport.h"

#include "document/NativeFileEnumerations.h"
#include "document/NativePackage.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUrl>

#include <limits>
#include <random>

#include <gtest/gtest.h>

using namespace NativeFileTest;

namespace MutationTest {

// Gives values that a loader may not expect at the place they land: text that reads as a flag or a
// rectangle, numbers at the edges of their range, negative and small integers that can pass for an
// index, and containers lacking the keys or element types a reader looks for.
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
    // The modulus keeps the date between 1970 and 2096, within the 32 bits the generator delivers.
    case 12: return QDateTime::fromSecsSinceEpoch(qint64(random() % 4000000000));
    default: return QVariantMap();
    }
}

// Replaces or removes the node at index (counted depth first from 0, the top level excluded).
bool mutateNode(QVariant& node, int& index, std::mt19937& random)
{
    // The index is shared by the whole recursion and falls by one at each node visited; the node
    // that finds it at 0 is the target. In {a: [x, y], b: z} the order is a, x, y, b, so index 2
    // passes a and x and hits y.
    const auto mutateChild = [&](QVariant& child, const auto& remove) {
        if (index-- == 0) {
            // About one hit in three removes the node; the others replace it.
            if (random() % 3 == 0)
                remove();
            else
                child = randomValue(random);
            return true;
        }
        return mutateNode(child, index, random);
    };
    if (node.typeId() == QMetaType::QVariantMap) {
        // A QVariant hands out its map as a copy, so each level changes its copy and stores it
        // back in node on the way up. Without that store the change would be lost one level above
        // the target.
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
            // The element is passed by reference, so a replacement is already in the list when
            // this returns; only a removal is left to do. Returning at once also means the loop
            // never goes on over shifted elements.
            if (mutateChild(list[i], [&] { removed = true; })) {
                if (removed)
                    list.removeAt(i);
                node = list;
                return true;
            }
        }
    }
    // The target is not below this node. The index has been lowered by the nodes passed, so the
    // caller goes on with the next sibling.
    return false;
}

// Counts exactly the nodes mutateNode can hit, leaving out the top level: {a: [x, y], b: z} gives
// 4. An index below this count therefore finds a target.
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

void mutateDictionary(QVariantMap& dictionary, std::mt19937& random)
{
    QVariant tree = dictionary;
    for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
        // Counted again for each edit, because the one before may have removed a subtree or put in
        // a new one. An empty tree ends the loop, as there is no node to pick and the modulus
        // would divide by zero.
        const int count = nodeCount(tree);
        if (count == 0)
            break;
        int index = int(random() % unsigned(count));
        mutateNode(tree, index, random);
    }
    // The tree is still a map here, since the top level itself is not a target.
    dictionary = tree.toMap();
}

// Damages the package's members: an image or the dictionary missing, garbage, a folder, or a
// link to a file outside.
void mutateMembers(const QString& package, const QString& image, const QString& outside, std::mt19937& random)
{
    const QString member = package + QLatin1Char('/') + (random() % 2 ? image : NativePackage::kDataFilename);
    // The old member has to go first: neither a folder nor a link can be made where a file already
    // stands. Case 0 leaves it missing.
    QFile::remove(member);
    switch (random() % 4) {
    case 0: break;
    case 1: writeFile(member, QByteArray(int(random() % 64), char(random()))); break;
    case 2: QDir().mkpath(member); break;
    default: QFile::link(outside, member); break;
    }
}

} // namespace MutationTest


TEST(NativeFileMutations, DamagedSavedDocumentsOpenOrFailCleanly)
{
    QTemporaryDir root;
    const QString outside = root.filePath("outside.png");
    // The added word makes these bytes differ from the plain fixture, so finding them in a loaded
    // document shows that a link out of the package was followed.
    const QByteArray outsideBytes = ImageTestSupport::fixture("photo.png") + QByteArray("outside");
    writeFile(outside, outsideBytes);
    const Ref<GraphDocument> sources[] = {NativeDocumentTest::sampleDocument(), NativeDocumentTest::sampleDocument()};
    sources[0]->setPreferredFileType(GraphDocument::FlatFileType);
    sources[1]->setPreferredFileType(GraphDocument::PackageFileType);
    const QVariantMap dictionaries[] = {sources[0]->dictionaryForDocument(), sources[1]->dictionaryForDocument()};
    ASSERT_TRUE(dictionaries[1].contains("ImageList"));
    const QString image = dictionaries[1].value("ImageList").toList().first().toString();
    const char* compressions[] = {"none", "gzip", "bzip2"};
    // Warnings are part of what is checked (they must not crash), not of what is shown.
    GraphDocument::setLoadWarningPresenter([](const GraphDocument&, const GraphDocument::LoadWarning&) {});
    // A fixed seed gives the same sequence of numbers on each run, so a failing case number can be
    // run again.
    std::mt19937 random(30);
    const int cases = TestSupport::randomCaseCount(300);
    int opened = 0;
    for (int n = 0; n < cases; ++n) {
        const int package = n % 2;
        // Cases 0 and 1 use none, 2 and 3 gzip, 4 and 5 bzip2. With the container alternating by n
        // % 2, six cases in a row cover each pairing once.
        DefaultScope compression(KMCompressionTypePreferenceKey, QString::fromLatin1(compressions[(n / 2) % 3]));
        GraphDocument& source = *sources[package];
        source.setSaveCompressed(true);
        // Each case damages its own copy; the dictionaries made before the loop stay as they were.
        QVariantMap dictionary = dictionaries[package];
        // 0 damages the dictionary before it is written, 1 the bytes of the written file, 2 the
        // members of a package. A flat file has no members, so 2 damages its bytes too.
        const int damage = int(random() % 3);
        if (damage == 0)
            MutationTest::mutateDictionary(dictionary, random);
        const QString path = root.filePath(QStringLiteral("case%1.morvane").arg(n));
        KMError error;
        // Saving must succeed even with a damaged dictionary; only the opening below may fail.
        ASSERT_TRUE(source.writeDictionaryToURL(dictionary, QUrl::fromLocalFile(path), &error)) << n;
        if (damage == 1)
            damageBytes(package ? path + "/data.plist" : path, random);
        else if (damage == 2 && package)
            MutationTest::mutateMembers(path, image, outside, random);
        else if (damage == 2)
            damageBytes(path, random);

        Ref<GraphDocument> document = makeRef<GraphDocument>();
        // Cleared so that the next check speaks of the reading alone: success must leave no error,
        // and failure must set one.
        error = KMError();
        const bool read = document->readFromURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, &error);
        EXPECT_EQ(read, error.isNull()) << n << ": " << qPrintable(error.displayString());
        if (read) {
            ++opened;
            EXPECT_FALSE(document->models().isEmpty()) << n;
        }
        for (const Ref<ImageReference>& reference : document->imageReferences())
            EXPECT_NE(reference->originalData(), outsideBytes) << n << ": read from outside the package";
        if (package)
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    GraphDocument::setLoadWarningPresenter({});
    // If nearly all cases were refused at the first step, the code that builds the document would
    // hardly be reached. With 300 cases, more than 75 have to open.
    EXPECT_GT(opened, cases / 4) << "most damage leaves a document that opens";
}
