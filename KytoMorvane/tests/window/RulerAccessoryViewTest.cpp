// The style bar over the canvas: what it shows for mixed selections (geometry, fill, stroke, line
// ends), what its controls set (one undo step each, named, on the canvas touched), the stroke
// width's steps and limits, the stroke menu's validation, the prototypes of an inspected tool,
// the gathering of updates and the order in which groups give way in a narrow window.
#include "CanvasViewTestSupport.h"
#include "TestSupport.h"
#include "inspectors/UnitTextField.h"
#include "shell/KMMorvaneDocument.h"
#include "AppKit/Window.h"
#include "window/MorvaneWindowController.h"
#include "window/RulerAccessoryView.h"

#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "shapes/LineEnd.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/ColorWell.h"
#include "AppKit/Workspace.h"
#include "Foundation/UndoManager.h"

#include <QAction>
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// A window with its rulers on and its first canvas at hand. Each test makes its own, so no
// selection or undo step passes from one test to the next. The document reference keeps the
// controller and canvas pointers good for the life of the object.
struct StyleBarWindow {
    StyleBarWindow()
    {
        document = makeRef<KMMorvaneDocument>();
        auto made = std::make_unique<MorvaneWindowController>();
        controller = made.get();
        document->addWindowController(std::move(made));
        controller->window()->resize(1000 + MorvaneWindowController::kOutlineSidebarWidth, 500); // the canvas 1000 wide with both sidebars
        controller->showWindow();
        // The style bar reads nothing while the rulers are off, so without this the controls would
        // stay as they were.
        controller->setRulersShouldBeVisible(true);
        canvas = controller->currentModel();
    }
    // This body runs before the members are destroyed, so the canvas and its undo manager can
    // still be reached. The recorded steps are dropped while the graphics they concern still
    // exist.
    ~StyleBarWindow() { undo()->removeAllActions(); }
    RulerAccessoryView* bar() const { return controller->rulerAccessoryView(); }
    UndoManager* undo() const { return canvas->undoManager(); }
    // Adds a graphic without recording an undo step, so that the first undo in a test takes back
    // the test's own edit. The returned pointer relies on the canvas holding the graphic, since
    // the reference passed in is often a temporary, as in shape().
    template <typename T>
    T* add(const Ref<T>& graphic)
    {
        undo()->disableUndoRegistration();
        canvas->addGraphicToFirstVisibleUnlockedLayer(graphic);
        undo()->enableUndoRegistration();
        return graphic.get();
    }
    ShapedGraphic* shape(qreal x, qreal y = 30) { return add(rectangle(QRectF(x, y, 60, 40))); }
    // Replaces the selection; an empty list clears it. The bar is updated at once, so tests can
    // read its controls without running the event loop. Tests that count updates select directly
    // instead, as this call would add one.
    void select(const QList<Graphic*>& graphics)
    {
        KMSelection* selection = controller->selectionForModel(canvas);
        selection->deselectGraphics(selection->selectedGraphics());
        selection->selectGraphics(graphics);
        bar()->updateControls();
    }
    // Ends the event's undo group, as the end of a user's action does.
    void endEvent() const { QCoreApplication::processEvents(); }
    // Settings made as a document would bring them, without undo.
    void quietly(const std::function<void()>& change)
    {
        // Registration is off only while the change runs, so settings made here leave both the
        // undo stack and the name of its last step alone.
        undo()->disableUndoRegistration();
        change();
        undo()->enableUndoRegistration();
    }

    Ref<KMMorvaneDocument> document;
    MorvaneWindowController* controller = nullptr; // owned by the document
    KMModel* canvas = nullptr;
};

FillStyleElement* fillOf(Graphic* g) { return g->style()->fillStyle(); }
StrokeStyleElement* strokeOf(Graphic* g) { return g->style()->strokeStyle(); }
// Takes the tag stored with the current item, not its index, so the result does not depend on the
// order of the menu.
int selectedFillTag(RulerAccessoryView* bar) { return bar->fillPopUp()->currentData().toInt(); }

} // namespace

