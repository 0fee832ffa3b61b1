// The document dictionary of a save: flat one-canvas layout versus "Sheets", the master canvases
// in use, images inline or listed for the package (unused ones dropped), window state, autosave
// and QuickLook keys, colour profiles, and the native writers built on it.
#include "NativeFileTestSupport.h"
#include "SolidGraphicTestSupport.h"

#include "MorvaneShapes.h"
#include "document/NativeFileData.h"

#include "AppKit/PrintInfo.h"
#include "ColorSync/KAColorProfile.h"
#include "Foundation/DateDescription.h"
#include "Foundation/FileWrapper.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace GraphDocumentDictionaryTest {

// The clock every SavingDocument reads, so a test can state the exact ModificationDate. It is in
// UTC so that the expected text does not depend on the time zone of the machine.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

// A document whose window controller, save operation and previews the test decides.
class SavingDocument : public GraphDocument {
public:
    // The clock is set in the constructor, before a test can touch the document. Two dictionaries
    // built one after the other therefore carry the same ModificationDate, which the comparison of
    // a written file with a fresh dictionary relies on.
    SavingDocument() { setClock([] { return kNow; }); }
    // The overrides return the public fields as they stand at the time of the call, so a test may
    // change them at any point before it saves.
    QVariantMap windowControllerPropertyList() const override { return controllerState; }
    unsigned saveOperation() const override { return operation; }
    QByteArray previewPDF() const override { return preview; }
    QByteArray thumbnailData() const override { return thumbnail; }

    // Left empty, the controller adds nothing and WindowInfo comes from the document's own
    // setWindowInfo data, or is absent if that is empty too.
    QVariantMap controllerState;
    // The tests use 0 for a plain save and 2 for "save to", where the window frame is dropped.
    unsigned operation = 0;
    QByteArray preview;
    QByteArray thumbnail;
};

// A shaped graphic showing image, on the document's first canvas.
void showImage(GraphDocument* document, const Ref<ImageReference>& image, KMModel* canvas = nullptr)
{
    // Each call makes a new graphic, so calling twice with one image gives two graphics sharing a
    // single reference. With no canvas given, the document must have at least one, since first()
    // is called on its list.
    const Ref<ShapedGraphic> g = SolidTest::shape(QRectF(0, 0, 40, 40));
    g->setImageReference(image);
    (canvas ? canvas : document->models().first().get())->addGraphicToFirstVisibleUnlockedLayer(g);
}

// Keeps the order of the document's own list, which the tests compare as well as the numbers.
QList<qint32> imageIDs(const GraphDocument& document)
{
    QList<qint32> ids;
    for (const Ref<ImageReference>& image : document.imageReferences())
        ids.append(image->uniqueID());
    return ids;
}

// A dictionary with no "Images" key and one with an empty list both give an empty result, so a
// test that cares about the difference has to check the key itself.
QVariantList inlineIDs(const QVariantMap& dictionary)
{
    QVariantList ids;
    for (const QVariant& entry : dictionary.value("Images").toList())
        ids.append(entry.toMap().value("ID"));
    return ids;
}

} // namespace GraphDocumentDictionaryTest

using namespace GraphDocumentDictionaryTest;

