/*
 * Checks how stencil, template and diagram style files on disk become lists of references, and how
 * a reference leads on to its document, its stored path, its menu entry or its outline. The tests
 * make a temporary folder tree, name it as the search path and then compare titles, categories and
 * groups. The registry behind the lists outlives a single test, so a FreshLists comes first in
 * each one and clears it on entry and on exit. Tests that open documents do so through a
 * controller double, and the last test brings its own kind to count how often a list is built.
 */
#include "DocumentControllerDouble.h"
#include "SolidGraphicTestSupport.h"

#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "graphics/ShapedGraphic.h"
#include "layout/KMOutlineNode.h"
#include "document/KMStencilPathTransformer.h"
#include "document/KMStencilReference.h"
#include "document/KMTemplateReference.h"

#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/KFXMLElement.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/time.h>

namespace ResourceReferenceTests {

using SolidTest::ScopedDefault;

// A library folder tree made on disk for one test.
class Tree {
public:
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    // Makes the parent folders too, so a path through "UML.mvstencil/" creates that package
    // folder. A failed ASSERT returns from this helper alone: the test is marked failed but runs
    // on.
    void file(const QString& relative)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<plist/>");
    }
    void folder(const QString& relative) { QDir().mkpath(path(relative)); }
    void link(const QString& relative, const QString& target)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        // QFile::link takes the place pointed to first and the name of the new link second.
        ASSERT_TRUE(QFile::link(target, path(relative)));
    }

private:
    QTemporaryDir m_dir;
};

// Declare it before the other locals of a test. Locals are destroyed in reverse order, so its
// destructor then clears the registry after the trees and the search path setting have gone, and
// the next test starts without references to deleted files.
struct FreshLists {
    FreshLists() { ResourceReference::resetRegistry(); }
    ~FreshLists()
    {
        ResourceReference::resetRegistry();
        ResourceReference::setApplicationResources({}, {});
    }
};

// Keeps the order of the list, so one comparison checks titles, categories and sorting together:
// Router in Network gives "Network:Router", while Basic without a category gives just "Basic".
QStringList titlesAndCategories(const QList<Ref<ResourceReference>>& references)
{
    QStringList list;
    for (const auto& reference : references)
        list << (reference->category().isEmpty() ? QString() : reference->category() + ":") + reference->title();
    return list;
}

TEST(ResourceReference, WalksTheSearchFoldersWithoutLeavingThemOrLooping)
{
    FreshLists fresh;
    Tree first, second, outside;
    first.file("Basic.mvstencil");
    // Both .mvstencil and .vss files count as stencils; the text file next to this one must not be
    // listed.
    first.file("Network/Router.vss");
    first.file("Network/readme.txt");
    first.file("Software/UML.mvstencil/data.plist");            // a package: one reference
    first.file("Software/UML.mvstencil/Inner/Nested.mvstencil"); // never entered
    // Names starting with a dot are passed over, both for a folder with a stencil in it and for a
    // file in a visible folder.
    first.file(".hidden/Secret.mvstencil");
    first.file("Software/.Dot.mvstencil");
    first.link("Loop", first.path(""));                          // a link back to the root
    first.link("Network/Again", first.path("Network"));
    outside.file("Elsewhere.mvstencil");
    first.link("Out", outside.path(""));                          // a link leaving the tree
    second.file("Software/UML.mvstencil");                        // the later folder wins
    second.file("Flow.mvstencil");

    // One search path does not exist and must do no harm. The last one names a file instead of a
    // folder, and that file also lies in the second tree, so Flow is reached twice but listed
    // once.
    ScopedDefault paths(KMStencilReference::PaletteSearchPathsKey,
                        QStringList{first.path(""), "/nonexistent/stencils", second.path(""),
                                    second.path("Flow.mvstencil")});
    const auto references = KMStencilReference::allReferences();
    // Sorted by title and not by category, which puts Basic and Flow before Router and UML.
    EXPECT_EQ(titlesAndCategories(references),
              QStringList({"Basic", "Flow", "Network:Router", "Software:UML"}));
    for (const auto& reference : references)
        EXPECT_FALSE(reference->locationAsString().startsWith(outside.path("")));
    EXPECT_TRUE(KMStencilReference::referenceWithTitle(KMStencilReference::kind(), "UML")
                    ->locationAsString()
                    .startsWith(second.path("")));
    EXPECT_EQ(KMStencilReference::referenceWithPath(KMStencilReference::kind(), first.path("Basic.mvstencil"))->title(),
              "Basic");

    // Grouped by category, ordered by their first references, "Miscellaneous" last.
    QStringList groups;
    // Basic heads the list, yet its group comes last because it has no category. Router precedes
    // UML, so Network precedes Software.
    for (const ResourceCategory& group : ResourceReference::referencesAndCategories(KMStencilReference::kind()))
        groups << group.name + "=" + titlesAndCategories(group.children).join(",");
    EXPECT_EQ(groups, QStringList({"Network=Network:Router", "Software=Software:UML", "Miscellaneous=Basic,Flow"}));
}

