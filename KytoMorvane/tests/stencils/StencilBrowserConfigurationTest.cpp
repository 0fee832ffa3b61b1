// The stencil browser's saved state: a first use starts on the "Shapes" stencil; a saved state
// comes back whole after the browser was changed in every way, also through the property-list
// form it is written in; deleted items, longer pane lists and garbled entries are survived.
#include "ResourceBrowserFixture.h"

#include "stencils/KMStencilCategory.h"
#include "stencils/KMStencilCategoryStencilReference.h"

#include "AppKit/SegmentedControl.h"
#include "AppKit/Window.h"
#include "Foundation/GeometryStrings.h"
#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include "document/KMStencilReference.h"

namespace {

// The tests put a browser into a known state, hand it a configuration through loadConfiguration,
// run the event loop and compare what the browser then shows. The helpers read the live browser,
// so a value taken before a change can be held against the same reading after the reload. They
// work on the fixture's browser and manager, so the stencils are saved first and the browser is
// opened before a helper is called. A configuration is a map with keys such as "frame" and
// "splitview", and leaving it out altogether stands for a first use.
class StencilBrowserConfigurationTest : public ResourceBrowserTest {
protected:
    void TearDown() override
    {
        // The preference wrapper is shared by the whole process, so well mode switched on by one
        // test would still be on in the next. It is reset before the base class takes the fixture
        // down.
        KFPreferenceWrapper::sharedPreferenceWrapper().setBool(false, KMStencilReference::UseStencilWellsKey);
        ResourceBrowserTest::TearDown();
    }
    QStringList selectedTitles() const
    {
        QStringList titles;
        // Selected objects that are not resource items fail the cast and are left out, so an empty
        // list means that no item with a title is selected.
        for (const Ref<KFObject>& object : browser->selectedStencilsCollapseArray(false))
            if (auto* item = dynamic_cast<KMResourceItem*>(object.get()))
                titles << item->title();
        return titles;
    }
    // The stencils the tile area shows, in either view mode.
    QStringList tileTitles() const
    {
        QStringList titles;
        // A tile without a reference adds nothing, so the list can be shorter than the number of
        // tiles.
        for (KMAbstractReferenceView* tile : browser->multipleResourceView()->tiles())
            if (tile->reference())
                titles << tile->reference()->title();
        return titles;
    }
    QStringList expandedPaths() const
    {
        QStringList paths;
        // The iterator also walks the children of collapsed rows, so a row that is expanded under
        // a collapsed parent still counts. A path names the row from its top list down, for
        // example "FAVORITES/Network".
        for (QTreeWidgetItemIterator it(browser->stencilOutlineView()); *it; ++it)
            if ((*it)->isExpanded())
                paths << browser->outlineViewPersistentObjectForItem(*it);
        return paths;
    }
    // A favourites folder "Network" holding the library's stencils.
    Ref<KMStencilCategory> addNetworkFolder()
    {
        Ref<KMStencilCategory> folder = browser->newStencilCategory(manager->favoritesSourceList().get(), 0);
        folder->setTitle(QStringLiteral("Network"));
        // Each stencil gets a new reference object in the folder. The same title then stands in
        // two places, which lets a test tell the folder's row from the library's.
        for (const Ref<KMResourceItem>& stencil : manager->flatAllStencilList())
            folder->addChild(makeRef<KMStencilCategoryStencilReference>(Ref<KMStencilReference>(stencil->stencilReference())));
        // The folder was filled directly in the model. The lists are brought up to date before the
        // callers look up the folder's row with rowForItem.
        browser->updateStencilLists();
        return folder;
    }
};

} // namespace

