// Mouse tips: the poll's state machine (a tip only after the pointer rests through two polls,
// hidden and shown again as the pointer moves between graphics) and the text a tip shows.
#include "ShellTestSupport.h"

#include "shell/KMMouseTips.h"

#include "canvas/MorvaneView.h"
#include "shell/KMPreferences.h"
#include "shell/MorvaneAppDelegate.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/Window.h"
#include "Foundation/AttributedString.h"
#include "Foundation/UserDefaults.h"
#include "KytoAppKit/KAMouseTipWindow.h"
#include "document/KMModel.h"

#include <QDialog>

#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"

#include <gtest/gtest.h>

namespace {

// One poll's world: what lies under the pointer and whether it has something to show.
struct TipWorld {
    // Null stands for a pointer over no graphic.
    Graphic* under = nullptr;
    // The answer showTip gives: whether the graphic had anything to put in a tip.
    bool hasContents = false;
    // Counts calls to showTip, including those that found nothing to show, so a case can expect
    // one show and still end without a tip.
    int shows = 0;
    int hides = 0;

    // The callbacks capture this, so the TipWorld must outlive the poll made from it. graphicAt
    // ignores the point it is given; the position matters only for telling whether the pointer has
    // moved.
    KMMouseTips::Poll poll(QPointF position)
    {
        KMMouseTips::Poll made;
        made.position = position;
        made.graphicAt = [this](QPointF) { return under; };
        made.showTip = [this](Graphic*) {
            ++shows;
            return hasContents;
        };
        made.hideTip = [this] { ++hides; };
        return made;
    }
};

// The shown document's first graphic with notes, and where it lies on the screen.
struct NotedGraphic {
    // Changes the document by giving its first graphic notes, then finds the centre of that
    // graphic on the screen, going from canvas to widget to global coordinates. Without a view
    // screenPoint stays null, so tests check view before using the point.
    explicit NotedGraphic(ShellTestSupport::ShownDocument& shown)
        : view(shown.controller->morvaneView()), graphic(shown.document->models().first()->graphicAtIndex(0))
    {
        graphic->setNotes(AttributedString(QStringLiteral("Check wiring")));
        if (view)
            screenPoint = view->mapToGlobal(view->convertToWidget(graphic->bounds().center()).toPoint());
    }
    MorvaneView* view;
    Graphic* graphic;
    QPoint screenPoint;
};

} // namespace

TEST(KMMouseTips, PollStateMachine)
{
    Ref<ShapedGraphic> first = Graphic::create<ShapedGraphic>();
    Ref<ShapedGraphic> second = Graphic::create<ShapedGraphic>();
    const QPointF here(10, 10);
    const QPointF there(20, 10);
    struct Case {
        const char* name;
        // The state before the poll; next is the state expected after it.
        int state;
        QPointF recorded;
        QPointF position;
        Graphic* under;
        // The graphic handled by the previous poll, which the states after Waiting compare with
        // the one now under the pointer.
        Graphic* last;
        bool hasContents;
        int next;
        int shows;
        int hides;
        // nextState may overwrite the recorded position. Idle and Waiting store the new one when
        // the pointer has moved; the cases from Showing onward leave it alone, so it stays here
        // although the pointer is at there.
        QPointF recordedAfter;
    };
    // Once a tip is up, the graphic under the pointer decides, not the movement. Going from first
    // to second without contents hides once, tries once to show, and gives HiddenAfterShowing; a
    // further poll that still finds nothing gives Idle. From HiddenAfterShowing a graphic with
    // contents is shown at once, without two resting polls.
    const Case cases[] = {
        {"idle records the position", KMMouseTips::Idle, there, here, first.get(), nullptr, true, KMMouseTips::Waiting, 0, 0, here},
        {"waiting, moved: wait again", KMMouseTips::Waiting, there, here, first.get(), nullptr, true, KMMouseTips::Waiting, 0, 0, here},
        {"waiting, rested: shown", KMMouseTips::Waiting, here, here, first.get(), nullptr, true, KMMouseTips::Showing, 1, 0, here},
        {"waiting, rested on nothing to show", KMMouseTips::Waiting, here, here, first.get(), nullptr, false, KMMouseTips::Idle, 1, 0, here},
        {"showing, same graphic", KMMouseTips::Showing, here, there, first.get(), first.get(), true, KMMouseTips::Showing, 0, 0, here},
        {"showing, another with notes", KMMouseTips::Showing, here, there, second.get(), first.get(), true, KMMouseTips::Showing, 1, 1, here},
        {"showing, another without", KMMouseTips::Showing, here, there, second.get(), first.get(), false, KMMouseTips::HiddenAfterShowing, 1, 1, here},
        {"hidden, something again", KMMouseTips::HiddenAfterShowing, here, there, second.get(), first.get(), true, KMMouseTips::Showing, 1, 0, here},
        {"hidden, still nothing", KMMouseTips::HiddenAfterShowing, here, there, second.get(), first.get(), false, KMMouseTips::Idle, 1, 1, here},
        {"off stays off", KMMouseTips::Off, here, there, first.get(), nullptr, true, KMMouseTips::Off, 0, 0, here},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new world for each case, so both counters start at zero.
        TipWorld world;
        world.under = test.under;
        world.hasContents = test.hasContents;
        // A copy, because nextState writes to it and the cases are const.
        QPointF recorded = test.recorded;
        EXPECT_EQ(KMMouseTips::nextState(test.state, world.poll(test.position), recorded, test.last), test.next);
        EXPECT_EQ(world.shows, test.shows);
        EXPECT_EQ(world.hides, test.hides);
        EXPECT_EQ(recorded, test.recordedAfter);
    }
}

