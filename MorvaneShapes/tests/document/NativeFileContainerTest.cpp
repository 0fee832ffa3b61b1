/*
 * Writes native documents to temporary folders as flat files or packages, reads them back, and
 * compares the dictionary, images, flags and error codes that result. Compression and packaging
 * come from preferences, so a test that depends on one declares a DefaultScope before it saves.
 * Failures travel by two routes: what stops a read or save is reported through the KMError
 * pointer, while a problem with a single package image is collected in the
 * PropertyListImportContext and the document still opens. Tables of named cases drive many of the
 * tests, with SCOPED_TRACE naming the failing row. Most round trips read into a fresh document, so
 * that nothing left in the writer can satisfy a check.
 */
#include "NativeFileTestSupport.h"

#include "archiving/PropertyListImportContext.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "document/NativeFileData.h"
#include "document/NativeFileEnumerations.h"
#include "document/NativePackage.h"

#include "Foundation/FileWrapper.h"
#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFDataCompression.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <random>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace NativeFileTest;

namespace NativeFileContainerTest {

// Both the prefix expected of gzip output and, on its own, a damaged input for the reading test.
// The explicit length makes it exactly these two bytes.
const QByteArray kGzipMagic("\x1f\x8b", 2);
// The byte after "BZh" in a bzip2 stream is a block size digit that can differ, so the prefix
// stops before it.
const QByteArray kBzip2Magic("BZh");

// Only joins the path and creates nothing, so the result may name a file that does not exist yet.
// The folder goes away with the QTemporaryDir, which therefore has to outlive any use of the URL.
QUrl urlIn(const QTemporaryDir& root, const QString& name)
{
    return QUrl::fromLocalFile(root.filePath(name));
}

} // namespace NativeFileContainerTest

using namespace NativeFileContainerTest;

TEST(NativeFileEnumerations, NamesReadAsTheirValuesAndUnknownsAsTheDefault)
{
    // Each table has its own fallback: 1 for flat-file saving (the unknown "folder" and the null
    // variant both give it) and 2 for compression. The boolean row matters because QVariant can
    // convert true to the number 1, which is a valid value here; expecting 2 shows that a boolean
    // is treated as unknown and not as an integer.
    const struct {
        const KFEnumeration* table;
        QVariant stored;
        int value;
    } cases[] = {
        {&KMSaveAsFlatFileEnumeration(), QStringLiteral("flat"), 0},
        {&KMSaveAsFlatFileEnumeration(), QStringLiteral("package"), 2},
        {&KMSaveAsFlatFileEnumeration(), QStringLiteral("folder"), 1},
        {&KMSaveAsFlatFileEnumeration(), QVariant(), 1},
        {&KMFileCompressionTypeEnumeration(), QStringLiteral("auto"), 3},
        {&KMFileCompressionTypeEnumeration(), qint64(1), 1},
        {&KMFileCompressionTypeEnumeration(), qint64(9), 2},
        {&KMFileCompressionTypeEnumeration(), true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(c.table->valueOfObject(c.stored), c.value);
    }
    // The opposite direction, from value to name, using the same value 1 that the qint64 row above
    // accepts.
    EXPECT_EQ(KMFileCompressionTypeEnumeration().nameForValue(1), QStringLiteral("gzip"));
}

// Compression applies to data of 128 bytes or more, in the form the preference names; "none"
// keeps the XML even when the document saves compressed. (The XML header alone is longer than
// the threshold, so a whole document dictionary is always long enough.)
TEST(NativeFileCompression, ThePreferenceAndThe128ByteThresholdDecideTheForm)
{
    // The pairs 127 and 128 sit on either side of the threshold, so an off-by-one in the
    // comparison fails a row. "lzma" is not a known name and ends up as bzip2. "auto" appears only
    // below the threshold; which form it picks above it is the subject of the next test.
    const struct {
        const char* preference;
        qsizetype bytes;
        QByteArray startsWith; // empty: unchanged
    } cases[] = {
        {"gzip", 127, {}}, {"gzip", 128, kGzipMagic}, {"bzip2", 127, {}}, {"bzip2", 128, kBzip2Magic},
        {"auto", 127, {}}, {"none", 128, {}},         {"lzma", 128, kBzip2Magic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preference) + " " + std::to_string(c.bytes));
        // compressData takes nothing but the bytes and finds the form in the preference, so the
        // preference has to be in place before the call.
        DefaultScope compression(KMCompressionTypePreferenceKey, QString::fromLatin1(c.preference));
        const QByteArray data(c.bytes, 'x');
        const QByteArray stored = NativeFileData::compressData(data);
        if (c.startsWith.isEmpty()) {
            EXPECT_EQ(stored, data);
        } else {
            // On failure the first four stored bytes are printed in hex, which shows which form
            // was written instead.
            EXPECT_TRUE(stored.startsWith(c.startsWith)) << stored.left(4).toHex().toStdString();
            // The signature proves only the header. Decompressing checks the content too, and
            // since no method is passed, the form has to be recognised from the bytes themselves.
            EXPECT_EQ(KFDataCompression::decompressedData(stored), data);
        }
    }

    for (const char* preference : {"none", "gzip"}) {
        SCOPED_TRACE(preference);
        DefaultScope compression(KMCompressionTypePreferenceKey, QString::fromLatin1(preference));
        KMError error;
        // The second argument asks for compression in both passes, so any difference in the result
        // comes from the preference alone.
        const QByteArray bytes = NativeFileData::serializedDictionary(sampleDictionary(), true, &error);
        bool compressed = false;
        // The reader is not told which form it gets. It fills in the compressed flag as it reads,
        // so this call has to come before the two checks on that flag.
        EXPECT_EQ(NativeFileData::dictionaryFromData(bytes, &error, &compressed), sampleDictionary());
        EXPECT_EQ(compressed, QByteArray(preference) == "gzip");
        EXPECT_EQ(bytes.startsWith("<?xml"), !compressed);
    }
}