TEST_F(StencilBrowserConfigurationTest, AFirstUseExpandsRecentsAndFavouritesAndSelectsShapes)
{
    saveStencil(QStringLiteral("Flow.mvstencil"));
    saveStencil(QStringLiteral("Shapes.mvstencil"));
    KMResourceController& b = open();
    b.loadConfiguration(std::nullopt);
    // Part of the first use's set-up runs from the event loop, so the expectations hold only after
    // the pending events are handled.
    QApplication::processEvents();
    EXPECT_TRUE(topRow(KMStencilSourceList::Recent)->isExpanded());
    EXPECT_TRUE(topRow(KMStencilSourceList::Favorites)->isExpanded());
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("Shapes")});
    EXPECT_EQ(tileTitles(), QStringList{QStringLiteral("Shapes")});
    // Not a favourite here: it went to the recents.
    EXPECT_EQ(recentTitles(), QStringList{QStringLiteral("Shapes")});
}

TEST_F(StencilBrowserConfigurationTest, ASavedStateComesBackAfterEverythingChanged)
{
    saveStencil(QStringLiteral("Flow.mvstencil"));
    saveStencil(QStringLiteral("Shapes.mvstencil"));
    KMResourceController& b = open();
    const Ref<KMStencilCategory> folder = addNetworkFolder();
    Window* window = b.window();
    window->setGeometry(QRect(50, 60, 340, 720));
    QApplication::processEvents();
    const int length = b.splitView()->length();
    // The sizes and two dividers of 5 points add up to the whole length. With a length of 600 the
    // panes get 140, 330 and 120, and the dividers take the other 10.
    b.splitView()->setSubviewSizes({140, length - 140 - 120 - 10, 120});
    topRow(KMStencilSourceList::All)->setExpanded(true);
    // After the library's own favourites.
    QTreeWidgetItem* networkRow = b.rowForItem(folder.get());
    ASSERT_TRUE(networkRow);
    networkRow->setExpanded(true);
    // The stencil is chosen through its row in the folder, not through the library's row of the
    // same title. The restored selection is later checked for that parent.
    b.showResourceReference(Ref<KFObject>(b.itemForRow(networkRow->child(1))));
    b.stencilTypeAction(1);
    QApplication::processEvents();

    // The snapshot is read back from the browser after the events ran. The comparison then uses
    // what the browser settled on, not what was asked for.
    const QList<int> panes = b.splitView()->sizes();
    const QStringList expanded = expandedPaths();
    const QStringList selected = selectedTitles();
    // These two conditions keep the later comparisons meaningful: with nothing selected or no
    // folder expanded, a restore that did nothing could match as well.
    ASSERT_EQ(selected, QStringList{QStringLiteral("Shapes")});
    ASSERT_TRUE(expanded.contains(QStringLiteral("FAVORITES/Network")));
    const std::optional<QVariantMap> saved = b.saveConfiguration();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->value(QStringLiteral("frame")).toString(), stringFromRect(QRectF(50, 60, 340, 720)));
    // As the defaults file holds it.
    const QVariantMap written = PropertyList::read(PropertyList::writeXML(*saved)).toMap();

    // From here every saved aspect is moved away from its snapshot: frame, panes, expanded rows,
    // selection and view mode. An aspect left alone would pass without being restored.
    window->setGeometry(QRect(200, 100, 300, 600));
    QApplication::processEvents();
    // The last pane gets 0, so the restore also has to bring back a hidden pane. The other two and
    // the 10 points of dividers fill the length.
    b.splitView()->setSubviewSizes({60, b.splitView()->length() - 60 - 10, 0});
    networkRow->setExpanded(false);
    topRow(KMStencilSourceList::All)->setExpanded(false);
    b.showResourceReference(Ref<KFObject>(b.itemForRow(topRow(KMStencilSourceList::All)->child(0))));
    b.stencilTypeAction(0);
    QApplication::processEvents();
    ASSERT_NE(selectedTitles(), selected);

    b.loadConfiguration(written);
    QApplication::processEvents();
    EXPECT_EQ(window->geometry(), QRect(50, 60, 340, 720));
    EXPECT_EQ(b.splitView()->sizes(), panes);
    EXPECT_TRUE(b.shouldUseStencilWells());
    EXPECT_EQ(b.stencilTypeControl()->selectedSegment(), 1) << "the well mode's segment";
    EXPECT_EQ(expandedPaths(), expanded);
    EXPECT_EQ(selectedTitles(), selected);
    ASSERT_EQ(b.stencilOutlineView()->selectedItems().size(), 1);
    // The titles alone can't tell the two rows apart, so the parent of the selected row decides.
    // The folder's row is looked up afresh after the load.
    EXPECT_EQ(b.stencilOutlineView()->selectedItems().first()->parent(), b.rowForItem(folder.get()))
        << "the row in the Network folder, not the library's";
    EXPECT_EQ(tileTitles(), selected);
}