TEST(ResourceReference, AMovedFileIsFollowedAndAVanishedOneDropped)
{
    FreshLists fresh;
    Tree tree;
    tree.file("Old Name.mvstencil");
    tree.file("Gone.mvstencil");
    ScopedDefault paths(KMStencilReference::PaletteSearchPathsKey, QStringList{tree.path("")});
    // This call builds the list from the old names. Without it the references would first be made
    // after the rename, and nothing would have to be followed or dropped.
    ASSERT_EQ(KMStencilReference::allReferences().size(), 2);
    ASSERT_TRUE(QFile::rename(tree.path("Old Name.mvstencil"), tree.path("New Name.mvstencil")));
    ASSERT_TRUE(QFile::remove(tree.path("Gone.mvstencil")));
    // Passing true asks for the folders to be looked at again; the old title must go along with
    // the removed file.
    EXPECT_EQ(titlesAndCategories(KMStencilReference::allReferences(true)), QStringList({"New Name"}));
}

TEST(ResourceReference, StencilsOpenOnceThroughTheDocumentControllerAndShowFailures)
{
    FreshLists fresh;
    Tree tree;
    tree.file("Shapes.mvstencil");
    tree.file("Visio.vss");
    ScopedDefault paths(KMStencilReference::PaletteSearchPathsKey, QStringList{tree.path("")});
    DocumentControllerDouble controller;
    auto shapes = KMStencilReference::stencilWithTitle("Shapes");
    auto visio = KMStencilReference::stencilWithTitle("Visio");
    ASSERT_TRUE(shapes && visio);
    EXPECT_TRUE(shapes->isNative());
    EXPECT_FALSE(visio->isNative());
    EXPECT_EQ(shapes->toolbarImageName(), "GenericPalette");
    EXPECT_EQ(visio->toolbarImageName(), "NonNativePalette");
    // No favourites are chosen in this test, and both stencils are still returned.
    EXPECT_EQ(KMStencilReference::favoriteStencils().size(), 2);

    controller.failOpening = true;
    // A failed opening gives null and presents one error. The failure must not be remembered, as
    // the same reference has to open its document on the next call.
    EXPECT_EQ(shapes->paletteDocument(), nullptr);
    EXPECT_EQ(controller.presented.size(), 1);
    controller.failOpening = false;
    GraphDocument* opened = shapes->paletteDocument();
    ASSERT_TRUE(opened);
    EXPECT_FALSE(controller.lastDisplay);
    EXPECT_EQ(opened->stencilReference(), shapes.get());
    // Served from the document already opened: the count below stays at two although the document
    // was asked for three times.
    EXPECT_EQ(shapes->paletteDocument(), opened);
    EXPECT_EQ(controller.opened.size(), 2); // the failure, then the one that worked

    Ref<KFXMLElement> element = shapes->xmlElement();
    EXPECT_EQ(element->name(), "stencil-ref");
    // The element holds the path in its stored form, so it is turned back into a real path before
    // the comparison.
    EXPECT_EQ(KMStencilPathTransformer::reverseTransformPath(element->attributeNamed("path")),
              tree.path("Shapes.mvstencil"));
}

