// The kit's controls as the browser and the panes use them: toolbar items, the search field and
// its menu, the context button, the animated split view, scrolling and outline selections.
#include "AppKit/MenuItem.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "KytoAppKit/KAContextButton.h"
#include "KytoAppKit/KAImages.h"
#include "KytoAppKit/KAOutlineViewAdditions.h"
#include "KytoAppKit/KAScrollViewAdditions.h"
#include "KytoAppKit/KASearchField.h"
#include "KytoAppKit/KASplitView.h"
#include "KytoAppKit/KAToolbarItem.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

namespace KytoAppKitControlsTestDetail {

// Removes the user-defaults keys a test stores under, whatever the test's outcome.
class ScopedDefaultsKeys {
public:
    // Clears first as well, so values left by an interrupted run cannot change the result.
    explicit ScopedDefaultsKeys(QStringList keys) : m_keys(std::move(keys)) { clear(); }
    // Runs also when a failed ASSERT returns from the test early.
    ~ScopedDefaultsKeys() { clear(); }

private:
    void clear()
    {
        for (const QString& key : m_keys)
            UserDefaults::standardUserDefaults().removeObject(key);
    }
    QStringList m_keys;
};

// The menu's texts in order, with "-" for a separator, so a whole menu can be compared with one
// list.
QStringList titlesOf(const QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// Returns the first action with this text, or null. Callers use the result at once, so the title
// has to be in the menu.
QAction* actionTitled(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// Keeps what the search field tells its delegate, in order, so tests can compare whole sequences
// of calls.
struct SearchRecorder : KASearchFieldDelegate {
    void searchFieldDidEndEditing(KASearchField* field) override { ended.append(field->text()); }
    void searchFieldDidChooseSearchMode(KASearchField*, const QVariant& mode) override { modes.append(mode); }
    bool searchFieldValidateMenuItem(KASearchField*, const MenuItem& item) override
    {
        validated.append(item.title());
        // Returning false disables the item, as the menu test checks with one mode.
        return item.representedObject() != refused;
    }
    QStringList ended;
    QVariantList modes;
    QStringList validated;
    QVariant refused;
};

} // namespace KytoAppKitControlsTestDetail

using namespace KytoAppKitControlsTestDetail;

TEST(KytoAppKitControls, AToolbarItemShowsItsViewOrAButtonAndTintsTemplateImagesKeepingTheirAlpha)
{
    QToolBar toolbar;
    auto* withView = new KAToolbarItem(QStringLiteral("SearchField"), &toolbar);
    auto* field = new QLabel(QStringLiteral("field"));
    withView->setView(field);
    // The item passes its minimum size on to the view, which is where the test reads it.
    withView->setMinSize(QSize(100, 20));
    auto* plain = new KAToolbarItem(QStringLiteral("Add"), &toolbar);
    plain->setLabel(QStringLiteral("Add"));
    toolbar.addAction(withView);
    toolbar.addAction(plain);
    toolbar.show();
    EXPECT_EQ(toolbar.widgetForAction(withView), field);
    EXPECT_EQ(field->minimumWidth(), 100);
    // An item without a view gets the toolbar's own button, and a click on it triggers the item
    // once.
    QWidget* button = toolbar.widgetForAction(plain);
    ASSERT_NE(button, nullptr);
    QSignalSpy triggered(plain, &QAction::triggered);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(plain->paletteLabel(), QStringLiteral("Add")); // none given: the label

    // One opaque red pixel and one fully clear pixel. Tinting replaces the colour and keeps the
    // alpha, so the first turns blue and the second stays clear.
    QImage artwork(2, 1, QImage::Format_ARGB32);
    artwork.setPixel(0, 0, qRgba(255, 0, 0, 255));
    artwork.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const QImage tinted = KAToolbarItem::tintedImage(artwork, QColor(0, 0, 200));
    EXPECT_EQ(tinted.pixel(0, 0), qRgba(0, 0, 200, 255));
    EXPECT_EQ(qAlpha(tinted.pixel(1, 0)), 0);
    // An image that cannot be found makes the call return false and leaves the item untinted.
    EXPECT_FALSE(plain->setUsesTintedImage(QStringLiteral("NoSuchImage"), Bundle::platformBundle()));
    EXPECT_FALSE(plain->usesTintedImage());
}

TEST(KytoAppKitControls, ASearchFieldReportsWholeSearchesAndKeepsTheRecentOnesUnderItsAutosaveName)
{
    const QString key = QStringLiteral("KytoAppKitControlsTestRecents");
    ScopedDefaultsKeys keys({key});
    SearchRecorder recorder;
    KASearchField field;
    field.setDelegate(&recorder);
    field.setRecentsAutosaveName(key);
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, QStringLiteral("pump"));
    EXPECT_TRUE(recorder.ended.isEmpty()); // not on each keystroke
    QTest::keyClick(&field, Qt::Key_Return);
    // The field still holds "pump", so typing "s" makes the second search "pumps".
    QTest::keyClicks(&field, QStringLiteral("s"));
    QTest::keyClick(&field, Qt::Key_Return);
    field.clear();
    // Clearing the field reports an empty search at once, without Return. The empty text is not
    // added to the recent searches.
    EXPECT_EQ(recorder.ended, (QStringList{QStringLiteral("pump"), QStringLiteral("pumps"), QString()}));
    // The newest search comes first.
    EXPECT_EQ(field.recentSearches(), (QStringList{QStringLiteral("pumps"), QStringLiteral("pump")}));

    KASearchField another; // a field of the next run
    another.setRecentsAutosaveName(key);
    // The list comes from the user defaults, as the two fields share nothing but the autosave
    // name.
    EXPECT_EQ(another.recentSearches(), field.recentSearches());

    KASearchField everyChange;
    SearchRecorder eager;
    everyChange.setDelegate(&eager);
    // With whole searches switched off, each keystroke reports the text so far.
    everyChange.setSendsWholeSearchString(false);
    QTest::keyClicks(&everyChange, QStringLiteral("ab"));
    EXPECT_EQ(eager.ended, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
}

TEST(KytoAppKitControls, TheSearchMenuFillsInRecentsAroundTheTemplatesModesAndAsksTheDelegateForThem)
{
    const QString key = QStringLiteral("KytoAppKitControlsTestMenuRecents");
    ScopedDefaultsKeys keys({key});
    QMenu menuTemplate;
    // The tags give the first three entries their part: the heading, the placeholder that is
    // replaced by the recent searches, and the item that clears them. The null title stands for a
    // separator, and the last two are ordinary items carrying a search mode.
    const struct {
        const char* title;
        int tag;
        const char* mode;
    } items[] = {{"Recents", KASearchFieldRecentsTitleMenuItemTag, ""},
                 {"recent", KASearchFieldRecentsMenuItemTag, ""},
                 {"Clear", KASearchFieldClearRecentsMenuItemTag, ""},
                 {nullptr, 0, ""},
                 {"Local", 1, "LocalMode"},
                 {"Web", 2, "MorvanetopiaMode"}};
    for (const auto& item : items) {
        if (!item.title) {
            menuTemplate.addSeparator();
            continue;
        }
        MenuItem added(menuTemplate.addAction(QString::fromLatin1(item.title)));
        added.setTag(item.tag);
        // Only items with a mode get a represented object; it is what the delegate receives when
        // the item is chosen.
        if (*item.mode)
            added.setRepresentedObject(QString::fromLatin1(item.mode));
    }
    SearchRecorder recorder;
    // The delegate will refuse the item that carries this mode.
    recorder.refused = QStringLiteral("LocalMode");
    KASearchField field;
    field.setDelegate(&recorder);
    field.setRecentsAutosaveName(key);
    field.setSearchMenuTemplate(&menuTemplate);

    // No recents yet: neither their heading nor their clearing item shows.
    EXPECT_EQ(titlesOf(field.searchMenu()), (QStringList{QStringLiteral("-"), QStringLiteral("Local"), QStringLiteral("Web")}));
    field.setText(QStringLiteral("valve"));
    // Stands in for the user finishing a search, which puts "valve" among the recent ones.
    emit field.editingFinished();
    // Asked for again, as the menu's content depends on the recent searches at that moment.
    QMenu* menu = field.searchMenu();
    EXPECT_EQ(titlesOf(menu), (QStringList{QStringLiteral("Recents"), QStringLiteral("valve"), QStringLiteral("Clear"), QStringLiteral("-"),
                                           QStringLiteral("Local"), QStringLiteral("Web")}));
    EXPECT_FALSE(actionTitled(menu, QStringLiteral("Local"))->isEnabled());
    EXPECT_TRUE(actionTitled(menu, QStringLiteral("Web"))->isEnabled());
    // Items in the shown menu keep the tags of their template.
    EXPECT_EQ(MenuItem(actionTitled(menu, QStringLiteral("Recents"))).tag(), KASearchFieldRecentsTitleMenuItemTag);

    // Choosing a mode reports its represented object to the delegate, and the field's menu then
    // shows that item as on.
    actionTitled(menu, QStringLiteral("Web"))->trigger();
    EXPECT_EQ(recorder.modes, (QVariantList{QStringLiteral("MorvanetopiaMode")}));
    EXPECT_EQ(MenuItem(actionTitled(field.searchMenu(), QStringLiteral("Web"))).state(), MenuItem::OnState);

    field.clear();
    // Forgets the searches reported so far, including any from clearing the field, so that only
    // the choice of the recent item is recorded.
    recorder.ended.clear();
    // Choosing a recent search runs it again, just as if it had been typed and finished.
    actionTitled(field.searchMenu(), QStringLiteral("valve"))->trigger();
    EXPECT_EQ(recorder.ended, (QStringList{QStringLiteral("valve")}));
    actionTitled(field.searchMenu(), QStringLiteral("Clear"))->trigger();
    EXPECT_TRUE(field.recentSearches().isEmpty());
    // Clearing empties the stored list too, not just the one held by the field.
    EXPECT_TRUE(UserDefaults::standardUserDefaults().objectForKey(key).toStringList().isEmpty());
}

TEST(KytoAppKitControls, AContextButtonPopsUpItsDelegatesMenuWithTheTargetViewFocused)
{
    // Hands out whatever menu and target the test has set and remembers which control asked. Both
    // start as null, which is the first case tested.
    struct Delegate : KAContextControlDelegate {
        QMenu* menuForContextControl(QWidget* control) override
        {
            asked = control;
            return menu;
        }
        QWidget* targetViewForContextControl(QWidget*) override { return target; }
        QMenu* menu = nullptr;
        QWidget* target = nullptr;
        QWidget* asked = nullptr;
    };
    QWidget window;
    auto* target = new QPlainTextEdit(&window);
    auto* button = new KAContextButton(&window);
    button->move(0, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget gets keyboard focus only in an active window, so the focus check below depends on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    Delegate delegate;
    button->setDelegate(&delegate);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(delegate.asked, button);
    EXPECT_EQ(button->shownMenu(), nullptr); // no menu: nothing opens

    QMenu menu;
    menu.addAction(QStringLiteral("Delete"));
    delegate.menu = &menu;
    delegate.target = target;
    // The click returns while the menu is still open, so showing it does not block the caller.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->shownMenu(), &menu);
    EXPECT_TRUE(QTest::qWaitFor([&menu] { return menu.isVisible(); }));
    // The target has the focus although it was the button that was clicked, so the menu's commands
    // act on that view.
    EXPECT_TRUE(target->hasFocus());
    menu.close();
}

TEST(KytoAppKitControls, ASplitViewAnimatesAPaneToItsEndSizeTellsItsDelegateAndKeepsThePositions)
{
    const QString key = QStringLiteral("KytoAppKitControlsTestSplit");
    ScopedDefaultsKeys keys({key});
    // Can refuse an animation and keeps the pane sizes seen at the end of each one.
    struct Delegate : KASplitViewDelegate {
        bool animationShouldStart(KASplitView*) override { return allow; }
        void animationDidEnd(KASplitView* view) override { endSizes.append(view->sizes()); }
        bool allow = true;
        QList<QList<int>> endSizes;
    };
    Delegate delegate;
    KASplitView split(Qt::Vertical);
    auto* top = new QWidget;
    auto* bottom = new QWidget;
    split.addWidget(top);
    split.addWidget(bottom);
    // Leaves exactly 300 pixels for the two panes once the handle is taken off, so the sizes in
    // every check add up to 300.
    split.resize(200, 300 + split.handleWidth());
    split.show();
    split.setSizes({150, 150});
    split.setDelegate(&delegate);
    split.setPositionAutosaveName(key);

    // The arguments are the pane, its start size and its end size. The other pane takes the rest:
    // 300 - 1 = 299.
    split.animateSubviewResize(bottom, 150, 1);
    EXPECT_TRUE(split.isAnimating());
    // The animation runs on the event loop, so the test has to let it turn until the delegate is
    // told.
    ASSERT_TRUE(QTest::qWaitFor([&delegate] { return !delegate.endSizes.isEmpty(); }));
    EXPECT_FALSE(split.isAnimating());
    EXPECT_EQ(delegate.endSizes.last(), (QList<int>{299, 1}));

    // A new animation first ends the running one at its end size.
    split.animateSubviewResize(bottom, 1, 100);
    split.animateSubviewResize(top, 200, 250);
    // The interrupted animation is reported before the call returns: bottom ends at 100, which
    // leaves 200 for top. The new one has yet to finish.
    ASSERT_EQ(delegate.endSizes.size(), 2);
    EXPECT_EQ(delegate.endSizes[1], (QList<int>{200, 100}));
    ASSERT_TRUE(QTest::qWaitFor([&delegate] { return delegate.endSizes.size() == 3; }));
    EXPECT_EQ(delegate.endSizes[2], (QList<int>{250, 50}));

    delegate.allow = false; // refused: the end size at once, and the delegate still told
    split.animateSubviewResize(top, 250, 120);
    EXPECT_FALSE(split.isAnimating());
    // No waiting here: a refused animation sets the sizes and tells the delegate within the call.
    ASSERT_EQ(delegate.endSizes.size(), 4);
    EXPECT_EQ(delegate.endSizes[3], (QList<int>{120, 180}));

    KASplitView reopened(Qt::Vertical);
    reopened.addWidget(new QWidget);
    reopened.addWidget(new QWidget);
    // The same size as the first view, so the stored positions fit without being scaled.
    reopened.resize(split.size());
    reopened.setPositionAutosaveName(key);
    reopened.show();
    // These are the sizes the last resize left, restored through the autosave name alone.
    EXPECT_EQ(reopened.sizes(), (QList<int>{120, 180}));
}

TEST(KytoAppKitControls, ScrollingByLinesAndPagesStepsTheScrollBarAndStopsAtTheEnds)
{
    QPlainTextEdit text;
    QStringList lines;
    for (int i = 0; i < 500; ++i)
        lines.append(QString::number(i));
    text.setPlainText(lines.join(QLatin1Char('\n')));
    text.resize(200, 200);
    text.show();
    QScrollBar* bar = text.verticalScrollBar();
    // Makes sure there is room for the steps below; otherwise the bar would stop at its end and
    // the sums would not hold.
    ASSERT_GT(bar->maximum(), 3 * bar->pageStep());
    // The cases build on each other, each starting where the last one ended, so their order
    // matters. A negative count scrolls the other way: three lines and two pages down, then one
    // page back, leaves three lines and one page. The extreme counts must stop at the ends instead
    // of overflowing.
    const struct {
        void (*scroll)(QAbstractScrollArea*, int);
        int count;
        int expected;
    } cases[] = {{scrollDownByLines, 3, 3 * bar->singleStep()},
                 {scrollDownByPages, 2, 3 * bar->singleStep() + 2 * bar->pageStep()},
                 {scrollDownByPages, -1, 3 * bar->singleStep() + bar->pageStep()},
                 {scrollDownByLines, std::numeric_limits<int>::max(), bar->maximum()},
                 {scrollDownByPages, std::numeric_limits<int>::min(), bar->minimum()}};
    for (const auto& c : cases) {
        c.scroll(&text, c.count);
        EXPECT_EQ(bar->value(), c.expected) << c.count;
    }
    scrollToEnd(&text);
    EXPECT_EQ(bar->value(), bar->maximum());
    scrollToTop(&text);
    EXPECT_EQ(bar->value(), bar->minimum());
}

TEST(KytoAppKitControls, AnOutlineSelectionReadsAndSetsWholeRowsInShownOrder)
{
    QStandardItemModel model;
    auto* parent = new QStandardItem(QStringLiteral("Canvas"));
    // Two columns per row, so that an index in the second column can stand for its row.
    parent->appendRow({new QStandardItem(QStringLiteral("Layer 1")), new QStandardItem(QStringLiteral("visible"))});
    parent->appendRow({new QStandardItem(QStringLiteral("Layer 2")), new QStandardItem(QStringLiteral("hidden"))});
    model.appendRow({parent, new QStandardItem});
    model.appendRow({new QStandardItem(QStringLiteral("Canvas 2")), new QStandardItem});
    QTreeView outline;
    outline.setModel(&model);
    outline.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Shows the layers below their canvas, so that shown order runs canvas, its layers, then the
    // second canvas.
    outline.expandAll();
    const QModelIndex canvas = model.index(0, 0);
    const QModelIndex layer2 = model.index(1, 0, canvas);
    const QModelIndex layer2State = model.index(1, 1, canvas);
    const QModelIndex canvas2 = model.index(1, 0);

    // Given out of order and with one index from the second column. What comes back is one
    // first-column index per row, from top to bottom.
    setSelectedItems(&outline, {canvas2, layer2State, canvas});
    EXPECT_EQ(selectedItems(&outline), (QModelIndexList{canvas, layer2, canvas2}));
    EXPECT_EQ(outline.currentIndex(), canvas2);

    // Created after the first selection, so it counts only what the next call causes.
    QSignalSpy changes(outline.selectionModel(), &QItemSelectionModel::selectionChanged);
    setSelectedItems(&outline, {canvas, canvas2, layer2}); // the same rows: nothing happens
    EXPECT_EQ(changes.count(), 0);
    QStandardItemModel otherModel(1, 1);
    // An index from another model cannot be selected here, so the call ends with no selection at
    // all instead of keeping the old one.
    setSelectedItem(&outline, otherModel.index(0, 0)); // not this outline's: the selection is cleared
    EXPECT_TRUE(selectedItems(&outline).isEmpty());
}

TEST(KytoAppKitControls, TheAddImageIsAPlusSignAndUnknownNamesGiveNone)
{
    const QIcon add = KAImageNamed(QStringLiteral("KAAdd"));
    ASSERT_FALSE(add.isNull());
    // A device pixel ratio of 1.0 makes the image exactly KAImageSize pixels wide, so the
    // coordinates below hit the intended spots.
    const QImage image = add.pixmap(QSize(KAImageSize, KAImageSize), 1.0).toImage();
    // A threshold below 255 leaves room for smoothed edges.
    EXPECT_GT(qAlpha(image.pixel(KAImageSize / 2, KAImageSize / 2)), 200);  // where the arms cross
    EXPECT_GT(qAlpha(image.pixel(KAImageSize / 2, 5)), 200);                // the upper arm
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);                                // corners stay clear
    EXPECT_EQ(qAlpha(image.pixel(KAImageSize - 2, KAImageSize - 2)), 0);
    // A name without an image gives a null icon, which callers can test for.
    EXPECT_TRUE(KAImageNamed(QStringLiteral("KARemove")).isNull());
}
