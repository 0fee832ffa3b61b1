// The stencil library's lists between runs, its recents, its library tree, and installing and
// uninstalling stencils, each test in a library of its own (StencilLibraryFixture).
#include "StencilLibraryFixture.h"

#include "stencils/KMStencilCategoryStencilReference.h"
#include "stencils/KMStencilReferenceAlias.h"

#include "shell/KMDocumentControllerServices.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMStencilReference.h"
#include "graphics/Graphic.h"

#include "Foundation/NotificationCenter.h"

#include <QDir>
#include <QFile>

namespace {

using KMStencilManagerTest = StencilLibraryTest;

// Puts the given text on disk as it is, so it must be called before startManager, which reads the
// list file. A failed ASSERT_TRUE returns from this helper only: the failure is recorded and the
// calling test goes on.
void writeListFile(const QString& userFolder, const QByteArray& text)
{
    // QFile::open can create the file but not the folders above it.
    QDir().mkpath(userFolder);
    QFile file(stencilListFile(userFolder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Makes a new reference at each call, so a test that has to offer the very same object twice must
// keep the Ref. The file need not exist: the search folder test passes paths that it never writes.
Ref<KMStencilReference> stencilAt(const QString& path)
{
    return makeRef<KMStencilReference>(path, QString(), false);
}

// Runs four states of the list file through a fresh start. The default attribute decides, not the
// items: with "YES" the listed Mine is ignored and the built-in tree is used, while with "NO" the
// stored list counts even when it is empty.
TEST_F(KMStencilManagerTest, StartsFromTheListFileOrTheBuiltInTree)
{
    writeStencil(internalFolder, QStringLiteral("Shapes.mvstencil"));
    writeStencil(internalFolder, QStringLiteral("Flowchart/Flowchart.mvstencil"));
    const QString mine = writeStencil(otherFolder, QStringLiteral("Mine.mvstencil"));
    // The path goes into the attribute without XML escaping, so it must not hold a quote, an
    // ampersand or a less-than sign.
    const QByteArray mineElement = "<stencil-ref path=\"" + mine.toUtf8() + "\"/>";
    const struct {
        const char* name;
        std::optional<QByteArray> file; // none: no list file
        // Written in the form that tree() returns: a folder is its title with its children in
        // brackets, so "Flowchart[Flowchart], Shapes" is a folder holding one stencil of the same
        // title, then a stencil at the top.
        QString favourites;
        bool isDefault;
    } cases[] = {
        {"no list file", std::nullopt, QStringLiteral("Flowchart[Flowchart], Shapes"), true},
        {"default with items", "<stencils><stencil-list type=\"FAVORITES\" default=\"YES\">" + mineElement + "</stencil-list></stencils>",
         QStringLiteral("Flowchart[Flowchart], Shapes"), true},
        {"not default, no items", "<stencils><stencil-list type=\"RECENT\"/><stencil-list type=\"FAVORITES\" default=\"NO\"/></stencils>",
         QString(), false},
        {"not default, one item", "<stencils><stencil-list type=\"FAVORITES\" default=\"NO\">" + mineElement + "</stencil-list></stencils>",
         QStringLiteral("Mine"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one user folder. Without this the "no list file" case would depend on
        // being the first in the table.
        QFile::remove(stencilListFile(userFolder));
        if (c.file)
            writeListFile(userFolder, *c.file);
        KMStencilManager& library = startManager();
        // Held by value, so the sort below reorders only this copy and only its top level; folder
        // contents keep the order the manager gave them.
        KMResourceItemList favourites = library.favoriteStencilList();
        // The scan gives folder entries in the file system's order; the tree's order is not the point here.
        std::sort(favourites.begin(), favourites.end(), [](auto& a, auto& b) { return a->title() < b->title(); });
        EXPECT_EQ(tree(favourites), c.favourites);
        EXPECT_EQ(library.isDefaultSetup(), c.isDefault);
        // Holds for the third case too, where a RECENT list is present but has no items.
        EXPECT_TRUE(library.recentStencilList().isEmpty());
        EXPECT_EQ(QFileInfo::exists(stencilListFile(userFolder)), c.file.has_value()) << "nothing is written at start";
        EXPECT_TRUE(presented.isEmpty());
    }
}

// Works on the resources in the source tree instead of files written by the test. Adding or
// removing a shipped stencil there means changing the expected tree and the leaf count of 2, and
// each palette must keep 12 graphics on its first model.
TEST_F(KMStencilManagerTest, TheShippedStencilsAreTheFirstFavouritesAndOpen)
{
    KMDocumentControllerServices::installAtLaunch();
    // Has to come before startManager, because the first favourites are built from the built-in
    // folder at start.
    ResourceReference::setApplicationResources(QStringLiteral(MORVANE_SOURCE_DIR "/KytoMorvane/resources"),
                                               KytoMorvaneBundleIdentifier);
    KMStencilManager& library = startManager();
    KMResourceItemList favourites = library.favoriteStencilList();
    std::sort(favourites.begin(), favourites.end(), [](auto& a, auto& b) { return a->title() < b->title(); });
    EXPECT_EQ(tree(favourites), QStringLiteral("Flowchart[Flowchart], Shapes"));
    KMResourceItemList leaves;
    // Gathers stencils from all depths and leaves folders out: the Flowchart folder contributes
    // its one stencil and Shapes is the second, hence 2.
    library.favoritesSourceList()->addLeavesToArray(leaves);
    ASSERT_EQ(leaves.size(), 2);
    for (const Ref<KMResourceItem>& leaf : leaves) {
        SCOPED_TRACE(leaf->title().toStdString());
        KMStencilReference* stencil = leaf->stencilReference();
        // ASSERT and not EXPECT, since the pointer is dereferenced right after; the same goes for
        // the document below.
        ASSERT_TRUE(stencil);
        EXPECT_TRUE(stencil->isInternal());
        GraphDocument* document = stencil->paletteDocument();
        ASSERT_TRUE(document);
        EXPECT_EQ(document->models().first()->graphics().size(), 12);
    }
    EXPECT_TRUE(presented.isEmpty());
}

// Follows one recents list through additions, a repeat, refusals and a folder. The return value of
// addRecent tells whether the list changed, and the list file must be written in just those cases.
TEST_F(KMStencilManagerTest, RecentsKeepTheFiveNewestAndAreWrittenOnlyWhenTheyChange)
{
    KMStencilManager& library = startManager();
    // Kept by name so that D can be offered again later as the same object.
    QHash<QString, Ref<KMStencilReference>> stencils;
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
        stencils.insert(QLatin1String(name), stencilAt(writeStencil(otherFolder, QLatin1String(name) + QStringLiteral(".mvstencil"))));
        EXPECT_TRUE(library.addRecent(stencils.value(QLatin1String(name))));
    }
    // Newest first. Six were added and five are kept, so A, the oldest, has dropped out.
    EXPECT_EQ(titles(library.recentStencilList()), QStringList({"F", "E", "D", "C", "B"}));

    // With the file deleted, its presence afterwards proves a write. D moves from third place to
    // the front, and as it was in the list already nothing drops out. The next step deletes the
    // file again and expects it to stay away.
    QFile::remove(stencilListFile(userFolder));
    EXPECT_TRUE(library.addRecent(stencils.value(QStringLiteral("D"))));
    EXPECT_EQ(titles(library.recentStencilList()), QStringList({"D", "F", "E", "C", "B"}));
    EXPECT_TRUE(QFileInfo::exists(stencilListFile(userFolder)));

    QFile::remove(stencilListFile(userFolder));
    // The same stencil again, as a library row this time: nothing changes, nothing is written.
    EXPECT_FALSE(library.addRecent(makeRef<KMStencilCategoryStencilReference>(stencils.value(QStringLiteral("D")))));
    EXPECT_FALSE(QFileInfo::exists(stencilListFile(userFolder)));

    // An alias is not added again, a folder becomes a folder alias.
    EXPECT_FALSE(library.addRecent(library.recentStencilList().at(2)));
    // Has no counterpart on disk; its title and its place in the tree are what the stored path is
    // made of.
    auto folder = makeRef<KMStencilCategory>();
    folder->setTitle(QStringLiteral("Network"));
    // The folder must hang under the library list before it is added, because the entry is stored
    // as "ALL/Network".
    library.allSourceList()->addChild(folder);
    EXPECT_TRUE(library.addRecent(folder));
    // The folder takes the front and pushes out B, so folders and stencils share the five places.
    EXPECT_EQ(titles(library.recentStencilList()), QStringList({"Network", "D", "F", "E", "C"}));
    EXPECT_TRUE(listFileText().contains(QStringLiteral("<category-ref path=\"ALL/Network\"/>")));
}

// Plays two sessions with changes on disk between them. A stencil outside the built-in folder that
// is gone is dropped, while a built-in one whose folder changed but whose file name stayed is
// found again.
TEST_F(KMStencilManagerTest, NextStartDropsADeletedRecentAndRepointsAMovedBuiltInStencil)
{
    const QString builtIn = writeStencil(internalFolder, QStringLiteral("Old/Shapes.mvstencil"));
    const QString gone = writeStencil(otherFolder, QStringLiteral("Gone.mvstencil"));
    const QString kept = writeStencil(otherFolder, QStringLiteral("Kept.mvstencil"));
    {
        KMStencilManager& library = startManager();
        // Added in this order, the recents read Kept, Gone, Shapes. The next start removes only
        // the middle one, which gives the Kept, Shapes expected below.
        for (const QString& path : {builtIn, gone, kept})
            library.addRecent(stencilAt(path));
        library.removeItems({}); // the favourites are stored as they are
        // Built-in stencils are stored below the APPWRAPPER prefix and not by their absolute path.
        EXPECT_TRUE(listFileText().contains(QStringLiteral("APPWRAPPER/Old/Shapes.mvstencil")));
    }
    const QString moved = QDir(internalFolder).filePath(QStringLiteral("New/Shapes.mvstencil"));
    // QFile::rename does not create the target's folder.
    QDir().mkpath(QFileInfo(moved).absolutePath());
    ASSERT_TRUE(QFile::rename(builtIn, moved));
    // QDir::rmdir removes only an empty folder, so it has to follow the rename.
    QDir(internalFolder).rmdir(QStringLiteral("Old"));
    ASSERT_TRUE(QFile::remove(gone));

    KMStencilManager& library = startManager();
    EXPECT_EQ(titles(library.recentStencilList()), QStringList({"Kept", "Shapes"}));
    EXPECT_EQ(library.recentStencilList().at(1)->locationAsString(), moved);
    // The title Old proves that the stored favourites were read: a tree built afresh from the
    // built-in folder would now be New[Shapes]. Only the stencil inside was re-pointed, and the
    // folder kept its stored title.
    EXPECT_EQ(tree(library.favoriteStencilList()), QStringLiteral("Old[Shapes]")) << "the favourite re-pointed too";
    // Asking twice must give the same object and not a new one for each call.
    EXPECT_EQ(library.favoriteStencilList().at(0).get(), library.favoriteStencilList().at(0).get());
    const auto* favouriteFolder = dynamic_cast<const KMStencilCategory*>(library.favoriteStencilList().at(0).get());
    ASSERT_TRUE(favouriteFolder);
    EXPECT_EQ(favouriteFolder->children().at(0)->locationAsString(), moved);
}

// The first component is a list's key, not its title: "ALL" finds the list titled "Stencil
// Library". Further components are folder titles, taken one level at a time. Keys are
// case-sensitive, and an unknown component gives no category instead of the nearest parent.
TEST_F(KMStencilManagerTest, CategoryForPathFindsListsAndFolders)
{
    // One stencil two levels down is enough to make both the Network and the Routers folder.
    writeStencil(otherFolder, QStringLiteral("Network/Routers/Edge.mvstencil"));
    KMStencilManager& library = startManager();
    const struct {
        const char* path;
        QString title; // empty: none
    } cases[] = {
        {"FAVORITES", QStringLiteral("Favorite Stencils")},
        {"ALL", QStringLiteral("Stencil Library")},
        {"ALL/Network", QStringLiteral("Network")},
        {"ALL/Network/Routers", QStringLiteral("Routers")},
        {"ALL/Nowhere", {}},
        {"SEARCH RESULTS", {}},
        {"favorites", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Ref<KMStencilCategory> found = library.categoryForPath(QLatin1String(c.path));
        // A missing category and an empty title compare equal here, so a table row with an empty
        // title stands for "none".
        EXPECT_EQ(found ? found->title() : QString(), c.title);
    }
    // The way back: the path made from a found folder is the one it was found by.
    EXPECT_EQ(KMStencilManager::pathForStencilCategory(library.categoryForPath(QStringLiteral("ALL/Network/Routers")).get()),
              QStringLiteral("ALL/Network/Routers"));
    EXPECT_EQ(KMStencilManager::pathForStencilCategory(nullptr), QString());
}

// The files are written out of order on purpose. X comes before c because folders go first; by
// title alone, ignoring case, c would lead. The same rule later puts Y before d inside X.
TEST_F(KMStencilManagerTest, LibraryIsRebuiltAsFoldersThenStencilsByTitle)
{
    writeStencil(otherFolder, QStringLiteral("X/Y/b.mvstencil"));
    writeStencil(otherFolder, QStringLiteral("c.mvstencil"));
    writeStencil(otherFolder, QStringLiteral("X/Y/a.mvstencil"));
    KMStencilManager& library = startManager();
    EXPECT_EQ(tree(library.allStencilList()), QStringLiteral("X[Y[a, b]], c"));
    // The flat list has the stencils of all levels and no folders, so X and Y are missing.
    EXPECT_EQ(titles(library.flatAllStencilList()), QStringList({"a", "b", "c"}));
    // An upper-case B finds b: the search ignores case.
    EXPECT_EQ(titles(library.allStencilsMatchingString(QStringLiteral("B"))), QStringList({"b"}));

    // Lies in another search folder than the first X. After the rebuild there is still one X in
    // the tree, holding the contents of both.
    writeStencil(userFolder, QStringLiteral("X/d.mvstencil"));
    library.rebuildAllStencilList();
    EXPECT_EQ(tree(library.allStencilList()), QStringLiteral("X[Y[a, b], d], c"));
}

// The installed bytes are the same in all four cases; what differs is the fate of the two old
// files. A source that can be deleted is moved, an identical file in place leaves the source
// alone, and a different one goes to the trash first. If the source cannot be deleted, it is
// copied and stays.
TEST_F(KMStencilManagerTest, InstallPlacesTheFileInTheUserFolder)
{
    KMStencilManager& library = startManager();
    int refreshes = 0;
    // The lambda refers to the local counter and is registered under this, which is the key for
    // removing it at the end of the test.
    NotificationCenter::defaultCenter().addObserver(this, KMStencilReference::RefreshStencilViewControlStateNotification, nullptr,
                                                    [&](const Notification&) { ++refreshes; });
    const QString installedPath = QDir(userFolder).filePath(QStringLiteral("Net.mvstencil"));
    const struct {
        const char* name;
        QByteArray existing; // the file already in the user folder; empty: none
        bool deletable;
        bool sourceStays;
        QStringList trashed;
    } cases[] = {
        {"fresh, movable", {}, true, false, {}},
        {"identical file there", "net", true, true, {}},
        {"different file there", "older", true, false, {installedPath}},
        {"undeletable source", {}, false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left its installed file here, which would count as the existing file
        // of this one.
        QFile::remove(installedPath);
        trashed.clear();
        refreshes = 0;
        if (!c.existing.isEmpty())
            writeStencil(userFolder, QStringLiteral("Net.mvstencil"), c.existing);
        // The content is "net" in each case, so an existing "net" is identical and "older" is
        // different.
        const QString source = writeStencil(otherFolder, QStringLiteral("Net.mvstencil"), "net");
        // The mark is not taken back, and the cases share one source path. The undeletable case
        // therefore has to stay last in the table.
        if (!c.deletable)
            undeletable.insert(source);
        Ref<KMStencilReference> stencil = stencilAt(source);
        library.install(stencil.get());
        // Installing also re-points the reference that was passed in, whether the file was moved,
        // copied or already there.
        EXPECT_EQ(stencil->localLocation().toLocalFile(), installedPath);
        EXPECT_EQ(QFileInfo::exists(source), c.sourceStays);
        QFile installed(installedPath);
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
        EXPECT_EQ(installed.readAll(), QByteArray("net"));
        EXPECT_EQ(trashed, c.trashed);
        EXPECT_EQ(refreshes, 1);
        EXPECT_TRUE(library.isResourceInstalled(stencil.get()));
        QFile::remove(source);
    }
    // Already in the user folder: nothing happens, and the browser is not told.
    refreshes = 0;
    // Uses the file that the last case installed; the loop removes it only at the start of a pass.
    Ref<KMStencilReference> inPlace = stencilAt(installedPath);
    library.install(inPlace.get());
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(presented.isEmpty());
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Uninstalling tries the trash and then deletion, so both are blocked to get a failure. The
// reference must then still point at the file.
TEST_F(KMStencilManagerTest, UninstallKeepsTheLocationWhenTheFileStays)
{
    KMStencilManager& library = startManager();
    const QString path = writeStencil(userFolder, QStringLiteral("Kept.mvstencil"));
    Ref<KMStencilReference> stencil = stencilAt(path);
    trashWorks = false;
    undeletable.insert(path);
    library.uninstall(stencil.get());
    EXPECT_EQ(stencil->localLocation().toLocalFile(), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(presented, QStringList({"The stencil \"Kept.mvstencil\" could not be uninstalled."}));
    EXPECT_TRUE(recoverySuggestions.first().startsWith(QStringLiteral("The file could neither be moved to the trash nor deleted.")));

    // With a working trash the file goes and the stencil no longer has a location.
    trashWorks = true;
    // The path is still marked undeletable, so this run succeeds through the trash alone.
    library.uninstall(stencil.get());
    // Just one entry: the failed attempt before recorded nothing as trashed.
    EXPECT_EQ(trashed, QStringList({path}));
    EXPECT_TRUE(stencil->localLocation().isEmpty());
    // Still the one report of the first attempt; the successful one adds none.
    EXPECT_EQ(presented.size(), 1);
}

// Works on paths alone, without any files. The sibling folder is the telling case: its path begins
// with the same characters as otherFolder but its last component ends in "2", so a plain prefix
// comparison would wrongly count it as installed.
TEST_F(KMStencilManagerTest, InstalledMeansBelowASearchFolderByWholeComponents)
{
    KMStencilManager& library = startManager();
    const struct {
        QString path;
        bool installed;
    } cases[] = {
        {QDir(otherFolder).filePath(QStringLiteral("Deep/Er/In.mvstencil")), true},
        {QDir(userFolder).filePath(QStringLiteral("Mine.mvstencil")), true},
        {otherFolder + QStringLiteral("2/Sibling.mvstencil"), false},
        {dataHome.filePath(QStringLiteral("Elsewhere.mvstencil")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(library.isResourceInstalled(stencilAt(c.path).get()), c.installed);
    }
    // Marked as built-in by the last argument. Such a stencil counts as installed and still cannot
    // be uninstalled.
    const auto builtIn = makeRef<KMStencilReference>(QDir(internalFolder).filePath(QStringLiteral("S.mvstencil")), QString(), true);
    EXPECT_TRUE(library.isResourceInstalled(builtIn.get()));
    EXPECT_FALSE(library.isUninstallable(builtIn.get()));
}

TEST_F(KMStencilManagerTest, AFailedListFileWriteIsShownOnceAndTheListFileStays)
{
    // A folder where the list file belongs: nothing can replace it, not even for root.
    QDir().mkpath(QDir(stencilListFile(userFolder)).filePath(QStringLiteral("inside")));
    KMStencilManager& library = startManager();
    // The first report is about reading, as the folder cannot be read as a list file at start
    // either.
    ASSERT_EQ(presented.size(), 1);
    EXPECT_TRUE(presented.first().startsWith(QStringLiteral("Error reading stencil config file")));
    const QString a = writeStencil(otherFolder, QStringLiteral("A.mvstencil"));
    const QString b = writeStencil(otherFolder, QStringLiteral("B.mvstencil"));
    // True although the write fails: the result speaks of the list in memory, not of the file.
    EXPECT_TRUE(library.addRecent(stencilAt(a)));
    EXPECT_TRUE(library.addRecent(stencilAt(b)));
    // One for the failed read and one for the writes; the failure for B is not reported again.
    ASSERT_EQ(presented.size(), 2) << "one report for two failed writes";
    EXPECT_TRUE(presented.last().startsWith(QStringLiteral("The stencil list")));
    EXPECT_TRUE(QFileInfo(stencilListFile(userFolder)).isDir());
}

} // namespace