// The fixture's gzip and bzip2 forms have the same length: "auto" stores gzip.
TEST(NativeFileCompression, AutomaticChoiceGoesToGzipOnATie)
{
    const QByteArray data = fileContents(TestSupport::dataPath(MORVANE_TEST_DATA, "nativefiles/gzip-bzip2-tie.bin"));
    const QByteArray gzip = KFDataCompression::compressedData(data, KFDataCompression::Method::Gzip);
    const QByteArray bzip2 = KFDataCompression::compressedData(data, KFDataCompression::Method::Bzip2);
    // The equal lengths are the premise of this test and depend on the compression libraries'
    // output. Should they differ, the fixture no longer produces a tie and the check below would
    // prove nothing, so the test stops here.
    ASSERT_EQ(gzip.size(), bzip2.size());
    DefaultScope compression(KMCompressionTypePreferenceKey, QStringLiteral("auto"));
    // Compares whole contents, not just the signature, which also relies on gzip giving identical
    // bytes for identical input on both calls.
    EXPECT_EQ(NativeFileData::compressData(data), gzip);

    // Otherwise the smaller form wins.
    const QByteArray xml = PropertyList::writeXML(sampleDictionary());
    // The expected size is computed from both forms, so the check holds whichever of the two is
    // smaller for this dictionary.
    const qsizetype smaller = std::min(KFDataCompression::compressedData(xml, KFDataCompression::Method::Gzip).size(),
                                       KFDataCompression::compressedData(xml, KFDataCompression::Method::Bzip2).size());
    EXPECT_EQ(NativeFileData::compressData(xml).size(), smaller);
}

// Every container and compression writes bytes that read back as the same dictionary, with the
// stored images of a package as members named image<ID>.<ext>, and the file's compression
// remembered for the next save.
TEST(NativeFileContainers, EveryContainerAndCompressionRoundTrips)
{
    const char* compressions[] = {"none", "gzip", "bzip2", "auto"};
    // Two containers times four compressions give eight passes. The casts make the list plain
    // integers, which the trace message needs for std::to_string.
    for (int fileType : {int(GraphDocument::FlatFileType), int(GraphDocument::PackageFileType)}) {
        for (const char* compression : compressions) {
            SCOPED_TRACE(std::to_string(fileType) + " " + compression);
            DefaultScope preference(KMCompressionTypePreferenceKey, QString::fromLatin1(compression));
            // A new folder for each pass, so a save never meets the container left by the previous
            // one, which may be of the other kind.
            QTemporaryDir root;
            Ref<GraphDocument> document = makeRef<GraphDocument>();
            document->setPreferredFileType(fileType);
            document->setSaveCompressed(true);
            // The document gets the image in both container types, but only the package passes
            // name it in their dictionary and look for it after reopening.
            const Ref<ImageReference> image = storedImage(document.get());
            QVariantMap dictionary = sampleDictionary();
            if (fileType == GraphDocument::PackageFileType) {
                // The stored list holds member names, not image data; the reader uses them to find
                // the files and takes each ID from the name. The link-back list carries one map
                // for the one image, and its "server" value is expected on that image after
                // reading.
                dictionary.insert("ImageList", QVariantList{image->filename()});
                dictionary.insert("ImageLinkBack", QVariantList{QVariantMap{{"server", QStringLiteral("app")}}});
            }
            KMError error;
            const QUrl url = urlIn(root, "doc.morvane");
            // Stops the test on failure, since the rest would otherwise read a container that was
            // not written.
            ASSERT_TRUE(document->writeDictionaryToURL(dictionary, url, &error)) << qPrintable(error.displayString());

            // In a package, compression applies to the data.plist member, so that is where the
            // form has to be looked for; the package itself is a folder.
            const QString dataPath = fileType == GraphDocument::FlatFileType ? url.toLocalFile() : url.toLocalFile() + "/data.plist";
            const bool expectCompressed = QByteArray(compression) != "none";
            EXPECT_EQ(!fileContents(dataPath).startsWith("<?xml"), expectCompressed);

            // A separate document, so that its flags can only have come from the file.
            Ref<GraphDocument> reopened = makeRef<GraphDocument>();
            Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
            // The read returns an optional. An empty one does not equal the dictionary, so this
            // line checks both success and content.
            EXPECT_EQ(reopened->readNativeContainerFromURL(url, context.get(), &error), dictionary) << qPrintable(error.displayString());
            // The writer asked for compression in all passes, yet with "none" the reopened
            // document has the flag off: it follows the form found on disk, not the wish of the
            // document that saved.
            EXPECT_EQ(reopened->saveCompressed(), expectCompressed);
            EXPECT_EQ(reopened->loadWasFromDirectory(), fileType == GraphDocument::PackageFileType);
            // The name of the file being read is kept only while reading and has to be cleared
            // again when the read ends.
            EXPECT_TRUE(reopened->readingFilename().isEmpty());
            EXPECT_TRUE(context->errors().isEmpty());
            if (fileType == GraphDocument::PackageFileType) {
                // Guards the call to first() below, which must not be made on an empty list.
                ASSERT_EQ(reopened->imageReferences().size(), 1);
                // A borrowed pointer: the reopened document holds the reference that keeps the
                // image alive.
                const ImageReference* back = reopened->imageReferences().first().get();
                EXPECT_EQ(back->uniqueID(), image->uniqueID());
                EXPECT_EQ(back->originalData(), image->originalData());
                EXPECT_EQ(back->linkBackProperties().value("server"), QStringLiteral("app"));
                // Compares addresses, so the context has to hand out the very object the document
                // holds, not an equal copy. Graphics resolved through the identifier then share
                // it.
                EXPECT_EQ(context->imageReferenceFromIdentifier(image->uniqueID()).get(), back);
            }
        }
    }
}