TEST(ResourceReference, StencilPathsTravelBetweenStoredDisplayedAndRealForms)
{
    FreshLists fresh;
    Tree app;
    // Just the folder exists at first. The stencil file is made further down, so the conversions
    // in between must work on paths with no file behind them.
    app.folder("InternalStencils/Basic");
    ResourceReference::setApplicationResources(app.path(""), {});
    const QString internal = app.path("InternalStencils/Basic/Flow.mvstencil");
    EXPECT_EQ(KMStencilPathTransformer::transformPath(internal), "APPWRAPPER/Basic/Flow.mvstencil");
    EXPECT_EQ(KMStencilPathTransformer::transformPathForDisplay(internal), "Internal/Basic/Flow.mvstencil");
    // The stored form starts with "APPWRAPPER" and the displayed one with "Internal", and each has
    // its own way back to the same real path.
    EXPECT_EQ(KMStencilPathTransformer::reverseTransformPath("APPWRAPPER/Basic/Flow.mvstencil"), internal);
    EXPECT_EQ(KMStencilPathTransformer::reverseTransformedValue("Internal/Basic/Flow.mvstencil"), internal);
    const QString inHome = QDir::homePath() + "/Stencils/Mine.mvstencil";
    EXPECT_EQ(KMStencilPathTransformer::transformPathForDisplay(inHome), "~/Stencils/Mine.mvstencil");
    EXPECT_EQ(KMStencilPathTransformer::reverseTransformPath("~/Stencils/Mine.mvstencil"), inHome);
    // A path outside both the application's folder and the home folder is stored unchanged.
    EXPECT_EQ(KMStencilPathTransformer::transformPath("/opt/stencils/A.mvstencil"), "/opt/stencils/A.mvstencil");

    // "APPWRAPPER" in the search paths finds the application's own stencils, marked internal.
    app.file("InternalStencils/Basic/Flow.mvstencil");
    ScopedDefault paths(KMStencilReference::PaletteSearchPathsKey, QStringList{"APPWRAPPER"});
    const auto references = KMStencilReference::allReferences();
    ASSERT_EQ(references.size(), 1);
    EXPECT_TRUE(references[0]->isInternal());
    EXPECT_EQ(references[0]->category(), "Basic");
    // The default search paths start with the application's stencils and end in the user's.
    const QStringList defaults = KMStencilReference::defaultSearchPaths();
    EXPECT_EQ(defaults.first(), "APPWRAPPER");
    EXPECT_TRUE(defaults.last().endsWith("Morvane/Stencils"));
}

TEST(ResourceReference, TemplateGroupsPutDrawingFirstAndSpacePlanningBeforeMiscellaneous)
{
    FreshLists fresh;
    Tree tree;
    for (const char* file : {"Alone.mvtemplate", "Space Planning/Office.mvtemplate", "Business/Org.mvtemplate",
                             "Drawing/Blank.mvtemplate", "Software/Classes.mvtemplate"})
        tree.file(file);
    ScopedDefault paths(KMTemplateReference::TemplateSearchPathsKey, QStringList{tree.path("")});
    QStringList groups;
    for (const ResourceCategory& group : KMTemplateReference::referencesAndCategories())
        groups << group.name;
    // By their first titles, Blank, Classes, Office and Org, the groups would run Drawing,
    // Software, Space Planning, Business. Space Planning is then held back until just before
    // Miscellaneous, where Alone goes for want of a category.
    EXPECT_EQ(groups, QStringList({"Drawing", "Software", "Business", "Space Planning", "Miscellaneous"}));
}

