// Save and open again: a document with masters, stored and linked images, text, lines and groups,
// on one or two canvases, saved flat or as a package with each compression, opens as a document
// that writes the very same dictionary.
#include "NativeDocumentTestSupport.h"

#include "document/NativeFileEnumerations.h"

#include "Foundation/PropertyList.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace NativeDocumentRoundTripTest {

struct Container {
    const char* name;
    int fileType;
};
struct Compression {
    const char* name; // the "CompressionType" preference
    QByteArray signature; // empty: either compressed form
};

// Where two XML property lists part: the first differing line of each, with the lines before
// it; empty when they are the same.
QString firstDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> x = a.split('\n'), y = b.split('\n');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i)
        if (x.value(i) != y.value(i))
            return QStringLiteral("line %1:\n%2\n< %3\n> %4")
                .arg(i)
                .arg(QString::fromUtf8(x.mid(std::max<qsizetype>(0, i - 6), std::min<qsizetype>(i, 6)).join('\n')),
                     QString::fromUtf8(x.value(i)), QString::fromUtf8(y.value(i)));
    return {};
}

} // namespace NativeDocumentRoundTripTest

using namespace NativeDocumentRoundTripTest;
using NativeDocumentTest::SampleCanvases;

// Every second document is opened as the program opens a file, with its location already set;
// the others find their linked images through the file being read.
TEST(NativeDocumentRoundTrip, EveryContainerAndCompressionOpensToTheSameDictionary)
{
    const Container containers[] = {{"flat", GraphDocument::FlatFileType}, {"package", GraphDocument::PackageFileType}};
    const Compression compressions[] = {
        {"none", "<?xml"}, {"gzip", QByteArray("\x1f\x8b", 2)}, {"bzip2", "BZh"}, {"auto", {}}};
    QTemporaryDir root;
    int n = 0;
    for (const SampleCanvases canvases : {SampleCanvases::One, SampleCanvases::OneWithMaster, SampleCanvases::Two})
        for (const Container& container : containers)
            for (const Compression& compression : compressions) {
                const bool located = n++ % 2 == 1;
                const QString name = QStringLiteral("%1, %2, %3").arg(NativeDocumentTest::sampleCanvasesName(canvases), container.name, compression.name);
                SCOPED_TRACE(name.toStdString());
                const NativeFileTest::DefaultScope preference(KMCompressionTypePreferenceKey, compression.name);
                const Ref<GraphDocument> original = NativeDocumentTest::sampleDocument(canvases);
                original->setPreferredFileType(container.fileType);
                original->setSaveCompressed(true);
                const QString path = root.filePath(QStringLiteral("doc%1.morvane").arg(n));
                const QUrl url = QUrl::fromLocalFile(path);
                KMError error;
                ASSERT_TRUE(original->writeToURL(url, GraphDocument::FormatTypeName, &error)) << qPrintable(error.displayString());
                const QVariantMap written = original->dictionaryForDocument();
                EXPECT_EQ(written.contains("Sheets"), canvases == SampleCanvases::Two);

                const bool package = container.fileType == GraphDocument::PackageFileType;
                ASSERT_EQ(QFileInfo(path).isDir(), package);
                const QByteArray bytes = NativeFileTest::fileContents(package ? path + "/data.plist" : path);
                if (!compression.signature.isEmpty()) {
                    EXPECT_TRUE(bytes.startsWith(compression.signature)) << bytes.left(8).toHex().toStdString();
                } else {
                    EXPECT_TRUE(bytes.startsWith("\x1f\x8b") || bytes.startsWith("BZh"));
                }
                if (package) {
                    EXPECT_TRUE(QFileInfo::exists(path + "/image1.png")) << "the stored image is a member";
                }

                const Ref<GraphDocument> reopened = makeRef<GraphDocument>();
                if (located)
                    reopened->setFileURL(url);
                ASSERT_TRUE(reopened->readFromURL(url, GraphDocument::FormatTypeName, &error)) << qPrintable(error.displayString());
                EXPECT_EQ(reopened->loadWasFromDirectory(), package);
                EXPECT_EQ(reopened->saveCompressed(), QByteArray("none") != compression.name);
                EXPECT_EQ(reopened->models().size(), canvases == SampleCanvases::Two ? 2 : 1);
                EXPECT_EQ(reopened->masterModels().size(), canvases == SampleCanvases::One ? 0 : 1);
                EXPECT_EQ(reopened->imageReferences().size(), 2);
                // Key by key, so that a difference names its key and its first differing line.
                const QVariantMap again = reopened->dictionaryForDocument();
                EXPECT_EQ(again.keys(), written.keys());
                for (auto it = written.cbegin(); it != written.cend(); ++it) {
                    const QString difference =
                        firstDifference(PropertyList::writeXML(it.value()), PropertyList::writeXML(again.value(it.key())));
                    EXPECT_TRUE(difference.isEmpty()) << qPrintable(it.key()) << " " << qPrintable(difference);
                }
            }
}