// "auto" packaging is flat unless an image is stored in the file.
TEST(NativeFileContainers, AutomaticPackagingFollowsTheStoredImages)
{
    // Only the last two rows follow the preference. "one stored" has the preference at "flat" and
    // still expects a package, and "package setting without images" also ignores it, so an
    // explicit or automatic setting wins. A linked image counts as stored only while copying is
    // on: the second and third rows differ in nothing else and give opposite results.
    const struct {
        const char* name;
        int setting;
        const char* flatPreference;
        bool linked, stored, copying;
        bool flat;
    } cases[] = {
        {"no images, copying", GraphDocument::AutomaticFileType, "package", false, false, true, true},
        {"only linked", GraphDocument::AutomaticFileType, "flat", true, false, false, true},
        {"linked and copied", GraphDocument::AutomaticFileType, "flat", true, false, true, false},
        {"one stored", GraphDocument::AutomaticFileType, "flat", true, true, false, false},
        {"flat setting with a stored image", GraphDocument::FlatFileType, "package", false, true, false, true},
        {"package setting without images", GraphDocument::PackageFileType, "flat", false, false, false, false},
        {"preference says flat", GraphDocument::PreferenceFileType, "flat", false, true, false, true},
        {"preference says auto", GraphDocument::PreferenceFileType, "auto", false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultScope preference(KMPrivateFlatFilePreferenceKey, QString::fromLatin1(c.flatPreference));
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        document->setPreferredFileType(c.setting);
        document->setIsCopyingLinkedImages(c.copying);
        // The returned references are dropped on purpose; the document has to keep its images for
        // the decision below.
        if (c.linked)
            linkedImage(document.get());
        if (c.stored)
            storedImage(document.get());
        // Checks the decision first and then the wrapper built from it, so that the two cannot
        // drift apart. Nothing is written to disk here.
        EXPECT_EQ(document->useFlatFile(), c.flat);
        KMError error;
        const std::shared_ptr<FileWrapper> wrapper = document->fileWrapperForDictionary(sampleDictionary(), &error);
        ASSERT_TRUE(wrapper);
        EXPECT_EQ(wrapper->isRegularFile(), c.flat);
    }
}

// A package holds data.plist, one member per stored (or copied) image, a stencil's cached
// renderings, the QuickLook folder when the application gave a preview (never in an autosave),
// and the version-control folders that were in the old package.
TEST(NativeFileContainers, APackageHoldsItsMembers)
{
    QTemporaryDir root;
    // Supplies the preview that the application would otherwise give. The empty thumbnail shows
    // that a missing rendering adds no member: the QuickLook folder below has Preview.pdf but no
    // thumbnail.
    struct PreviewDocument : GraphDocument {
        QByteArray previewPDF() const override { return "%PDF-preview"; }
        QByteArray thumbnailData() const override { return {}; }
    };
    Ref<PreviewDocument> document = makeRef<PreviewDocument>();
    document->setPreferredFileType(GraphDocument::PackageFileType);
    document->setSaveQuickLookFiles(true);
    document->setIsPalette(true);
    // The linked image is there to be absent: the listing below has a member for the stored image
    // only.
    const Ref<ImageReference> linked = linkedImage(document.get());
    const Ref<ImageReference> stored = storedImage(document.get());
    // The cached rendering is what becomes the cached<ID>.tiff member. It is set on the stored
    // image, so that image's ID appears in the name.
    stored->setCachedImage(ImageTestSupport::bitmapImage(4, 4));
    // Wrappers to carry over, keyed by the folder they belong in: those under QString() come out
    // at the top level of the package, those under "QuickLook" inside that folder, next to the new
    // preview.
    GraphDocument::WrapperLists kept;
    kept[QString()] = {FileWrapper::directoryWithFileWrappers({{"Entries", FileWrapper::regularFileWithContents("cvs")}})};
    // A wrapper is created without a name, and the preferred filename is what it is called inside
    // its parent, so it has to be set before saving.
    kept[QString()].first()->setPreferredFilename("CVS");
    kept["QuickLook"] = {FileWrapper::regularFileWithContents("ql-cvs")};
    kept["QuickLook"].first()->setPreferredFilename("CVS-note");
    document->setCvsFileWrappers(kept);

    KMError error;
    const QUrl url = urlIn(root, "doc.morvane");
    ASSERT_TRUE(document->writeDictionaryToURL(sampleDictionary(), url, &error)) << qPrintable(error.displayString());
    // Reads the package from disk again, so the checks see what was really written and not the
    // wrappers in memory.
    const std::shared_ptr<FileWrapper> package = FileWrapper::fileWrapperWithPath(url.toLocalFile());
    ASSERT_TRUE(package);
    const QString cachedName = QStringLiteral("cached%1.tiff").arg(stored->uniqueID());
    // The whole list is compared, so an extra member fails as well as a missing one. The order is
    // by character code, which puts the capitals "CVS" and "QuickLook" before the lower-case
    // names.
    EXPECT_EQ(package->fileWrappers().keys(), (QStringList{"CVS", "QuickLook", cachedName, "data.plist", stored->filename()}));
    EXPECT_EQ(package->fileWrappers().value("QuickLook")->fileWrappers().keys(), (QStringList{"CVS-note", "Preview.pdf"}));

    // An autosave leaves the QuickLook folder out.
    const QUrl autosaved = urlIn(root, "autosaved.morvane");
    // The dictionary is produced by a callback that runs in the middle of the autosave. The flag
    // has to be on by then, because code that builds the dictionary may ask for it, and off again
    // once the call returns.
    ASSERT_TRUE(document->autosaveToURL([&] {
        EXPECT_TRUE(document->isAutoSave());
        return sampleDictionary();
    }, autosaved, &error)) << qPrintable(error.displayString());
    EXPECT_FALSE(document->isAutoSave());
    // The document still has its preview, its QuickLook setting and a kept QuickLook wrapper from
    // above, so only the autosave accounts for the missing folder.
    EXPECT_FALSE(FileWrapper::fileWrapperWithPath(autosaved.toLocalFile())->fileWrappers().contains("QuickLook"));
}

// Reading fails with the codes callers tell apart, and never crashes on damaged bytes.
TEST(NativeFileReading, BadLocationsAndBytesGiveClearErrors)
{
    QTemporaryDir root;
    const QByteArray xml = PropertyList::writeXML(sampleDictionary());
    const QByteArray gzip = KFDataCompression::compressedData(xml, KFDataCompression::Method::Gzip);
    const QByteArray bzip2 = KFDataCompression::compressedData(xml, KFDataCompression::Method::Bzip2);
    QByteArray corruptGzip = gzip;
    // XOR with 0x55 flips four bits, so the byte is certain to change whatever it was. The middle
    // of the data lies past the gzip header, so the signature stays intact and the damage shows up
    // only while inflating.
    corruptGzip[gzip.size() / 2] = char(corruptGzip[gzip.size() / 2] ^ 0x55);
    // The names double as file names, which is why the messages can quote them. Code 4 means the
    // bytes did not yield a dictionary, which includes a valid property list holding an array;
    // code 2 means there is a dictionary but not a diagram. The truncated bzip2 row loses just its
    // last 10 bytes, so a stream without its proper end is refused even when most of it is
    // present.
    const struct {
        const char* name;
        QByteArray bytes;
        QString domain;
        int code;
        const char* description;
    } cases[] = {
        {"empty", QByteArray(), KMErrorDomain, 4, "File is empty or unreadable"},
        {"truncated gzip", gzip.left(gzip.size() / 2), KMErrorDomain, 4, "Could not parse saved plist"},
        {"corrupted gzip", corruptGzip, KMErrorDomain, 4, "Could not parse saved plist"},
        {"truncated bzip2", bzip2.left(bzip2.size() - 10), KMErrorDomain, 4, "Could not parse saved plist"},
        {"gzip signature only", kGzipMagic, KMErrorDomain, 4, "Could not parse saved plist"},
        {"truncated xml", xml.left(xml.size() / 2), KMErrorDomain, 4, "Could not parse saved plist"},
        {"an array", PropertyList::writeXML(QVariantList{1, 2}), KMErrorDomain, 4, "Could not parse saved plist"},
        {"settings", PropertyList::writeXML(QVariantMap{{"Name", "x"}, {"Zoom", 2}}), KMErrorDomain, 2, "\u201csettings\u201d is not a diagram."},
        {"canvases not a list", PropertyList::writeXML(QVariantMap{{"GraphDocumentVersion", 6}, {"Sheets", "none"}}), KMErrorDomain, 2,
         "\u201ccanvases not a list\u201d is not a diagram."},
        {"empty dictionary", PropertyList::writeXML(QVariantMap{}), KMErrorDomain, 2, "\u201cempty dictionary\u201d is not a diagram."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.bytes);
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        // Set to true beforehand so that a failed read can be seen to leave it alone. A plain XML
        // file would turn it off if the read succeeded.
        document->setSaveCompressed(true);
        Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
        KMError error;
        EXPECT_FALSE(document->readNativeContainerFromURL(QUrl::fromLocalFile(path), context.get(), &error));
        EXPECT_EQ(error.domain(), c.domain);
        EXPECT_EQ(error.code(), c.code);
        // The curly quotes in the table are stored as UTF-8 bytes, so a Latin-1 conversion would
        // not match.
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(c.description));
        EXPECT_FALSE(error.localizedFailureReason().isEmpty());
        // The descriptions with code 4 do not mention the file, so the displayed text has to add
        // its name from elsewhere.
        EXPECT_TRUE(error.displayString().contains(QString::fromLatin1(c.name))) << "the file is named: " << qPrintable(error.displayString());
        EXPECT_TRUE(document->saveCompressed()) << "the flag is set only on success";
    }

    // These fail before any content is looked at, so the error comes from the Cocoa domain and not
    // from the document's own, and callers can tell a bad location from a bad file.
    const struct {
        const char* name;
        QUrl url;
        int code;
    } locations[] = {
        {"not a file URL", QUrl("https://example.com/doc.morvane"), NSFileReadUnsupportedSchemeError},
        {"missing", QUrl::fromLocalFile(root.filePath("missing.morvane")), NSFileNoSuchFileError},
    };
    for (const auto& c : locations) {
        SCOPED_TRACE(c.name);
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        KMError error;
        // A null context is accepted on these paths.
        EXPECT_FALSE(document->readNativeContainerFromURL(c.url, nullptr, &error));
        EXPECT_EQ(error.domain(), NSCocoaErrorDomain);
        EXPECT_EQ(error.code(), c.code);
    }
}