TEST(GraphDocumentDictionary, OneCanvasIsTheTopLevelWithEveryDocumentKeyAtItsDefault)
{
    const Ref<SavingDocument> document = makeRef<SavingDocument>();
    document->undoManager()->disableUndoRegistration(); // an edit would stamp the modifier
    document->models().first()->addGraphicToFirstVisibleUnlockedLayer(SolidTest::shape());
    const QVariantMap d = document->dictionaryForDocument();

    // A single canvas writes its own keys straight into the top level, so its title and graphics
    // are looked up in d and not in a "Sheets" entry.
    EXPECT_FALSE(d.contains("Sheets"));
    EXPECT_EQ(d.value("SheetTitle"), "Canvas 1");
    EXPECT_EQ(d.value("GraphicsList").toList().size(), 1);
    for (const char* canvasKey : {"Layers", "UniqueID", "HPages", "GridInfo"})
        EXPECT_TRUE(d.contains(canvasKey)) << canvasKey;
    // Most switches are written as the strings YES and NO, but UseEntirePage is a real boolean.
    // ImageCounter is the next number to hand out, hence 1 for a document that has had no image.
    const std::pair<const char*, QVariant> written[] = {
        {"GraphDocumentVersion", qint64(6)},
        {"ApplicationVersion", QVariantList{KMApplicationIdentifier, KMApplicationVersion()}},
        {"MasterSheets", QVariantList()},
        {"PageBreaks", "YES"},
        {"UseEntirePage", false},
        {"ImageCounter", qint64(1)},
        {"GuidesVisible", "YES"},
        {"GuidesLocked", "NO"},
        {"SmartAlignmentGuidesActive", "YES"},
        {"SmartDistanceGuidesActive", "NO"},
        {"MagnetsVisible", "NO"},
        {"LinksVisible", "NO"},
        {"NotesVisible", "NO"},
        {"OriginVisible", "NO"},
        {"ReadOnly", "NO"},
        {"saveQuickLookFiles", "NO"},
        {"ModificationDate", dateDescription(kNow)},
    };
    for (const auto& [key, value] : written)
        EXPECT_EQ(d.value(key), value) << key;
    EXPECT_TRUE(d.value("PrintInfo").toMap().contains(NSPrintPaperSize));
    // Checked with contains, because value() would give an invalid variant for a missing key and
    // hide the difference between a key left out and one written without content. Optional keys
    // must be left out entirely at their defaults.
    for (const char* absent : {"Images", "ImageList", "ImageLinkBack", "WindowInfo", "InterfaceInfo", "UserInfo", "FileType",
                               "CreationDate", "Modifier", "Creator", "ColorProfile", "AutosavedUrl", "QuickLookPreview",
                               "QuickLookThumbnail"})
        EXPECT_FALSE(d.contains(absent)) << absent;
}

TEST(GraphDocumentDictionary, SettingsAndMetadataAreWrittenAsTheyStand)
{
    const Ref<SavingDocument> document = makeRef<SavingDocument>();
    document->undoManager()->disableUndoRegistration();
    document->setPageBreaksVisible(false);
    document->setLockGuides(true);
    document->setOriginVisible(true);
    document->setReadOnly(true);
    document->setSaveQuickLookFiles(true);
    document->setPreferredFileType(GraphDocument::FlatFileType);
    // Far from kNow, so a CreationDate taken from the clock by mistake would not match.
    const QDateTime created(QDate(2008, 5, 14), QTime(8, 31), Qt::UTC);
    document->setCreationDate(created);
    document->setCreator("Ada");
    document->setLastModifier("Bea");
    // The entry is inserted through what interfaceInfo() returns, with no setter call afterwards,
    // and must still reach the saved dictionary.
    document->interfaceInfo().insert("Sidebar", 120);
    const QVariantMap d = document->dictionaryForDocument();

    const std::pair<const char*, QVariant> written[] = {
        {"PageBreaks", "NO"},   {"GuidesLocked", "YES"}, {"OriginVisible", "YES"},
        {"ReadOnly", "YES"},    {"saveQuickLookFiles", "YES"}, {"FileType", "flat"},
        {"CreationDate", dateDescription(created)}, {"Creator", "Ada"}, {"Modifier", "Bea"},
        {"InterfaceInfo", QVariantMap{{"Sidebar", 120}}},
    };
    for (const auto& [key, value] : written)
        EXPECT_EQ(d.value(key), value) << key;
    // Reading the text back must give the same instant, so the written form has to keep the time
    // and its zone as well as the day.
    EXPECT_EQ(dateFromDescription(d.value("CreationDate").toString()), created);
}

TEST(GraphDocumentDictionary, SeveralCanvasesGoUnderSheetsWithTheMastersInUse)
{
    const Ref<SavingDocument> document = makeRef<SavingDocument>();
    document->undoManager()->disableUndoRegistration();
    const Ref<KMModel> first = document->models().first();
    // The second canvas is what switches the layout: from here on, canvas keys belong in "Sheets"
    // and no longer at the top level.
    const Ref<KMModel> second = document->addModel();
    const Ref<KMModel> used = document->addMasterModel();
    const Ref<KMModel> unused = document->addMasterModel();
    // Both masters get a graphic, so the unused one cannot be left out merely for being empty.
    // What separates them is that the second canvas refers to one of them.
    used->addGraphicToFirstVisibleUnlockedLayer(SolidTest::shape());
    unused->addGraphicToFirstVisibleUnlockedLayer(SolidTest::shape());
    second->addMasterModel(used.get(), 1);
    first->setUserData({{"canvas", "first"}});
    document->setUserData({{"document", "yes"}});
    const QVariantMap d = document->dictionaryForDocument();

    const QVariantList sheets = d.value("Sheets").toList();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].toMap().value("SheetTitle"), first->sheetTitle());
    EXPECT_EQ(sheets[1].toMap().value("SheetTitle"), second->sheetTitle());
    // A canvas names its master by title, and the same title identifies the entry in
    // "MasterSheets", so the two have to agree in the file.
    EXPECT_EQ(sheets[1].toMap().value("MasterSheet"), used->sheetTitle());
    EXPECT_FALSE(d.contains("GraphicsList"));
    // With several canvases there is a separate place for each UserInfo, so the canvas data and
    // the document data are both kept.
    EXPECT_EQ(sheets[0].toMap().value("UserInfo"), QVariantMap({{"canvas", "first"}}));
    EXPECT_EQ(d.value("UserInfo"), QVariantMap({{"document", "yes"}}));
    const QVariantList masters = d.value("MasterSheets").toList();
    ASSERT_EQ(masters.size(), 1) << "a master no canvas shows is not written";
    EXPECT_EQ(masters[0].toMap().value("SheetTitle"), used->sheetTitle());
    EXPECT_EQ(document->masterModels().size(), 2) << "only the file leaves it out";
}