TEST_F(StencilBrowserConfigurationTest, AnItemDeletedMeanwhileRestoresWithoutSelection)
{
    saveStencil(QStringLiteral("Shapes.mvstencil"));
    KMResourceController& b = open();
    const Ref<KMStencilCategory> folder = addNetworkFolder();
    QTreeWidgetItem* networkRow = b.rowForItem(folder.get());
    ASSERT_TRUE(networkRow);
    networkRow->setExpanded(true);
    b.showResourceReference(Ref<KFObject>(b.itemForRow(networkRow->child(0))));
    ASSERT_EQ(selectedTitles(), QStringList{QStringLiteral("Shapes")});
    const std::optional<QVariantMap> saved = b.saveConfiguration();
    ASSERT_TRUE(saved.has_value());

    // The item removed is the folder's own reference, the one that was selected when the state was
    // saved. The saved state is older than the removal and still points to it.
    manager->removeItems({folder->children().first()});
    b.updateStencilLists();
    b.loadConfiguration(saved);
    QApplication::processEvents();
    // The stencil is called "Shapes", the title a first use would pick. An empty selection shows
    // that a saved state whose item is gone does not end in that choice.
    EXPECT_TRUE(selectedTitles().isEmpty());
    EXPECT_TRUE(tileTitles().isEmpty());
}

TEST_F(StencilBrowserConfigurationTest, ALongerPaneListRestoresThePanesThatExist)
{
    saveStencil(QStringLiteral("Shapes.mvstencil"));
    KMResourceController& b = open();
    const int length = b.splitView()->length();
    // The three wanted sizes and the two dividers fill the length exactly, so the restore has no
    // reason to adjust them.
    const QList<int> wanted{70, length - 70 - 100 - 10, 100};
    QVariantList frames;
    int top = 0;
    // Two surplus panes follow the three real ones. Each frame starts 5 points below the one
    // before: the tops are 0, 75 and length - 100, so the third ends at the length and the surplus
    // ones lie beyond it, from length + 5 and length + 50.
    for (int size : wanted + QList<int>{40, 50}) {
        frames << stringFromRect(QRectF(0, top, 300, size));
        top += size + 5;
    }
    // The map holds the pane list alone, so this load also runs without a frame, a selection or
    // expanded rows.
    b.loadConfiguration(QVariantMap{{QStringLiteral("splitview"), frames}});
    QApplication::processEvents();
    EXPECT_EQ(b.splitView()->sizes(), wanted);
}