// A compressed file that inflates past the limit is refused with a reason, before the whole of
// it is held in memory.
TEST(NativeFileReading, InflatedSizeIsCapped)
{
    // 64 * 1024 equal letters make an XML text of a little over 65536 bytes that compresses to
    // very little, so the compressed size gives no hint of the inflated one.
    const QByteArray xml = PropertyList::writeXML(QVariantMap{{"A", QString(64 * 1024, QLatin1Char('a'))}});
    const QByteArray gzip = KFDataCompression::compressedData(xml, KFDataCompression::Method::Gzip);
    KMError error;
    // The limit is 32 * 1024 = 32768 bytes, about half of what the data inflates to. The null
    // pointer says that the compressed flag is not wanted.
    EXPECT_FALSE(NativeFileData::dictionaryFromData(gzip, &error, nullptr, 32 * 1024));
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not parse saved plist"));
    // The reason states the limit in bytes, hence 32768.
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("32768"))) << qPrintable(error.localizedFailureReason());
    // The limit is inclusive: data that inflates to exactly that many bytes is still read.
    EXPECT_TRUE(NativeFileData::dictionaryFromData(gzip, &error, nullptr, xml.size()));
}

// Package images are members named plainly: "ImageList" entries that climb out, absolute paths
// and links that leave the package read nothing from outside and are reported; a link between
// members and a duplicate ID behave as the format says.
TEST(NativeFileReading, PackageImagesComeOnlyFromInsideThePackage)
{
    QTemporaryDir root;
    // Lays out a package folder below root together with a file outside it, whose path is
    // package.secret, as the target for the escaping names and links.
    const PackageOnDisk package(root);
    const QByteArray png = ImageTestSupport::fixture("photo.png");
    package.write("image1.png", png);
    package.write("image7.png", png);
    package.link("image2.png", package.secret);
    package.link("image3.png", "../secret.png");
    package.link("image4.png", "image7.png");
    // In order: a plain member, a climbing path, an absolute path, a link to an absolute target
    // outside, a link to a relative target outside, a link to another member, a missing member,
    // and the first name again. image7.png is in the package but not in this list.
    const QVariantList names{"image1.png", "../secret.png", package.secret, "image2.png",
                             "image3.png", "image4.png",    "image9.png",   "image1.png"};
    QVariantMap dictionary = sampleDictionary();
    dictionary.insert("ImageList", names);
    package.writeDictionary(dictionary);

    Ref<GraphDocument> document = makeRef<GraphDocument>();
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    KMError error;
    // Refused images do not fail the read, and the dictionary comes back with its list as stored,
    // including the names that were refused.
    EXPECT_EQ(document->readNativeContainerFromURL(QUrl::fromLocalFile(package.path), context.get(), &error), dictionary);
    QList<qint32> ids;
    for (const Ref<ImageReference>& image : document->imageReferences())
        ids.append(image->uniqueID());
    // The linked image gets ID 4 from its own name, although its bytes come from image7.png. ID 7
    // is absent because the list does not name that member, and the second image1.png adds
    // nothing.
    EXPECT_EQ(ids, (QList<qint32>{1, 4}));
    QList<int> codes;
    // The errors are in the order of the list, which lets the checks below pick them by index: 0
    // is the climbing path, 2 the first link out, 4 the missing member and 5 the repeated ID.
    for (const KMError& e : context->errors())
        codes.append(e.code());
    // "../", the absolute path, the two links out, the missing member, the second ID 1.
    EXPECT_EQ(codes, (QList<int>{4, 4, 4, 4, 5, 4}));
    EXPECT_TRUE(context->errors()[0].localizedDescription().contains("../secret.png"));
    EXPECT_TRUE(context->errors()[2].localizedDescription().contains("leads out"));
    EXPECT_EQ(context->errors()[4].localizedDescription(), QStringLiteral("Image image9.png not found."));
    EXPECT_EQ(context->errors()[5].localizedDescription(),
              QStringLiteral("More than one image in saved document has ID=1. Ignoring one of them."));

    // A package without its dictionary is an unreadable file, whatever else it holds.
    QFile::remove(package.member("data.plist"));
    package.link("data.plist", package.secret);
    // The link's target exists, but outside the package, so it is treated like an absent
    // dictionary. The context still holds the earlier errors, and only the KMError is checked
    // here.
    EXPECT_FALSE(makeRef<GraphDocument>()->readNativeContainerFromURL(QUrl::fromLocalFile(package.path), context.get(), &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("File is empty or unreadable"));
}

// A package whose members include pipes, whether unused, named as an image or as the
// dictionary itself, opens (or fails with a reason) without waiting on them.
TEST(NativeFileReading, PipesInAPackageAreNeverOpened)
{
    QTemporaryDir root;
    const PackageOnDisk package(root);
    // Opening a pipe for reading blocks until something opens it for writing. Nothing does so
    // here, so code that opened one would hang the test instead of failing a check. Members
    // therefore have to be examined by type before they are opened.
    for (const char* name : {"image1.png", "unused"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(package.member(QString::fromLatin1(name))).constData(), 0600), 0);
    QVariantMap dictionary = sampleDictionary();
    dictionary.insert("ImageList", QVariantList{"image1.png"});
    package.writeDictionary(dictionary);
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    KMError error;
    EXPECT_EQ(makeRef<GraphDocument>()->readNativeContainerFromURL(QUrl::fromLocalFile(package.path), context.get(), &error), dictionary);
    // Guards the index below, and also shows that the pipe named "unused" is passed over without a
    // report.
    ASSERT_EQ(context->errors().size(), 1);
    // A pipe is reported in the same words as a member that does not exist.
    EXPECT_EQ(context->errors()[0].localizedDescription(), QStringLiteral("Image image1.png not found."));

    // mkfifo fails if the path exists, so the real dictionary has to go first.
    QFile::remove(package.member("data.plist"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(package.member("data.plist")).constData(), 0600), 0);
    EXPECT_FALSE(makeRef<GraphDocument>()->readNativeContainerFromURL(QUrl::fromLocalFile(package.path), context.get(), &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("File is empty or unreadable"));
}

// The ID is the run of digits directly after "image", wherever that word stands in the name:
// "myimage5.tiff" gives 5. Reading stops at the first character that is not a digit, so
// "image7x.png" gives 7, and a name with no such digits gives 0.
TEST(NativeFileReading, ImageIDsComeFromTheMemberName)
{
    const struct {
        const char* name;
        qint64 id;
    } cases[] = {{"image12.pdf", 12}, {"image3", 3}, {"myimage5.tiff", 5}, {"image.png", 0}, {"picture.png", 0}, {"image7x.png", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(NativePackage::imageIDFromFilename(QString::fromLatin1(c.name)), c.id) << c.name;
}

// A stencil inside the application's localized resources finds its images in the shared folder.
TEST(NativeFileReading, LocalizedStencilsFindSharedImages)
{
    QTemporaryDir root;
    // The shared folder is a sibling of English.lproj, so from the stencil it is found by going up
    // past the .lproj folder to Resources.
    const QString shared = root.filePath("Resources/InternalStencilImages");
    ASSERT_TRUE(QDir().mkpath(shared));
    writeFile(shared + "/image5.png", ImageTestSupport::fixture("photo.png"));
    const PackageOnDisk package(root, "Resources/English.lproj/Basic.mvstencil");
    // The image is named in the list but was not put in the package, so only the shared folder can
    // supply it.
    QVariantMap dictionary = sampleDictionary();
    dictionary.insert("ImageList", QVariantList{"image5.png"});
    package.writeDictionary(dictionary);

    Ref<GraphDocument> document = makeRef<GraphDocument>();
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    KMError error;
    EXPECT_TRUE(document->readNativeContainerFromURL(QUrl::fromLocalFile(package.path), context.get(), &error));
    ASSERT_EQ(document->imageReferences().size(), 1);
    EXPECT_EQ(document->imageReferences().first()->uniqueID(), 5);
    // Not finding the image in the package must leave no error behind once the shared folder has
    // supplied it.
    EXPECT_TRUE(context->errors().isEmpty());
}

// Saving never loses the previous file: a failed save (an unwritable dictionary, or a package
// that cannot be written whole) leaves the old document byte for byte.
TEST(NativeFileSaving, AFailedSaveKeepsTheOldFile)
{
    QTemporaryDir root;
    const QUrl url = urlIn(root, "doc.morvane");
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    document->setPreferredFileType(GraphDocument::FlatFileType);
    KMError error;
    ASSERT_TRUE(document->writeDictionaryToURL(sampleDictionary(), url, &error));
    // The reference copy for all comparisons below. It is taken from a successful save, so the
    // later failures have something to lose.
    const QByteArray old = fileContents(url.toLocalFile());

    QVariantMap unwritable = sampleDictionary();
    // A point has no property list form, so the dictionary cannot be serialized and the save fails
    // before there is anything to put in place of the old file.
    unwritable.insert("Point", QPointF(1, 2));
    EXPECT_FALSE(document->writeDictionaryToURL(unwritable, url, &error));
    EXPECT_EQ(error.domain(), NSCocoaErrorDomain);
    EXPECT_EQ(error.code(), NSFileWriteUnknownError);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not save"));
    // The error also carries the path under the standard key, so a caller can name the file
    // without parsing the text.
    EXPECT_EQ(error.userInfo().value(NSFilePathErrorKey), url.toLocalFile());
    EXPECT_EQ(fileContents(url.toLocalFile()), old);

    // Now the save would replace a regular file with a folder, where removing the old file too
    // early would lose it.
    document->setPreferredFileType(GraphDocument::PackageFileType);
    std::shared_ptr<FileWrapper> tooLong = FileWrapper::regularFileWithContents("x");
    // A name of 300 characters is over the usual limit of 255 for one path component, so this
    // member cannot be created. The failure thus arises while the package is being written, later
    // than in the case above.
    tooLong->setPreferredFilename(QString(300, QLatin1Char('v')));
    document->setCvsFileWrappers({{QString(), {tooLong}}});
    EXPECT_FALSE(document->writeDictionaryToURL(sampleDictionary(), url, &error));
    EXPECT_EQ(error.code(), NSFileWriteUnknownError);
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile());
    EXPECT_EQ(fileContents(url.toLocalFile()), old);
    // Hidden entries are listed too, so a half-written package left under a temporary name would
    // be noticed.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"doc.morvane"});

    // A scheme other than "file" has its own code, which separates a wrong kind of location from a
    // write that failed.
    EXPECT_FALSE(document->writeDictionaryToURL(sampleDictionary(), QUrl("ftp://host/doc.morvane"), &error));
    EXPECT_EQ(error.code(), NSFileWriteUnsupportedSchemeError);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Cannot write to a URL which is not a \"file:\" URL"));
}

// Autosaving a document whose file vanished saves nothing and tells the caller so.
TEST(NativeFileSaving, AutosaveOfAVanishedFileReportsTheFailure)
{
    QTemporaryDir root;
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    // Nothing is created at this path, so the document points to a file that is not there, as if
    // it had been deleted while open.
    document->setFileURL(urlIn(root, "gone.morvane"));
    bool asked = false;
    KMError error;
    EXPECT_FALSE(document->autosaveToURL([&] {
        asked = true;
        return sampleDictionary();
    }, urlIn(root, "autosaved.morvane"), &error));
    // The check for the file comes before the callback, so the dictionary is not built for a save
    // that cannot go ahead.
    EXPECT_FALSE(asked);
    EXPECT_EQ(error.domain(), NSCocoaErrorDomain);
    EXPECT_EQ(error.code(), NSFileNoSuchFileError);
    EXPECT_TRUE(error.localizedDescription().contains("File no longer exists at that location."));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("autosaved.morvane")));
}