TEST(GraphDocumentDictionary, OneCanvasSharesUserInfoWithTheDocumentWhoseDataWins)
{
    const Ref<SavingDocument> document = makeRef<SavingDocument>();
    document->undoManager()->disableUndoRegistration();
    document->models().first()->setUserData({{"canvas", 1}});
    EXPECT_EQ(document->dictionaryForDocument().value("UserInfo"), QVariantMap({{"canvas", 1}}));
    // The document's data replaces the canvas's as a whole and is not merged with it: the "canvas"
    // entry is gone from the expected map.
    document->setUserData({{"document", 2}});
    EXPECT_EQ(document->dictionaryForDocument().value("UserInfo"), QVariantMap({{"document", 2}}));
}

// Which images are written where, by packaging and by the copying of linked images; an image no
// graphic shows is dropped from the file and from the document.
TEST(GraphDocumentDictionary, ImagesShownAreWrittenInlineOrListedAndUnusedOnesDropped)
{
    // The expected lists are in the order the images are written, with the linked image, number 2,
    // ahead of the stored one. A flat file takes both inline. A package lists the stored image as
    // a file and keeps the linked one inline, unless linked images are copied, in which case both
    // are listed and "Images" disappears.
    const struct {
        const char* name;
        int fileType;
        bool copyLinked;
        QVariantList inlined; // IDs: 1 stored, 2 linked (3 unused)
        QVariantList listed;
    } cases[] = {
        {"flat", GraphDocument::FlatFileType, false, {qint64(2), qint64(1)}, {}},
        {"package", GraphDocument::PackageFileType, false, {qint64(2)}, {"image1.png"}},
        {"package copying links", GraphDocument::PackageFileType, true, {}, {"image2.png", "image1.png"}},
        {"auto with a stored image", GraphDocument::AutomaticFileType, false, {qint64(2)}, {"image1.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each row, so numbering starts at 1 again and nothing dropped by an
        // earlier save carries over.
        const Ref<SavingDocument> document = makeRef<SavingDocument>();
        document->setPreferredFileType(c.fileType);
        document->setIsCopyingLinkedImages(c.copyLinked);
        // The order of these three calls fixes the numbers: stored is 1, linked is 2 and the image
        // nobody shows is 3.
        const Ref<ImageReference> stored = NativeFileTest::storedImage(document.get());
        const Ref<ImageReference> linked = NativeFileTest::linkedImage(document.get());
        NativeFileTest::storedImage(document.get());
        stored->setLinkBackProperties({{"server", "Painter"}});
        // Shown twice: written once.
        showImage(document.get(), linked);
        showImage(document.get(), stored);
        showImage(document.get(), stored);

        // Building the dictionary also changes the document: image 3 is removed from its list, and
        // the remaining ones stand as 2, 1. The calls below therefore have to come after it.
        const QVariantMap d = document->dictionaryForDocument();
        EXPECT_EQ(imageIDs(*document), QList<qint32>({2, 1}));
        // Three images were made, so the counter stands at 4 even though number 3 has just been
        // dropped. Counting the remaining images would give 3 and reuse a number.
        EXPECT_EQ(d.value("ImageCounter"), qint64(4)) << "numbers are not given again";
        EXPECT_EQ(inlineIDs(d), c.inlined);
        EXPECT_EQ(d.contains("Images"), !c.inlined.isEmpty());
        EXPECT_EQ(d.value("ImageList").toList(), c.listed);
        EXPECT_EQ(d.contains("ImageList"), !c.listed.isEmpty());
        // ImageLinkBack runs parallel to ImageList, so an image without link-back properties still
        // takes an empty map as its place. When links are copied, the list is image2.png,
        // image1.png and the link-backs are an empty map followed by the Painter one.
        QVariantList linkBacks;
        for (const QVariant& name : c.listed)
            linkBacks.append(name == "image1.png" ? QVariantMap{{"server", "Painter"}} : QVariantMap());
        EXPECT_EQ(d.value("ImageLinkBack").toList(), linkBacks);
        EXPECT_EQ(d.contains("ImageLinkBack"), !c.listed.isEmpty());
    }
}

TEST(GraphDocumentDictionary, OnlyLinkedImagesLeaveAnAutomaticDocumentFlat)
{
    const Ref<SavingDocument> document = makeRef<SavingDocument>();
    document->setPreferredFileType(GraphDocument::AutomaticFileType);
    showImage(document.get(), NativeFileTest::linkedImage(document.get()));
    // An unused stored image does not count: it is gone before the packaging is decided.
    NativeFileTest::storedImage(document.get());
    const QVariantMap d = document->dictionaryForDocument();
    EXPECT_EQ(inlineIDs(d), QVariantList({qint64(1)}));
    EXPECT_FALSE(d.contains("ImageList"));
    // Asked after the dictionary was built, when the stored image is already gone and only the
    // linked one remains, so the automatic type settles on a flat file.
    EXPECT_TRUE(document->useFlatFile());
    EXPECT_TRUE(document->fileWrapperOfType(GraphDocument::FormatTypeName, nullptr)->isRegularFile());
}

TEST(GraphDocumentDictionary, SaveToDropsTheControllersFrameButNotTheStoredWindowInfo)
{
    // The two frames differ, so the result shows which source was used.
    const QVariantMap controller{{"Frame", "{{0, 0}, {800, 600}}"}, {"Zoom", 2}};
    const QVariantMap stored{{"Frame", "{{9, 9}, {90, 90}}"}};
    // The frame is removed first and only then is the controller's state tested for being empty. A
    // controller with just a frame thus falls back to the stored info on "save to", and that info
    // keeps its own frame. If both are empty the expected value is an invalid variant, which means
    // the key is absent; an empty map would not match.
    const struct {
        const char* name;
        QVariantMap controller;
        QVariantMap stored;
        unsigned operation;
        QVariant written;
    } cases[] = {
        {"save", controller, stored, 0, controller},
        {"save to", controller, stored, 2, QVariantMap{{"Zoom", 2}}},
        {"save to, controller with only a frame", QVariantMap{{"Frame", "x"}}, stored, 2, stored},
        {"no controller", {}, stored, 2, stored},
        {"nothing to write", {}, {}, 0, QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<SavingDocument> document = makeRef<SavingDocument>();
        document->controllerState = c.controller;
        document->setWindowInfo(c.stored);
        document->operation = c.operation;
        EXPECT_EQ(document->dictionaryForDocument().value("WindowInfo"), c.written);
    }
}

TEST(GraphDocumentDictionary, ColorProfileFollowsTheAssignmentAndThePreferences)
{
    const QVariantMap defaultArchive = KAColorProfile::defaultDocumentProfile()->propertyListRepresentation();
    // Discarding removes the assigned profile from the file, and embedding then fills the gap with
    // the default one, which is why "discarded, default embedded" is written again. Embedding also
    // applies to a document that never had a profile.
    const struct {
        const char* name;
        bool assigned;
        bool alwaysDiscard;
        bool embed;
        bool written;
    } cases[] = {
        {"assigned", true, false, false, true},
        {"assigned but discarded", true, true, false, false},
        {"discarded, default embedded", true, true, true, true},
        {"none", false, false, false, false},
        {"none, default embedded", false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These need names: a temporary would be destroyed at the end of its own statement, before
        // the dictionary is built.
        const NativeFileTest::DefaultScope discard("AlwaysDiscardColorProfiles", c.alwaysDiscard);
        const NativeFileTest::DefaultScope embed("EmbedColorProfiles", c.embed);
        const Ref<SavingDocument> document = makeRef<SavingDocument>();
        if (c.assigned)
            document->assignColorProfile(KAColorProfile::defaultDocumentProfile());
        const QVariantMap d = document->dictionaryForDocument();
        EXPECT_EQ(d.contains("ColorProfile"), c.written);
        if (c.written) {
            EXPECT_EQ(d.value("ColorProfile"), defaultArchive);
        }
    }
}

// The preview travels in the dictionary only for a flat file that is not an autosave; an
// autosaved copy names the file it stands for.
TEST(GraphDocumentDictionary, QuickLookAndAutosaveKeysDependOnTheKindOfSave)
{
    QTemporaryDir root;
    const QUrl autosaveURL = QUrl::fromLocalFile(root.filePath("copy.morvane"));
    const QUrl ownURL = QUrl::fromLocalFile(root.filePath("own.morvane"));
    NativeFileTest::writeFile(ownURL.toLocalFile(), "old");
    // An unreadable file becomes an empty map here, so checks that a key is missing prove nothing
    // unless some other key is found as well.
    const auto savedDictionary = [](const QString& path) {
        return NativeFileData::dictionaryFromData(NativeFileTest::fileContents(path), nullptr).value_or(QVariantMap());
    };
    for (const bool titled : {false, true}) {
        SCOPED_TRACE(titled ? "titled" : "untitled");
        const Ref<SavingDocument> document = makeRef<SavingDocument>();
        document->setSaveQuickLookFiles(true);
        document->setPreferredFileType(GraphDocument::FlatFileType);
        document->preview = "%PDF-preview";
        document->thumbnail = "TIFF";
        if (titled)
            document->setFileURL(ownURL);

        const QVariantMap saved = document->dictionaryForDocument();
        EXPECT_EQ(saved.value("QuickLookPreview"), QByteArray("%PDF-preview"));
        EXPECT_EQ(saved.value("QuickLookThumbnail"), QByteArray("TIFF"));
        EXPECT_FALSE(saved.contains("AutosavedUrl"));

        KMError error;
        ASSERT_TRUE(document->autosaveDocumentToURL(autosaveURL, &error)) << qPrintable(error.displayString());
        const QVariantMap autosaved = savedDictionary(autosaveURL.toLocalFile());
        EXPECT_EQ(autosaved.value("AutosavedUrl"), titled ? ownURL.toString() : QString());
        // An untitled document still writes the key, with empty text. Finding it also shows that
        // the file was really read, which gives the two missing-key checks below their meaning.
        EXPECT_TRUE(autosaved.contains("AutosavedUrl"));
        EXPECT_FALSE(autosaved.contains("QuickLookPreview"));
        EXPECT_FALSE(autosaved.contains("QuickLookThumbnail"));
        // The autosave state lasts only for the call, so the next ordinary save writes its
        // previews again.
        EXPECT_FALSE(document->isAutoSave());
    }
    const Ref<SavingDocument> package = makeRef<SavingDocument>();
    package->setSaveQuickLookFiles(true);
    package->setPreferredFileType(GraphDocument::PackageFileType);
    package->preview = "%PDF-preview";
    EXPECT_FALSE(package->dictionaryForDocument().contains("QuickLookPreview")) << "a package stores it as a file";
}

TEST(GraphDocumentDictionary, WritersSaveTheDictionaryAndRefuseWhatIsNotTheirs)
{
    QTemporaryDir root;
    const Ref<SavingDocument> document = makeRef<SavingDocument>();
    // Shown by no graphic, this image reveals whether a save got as far as building the
    // dictionary, since that step drops it.
    const Ref<ImageReference> unused = NativeFileTest::storedImage(document.get());
    KMError error;
    EXPECT_FALSE(document->fileWrapperOfType("VisioXMLDrawingType", &error));
    EXPECT_EQ(error.domain(), KMErrorDomain);
    EXPECT_EQ(error.code(), 2);
    EXPECT_FALSE(document->writeToURL(QUrl::fromLocalFile(root.filePath("a.svg")), "SVG", &error));
    EXPECT_EQ(error.code(), 2);
    // The type is a native one here, so it is the scheme of the URL that is refused, with a
    // different code from an unknown type.
    EXPECT_FALSE(document->writeToURL(QUrl("ftp://host/a.morvane"), GraphDocument::FormatTypeName, &error));
    EXPECT_EQ(error.code(), NSFileWriteUnsupportedSchemeError);
    EXPECT_EQ(document->imageReferences().size(), 1) << "a refused save changes nothing";

    const QString path = root.filePath("a.morvane");
    ASSERT_TRUE(document->writeToURL(QUrl::fromLocalFile(path), GraphDocument::StencilTypeName, &error))
        << qPrintable(error.displayString());
    // The successful save has now dropped the unused image that the refused ones left in place.
    EXPECT_TRUE(document->imageReferences().isEmpty());
    // The dictionary built afterwards can equal the saved one because the clock stands still and
    // the unused image was already gone when the file was written.
    EXPECT_EQ(NativeFileData::dictionaryFromData(NativeFileTest::fileContents(path), nullptr),
              document->dictionaryForDocument());
}