TEST(ResourceReference, DiagramStylesAreFoundByStoredNamesPathsAndMenus)
{
    FreshLists fresh;
    Tree tree;
    tree.file("A/B/Tree.mvdiagramstyle");
    tree.file("Plain.mvdiagramstyle");
    ScopedDefault paths(KMOutlineStyleReference::OutlineTemplateSearchPathsKey, QStringList{tree.path("")});
    auto style = KMOutlineStyleReference::outlineStyleWithName("A/B/Tree");
    ASSERT_TRUE(style);
    // The folders below the search path form the category, joined by slashes, and the title
    // follows: "A/B" and "Tree".
    EXPECT_EQ(style->categoryAndName(), "A/B/Tree");
    EXPECT_EQ(KMOutlineStyleReference::outlineStyleWithName("Old/Category/Tree"), style); // last component
    EXPECT_EQ(KMOutlineStyleReference::outlineStyleFromString(tree.path("A/B/Tree.mvdiagramstyle")), style);
    EXPECT_EQ(KMOutlineStyleReference::outlineStyleFromString(
                  QUrl::fromLocalFile(tree.path("A/B/Tree.mvdiagramstyle")).toString()),
              style);
    EXPECT_FALSE(KMOutlineStyleReference::outlineStyleFromString("Unknown"));
    EXPECT_FALSE(KMOutlineStyleReference::outlineStyleFromString(""));

    CanvasTest::CanvasFixture f;
    // The canvas is given a name, and the lookup must lead from that name to the reference.
    f.canvas->setOutlineStyleName("Plain");
    ASSERT_TRUE(f.canvas->outlineStyleReference());
    EXPECT_EQ(f.canvas->outlineStyleReference()->name(), "Plain");

    QMenu menu;
    QList<KMOutlineStyleReference*> chosen;
    KMOutlineStyleReference::buildMenu(&menu, [&chosen](KMOutlineStyleReference* s) { chosen << s; });
    ASSERT_EQ(menu.actions().size(), 2); // in title order: Plain, then the submenu A for Tree
    EXPECT_EQ(menu.actions()[0]->text(), "Plain");
    EXPECT_EQ(menu.actions()[1]->text(), "A");
    QMenu* a = menu.actions()[1]->menu();
    ASSERT_TRUE(a);
    // value(0) gives null for an empty list, so a missing entry fails at the ASSERT below instead
    // of reading past the end.
    QMenu* b = a->actions().value(0) ? a->actions()[0]->menu() : nullptr;
    ASSERT_TRUE(b);
    ASSERT_EQ(b->actions().size(), 1);
    EXPECT_EQ(b->actions()[0]->text(), "Tree");
    // Triggering calls the handler at once. It must receive the very reference found by name
    // above, since pointers are compared.
    b->actions()[0]->trigger();
    EXPECT_EQ(chosen, QList<KMOutlineStyleReference*>({style.get()}));
}

TEST(ResourceReference, ADiagramStylesRootIsTheOutlineOfItsFirstCanvas)
{
    FreshLists fresh;
    Tree tree;
    tree.file("Plain.mvdiagramstyle");
    ScopedDefault paths(KMOutlineStyleReference::OutlineTemplateSearchPathsKey, QStringList{tree.path("")});
    DocumentControllerDouble controller;
    CanvasTest::CanvasFixture style; // the style document: two top-level shapes
    for (const QRectF& bounds : {QRectF(0, 0, 40, 20), QRectF(0, 60, 40, 20)}) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(bounds);
        style.canvas->addGraphicToLayerIndex(shape, 0);
    }
    // The style file on disk contains no shapes; the two children expected below come from this
    // document, which the controller double supplies.
    controller.opening = style.document;

    CanvasTest::CanvasFixture f;
    EXPECT_FALSE(KMOutlineStyleReference::styleRootForModel(f.canvas.get())); // names no style
    f.canvas->setOutlineStyleName("Plain");
    const Ref<KMOutlineNode> root = KMOutlineStyleReference::styleRootForModel(f.canvas.get());
    ASSERT_TRUE(root);
    // The root carries no graphic of its own and stands above the canvas's top-level shapes.
    EXPECT_FALSE(root->graphic());
    EXPECT_EQ(root->children().size(), 2);
    // Made anew on each call.
    EXPECT_NE(KMOutlineStyleReference::styleRootForModel(f.canvas.get()), root);
}

TEST(ResourceReference, TwoDiagramStyleRebuildsInOneTurnAnnounceOnce)
{
    FreshLists fresh;
    Tree tree;
    tree.file("Plain.mvdiagramstyle");
    ScopedDefault paths(KMOutlineStyleReference::OutlineTemplateSearchPathsKey, QStringList{tree.path("")});
    int announced = 0;
    // The address of the counter identifies the observer. The handler refers to that local, so it
    // has to be removed before the test returns.
    NotificationCenter::defaultCenter().addObserver(&announced, OutlineStyleMenuDidChangeNotification, nullptr,
                                                    [&announced](const Notification&) { ++announced; });
    KMOutlineStyleReference::allReferences(); // the first build
    KMOutlineStyleReference::buildList();
    KMOutlineStyleReference::buildList();
    EXPECT_EQ(announced, 0); // posted when idle, not at once
    // Several turns are run so that a second announcement put off to a later turn would be counted
    // as well.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    NotificationCenter::defaultCenter().removeObserver(&announced);
    EXPECT_EQ(announced, 1);
}