TEST_F(StencilBrowserConfigurationTest, GarbledEntriesAreSkippedWithoutACrash)
{
    saveStencil(QStringLiteral("Shapes.mvstencil"));
    KMResourceController& b = open();
    b.showResourceReference(Ref<KFObject>(manager->flatAllStencilList().first().get()));
    // The frame and panes are recorded after the stencil is shown, so a change made by showing it
    // is not blamed on a configuration.
    const QRect frame = b.window()->geometry();
    const QList<int> panes = b.splitView()->sizes();
    // The entries fail in different ways: a wrong type, text that doesn't parse, numbers that are
    // not finite or far too large, a single value where a list belongs, and markup that is cut off
    // or refers to nothing usable. The index -9999999999, for one, is below the smallest 32-bit
    // integer, -2147483648.
    const QVariantMap garbled[] = {
        {{QStringLiteral("frame"), 12}},
        {{QStringLiteral("frame"), QStringLiteral("{{nan, 4}, {1e300, -5}}")}},
        {{QStringLiteral("frame"), QStringLiteral("not a rectangle")}},
        {{QStringLiteral("splitview"), QStringLiteral("{{0, 0}, {10, 10}}")}},
        {{QStringLiteral("splitview"), QVariantList{3, QVariantMap(), QStringLiteral("{{0,0},{1e9,1e9}}")}}},
        {{QStringLiteral("selectedStencils"), QVariantList{QStringLiteral("<stencil-ref parent=\""), 5,
                                                           QStringLiteral("<!DOCTYPE x [<!ENTITY a \"a\">]><category>&a;</category>"),
                                                           QStringLiteral("<stencil-ref parent=\"FAVORITES\" index=\"-9999999999\"/>")}}},
        {{QStringLiteral("selectedStencils"), QStringLiteral("<stencil-ref/>")}},
        {{QStringLiteral("outlineViewItems"), QVariantList{7, QStringLiteral("///"), QStringLiteral("FAVORITES/../../x")}}},
        {{QStringLiteral("visible"), QStringLiteral("yes")}, {QStringLiteral("UseStencilWells"), QVariantList()}},
    };
    // The maps are loaded one after another into the same browser without a reset, and each is
    // held against the first frame and panes. The keys in the message tell which kind of entry did
    // the damage.
    for (const QVariantMap& configuration : garbled) {
        b.loadConfiguration(configuration);
        QApplication::processEvents();
        EXPECT_EQ(b.window()->geometry(), frame) << qPrintable(configuration.keys().join(u','));
        EXPECT_EQ(b.splitView()->sizes(), panes) << qPrintable(configuration.keys().join(u','));
        EXPECT_TRUE(b.window()->isVisible());
    }
    // The last map gives a list where the well mode expects a switch, and the mode must still be
    // off after it.
    EXPECT_FALSE(b.shouldUseStencilWells());
}

// The program's browser, first opened to show a stencil, keeps showing it: the first use's set-up
// that follows on the event loop leaves a browser alone that was told what to show.
TEST_F(StencilBrowserConfigurationTest, AStencilShownAtFirstOpeningIsNotReplacedByTheFirstUsesShapes)
{
    saveStencil(QStringLiteral("Flow.mvstencil"));
    saveStencil(QStringLiteral("Shapes.mvstencil"));
    startManager();
    // The shared browser is handed the manager before it is first asked for, so it opens on this
    // test's stencils.
    KMResourceController::setSharedStencilManager(manager.get());
    KMResourceController& shared = KMResourceController::sharedResourceController();
    Ref<KMResourceItem> flow;
    // The stencil is found by its title, so the test does not depend on the order of the manager's
    // list.
    for (const Ref<KMResourceItem>& stencil : manager->flatAllStencilList())
        if (stencil->title() == QLatin1String("Flow"))
            flow = stencil;
    ASSERT_TRUE(flow);
    shared.showWindow();
    // The request comes before the event loop runs. The set-up still waiting there is then carried
    // out by processEvents, which is the moment when it could replace the selection.
    shared.showResourceReference(Ref<KFObject>(flow.get()));
    QApplication::processEvents();
    QStringList shown;
    // The titles are gathered here because selectedTitles reads the fixture's browser, while this
    // test works on the shared one.
    for (const Ref<KFObject>& object : shared.selectedStencilsCollapseArray(false))
        if (auto* item = dynamic_cast<KMResourceItem*>(object.get()))
            shown << item->title();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Flow")});
    // The shared browser outlives the test, so it must not be left with this test's manager.
    KMResourceController::setSharedStencilManager(nullptr);
}