TEST(KMMouseTips, TextJoinsNotesAndUserDataWithOneEmptyLine)
{
    // QVariantMap keeps its keys sorted, so the table lists Cost before Owner although Owner is
    // given first.
    const QVariantMap data{{QStringLiteral("Owner"), QStringLiteral("Ann")}, {QStringLiteral("Cost"), 12}};
    struct Case {
        const char* name;
        QString notes;
        QVariantMap userData;
        // No value means there is no tip to show, which is different from an empty text.
        std::optional<QString> text;
    };
    // Trailing newlines are dropped only when no table follows. Notes without any get two newlines
    // before the table, while notes that end in three keep those three. Notes of nothing but white
    // space count as absent, so the table then starts the text.
    const Case cases[] = {
        {"nothing", QString(), {}, std::nullopt},
        {"blank notes alone", QStringLiteral(" \n\t\n"), {}, std::nullopt},
        {"blank notes with data: the table alone", QStringLiteral("  \n\n"), data, QStringLiteral("Cost\t12\nOwner\tAnn")},
        {"notes lose trailing empty lines", QStringLiteral("Check wiring\n\n\n"), {}, QStringLiteral("Check wiring")},
        {"notes then data", QStringLiteral("Check wiring"), data, QStringLiteral("Check wiring\n\nCost\t12\nOwner\tAnn")},
        {"notes ending in empty lines then data", QStringLiteral("Check wiring\n\n\n"), data,
         QStringLiteral("Check wiring\n\n\nCost\t12\nOwner\tAnn")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(KMMouseTips::tipText(test.notes, test.userData), test.text);
    }
}

TEST(KMMouseTips, TheEditedGroupShowsNoTips)
{
    Ref<KMMorvaneDocument> document = ShellTestSupport::documentWithCanvases(1);
    KMModel* canvas = document->models().first().get();
    // Held by Ref, as is the sibling, so both stay valid whatever grouping does to the canvas's
    // own list.
    Ref<Graphic> member(canvas->graphicAtIndex(0));
    Ref<Graphic> sibling(canvas->graphicAtIndex(1));
    Ref<Group> group = Group::groupGraphics({member.get(), sibling.get()});
    ASSERT_TRUE(group);
    Ref<ShapedGraphic> outsider = Graphic::create<ShapedGraphic>();
    // On the same canvas but outside the group, so membership is the only thing that sets it
    // apart.
    canvas->addGraphicToLayerIndex(outsider, 0);
    // The second argument is the graphic being edited. Editing one member silences that member,
    // its sibling and the group around them.
    EXPECT_TRUE(KMMouseTips::isSuppressedByEditing(member.get(), member.get()));
    EXPECT_TRUE(KMMouseTips::isSuppressedByEditing(sibling.get(), member.get()));
    EXPECT_TRUE(KMMouseTips::isSuppressedByEditing(group.get(), member.get()));
    EXPECT_FALSE(KMMouseTips::isSuppressedByEditing(outsider.get(), member.get()));
    EXPECT_FALSE(KMMouseTips::isSuppressedByEditing(outsider.get(), nullptr));
    // With no graphic under the pointer the answer is true even when nothing is being edited, so
    // callers need no null check of their own first.
    EXPECT_TRUE(KMMouseTips::isSuppressedByEditing(nullptr, nullptr));
}

TEST(KMMouseTips, RestingOnNotesShowsThemUnlessAPanelOrSheetCoversTheWindow)
{
    ShellTestSupport::ShownDocument shown;
    const NotedGraphic note(shown);
    MorvaneView* view = note.view;
    ASSERT_TRUE(view);
    const QPoint onNoted = note.screenPoint;
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    delegate.enableToolTips();
    EXPECT_TRUE(delegate.isToolTipTimerRunning());

    // The polls are made by hand. The first only records the position and moves to Waiting; the
    // second finds the pointer in the same place and shows the tip. True therefore means the check
    // went ahead, not that a tip is visible.
    ASSERT_TRUE(delegate.checkToolTipsForView(view, onNoted));
    EXPECT_EQ(delegate.toolTipState(), KMMouseTips::Waiting);
    ASSERT_TRUE(delegate.checkToolTipsForView(view, onNoted));
    EXPECT_EQ(delegate.toolTipState(), KMMouseTips::Showing);
    EXPECT_TRUE(KAMouseTipWindow::title().contains(QStringLiteral("Check wiring")));
    EXPECT_EQ(KAMouseTipWindow::owner(), &delegate);

    QWidget panel(nullptr, Qt::Tool);
    // Centred on the pointer: 20 back from the point on each axis with a size of 40 covers it on
    // all sides.
    panel.setGeometry(QRect(onNoted - QPoint(20, 20), QSize(40, 40)));
    panel.show();
    EXPECT_TRUE(MorvaneAppDelegate::areThereWindowsAboveWindow(shown.window, onNoted));
    EXPECT_FALSE(delegate.checkToolTipsForView(view, onNoted));
    panel.hide();

    QDialog sheet(shown.window);
    // Window modality with the shown window as parent makes the dialog a sheet of that window.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    EXPECT_FALSE(delegate.checkToolTipsForView(view, onNoted));
    sheet.hide();
    // With both windows hidden the check goes ahead again, which ties the two refusals to the
    // panel and the sheet.
    EXPECT_TRUE(delegate.checkToolTipsForView(view, onNoted));

    // The delegate is shared between tests, so the timer is stopped here; turning tips off also
    // takes down a tip that is showing.
    delegate.disableToolTips();
    EXPECT_EQ(delegate.toolTipState(), KMMouseTips::Off);
    EXPECT_FALSE(delegate.isToolTipTimerRunning());
    EXPECT_FALSE(KAMouseTipWindow::isTipVisible());
}

TEST(KMMouseTips, TurnedOffInThePreferencesNoTipShows)
{
    ShellTestSupport::ShownDocument shown;
    const NotedGraphic note(shown);
    ASSERT_TRUE(note.view);
    for (const bool display : {false, true}) {
        // Set while the delegate already exists: the new value has to take effect on the next
        // call.
        UserDefaults::standardUserDefaults().setObject(display, DisplayMouseTipsKey);
        MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
        // Called directly, without the two polls, so only the preference decides the result.
        EXPECT_EQ(delegate.showNotesForGraphic(note.graphic, note.screenPoint, note.view), display) << "DisplayMouseTips " << display;
        EXPECT_EQ(KAMouseTipWindow::isTipVisible(), display);
        // Clears the tip before the next pass and before the test ends, so visibility reflects the
        // current pass alone.
        KAMouseTipWindow::hideMouseTipForOwner(&delegate);
    }
    // The defaults are shared, so the key is removed to keep the last value from reaching other
    // tests.
    UserDefaults::standardUserDefaults().removeObject(DisplayMouseTipsKey);
}