// Gives the folders of the tree at root that changed in the last minute the time when, as a
// library that has sat since.
void settleChangedFolders(const QString& root, time_t when)
{
    // The walk lists what lies below root but not root itself, so it is added by hand.
    QStringList folders{root};
    QDirIterator walk(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        folders << walk.next();
    const timeval times[2] = {{when, 0}, {when, 0}};
    // The times given lie about an hour back, so a folder settled in an earlier step fails the
    // one-minute check and keeps its time. Just the folders touched by the current step look
    // changed.
    for (const QString& folder : folders)
        if (QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) < 60) {
            ASSERT_EQ(::utimes(QFile::encodeName(folder).constData(), times), 0) << qPrintable(folder);
        }
}

// Asking for the list again while no library folder changed leaves it alone and announces
// nothing; a file added or removed anywhere in the tree, a search folder appearing, or other
// search paths build it again. A folder changed moments ago is walked again, as its time may not
// have moved for a change made in the same tick.
TEST(ResourceReference, TheListIsBuiltAgainOnlyWhenALibraryFolderChanged)
{
    FreshLists fresh;
    Tree tree, later;
    tree.file("Basic.mvdiagramstyle");
    tree.file("Flow/Deep/Chart.mvdiagramstyle");
    // The second search path does not exist until a later step puts a file in it.
    QStringList searchPaths{tree.path(""), later.path("Styles")};
    int builds = 0;
    // The callbacks refer to the locals above: assigning searchPaths in a step changes what the
    // kind searches, and a build raises the counter.
    const ResourceReferenceKind kind{
        "TestStyles", {"mvdiagramstyle"}, "OutlineStyles", "OutlineStyleNames", [&] { return searchPaths; },
        [](const QString& path, const QString& category, bool internal) -> Ref<ResourceReference> {
            return Ref<KMTemplateReference>::create(path, category, internal);
        },
        [&] { ++builds; }};
    const QStringList first{"Basic", "Flow/Deep:Chart"};
    const QStringList added{"Basic", "Flow/Deep:Chart", "Flow/Deep:Tree"};
    const QStringList removed{"Flow/Deep:Chart", "Flow/Deep:Tree"};
    const QStringList appeared{"Flow/Deep:Chart", "Later", "Flow/Deep:Tree"};
    // The steps build on one another. Each starts from the files, folder times and list left by
    // the one before, so their order matters.
    const struct {
        const char* name;
        std::function<void()> change;
        bool settle; // the changed folders get a time of their own, in the past
        bool rebuilds;
        QStringList titles;
    } steps[] = {
        {"first build", [] {}, false, true, first},
        {"folders changed moments ago", [] {}, false, true, first},
        {"the library settles", [] {}, true, true, first},
        {"nothing changed", [] {}, false, false, first},
        {"nothing changed again", [] {}, false, false, first},
        {"a file added deep down", [&] { tree.file("Flow/Deep/Tree.mvdiagramstyle"); }, true, true, added},
        {"nothing changed since", [] {}, false, false, added},
        {"a file removed", [&] { QFile::remove(tree.path("Basic.mvdiagramstyle")); }, true, true, removed},
        {"a search folder appears", [&] { later.file("Styles/Later.mvdiagramstyle"); }, true, true, appeared},
        {"other search paths", [&] { searchPaths = {later.path("Styles")}; }, false, true, appeared},
        {"settled again", [] {}, false, false, appeared},
    };
    // Far enough back not to count as moments ago. It grows by one second per settling step, so a
    // changed folder gets a time it has not had before.
    time_t when = ::time(nullptr) - 3600;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        if (step.settle) {
            ++when;
            settleChangedFolders(tree.path(""), when);
            settleChangedFolders(later.path(""), when);
        }
        // Taken after the change and before the request, so the difference counts what this one
        // request did.
        const int before = builds;
        ResourceReference::allReferences(kind, true);
        EXPECT_EQ(builds - before, step.rebuilds ? 1 : 0);
        // Changing the search paths forces a build but leaves the titles as they were: files of
        // the first tree still exist, and their references stay in the list.
        EXPECT_EQ(titlesAndCategories(ResourceReference::allReferences(kind)), step.titles);
    }
}

} // namespace ResourceReferenceTests