TEST(RulerAccessoryView, MixedPositionsShowDashesAndATypedValueMovesEveryGraphic)
{
    StyleBarWindow w;
    // The shapes differ in x alone; y, width and height agree. So field 0 shows dashes while
    // fields 1 to 3 show values.
    ShapedGraphic* a = w.shape(10);
    ShapedGraphic* b = w.shape(20);
    w.select({a, b});
    RulerAccessoryView* bar = w.bar();
    EXPECT_EQ(bar->positionField(0)->text(), QStringLiteral("--"));
    for (int tag : {1, 2, 3}) {
        EXPECT_NE(bar->positionField(tag)->text(), QStringLiteral("--")) << tag;
        EXPECT_TRUE(bar->positionField(tag)->isEnabled());
    }
    UnitTextField* x = bar->positionField(0);
    // The expected position goes through the field's own conversion, because "50" is read in the
    // canvas's units and need not mean 50 points.
    const double fifty = *UnitTextField::pointsForText(QStringLiteral("50"), x->scale()); // in the canvas's units
    // Selecting the whole text makes the typed digits replace the dashes instead of joining them.
    // Return then commits the value.
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("50"));
    QTest::keyClick(x, Qt::Key_Return);
    // The field counts from the canvas origin, while bounds do not, so the origin is subtracted
    // before comparing.
    EXPECT_DOUBLE_EQ(a->bounds().x() - w.canvas->canvasOrigin().x(), fifty);
    EXPECT_DOUBLE_EQ(b->bounds().x() - w.canvas->canvasOrigin().x(), fifty);
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Set Bounds"));
    // Closes the undo group of this edit. The single undo that follows must then bring back both
    // shapes, to 10 and to 20.
    w.endEvent();
    w.undo()->undo();
    EXPECT_EQ(a->bounds().x(), 10) << "one step undoes the whole edit";
    EXPECT_EQ(b->bounds().x(), 20);

    // Nothing movable selected: the fields are empty and disabled.
    w.select({});
    EXPECT_FALSE(bar->positionField(0)->isEnabled());
    EXPECT_TRUE(bar->positionField(0)->text().isEmpty());
}