// The backup question decides which file a reopened document reads: the autosaved copy, or the
// document's own file (the copy is then deleted); without a file of its own that is a cancel.
TEST(NativeFileSaving, ReopeningFromAnAutosavedCopyFollowsTheBackupAnswer)
{
    // Replaces the question to the user with a fixed answer. As the rows below show, 1000 takes
    // the backup and 1001 the document's own file.
    struct AnsweringDocument : GraphDocument {
        int answer = 1000;
        int runBackupAlert(const QString&, bool) override { return answer; }
    };
    const struct {
        const char* name;
        int answer;
        bool hasLocation;
        const char* reads; // "" when nothing is read
        bool copyKept;
        int errorCode;
    } cases[] = {
        {"use the backup", 1000, true, "copy", true, 0},
        {"use the own file", 1001, true, "own", false, 0},
        {"own file of an untitled document", 1001, false, "", false, NSUserCancelledError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        // The files are named after their role, so the name recorded by the callback tells which
        // one was chosen.
        writeFile(root.filePath("own"), "own");
        writeFile(root.filePath("copy"), "copy");
        Ref<AnsweringDocument> document = makeRef<AnsweringDocument>();
        document->answer = c.answer;
        QString read;
        KMError error;
        // An empty URL stands for a document that has no file of its own.
        const QUrl own = c.hasLocation ? QUrl::fromLocalFile(root.filePath("own")) : QUrl();
        // The callback does the actual reading and receives the URL that was chosen. It runs with
        // the autosave flag on, and the flag has to be off again afterwards, also when the
        // callback was not called.
        const bool ok = document->reopenFromAutosavedCopy(own, QUrl::fromLocalFile(root.filePath("copy")),
                                                          [&](const QUrl& url, KMError*) {
                                                              EXPECT_TRUE(document->isAutoSave());
                                                              read = QFileInfo(url.toLocalFile()).fileName();
                                                              return true;
                                                          },
                                                          &error);
        // When nothing is read the string stays null, which Qt compares as equal to the empty one
        // in the table.
        EXPECT_EQ(read, QString::fromLatin1(c.reads));
        EXPECT_EQ(ok, c.errorCode == 0);
        EXPECT_EQ(error.code(), c.errorCode);
        // In the untitled case the copy is gone although the call reports a cancel: turning down
        // the backup deletes it even when there is no other file to read.
        EXPECT_EQ(QFileInfo::exists(root.filePath("copy")), c.copyKept);
        EXPECT_FALSE(document->isAutoSave());
        // After success the document belongs to its own location even when the content came from
        // the copy, so a later save goes to the real file. After a cancel it has no location.
        EXPECT_EQ(document->fileURL(), ok ? own : QUrl());
    }
}

// A location inside the application's own folder is marked, by whole path components.
TEST(NativeFileSaving, LocationsInsideTheApplicationAreMarked)
{
    // This path is shared by all documents in the process, so it has to be set before the
    // locations are assigned and changed again at the end of the test.
    GraphDocument::setMainBundlePath("/opt/morvane");
    // The second path contains ".." and is inside only once it is resolved. The third begins with
    // the same characters as the application's folder but is a different one, which a plain prefix
    // comparison would get wrong.
    const struct {
        const char* path;
        bool inside;
    } cases[] = {{"/opt/morvane/Stencils/Basic.mvstencil", true},
                 {"/opt/morvane/../morvane/x.morvane", true},
                 {"/opt/morvane-other/x.morvane", false},
                 {"/home/user/x.morvane", false}};
    for (const auto& c : cases) {
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        document->setFileURL(QUrl::fromLocalFile(QString::fromLatin1(c.path)));
        EXPECT_EQ(document->loadWasFromAppWrapper(), c.inside) << c.path;
    }
    // Moves the shared path to the executable's folder, so that tests run later do not see the
    // made-up one.
    GraphDocument::setMainBundlePath(QCoreApplication::applicationDirPath());
}

// Opening an autosaved copy directly asks first: "Open" makes an untitled document, anything
// else cancels; a copy reopened by the platform's own reopening is not asked about.
TEST(NativeFileReading, OpeningAnAutosavedCopyDirectlyAsksFirst)
{
    // Answers in place of the dialog and records how often it was asked and whether the original
    // was said to exist.
    struct AnsweringDocument : GraphDocument {
        AutosavedCopyAnswer answer = OpenAutosavedCopy;
        int questions = 0;
        bool offeredOriginal = false;
        AutosavedCopyAnswer runAutosavedCopyAlert(const QString&, bool originalExists) override
        {
            ++questions;
            offeredOriginal = originalExists;
            return answer;
        }
    };
    QTemporaryDir root;
    writeFile(root.filePath("original.morvane"), "x");
    // The "AutosavedUrl" entry is what makes a dictionary count as an autosaved copy. It points to
    // the file written above, so the question can offer the original.
    const QVariantMap copy{{"AutosavedUrl", QUrl::fromLocalFile(root.filePath("original.morvane")).toString()}};
    // "not a copy" is given the cancelling answer and still passes, which is possible only if the
    // question is not asked.
    const struct {
        const char* name;
        QVariantMap dictionary;
        GraphDocument::AutosavedCopyAnswer answer;
        int questions;
        bool passes;
    } cases[] = {
        {"not a copy", sampleDictionary(), GraphDocument::CancelAutosavedCopy, 0, true},
        {"open", copy, GraphDocument::OpenAutosavedCopy, 1, true},
        {"cancel", copy, GraphDocument::CancelAutosavedCopy, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<AnsweringDocument> document = makeRef<AnsweringDocument>();
        // No file is created here; the check works from the dictionary it is given.
        document->setFileURL(QUrl::fromLocalFile(root.filePath("autosaved.morvane")));
        document->answer = c.answer;
        KMError error;
        EXPECT_EQ(document->checkForOpeningOfAutoSavedDocument(c.dictionary, &error), c.passes);
        EXPECT_EQ(document->questions, c.questions);
        EXPECT_EQ(error.code(), c.passes ? 0 : int(NSUserCancelledError));
        // The value is recorded only when the question is asked, so it says nothing in the first
        // case.
        if (c.questions) {
            EXPECT_TRUE(document->offeredOriginal);
        }
        // With the location cleared, a later save cannot silently go back into the autosaved copy.
        if (c.questions && c.passes) {
            EXPECT_TRUE(document->fileURL().isEmpty());
        }
    }
}

// Saved files with random damage (flipped, cut or inserted bytes in the compressed data, the
// dictionary or an image member) open or fail with an error: never a crash, never a silent
// empty document.
TEST(NativeFileReading, DamagedFilesOpenOrFailCleanly)
{
    QTemporaryDir root;
    // The seed is fixed and the generator's sequence is defined by the C++ standard, so a failing
    // case number can be run again with the same damage, provided the draws before it stay the
    // same.
    std::mt19937 random(20261213);
    const char* compressions[] = {"none", "gzip", "bzip2"};
    const int cases = TestSupport::randomCaseCount(300);
    for (int n = 0; n < cases; ++n) {
        // One case in four is a package and the compression changes in steps of three. As 3 and 4
        // share no factor, 12 cases in a row cover all combinations: 3, 7 and 11 are packages with
        // none, gzip and bzip2.
        const bool package = n % 4 == 3;
        DefaultScope compression(KMCompressionTypePreferenceKey, QString::fromLatin1(compressions[n % 3]));
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        document->setSaveCompressed(true);
        document->setPreferredFileType(package ? GraphDocument::PackageFileType : GraphDocument::FlatFileType);
        const Ref<ImageReference> image = storedImage(document.get());
        QVariantMap dictionary = sampleDictionary();
        dictionary.insert("ImageList", QVariantList{image->filename()});
        const QString path = root.filePath(QStringLiteral("case%1.morvane").arg(n));
        KMError error;
        ASSERT_TRUE(document->writeDictionaryToURL(dictionary, QUrl::fromLocalFile(path), &error));

        // A flat file has just one place to damage. For a package a random draw picks the
        // dictionary (odd) or the image member (even), and that draw is made for packages only.
        const QString damaged = !package ? path : path + (random() % 2 ? "/data.plist" : "/" + image->filename());
        damageBytes(damaged, random);

        Ref<GraphDocument> reopened = makeRef<GraphDocument>();
        Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
        // The same variable served the save above, so it is cleared to make sure that the check
        // below sees only what the read reports.
        error = KMError();
        const std::optional<QVariantMap> read = reopened->readNativeContainerFromURL(QUrl::fromLocalFile(path), context.get(), &error);
        // Holds in both directions: a result comes with no error, and no result comes with one.
        // The content is not compared, since damage may leave a readable file with different
        // values, and a damaged image does not have to fail the whole read.
        EXPECT_EQ(bool(read), error.isNull()) << n;
    }
}
