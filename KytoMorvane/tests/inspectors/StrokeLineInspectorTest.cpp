// The stroke pane on a few shapes and lines: what it shows for mixed, switched-off, locked and
// line-only selections, which width, dash, join, cap, double stroke and corner each control
// writes to every inspected stroke as one named undo step, and the line page's routing, ends,
// scales, hops, reverse and remove points, which never touch a locked line. Undoing any action
// gives back the document's archive byte for byte.
#include "InspectorTestSupport.h"
#include "ShellTestSupport.h"

#include "inspectors/KMStepper.h"
#include "inspectors/KMTextField.h"
#include "inspectors/StrokeLineInspector.h"
#include "inspectors/UnitTextField.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/LineEnd.h"
#include "shapes/LoadableLineEnd.h"
#include "shapes/Shape.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/ColorWell.h"
#include "AppKit/Workspace.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace InspectorTestSupport;

namespace {

// A document of shapes and lines inspected by a shown stroke pane.
struct StrokeFixture {
    // Nothing made here is inspected yet. A test makes its shapes and lines, calls inspect(), and
    // then works the controls of the shown host.
    StrokeFixture()
    {
        Shape::initialize();
        document = makeRef<GraphDocument>();
        // canvas() takes the first model without checking, so a document that starts empty gets
        // one here.
        if (document->models().isEmpty())
            document->addModel();
        pane = registered(makeRef<StrokeLineInspector>(), QStringLiteral("test.StrokeLine"));
        pane->inspectionView()->setParent(&host);
        host.resize(360, 520);
        host.show();
        // The handler captures this fixture while the workspace is shared by the whole process, so
        // the destructor has to take it out again before the beep counter goes.
        Workspace::sharedWorkspace().setBeepHandler([this] { ++beeps; });
    }
    ~StrokeFixture()
    {
        Workspace::sharedWorkspace().setBeepHandler(nullptr);
        // A QWidget deletes its children when it is destroyed. Detaching the pane's view first
        // keeps the host from deleting a view it did not create.
        pane->inspectionView()->setParent(nullptr);
    }
    KMModel* canvas() const { return document->models().first().get(); }
    // Without bounds, shapes are laid out in a row by the number of graphics made so far: the
    // first starts at x 10, the second at 60, each 40 wide with a gap of 10. Lines count too,
    // because they go into the same list. The width is set directly on the stroke, which leaves
    // undo steps for inspect() to clear.
    ShapedGraphic* shape(float width = 1, QRectF bounds = QRectF())
    {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->setBounds(bounds.isEmpty() ? QRectF(10 + 50 * graphics.size(), 10, 40, 30) : bounds);
        canvas()->insertGraphic(shape, 0, nullptr);
        stroke(shape.get())->setLineWidth(width);
        graphics.append(shape.get());
        return shape.get();
    }
    // The points go in before the line joins the canvas, so it is already complete when inserted.
    // The returned raw pointer relies on the canvas keeping the line after the local Ref is gone.
    LineGraphic* line(std::initializer_list<QPointF> points)
    {
        Ref<LineGraphic> line = Graphic::create<LineGraphic>();
        for (QPointF point : points)
            line->addPoint(point);
        canvas()->insertGraphic(line, 0, nullptr);
        graphics.append(line.get());
        return line.get();
    }
    // Inspects the graphics made so far (or the given ones) and lets the refresh run.
    void inspect(QList<Graphic*> chosen = {})
    {
        KIInspectedObjects objects;
        // An empty list stands for everything made so far, not for an empty selection, so this
        // helper cannot inspect nothing once a graphic exists.
        for (Graphic* graphic : chosen.isEmpty() ? graphics : chosen)
            objects.append(inspected(graphic));
        pane->inspectObjects(objects);
        settle();
        // Making and changing graphics during setup may register undo steps. Dropping them here
        // lets a later one-step check see just the action under test.
        undo()->removeAllActions();
    }
    static StrokeStyleElement* stroke(Graphic* graphic) { return graphic->style()->strokeStyle(); }
    static LineStyleElement* lineStyle(Graphic* graphic) { return graphic->style()->lineStyle(); }
    UndoManager* undo() const { return document->undoManager(); }
    // The pane refreshes from the event loop and not at once, so a test that changes a style
    // directly has to settle before it reads a control.
    static void settle() { QCoreApplication::processEvents(); }
    QByteArray archive() const { return ShellTestSupport::undoableArchiveXML(*document); }
    void expectOneStep(const char* undoKey) { expectOneUndoStep(undo(), undoKey); }
    // Selecting all first makes the typed text replace what is shown, including "--". With enter
    // false the text stays in the field uncommitted, which is how the tests catch a value that is
    // still being typed.
    static void type(QLineEdit* field, const QString& text, bool enter = true)
    {
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
        if (enter)
            QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
    // Picks item index from the pop-up's list, as a user does.
    static void choose(QComboBox* popUp, int index)
    {
        popUp->showPopup();
        QAbstractItemView* list = popUp->view();
        // Return on the list's current row counts as a user's pick and makes the combo box emit
        // activated. Calling setCurrentIndex on the combo box itself would change what is shown
        // without that signal.
        list->setCurrentIndex(popUp->model()->index(index, popUp->modelColumn()));
        QTest::keyClick(list, Qt::Key_Return);
        settle();
    }
    // Clicks the control's middle, or a check box's box.
    static void click(QWidget* control, QPoint at = {}, Qt::KeyboardModifiers modifiers = {})
    {
        // A null point means no position was given, so the exact corner (0, 0) cannot be asked
        // for. A check box gets a point 8 pixels in from its left edge because the middle of a
        // wide one can lie beyond its label, where Qt ignores the click.
        if (at.isNull())
            at = qobject_cast<QCheckBox*>(control) ? QPoint(8, control->height() / 2) : control->rect().center();
        QTest::mouseClick(control, Qt::LeftButton, modifiers, at);
        settle();
    }
    // The up half is hit 2 pixels below the top edge and the down half 3 pixels above the bottom,
    // both at mid width, so the clicks do not depend on the stepper's height.
    static void stepUp(KMStepper* stepper, Qt::KeyboardModifiers modifiers = {}) { click(stepper, QPoint(stepper->width() / 2, 2), modifiers); }
    static void stepDown(KMStepper* stepper) { click(stepper, QPoint(stepper->width() / 2, stepper->height() - 3)); }

    // Members are destroyed in reverse order: the pane's reference is released first, then the
    // host, and the document last. Moving the document below the pane would turn that round.
    Ref<GraphDocument> document;
    // These pointers own nothing and are in order of creation, so graphics[0] is the first one a
    // test made. They are valid as long as the document keeps the graphics.
    QList<Graphic*> graphics;
    QWidget host;
    Ref<StrokeLineInspector> pane;
    int beeps = 0;
};

} // namespace

TEST(StrokeLineInspector, StepperValuesStandForWidthsAsTheStepsShowThem)
{
    const struct {
        float width;
        int stepper;
    } shown[] = {{1, 0}, {2, 1}, {0.5f, -1}, {0.25f, -2}, {0.1f, -3}, {2.5f, 2}, {3.5f, 2}, {1000, 999}, {0, -3}};
    for (const auto& c : shown)
        EXPECT_EQ(StrokeLineInspector::stepperValueForWidth(c.width), c.stepper) << c.width;
    const struct {
        int stepper;
        float width;
    } written[] = {{-2, 0.25f}, {-1, 0.5f}, {0, 1}, {1, 2}, {999, 1000}};
    // Exact comparison of floats works here because quarters, halves and whole numbers have exact
    // binary forms.
    for (const auto& c : written)
        EXPECT_EQ(StrokeLineInspector::widthForStepperValue(c.stepper), c.width) << c.stepper;
}

TEST(StrokeLineInspector, MixedWidthsShowDashesAndTypingOneWidthSetsEveryStrokeInOneStep)
{
    StrokeFixture f;
    ShapedGraphic* a = f.shape(1);
    ShapedGraphic* b = f.shape(2);
    f.inspect();
    EXPECT_EQ(f.pane->lineWidthTextField()->text(), QStringLiteral("--"));
    // Zero is also the stepper value for width 1, so the stepper alone cannot tell a mixed
    // selection from a one-point stroke. The dashes in the text field make the difference.
    EXPECT_EQ(f.pane->lineWidthSlider()->intValue(), 0);
    EXPECT_EQ(f.pane->selectedTab(), StrokeLineInspector::ShapeTab);

    f.type(f.pane->lineWidthTextField(), QStringLiteral("3"));
    EXPECT_EQ(f.stroke(a)->lineWidth(), 3);
    EXPECT_EQ(f.stroke(b)->lineWidth(), 3);
    EXPECT_EQ(f.pane->lineWidthSlider()->intValue(), 2);
    f.expectOneStep("Set Line Width");

    // Too wide beeps and writes the widest; mixed text is left alone.
    f.type(f.pane->lineWidthTextField(), QStringLiteral("1200"));
    EXPECT_EQ(f.beeps, 1);
    EXPECT_EQ(f.stroke(a)->lineWidth(), 1000);
    EXPECT_EQ(f.stroke(b)->lineWidth(), 1000);
    f.settle();
    EXPECT_FLOAT_EQ(f.pane->lineWidthTextField()->floatValue(), 1000);
    // Changing one stroke behind the pane's back makes the selection mixed again, 1000 and 5. The
    // change may leave an undo step of its own, so the stack is cleared before the field's action
    // is sent.
    f.stroke(b)->setLineWidth(5);
    f.settle();
    f.undo()->removeAllActions();
    // The action is sent while the field still shows "--". If that text were taken for a number,
    // both strokes would get it and an undo step would appear.
    f.pane->lineWidthTextField()->sendAction();
    f.settle();
    EXPECT_FALSE(f.undo()->canUndo()) << "\"--\" is no width";
}

TEST(StrokeLineInspector, TheWidthStepperWritesQuarterAndHalfPointsBelowOne)
{
    const struct {
        float from;
        bool up;
        float to;
    } steps[] = {{0.5f, false, 0.25f}, {0.5f, true, 1}, {0.1f, true, 0.25f}, {1, true, 2}, {2, false, 1}};
    for (const auto& s : steps) {
        // A new fixture for each case gives it a fresh document, stroke and undo stack, so no case
        // starts from the width the last one wrote.
        StrokeFixture f;
        ShapedGraphic* a = f.shape(s.from);
        f.inspect();
        if (s.up)
            f.stepUp(f.pane->lineWidthSlider());
        else
            f.stepDown(f.pane->lineWidthSlider());
        EXPECT_EQ(f.stroke(a)->lineWidth(), s.to) << s.from << (s.up ? " up" : " down");
        EXPECT_FLOAT_EQ(f.pane->lineWidthTextField()->floatValue(), s.to);
        f.expectOneStep("Set Line Width");
    }
}

TEST(StrokeLineInspector, WidthButtonsWriteTwoToTheirTag)
{
    StrokeFixture f;
    ShapedGraphic* a = f.shape(1);
    f.inspect();
    for (QToolButton* button : f.pane->lineWidthButtons()) {
        f.click(button);
        // The tag is a power of two: -1 gives 0.5 and 3 gives 8. The clicks run one after another
        // on the same shape, so a button whose width equals the one before it would have nothing
        // to change.
        EXPECT_EQ(f.stroke(a)->lineWidth(), std::ldexp(1.0f, button->property("tag").toInt()));
        f.expectOneStep("Set Line Width");
    }
    EXPECT_EQ(f.pane->lineWidthButtons().first()->property("tag").toInt(), -1);
    EXPECT_EQ(f.stroke(a)->lineWidth(), 8) << "the last button's tag is 3";
}

// Going double multiplies the width by four and sets the gap to 0.5, so 2 becomes 8. Going single
// divides by four again and clears the gap, so 8 returns to 2. Both values change in the one undo
// step.
TEST(StrokeLineInspector, DoubleStrokeWidensByFourWithAHalfGapAndSingleGivesItBack)
{
    StrokeFixture f;
    ShapedGraphic* a = f.shape(2);
    ShapedGraphic* b = f.shape(2);
    f.inspect();
    EXPECT_EQ(f.pane->doubleLineSelectedColumn(), 0);
    f.click(f.pane->doubleLineCell(1));
    for (ShapedGraphic* shape : {a, b}) {
        EXPECT_EQ(f.stroke(shape)->gapWidth(), 0.5f);
        EXPECT_EQ(f.stroke(shape)->lineWidth(), 8);
    }
    EXPECT_EQ(f.pane->doubleLineSelectedColumn(), 1);
    f.expectOneStep("Stroke");
    f.click(f.pane->doubleLineCell(0));
    for (ShapedGraphic* shape : {a, b}) {
        EXPECT_EQ(f.stroke(shape)->gapWidth(), 0);
        EXPECT_EQ(f.stroke(shape)->lineWidth(), 2);
    }
    f.expectOneStep("Stroke");

    // One double and one single: no cell.
    f.stroke(b)->setGapWidth(0.5f);
    f.settle();
    EXPECT_EQ(f.pane->doubleLineSelectedColumn(), -1);
}

TEST(StrokeLineInspector, DashJoinAndCapPopUpsShowEmptyWhenMixedAndSetEveryStroke)
{
    StrokeFixture f;
    ShapedGraphic* a = f.shape();
    ShapedGraphic* b = f.shape();
    f.inspect();
    ASSERT_EQ(f.pane->linePatternPopUpButton()->count(), KMStrokeDashCount);
    // An item's text is a single letter counted from a, so index 24 is y. The picture for a dash
    // comes separately from dashImage().
    EXPECT_EQ(f.pane->linePatternPopUpButton()->itemText(0), QStringLiteral("a"));
    EXPECT_EQ(f.pane->linePatternPopUpButton()->itemText(24), QStringLiteral("y"));
    EXPECT_EQ(f.pane->lineJoinPopUpButton()->count(), 3);
    EXPECT_EQ(f.pane->lineCapPopUpButton()->count(), 3);
    EXPECT_FALSE(StrokeLineInspector::dashImage(3).isNull());

    // The three pop-ups behave alike, so each row gives the control, the index to pick, the
    // expected step name and a way to read and write the matching stroke value. The loop below
    // runs the same checks on all three.
    const struct {
        QComboBox* popUp;
        int index;
        const char* undoKey;
        std::function<int(StrokeStyleElement*)> read;
        std::function<void(StrokeStyleElement*, int)> write;
    } cases[] = {
        {f.pane->linePatternPopUpButton(), 7, "Set Line Dash Pattern", [](StrokeStyleElement* s) { return int(s->linePattern()); },
         [](StrokeStyleElement* s, int v) { s->setLinePattern(v); }},
        {f.pane->lineJoinPopUpButton(), 2, "Set Stroke Corner Style", [](StrokeStyleElement* s) { return int(s->lineJoin()); },
         [](StrokeStyleElement* s, int v) { s->setLineJoin(quint32(v)); }},
        {f.pane->lineCapPopUpButton(), 0, "Set Stroke End Style", [](StrokeStyleElement* s) { return int(s->lineCap()); },
         [](StrokeStyleElement* s, int v) { s->setLineCap(quint32(v)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.undoKey);
        // The second stroke gets 1, or 2 if the first already has 1, so the two differ whatever
        // the default value is.
        c.write(f.stroke(b), c.read(f.stroke(a)) == 1 ? 2 : 1); // differs from a's
        f.settle();
        f.undo()->removeAllActions();
        EXPECT_EQ(c.popUp->currentIndex(), -1);
        EXPECT_TRUE(c.popUp->currentText().isEmpty());
        f.choose(c.popUp, c.index);
        // The index picked is itself the value stored in the stroke. Reordering the items of a
        // pop-up would therefore change what gets written.
        EXPECT_EQ(c.read(f.stroke(a)), c.index);
        EXPECT_EQ(c.read(f.stroke(b)), c.index);
        EXPECT_EQ(c.popUp->currentIndex(), c.index);
        f.expectOneStep(c.undoKey);
    }
}

// Each block builds its own fixture, so one selection's strokes, locks and undo steps do not carry
// over to the next.
TEST(StrokeLineInspector, WhatIsEnabledFollowsStrokesOffMixedLinesOnlyAndLockedShapes)
{
    {
        SCOPED_TRACE("strokes all off");
        StrokeFixture f;
        f.stroke(f.shape())->setDraws(false);
        f.stroke(f.shape())->setDraws(false);
        f.inspect();
        for (QWidget* control : std::initializer_list<QWidget*>{f.pane->lineWidthTextField(), f.pane->lineWidthSlider(),
                                                                f.pane->linePatternPopUpButton(), f.pane->lineJoinPopUpButton(),
                                                                f.pane->lineCapPopUpButton(), f.pane->lineColorWell()})
            EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
        // With no stroke drawn the well shows a light grey in place of a stroke's colour, and no
        // double stroke cell is selected. The check box has to stay usable, since it is what turns
        // the strokes back on.
        EXPECT_EQ(f.pane->lineColorWell()->color(), Color::colorWithCalibratedWhite(0.9));
        EXPECT_EQ(f.pane->doubleLineSelectedColumn(), -1);
        EXPECT_TRUE(f.pane->lineCheckbox()->isEnabled());
        EXPECT_EQ(f.pane->lineCheckbox()->checkState(), Qt::Unchecked);
        // Turning them on is one step named for the colour.
        f.click(f.pane->lineCheckbox());
        EXPECT_TRUE(f.stroke(f.graphics[0])->draws());
        EXPECT_TRUE(f.stroke(f.graphics[1])->draws());
        f.expectOneStep("Set Stroke Color");
    }
    {
        SCOPED_TRACE("on and off");
        StrokeFixture f;
        f.shape();
        f.stroke(f.shape())->setDraws(false);
        f.inspect();
        // One drawn stroke in the selection is enough to keep the width and dash controls on. The
        // check box shows the mix by its partial state.
        EXPECT_EQ(f.pane->lineCheckbox()->checkState(), Qt::PartiallyChecked);
        EXPECT_TRUE(f.pane->lineWidthTextField()->isEnabled());
        EXPECT_TRUE(f.pane->linePatternPopUpButton()->isEnabled());
    }
    {
        SCOPED_TRACE("lines only");
        StrokeFixture f;
        f.line({QPointF(0, 0), QPointF(100, 0)});
        f.inspect();
        // A selection of lines alone cannot have its stroke switched off from here, but width and
        // corner radius still apply to it.
        EXPECT_FALSE(f.pane->lineCheckbox()->isEnabled());
        EXPECT_EQ(f.pane->selectedTab(), StrokeLineInspector::LineTab);
        EXPECT_TRUE(f.pane->lineWidthTextField()->isEnabled());
        EXPECT_TRUE(f.pane->cornerRadiusTextField()->isEnabled());
    }
    {
        SCOPED_TRACE("a locked shape alone");
        StrokeFixture f;
        f.shape()->setIsLocked(true);
        f.inspect();
        for (QWidget* control : std::initializer_list<QWidget*>{
                 f.pane->lineCheckbox(), f.pane->lineColorWell(), f.pane->lineWidthTextField(), f.pane->lineWidthSlider(),
                 f.pane->neverDrawThinnerThanOnePointCheckbox(), f.pane->linePatternPopUpButton(), f.pane->lineJoinPopUpButton(),
                 f.pane->lineCapPopUpButton(), f.pane->doubleLineCell(0), f.pane->doubleLineCell(1), f.pane->cornerRadiusTextField(),
                 f.pane->cornerRadiusStepper()})
            EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
        EXPECT_NE(f.pane->selectedTab(), StrokeLineInspector::ShapeTab);
        // The action is called directly because a disabled button would swallow the click. Tag 3
        // would write width 8, so a width still at 1 shows that the action itself skips locked
        // shapes and does not rely on the control being off.
        f.pane->lineWidthButtonsAction(3);
        f.settle();
        EXPECT_EQ(f.stroke(f.graphics[0])->lineWidth(), 1) << "a locked shape is never changed";
        EXPECT_FALSE(f.undo()->canUndo());
    }
}

// The first click on a partly checked box turns the setting on for both strokes, and the second
// turns it off for both. The step's name tells which way it went.
TEST(StrokeLineInspector, AtLeastOnePixelNamesItsStepByTheNewState)
{
    StrokeFixture f;
    ShapedGraphic* a = f.shape();
    f.shape();
    f.stroke(a)->setNeverDrawThinnerThanOnePoint(true);
    f.inspect();
    QCheckBox* box = f.pane->neverDrawThinnerThanOnePointCheckbox();
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    f.click(box);
    // The first shape had the setting from the start, so the second one is checked here: it is the
    // one the click has to change.
    EXPECT_TRUE(f.stroke(f.graphics[1])->neverDrawThinnerThanOnePoint());
    f.expectOneStep("Set Lines to Draw at Least 1 Pixel Wide");
    f.click(box);
    EXPECT_FALSE(f.stroke(a)->neverDrawThinnerThanOnePoint());
    f.expectOneStep("Set Lines to Draw Thinner Than 1 Pixel If Needed");
}

TEST(StrokeLineInspector, ACornerStepperClickCommitsTypingFirstAndTypingARadiusDoesNot)
{
    StrokeFixture f;
    ShapedGraphic* a = f.shape(1);
    f.inspect();
    // Keyboard focus counts in Qt when the window is active. Without this the typed text would
    // have no editing session to commit, and the hasFocus() check below could not hold.
    ShellTestSupport::activateWindow(&f.host);
    f.type(f.pane->lineWidthTextField(), QStringLiteral("5"), false);
    EXPECT_EQ(f.stroke(a)->lineWidth(), 1) << "still being typed";
    // Clicking the stepper first writes the pending width of 5 and then raises the radius to 1.
    // The radius comes last, so its name is the one on top of the undo stack.
    f.stepUp(f.pane->cornerRadiusStepper());
    EXPECT_EQ(f.stroke(a)->lineWidth(), 5);
    EXPECT_EQ(f.stroke(a)->cornerRadius(), 1);
    EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Set Corner Radius")));

    f.type(f.pane->cornerRadiusTextField(), QStringLiteral("7"), false);
    // The text field is passed as the sender, which writes the radius of 7 without ending the
    // editing.
    f.pane->cornerRadiusAction(f.pane->cornerRadiusTextField());
    f.settle();
    EXPECT_EQ(f.stroke(a)->cornerRadius(), 7);
    EXPECT_TRUE(f.pane->cornerRadiusTextField()->hasFocus()) << "the radius field keeps its editing";

    // Radii of a shape and a line disagree: "--", and a group of shapes alone leaves it off.
    f.line({QPointF(0, 0), QPointF(10, 10)});
    f.inspect();
    EXPECT_EQ(f.pane->cornerRadiusTextField()->text(), QStringLiteral("--"));
}

// ---- The line page ----------------------------------------------------------------------------

TEST(StrokeLineInspector, DifferentHeadsShowEmptyAndNoneTakesBothOffInOneStep)
{
    StrokeFixture f;
    // The test puts ends of types 1 and 2 on the two heads, so at least two must be registered.
    ASSERT_GE(LineEnd::allLineEnds().size(), 2);
    LineGraphic* a = f.line({QPointF(0, 0), QPointF(100, 0)});
    LineGraphic* b = f.line({QPointF(0, 50), QPointF(100, 50)});
    f.lineStyle(a)->setHeadArrow(LineEnd::lineEndForType(1));
    f.lineStyle(b)->setHeadArrow(LineEnd::lineEndForType(2));
    f.inspect();
    QComboBox* head = f.pane->headPopUp();
    // Item 0 means no end and the registered ends follow it, so item n stands for allLineEnds()[n
    // - 1]. Picking item 2 below therefore gives the end at index 1.
    ASSERT_EQ(head->count(), LineEnd::allLineEnds().size() + 1);
    EXPECT_EQ(f.pane->tailPopUp()->count(), head->count());
    EXPECT_EQ(head->currentIndex(), -1);
    f.choose(head, 0);
    EXPECT_EQ(f.lineStyle(a)->headArrow(), nullptr);
    EXPECT_EQ(f.lineStyle(b)->headArrow(), nullptr);
    f.expectOneStep("Set Line End");

    // An end is recognised by its name, not by being the same object.
    f.choose(f.pane->tailPopUp(), 2);
    EXPECT_EQ(f.lineStyle(a)->tailArrow()->lineEndName(), LineEnd::allLineEnds()[1]->lineEndName());
    EXPECT_NE(f.lineStyle(a)->tailArrow(), f.lineStyle(b)->tailArrow()) << "each line has its own copy";
    EXPECT_EQ(f.pane->tailPopUp()->currentIndex(), 2);
    EXPECT_EQ(StrokeLineInspector::_indexForLineEnd(nullptr), 0);
}

TEST(StrokeLineInspector, ANewlyRegisteredLineEndAddsOneItemToBothPopUps)
{
    StrokeFixture f;
    f.line({QPointF(0, 0), QPointF(100, 0)});
    f.inspect();
    const int before = f.pane->headPopUp()->count();
    auto* model = dynamic_cast<LoadableLineEnd*>(LineEnd::allLineEnds().first().get());
    ASSERT_NE(model, nullptr);
    // Copying the property list of a registered end gives the new one a complete definition, with
    // just the name replaced. The number of ends in the name changes as the registry grows, so
    // running the test again in the same process gives another name.
    QVariantMap definition = model->propertyListRepresentation();
    definition.insert(QStringLiteral("Name"), QStringLiteral("StrokePaneTestEnd%1").arg(LineEnd::allLineEnds().size()));
    Ref<LoadableLineEnd> added = makeRef<LoadableLineEnd>();
    added->loadPropertyListRepresentation(definition);
    // The registry is shared and the test does not take the end out again, so tests that run later
    // find one more. That is why counts elsewhere are compared with allLineEnds().size() and not
    // with a fixed number.
    LineEnd::registerLineEnd(added);
    f.pane->setNeedsUpdate();
    f.settle();
    EXPECT_EQ(f.pane->headPopUp()->count(), before + 1);
    EXPECT_EQ(f.pane->tailPopUp()->count(), before + 1);
}

// The fields take percent and the style stores a factor. Typing 5 would be 0.05 and is raised to
// 0.1, shown as 10; 2500 would be 25 and is cut to 10, shown as 1000; 150 is in range and becomes
// 1.5.
TEST(StrokeLineInspector, ScaleFieldsKeepATenthToTenTimesAndIgnoreMixedText)
{
    StrokeFixture f;
    LineGraphic* a = f.line({QPointF(0, 0), QPointF(100, 0)});
    LineGraphic* b = f.line({QPointF(0, 50), QPointF(100, 50)});
    f.inspect();
    const struct {
        const char* typed;
        float scale;
        const char* shown;
    } cases[] = {{"5", 0.1f, "10"}, {"2500", 10, "1000"}, {"150", 1.5f, "150"}};
    for (const auto& c : cases) {
        f.type(f.pane->headScaleField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(f.lineStyle(a)->headScale(), c.scale) << c.typed;
        EXPECT_EQ(f.lineStyle(b)->headScale(), c.scale) << c.typed;
        EXPECT_EQ(f.pane->headScaleField()->text(), QString::fromUtf8(c.shown));
        f.expectOneStep("Line End Scale");
    }
    f.lineStyle(b)->setHeadScale(3);
    f.settle();
    EXPECT_EQ(f.pane->headScaleField()->text(), QStringLiteral("--"));
    f.undo()->removeAllActions();
    // Mixed text is submitted both ways, by Return in the field and by calling the action
    // directly. Neither may write a scale or leave an undo step, so the first line keeps the 1.5
    // from the last case.
    f.pane->headScaleField()->setFocus();
    QTest::keyClick(f.pane->headScaleField(), Qt::Key_Return);
    f.pane->headScaleFieldAction();
    f.settle();
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(f.lineStyle(a)->headScale(), 1.5f);
}

TEST(StrokeLineInspector, CtrlOnTheHeadStepperSetsBothEndsOfEveryUnlockedLine)
{
    StrokeFixture f;
    LineGraphic* a = f.line({QPointF(0, 0), QPointF(100, 0)});
    LineGraphic* b = f.line({QPointF(0, 50), QPointF(100, 50)});
    LineGraphic* locked = f.line({QPointF(0, 90), QPointF(100, 90)});
    locked->setIsLocked(true);
    f.inspect();
    // With an increment of 1 a click moves the scale by a whole unit, so 1 becomes 2 and the field
    // shows 200.
    f.pane->headScaleStepper()->setIncrement(1);
    f.stepUp(f.pane->headScaleStepper(), Qt::ControlModifier);
    for (LineGraphic* line : {a, b}) {
        EXPECT_EQ(f.lineStyle(line)->headScale(), 2);
        EXPECT_EQ(f.lineStyle(line)->tailScale(), 2);
    }
    // The locked line is part of the selection and does not switch the steppers off. It is left
    // out when the scales are written, and its scale of 1 does not make the fields show "--".
    EXPECT_EQ(f.lineStyle(locked)->headScale(), 1);
    EXPECT_EQ(f.lineStyle(locked)->tailScale(), 1);
    EXPECT_EQ(f.pane->headScaleField()->text(), QStringLiteral("200"));
    EXPECT_EQ(f.pane->tailScaleField()->text(), QStringLiteral("200"));
    f.expectOneStep("Line End Scale");

    // Without Ctrl only the head.
    f.stepUp(f.pane->headScaleStepper());
    EXPECT_EQ(f.lineStyle(a)->headScale(), 3);
    EXPECT_EQ(f.lineStyle(a)->tailScale(), 2);
}

TEST(StrokeLineInspector, AGroupWithALineShowsTheLinePageWithEveryLineControlOff)
{
    StrokeFixture f;
    LineGraphic* member = f.line({QPointF(0, 0), QPointF(100, 0)});
    ShapedGraphic* other = f.shape();
    Ref<Group> group = Graphic::create<Group>();
    group->setGraphics({Ref<Graphic>(member), Ref<Graphic>(other)});
    f.canvas()->insertGraphic(group, 0, nullptr);
    // Just the group is inspected, not its members. The line inside is enough to bring up the line
    // page, but no line is selected directly, so there is none for the controls to work on.
    f.inspect({group.get()});
    EXPECT_EQ(f.pane->selectedTab(), StrokeLineInspector::LineTab);
    for (QWidget* control : std::initializer_list<QWidget*>{f.pane->linePopUp(), f.pane->headPopUp(), f.pane->tailPopUp(),
                                                            f.pane->headScaleField(), f.pane->tailScaleField(), f.pane->headScaleStepper(),
                                                            f.pane->tailScaleStepper(), f.pane->hopTypePopUp(), f.pane->reverseButton(),
                                                            f.pane->removeMidpointsButton()})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_EQ(f.pane->linePopUp()->currentIndex(), -1);
}

TEST(StrokeLineInspector, RemovePointsNeedsAFreeInteriorPoint)
{
    StrokeFixture f;
    LineGraphic* straight = f.line({QPointF(0, 0), QPointF(100, 0)});
    f.inspect();
    EXPECT_FALSE(f.pane->removeMidpointsButton()->isEnabled());
    LineGraphic* bent = f.line({QPointF(0, 50), QPointF(50, 90), QPointF(100, 50)});
    // Both lines are inspected now, and one with a point between its ends is enough to enable the
    // button. The click takes the bent line from three points to two and leaves the straight one
    // alone, after which the button goes off again.
    f.inspect();
    ASSERT_TRUE(f.pane->removeMidpointsButton()->isEnabled());
    f.click(f.pane->removeMidpointsButton());
    EXPECT_EQ(bent->pointCount(), 2);
    EXPECT_EQ(straight->pointCount(), 2);
    f.expectOneStep("Remove Points");
    EXPECT_FALSE(f.pane->removeMidpointsButton()->isEnabled());
}

TEST(StrokeLineInspector, HopHeadingsCannotBeChosenAndAHopTypeIsItsItemsTag)
{
    StrokeFixture f;
    LineGraphic* a = f.line({QPointF(0, 0), QPointF(100, 0)});
    f.inspect();
    QComboBox* hops = f.pane->hopTypePopUp();
    for (int tag : {0, 1, 2, 3, 4, 100, 101, 102, 103, 104, 105, 106})
        EXPECT_GE(hops->findData(tag), 0) << tag;
    // Headings carry -1 as their data, which no hop type listed above uses. This finds the first
    // of them, and its cleared enabled flag is what keeps it from being picked.
    const int heading = hops->findData(-1);
    ASSERT_GE(heading, 0);
    EXPECT_FALSE(hops->model()->flags(hops->model()->index(heading, 0)).testFlag(Qt::ItemIsEnabled));
    // Headings take up rows, so a hop type's row differs from its number. Items have to be looked
    // up by tag, and the tag is what the style stores.
    f.choose(hops, hops->findData(101));
    EXPECT_EQ(f.lineStyle(a)->hopType(), 101);
    f.expectOneStep("Line Hop Type");
    EXPECT_EQ(hops->currentData().toInt(), 101);
}

TEST(StrokeLineInspector, ALockedLineKeepsItsTypeEndsPointsAndOrderThroughEveryLineAction)
{
    StrokeFixture f;
    LineGraphic* open = f.line({QPointF(0, 0), QPointF(40, 60), QPointF(100, 0)});
    LineGraphic* locked = f.line({QPointF(0, 100), QPointF(40, 160), QPointF(100, 100)});
    locked->setIsLocked(true);
    f.inspect();
    // This captures what the actions below could change on the locked line, so one comparison at
    // the end covers them all. The head arrow is recorded as present or not, which is enough
    // because the line starts out and should end up the same.
    const auto state = [locked] {
        const LineStyleElement* style = locked->style()->lineStyle();
        QList<QPointF> points;
        for (int i = 0; i < locked->pointCount(); ++i)
            points.append(locked->pointAtIndex(i));
        return std::tuple(style->lineType(), style->headArrow() != nullptr, style->tailScale(), style->hopType(), points);
    };
    const auto lockedBefore = state();
    // The line type pop-up's index is passed as the enum value itself, so its items must stay in
    // the order of the line types.
    f.choose(f.pane->linePopUp(), LineStyleElement::OrthogonalLine);
    f.expectOneStep("Set Line");
    f.choose(f.pane->headPopUp(), 1);
    f.expectOneStep("Set Line End");
    f.click(f.pane->reverseButton());
    f.expectOneStep("Reverse Line");
    // Reversing puts the old last point first. The free line started at (0, 0) and ended at (100,
    // 0), so its first point is now (100, 0).
    EXPECT_EQ(open->pointAtIndex(0), QPointF(100, 0));
    f.choose(f.pane->hopTypePopUp(), f.pane->hopTypePopUp()->findData(2));
    f.type(f.pane->tailScaleField(), QStringLiteral("300"));
    f.inspect();
    // Whether the free line still has a removable point after becoming orthogonal is not assumed
    // here, so the click depends on the button. The checks that follow hold either way.
    if (f.pane->removeMidpointsButton()->isEnabled())
        f.click(f.pane->removeMidpointsButton());
    EXPECT_EQ(f.lineStyle(open)->lineType(), LineStyleElement::OrthogonalLine);
    EXPECT_TRUE(state() == lockedBefore) << "the locked line is as it was";
    EXPECT_EQ(locked->pointCount(), 3);
    EXPECT_EQ(locked->pointAtIndex(0), QPointF(0, 100));
}

TEST(StrokeLineInspector, UndoingAnyActionGivesTheArchiveBackByteForByte)
{
    StrokeFixture f;
    f.shape(2);
    // A radius on one shape makes the selection's radii differ, so the corner action starts from a
    // mixed value and its undo has to bring back different radii.
    f.shape(1)->style()->strokeStyle()->setCornerRadius(3);
    f.line({QPointF(0, 200), QPointF(50, 260), QPointF(100, 200)});
    f.line({QPointF(0, 300), QPointF(100, 300)});
    f.inspect();
    StrokeLineInspector& pane = *f.pane;
    // Each action has to change something in this document, or the checks in the loop fail.
    // Removing points, for instance, relies on the three-point line above, and picking tail item 3
    // on at least three registered ends.
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"width typed", [&] { f.type(pane.lineWidthTextField(), QStringLiteral("6")); }},
        {"width stepped", [&] { f.stepUp(pane.lineWidthSlider()); }},
        {"width button", [&] { f.click(pane.lineWidthButtons().last()); }},
        {"dash", [&] { f.choose(pane.linePatternPopUpButton(), 4); }},
        {"join", [&] { f.choose(pane.lineJoinPopUpButton(), 0); }},
        {"cap", [&] { f.choose(pane.lineCapPopUpButton(), 2); }},
        {"double", [&] { f.click(pane.doubleLineCell(1)); }},
        {"one pixel", [&] { f.click(pane.neverDrawThinnerThanOnePointCheckbox()); }},
        {"corner", [&] { f.stepUp(pane.cornerRadiusStepper()); }},
        {"colour", [&] {
             // The well has to be active before it is handed a colour, just as when a user opens
             // the colour panel from it.
             pane.lineColorWell()->activate();
             pane.lineColorWell()->takeColorFromPanel(Color::colorWithCalibratedRed(0.8, 0.1, 0.1));
             f.settle();
         }},
        {"line type", [&] { f.choose(pane.linePopUp(), LineStyleElement::CurvedLine); }},
        {"tail", [&] { f.choose(pane.tailPopUp(), 3); }},
        {"head scale", [&] { f.type(pane.headScaleField(), QStringLiteral("250")); }},
        {"tail stepper", [&] { f.stepUp(pane.tailScaleStepper(), Qt::ControlModifier); }},
        {"hops", [&] { f.choose(pane.hopTypePopUp(), pane.hopTypePopUp()->findData(3)); }},
        {"reverse", [&] { f.click(pane.reverseButton()); }},
        {"remove points", [&] { f.click(pane.removeMidpointsButton()); }},
    };
    for (const auto& [name, act] : actions) {
        SCOPED_TRACE(name);
        // Inspecting again refreshes the controls after the last undo and empties the undo stack,
        // so the step found below can come from this action alone.
        f.inspect();
        const QByteArray before = f.archive();
        act();
        f.settle();
        ASSERT_TRUE(f.undo()->canUndo());
        // Without this check an action that did nothing would pass, since the archive would match
        // before and after the undo anyway.
        EXPECT_NE(f.archive(), before);
        f.undo()->undo();
        f.settle();
        EXPECT_EQ(f.archive(), before);
    }
}

TEST(StrokeLineInspector, LineTypeEndsScalesAndHopsSetInThePaneAreSavedAndReadBack)
{
    StrokeFixture f;
    f.line({QPointF(0, 0), QPointF(100, 40)});
    f.inspect();
    f.choose(f.pane->linePopUp(), LineStyleElement::CurvedLine);
    f.choose(f.pane->headPopUp(), 2);
    f.choose(f.pane->tailPopUp(), 1);
    f.type(f.pane->headScaleField(), QStringLiteral("250"));
    f.choose(f.pane->hopTypePopUp(), f.pane->hopTypePopUp()->findData(102));
    f.click(f.pane->lineWidthButtons().last());

    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Lines.morvane")));
    KMError error;
    ASSERT_TRUE(f.document->writeToURL(url, GraphDocument::FormatTypeName, &error));
    // Reading into a second document makes sure the values come from the file and not from objects
    // still held by the first.
    const Ref<GraphDocument> reopened = makeRef<GraphDocument>();
    ASSERT_TRUE(reopened->readFromURL(url, GraphDocument::FormatTypeName, &error));
    LineGraphic* line = nullptr;
    // The document was given a single line, so the first one found is the line that was edited.
    for (const Ref<Graphic>& graphic : reopened->models().first()->graphics())
        if ((line = dynamic_cast<LineGraphic*>(graphic.get())))
            break;
    ASSERT_NE(line, nullptr);
    const LineStyleElement* style = line->style()->lineStyle();
    EXPECT_EQ(style->lineType(), LineStyleElement::CurvedLine);
    ASSERT_NE(style->headArrow(), nullptr);
    ASSERT_NE(style->tailArrow(), nullptr);
    // Head item 2 and tail item 1 stand for the ends at index 1 and 0, because item 0 means none.
    // They are compared by name, since reading the file makes new objects.
    EXPECT_EQ(style->headArrow()->lineEndName(), LineEnd::allLineEnds()[1]->lineEndName());
    EXPECT_EQ(style->tailArrow()->lineEndName(), LineEnd::allLineEnds()[0]->lineEndName());
    EXPECT_EQ(style->headScale(), 2.5f);
    EXPECT_EQ(style->hopType(), 102);
    // The last width button has tag 3, and two to the power of three is 8. The width is read
    // through the line style, so a width set with the stroke controls has to reach it too.
    EXPECT_EQ(style->lineWidth(), 8);
}