TEST(RulerAccessoryView, MixedFillsShowTheMixedItemAndTheWellsOfTheFirstFillThatHasColours)
{
    StyleBarWindow w;
    ShapedGraphic* solid = w.shape(10);
    ShapedGraphic* unfilled = w.shape(100);
    ShapedGraphic* blend = w.shape(200);
    ShapedGraphic* radial = w.shape(300);
    const Color red = Color::redColor();
    const Color blue = Color::blueColor();
    // Four kinds of fill: solid red, one that does not draw, a linear blend ending in blue, and a
    // radial blend at 45 degrees.
    w.quietly([&] {
        fillOf(solid)->setColor(red);
        fillOf(unfilled)->setDraws(false);
        fillOf(blend)->setFillType(FillStyleElement::LinearFill);
        fillOf(blend)->setGradientColor(blue);
        fillOf(radial)->setFillType(FillStyleElement::RadialFill);
        fillOf(radial)->setGradientAngle(45);
    });
    RulerAccessoryView* bar = w.bar();
    // Pairs appear in both orders because order can matter. With the solid first the first well is
    // on, with the unfilled shape first it is off. A blend paired with a solid turns on both wells
    // and the slider either way round.
    const struct {
        const char* name;
        QList<Graphic*> graphics;
        int tag;
        bool firstWell, secondWell, slider;
    } cases[] = {
        {"solid then unfilled", {solid, unfilled}, RulerAccessoryView::FillMixed, true, false, false},
        {"unfilled then solid", {unfilled, solid}, RulerAccessoryView::FillMixed, false, false, false},
        {"blend then solid", {blend, solid}, RulerAccessoryView::FillMixed, true, true, true},
        {"solid then blend", {solid, blend}, RulerAccessoryView::FillMixed, true, true, true},
        {"radial alone", {radial}, RulerAccessoryView::FillRadial, true, true, false},
        {"solid alone", {solid}, RulerAccessoryView::FillSolid, true, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        w.select(row.graphics);
        EXPECT_EQ(selectedFillTag(bar), row.tag);
        EXPECT_EQ(bar->fillColorWell(0)->isEnabled(), row.firstWell);
        EXPECT_EQ(bar->fillColorWell(2)->isEnabled(), row.secondWell);
        EXPECT_FALSE(bar->fillColorWell(1)->isEnabled()) << "no three-colour blend here";
        EXPECT_EQ(bar->fillAngleSlider()->isEnabled(), row.slider);
    }
    // The combined fill of a blend and a solid is a linear blend with the blend's second colour.
    for (const QList<Graphic*>& order : {QList<Graphic*>{blend, solid}, QList<Graphic*>{solid, blend}}) {
        // A fresh set for each order, since the call fills it; an entry left from the first pass
        // could otherwise satisfy the check in the second.
        RulerAccessoryView::MixedAttributes mixed;
        const Ref<FillStyleElement> combined = RulerAccessoryView::_fillStyleForGraphics(order, &mixed);
        // The combined style reports a linear fill even though the pop-up shows the mixed item.
        // That the types differ is known only from the mixed set.
        EXPECT_EQ(RulerAccessoryView::_fillTypeTagForStyle(combined.get()), RulerAccessoryView::FillLinear);
        EXPECT_EQ(combined->gradientColor(), blue);
        EXPECT_TRUE(mixed.contains(QStringLiteral("fillType")));
    }
    w.select({radial});
    // The slider is disabled for a radial fill, as the table above expects, yet it must still take
    // over the stored angle.
    EXPECT_EQ(bar->fillAngleSlider()->value(), 45) << "a radial blend shows its angle";
    w.select({solid, unfilled});
    EXPECT_EQ(bar->fillColorWell(0)->color(), red);

    // Choosing a fill type sets every fill as one named step.
    w.select({solid, unfilled});
    // One tag stands for three settings: the fill draws, its type is radial and it blends three
    // colours. The unfilled shape therefore has to start drawing as well.
    bar->fillTypeChangedAction(RulerAccessoryView::FillTripleRadial);
    for (Graphic* g : {solid, unfilled}) {
        EXPECT_TRUE(fillOf(g)->draws());
        EXPECT_EQ(fillOf(g)->fillType(), FillStyleElement::RadialFill);
        EXPECT_TRUE(fillOf(g)->tripleBlend());
    }
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Set Fill Type"));
    w.endEvent();
    // The two shapes had different fills before, so one undo must restore each to its own state,
    // not both to a common one.
    w.undo()->undo();
    EXPECT_FALSE(fillOf(unfilled)->draws());
    EXPECT_EQ(fillOf(solid)->fillType(), FillStyleElement::SolidFill);
}

TEST(RulerAccessoryView, TheBlendAngleIsTakenWithinATurnAndOnFifteensWithShift)
{
    // -30 loses its sign and gives 30, not 330; 400 less a full turn is 40. With Shift the nearest
    // multiple of 15 is taken: 37 is nearer to 30, 38 nearer to 45. 359 goes up to 360 and is not
    // wrapped to 0.
    const struct {
        double value;
        bool shift;
        double angle;
    } cases[] = {{-30, false, 30}, {400, false, 40}, {37, true, 30}, {38, true, 45}, {359, true, 360}};
    for (const auto& row : cases)
        EXPECT_DOUBLE_EQ(RulerAccessoryView::fillAngleForValue(row.value, row.shift), row.angle) << row.value;

    StyleBarWindow w;
    ShapedGraphic* blend = w.shape(10);
    w.quietly([&] { fillOf(blend)->setFillType(FillStyleElement::LinearFill); });
    w.select({blend});
    // Moving the slider is enough to set the angle; no action is called by hand, so this also
    // covers the link between slider and bar.
    w.bar()->fillAngleSlider()->setValue(120);
    EXPECT_EQ(fillOf(blend)->gradientAngle(), 120);
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Set Blend Rotation"));
}

TEST(RulerAccessoryView, StrokeTypesWidthsAndStepsAsTheStyleBarSetsThem)
{
    StyleBarWindow w;
    ShapedGraphic* shape = w.shape(10);
    w.quietly([&] { strokeOf(shape)->setLineWidth(4); });
    w.select({shape});
    RulerAccessoryView* bar = w.bar();
    EXPECT_EQ(bar->strokePopUpSelectedTag(), RulerAccessoryView::StrokeSingle);

    // Going from single to double turns a width of 4 into 16 with a gap of 0.5. Going back must
    // give exactly 4 and no gap, so that switching to and fro does not change the stroke.
    bar->strokeTypeChangedAction(RulerAccessoryView::StrokeDouble);
    EXPECT_FLOAT_EQ(strokeOf(shape)->lineWidth(), 16);
    EXPECT_FLOAT_EQ(strokeOf(shape)->gapWidth(), 0.5f);
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Stroke"));
    bar->strokeTypeChangedAction(RulerAccessoryView::StrokeSingle);
    EXPECT_FLOAT_EQ(strokeOf(shape)->lineWidth(), 4);
    EXPECT_FLOAT_EQ(strokeOf(shape)->gapWidth(), 0);

    // Steps shown for widths and widths taken from steps.
    const struct {
        double width;
        int step;
    } shown[] = {{2.6, 2}, {0.3, -2}, {0.5, -1}, {1, 0}, {4, 3}};
    // Step 0 is a width of 1, and from there step n is a width of n + 1, so 4 shows as step 3 and
    // 2.6, taken as 3, as step 2. Below 1 the steps turn negative: 0.5 is -1 and 0.3 is -2.
    for (const auto& row : shown)
        EXPECT_EQ(RulerAccessoryView::stepForStrokeWidth(row.width), row.step) << row.width;
    // The same scale in the other direction: step -1 sets 0.5, and step 5 sets 6.
    bar->strokeThicknessStepper()->setValue(-1);
    EXPECT_FLOAT_EQ(strokeOf(shape)->lineWidth(), 0.5f);
    bar->strokeThicknessStepper()->setValue(5);
    EXPECT_FLOAT_EQ(strokeOf(shape)->lineWidth(), 6);
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Set Line Width"));

    // Typed widths beyond the limits are clamped, with a beep.
    int beeps = 0;
    // The handler holds a reference to a local counter but is stored in the shared workspace,
    // which outlives this test. It has to be removed again before the counter goes out of scope.
    Workspace::sharedWorkspace().setBeepHandler([&beeps] { ++beeps; });
    // The beeps column is a running total. 2000 is cut to 1000 with the first beep and -3 raised
    // to 0 with the second. 7 is accepted silently, and the dashes of a mixed selection leave the
    // 7 in place without a beep.
    const struct {
        const char* typed;
        float width;
        int beeps;
    } typed[] = {{"2000", 1000, 1}, {"-3", 0, 2}, {"7", 7, 2}, {"--", 7, 2}};
    for (const auto& row : typed) {
        bar->strokeThicknessField()->setText(QString::fromLatin1(row.typed));
        // Called directly, since setting the text in code is not the end of an edit by the user.
        bar->strokeThicknessChangedFromField();
        EXPECT_FLOAT_EQ(strokeOf(shape)->lineWidth(), row.width) << row.typed;
        EXPECT_EQ(beeps, row.beeps) << row.typed;
    }
    Workspace::sharedWorkspace().setBeepHandler({});
}

TEST(RulerAccessoryView, TheStrokeMenuChecksWhatTheSelectionHasAndOffersLineItemsOnlyForLines)
{
    StyleBarWindow w;
    ShapedGraphic* shape = w.shape(10);
    // A join of 1 is the round corner, which the menu must show as checked further down.
    w.quietly([&] { strokeOf(shape)->setLineJoin(1); });
    RulerAccessoryView* bar = w.bar();
    w.select({shape});
    bar->validateStrokeMenu();
    // For a plain shape the line items must be both disabled and unchecked, so that no check mark
    // is left from an earlier selection.
    for (int tag : {RulerAccessoryView::LineStraight, RulerAccessoryView::LineCurved, RulerAccessoryView::LineTypeHeading,
                    RulerAccessoryView::LineHeadParent, RulerAccessoryView::LineTailParent}) {
        EXPECT_FALSE(bar->strokeMenuItem(tag)->isEnabled()) << tag;
        EXPECT_FALSE(bar->strokeMenuItem(tag)->isChecked()) << tag;
    }
    EXPECT_TRUE(bar->strokeMenuItem(RulerAccessoryView::CornerMiter)->isEnabled());
    EXPECT_TRUE(bar->strokeMenuItem(RulerAccessoryView::CornerRound)->isChecked());
    EXPECT_FALSE(bar->strokeMenuItem(RulerAccessoryView::CornerMiter)->isChecked());
    EXPECT_FALSE(bar->strokeMenuItem(RulerAccessoryView::CornerHeading)->isEnabled());

    // Two lines with different head ends: both are checked, "none" never is.
    const QList<Ref<LineEnd>>& ends = LineEnd::allLineEnds();
    // Two different ends are indexed below, so the test stops here if there are fewer.
    ASSERT_GE(ends.size(), 2);
    LineGraphic* first = w.add(line(QPointF(10, 200), QPointF(100, 200)));
    LineGraphic* second = w.add(line(QPointF(10, 250), QPointF(100, 250)));
    w.quietly([&] {
        first->lineElement()->setHeadArrow(LineEnd::lineEndWithName(ends[0]->lineEndName()));
        second->lineElement()->setHeadArrow(LineEnd::lineEndWithName(ends[1]->lineEndName()));
        // The first line keeps its straight type, so the selection holds two line types and the
        // menu must check both.
        second->lineElement()->setLineType(LineStyleElement::OrthogonalLine);
    });
    w.select({first, second});
    bar->validateStrokeMenu();
    // Validating the menu also refreshes these cached names. They are expected in the order of the
    // two lines, one name for each different end.
    EXPECT_EQ(bar->cachedLineHeadEndNames(), (QStringList{ends[0]->lineEndName(), ends[1]->lineEndName()}));
    // Item 0 is "none", so item n belongs to ends[n - 1]: items 1 and 2 are the two head ends set
    // above. The second argument picks the tail ends when true.
    EXPECT_TRUE(bar->lineEndItem(1, false)->isChecked());
    EXPECT_TRUE(bar->lineEndItem(2, false)->isChecked());
    EXPECT_FALSE(bar->lineEndItem(0, false)->isChecked());
    EXPECT_FALSE(bar->lineEndItem(1, true)->isChecked()) << "no tail ends";
    EXPECT_TRUE(bar->strokeMenuItem(RulerAccessoryView::LineStraight)->isChecked());
    EXPECT_TRUE(bar->strokeMenuItem(RulerAccessoryView::LineOrthogonal)->isChecked());
    EXPECT_FALSE(bar->strokeMenuItem(RulerAccessoryView::LineCurved)->isChecked());

    // Choosing items: a tail end for both lines, a line type; the pop-up keeps its stroke type.
    bar->lineEndItem(2, true)->trigger();
    // Item 2 stands for ends[1]. The name is compared, not the pointer, because each line must
    // have an end object of its own.
    EXPECT_EQ(first->lineElement()->tailArrow()->lineEndName(), ends[1]->lineEndName());
    EXPECT_NE(first->lineElement()->tailArrow(), second->lineElement()->tailArrow()) << "each line its own end";
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Set Line End"));
    bar->strokeMenuItem(RulerAccessoryView::LineCurved)->trigger();
    EXPECT_EQ(second->lineElement()->lineType(), LineStyleElement::CurvedLine);
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Set Line"));
    // Line types and line ends sit in the same menu as the stroke types, so triggering one of them
    // must not become the pop-up's selected stroke.
    EXPECT_EQ(bar->strokePopUpSelectedTag(), RulerAccessoryView::StrokeSingle);
}

TEST(RulerAccessoryView, ShadowAndConnectionButtonsShowMixedStatesAndSetEveryGraphic)
{
    StyleBarWindow w;
    ShapedGraphic* a = w.shape(10);
    ShapedGraphic* b = w.shape(100);
    // Both shadow styles are used through their pointers below, so a missing one ends the test
    // here.
    ASSERT_NE(a->style()->shadowStyle(), nullptr);
    ASSERT_NE(b->style()->shadowStyle(), nullptr);
    w.quietly([&] {
        a->style()->shadowStyle()->setDraws(true);
        b->style()->shadowStyle()->setDraws(false);
        a->setAllowConnections(true);
        b->setAllowConnections(false);
    });
    RulerAccessoryView* bar = w.bar();
    w.select({a, b});
    EXPECT_EQ(bar->shadowState(), RulerAccessoryView::StateMixed);
    EXPECT_EQ(bar->connectabilityState(), RulerAccessoryView::StateMixed);
    // A real click is sent, so the button's own handling of the mixed state is covered: it must go
    // to on for both shapes, not swap each one's state.
    QTest::mouseClick(bar->shadowButton(), Qt::LeftButton);
    EXPECT_TRUE(a->style()->shadowStyle()->draws());
    EXPECT_TRUE(b->style()->shadowStyle()->draws()) << "a mixed button turns on";
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Shadow"));
    QTest::mouseClick(bar->connectabilityButton(), Qt::LeftButton);
    // Only b is checked, as a allowed connections from the start.
    EXPECT_TRUE(b->allowConnections());
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Set Allows Connections"));
    w.select({});
    EXPECT_FALSE(bar->shadowButton()->isEnabled());
    // With nothing selected the state still reads as on, so it tells something about graphics only
    // while the button is enabled.
    EXPECT_EQ(bar->shadowState(), RulerAccessoryView::StateOn);
}

TEST(RulerAccessoryView, PrototypesOffTheCanvasChangeWithoutNamingAnUndoStep)
{
    StyleBarWindow w;
    ShapedGraphic* onCanvas = w.shape(10);
    RulerAccessoryView* bar = w.bar();
    w.select({onCanvas});
    // Leaves a named step on the undo stack, so that a name set by the later calls could be
    // noticed.
    bar->fillTypeChangedAction(RulerAccessoryView::FillNone);
    w.endEvent();
    // This shape is never added to the canvas; the local reference alone keeps it alive.
    const Ref<ShapedGraphic> prototype = rectangle(QRectF(0, 0, 36, 36));
    // These setters are static and take a list of graphics, so they work without a selection or a
    // window's bar.
    RulerAccessoryView::_setFillTypeTag(RulerAccessoryView::FillLinear, {prototype.get()});
    RulerAccessoryView::_setStrokeThickness(3, {prototype.get()});
    EXPECT_EQ(fillOf(prototype.get())->fillType(), FillStyleElement::LinearFill);
    EXPECT_FLOAT_EQ(strokeOf(prototype.get())->lineWidth(), 3);
    // The width call is the telling one: a named step from it would put "Set Line Width" in place
    // of this name.
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Set Fill Type")) << "the user's last step keeps its name";
    // Locked graphics are not inspected.
    w.quietly([&] { onCanvas->setIsLocked(true); });
    EXPECT_TRUE(RulerAccessoryView::_inspectableGraphicsFromArray({onCanvas}).isEmpty());
}

TEST(RulerAccessoryView, ManyNotificationsInOneEventLeadToOneUpdate)
{
    StyleBarWindow w;
    ShapedGraphic* a = w.shape(10);
    RulerAccessoryView* bar = w.bar();
    // Runs the updates still waiting from building the window, which would otherwise be counted in
    // the result.
    w.endEvent();
    const int before = bar->updateCount();
    KMSelection* selection = w.controller->selectionForModel(w.canvas);
    // Selected directly, not through the helper, which updates the bar itself and would spoil the
    // count.
    selection->selectGraphic(a);
    w.quietly([&] {
        a->setBounds(QRectF(40, 40, 60, 40));
        fillOf(a)->setColor(Color::greenColor());
    });
    bar->setNeedsUpdate();
    // Requests only mark the bar as out of date; the controls are read when the event loop runs.
    EXPECT_EQ(bar->updateCount(), before);
    w.endEvent();
    // A selection, a move, a new colour and an explicit request together cost one update. As it
    // comes after all of them, it shows the final colour.
    EXPECT_EQ(bar->updateCount(), before + 1);
    EXPECT_EQ(bar->fillColorWell(0)->color(), Color::greenColor());
}

TEST(RulerAccessoryView, AHiddenBarReadsNothingAndCatchesUpWhenItShows)
{
    StyleBarWindow w;
    ShapedGraphic* a = w.shape(10);
    RulerAccessoryView* bar = w.bar();
    w.controller->setRulersShouldBeVisible(false);
    // Handles what was waiting before the rulers went off, so the count taken next is steady.
    w.endEvent();
    const int before = bar->updateCount();
    // The selection and the colour both change while the bar is hidden, so it holds old values
    // until it is shown.
    w.controller->selectionForModel(w.canvas)->selectGraphic(a);
    w.quietly([&] { fillOf(a)->setColor(Color::greenColor()); });
    bar->setNeedsUpdate();
    w.endEvent();
    EXPECT_EQ(bar->updateCount(), before) << "no reading while the rulers are off";
    // Showing the bar must by itself bring one update. No further request is made here, yet the
    // colour set meanwhile has to appear.
    w.controller->setRulersShouldBeVisible(true);
    w.endEvent();
    EXPECT_EQ(bar->updateCount(), before + 1);
    EXPECT_EQ(bar->fillColorWell(0)->color(), Color::greenColor());
}

TEST(RulerAccessoryView, GroupsGiveWayInOrderWhenTheWindowNarrowsAndComeBack)
{
    StyleBarWindow w;
    RulerAccessoryView* bar = w.bar();
    // Listed in the order in which the groups give way: connections first, geometry last.
    const QList<QWidget*> order{bar->connectabilityView(), bar->shadowView(), bar->strokeView(), bar->fillView(), bar->geometryView()};
    int fixed = 0;
    // The sum of the group widths is the least the bar needs to show all five. The widths used
    // below derive from it, so the test does not depend on the size of any control.
    for (QWidget* group : order)
        fixed += group->width();
    bar->resize(fixed + 200, bar->height());
    // isHidden is asked instead of isVisible because it tells whether the group itself was hidden,
    // whatever the state of the views around it.
    for (QWidget* group : order)
        EXPECT_FALSE(group->isHidden());
    // Narrower than all the groups: the connections go first, then the shadow.
    bar->resize(fixed - 1, bar->height());
    EXPECT_TRUE(bar->connectabilityView()->isHidden());
    EXPECT_FALSE(bar->shadowView()->isHidden());
    // Once the connections are gone the rest needs their width less. One point below that, the
    // shadow has to go too, while the stroke stays.
    bar->resize(fixed - bar->connectabilityView()->width() - 1, bar->height());
    EXPECT_TRUE(bar->shadowView()->isHidden());
    EXPECT_FALSE(bar->strokeView()->isHidden());
    // Too narrow even for the geometry alone, so all five groups are hidden.
    bar->resize(bar->geometryView()->width() - 1, bar->height());
    for (QWidget* group : order)
        EXPECT_TRUE(group->isHidden()) << "the geometry goes last";
    // Back at the first width, all groups must return: being hidden in a narrow bar is not
    // remembered.
    bar->resize(fixed + 200, bar->height());
    for (QWidget* group : order)
        EXPECT_FALSE(group->isHidden());
}

// The rulers with the corner and the style bar over a selected shape, at a fixed window size.
TEST(RulerAccessoryView, RulersAndStyleBarMatchTheirReferencePicture)
{
    StyleBarWindow w;
    ShapedGraphic* shape = w.shape(40, 40);
    w.quietly([&] {
        fillOf(shape)->setFillType(FillStyleElement::LinearFill);
        fillOf(shape)->setColor(Color::redColor());
        fillOf(shape)->setGradientColor(Color::blueColor());
    });
    w.select({shape});
    // Lets waiting updates finish, so the picture is not taken from a bar that is still out of
    // date.
    w.endEvent();
    auto* scroll = dynamic_cast<ZoomScrollView*>(w.controller->graphicView()->enclosingScrollView());
    ASSERT_NE(scroll, nullptr);
    // The ruler's own thickness is added to the height, so the same 140 rows below it are in the
    // picture however thick the ruler is.
    const int top = int(scroll->horizontalRuler()->requiredThickness());
    const QImage picture = scroll->grab(QRect(0, 0, scroll->width(), top + 140)).toImage();
    EXPECT_TRUE(TestSupport::matchesReferenceImage(picture, TestSupport::dataPath(MORVANE_TEST_DATA, "rulers-style-bar.png"), 0.03));
}
