// The style-element panes' base: which elements a write-back reaches (locked graphics, groups,
// subgraphs), what a colour or a state does to them, and that one write-back is announced once
// per canvas, named once and undone in one step to the very archive it started from.
#include "InspectorTestSupport.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/Subgraph.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace InspectorTestSupport;

namespace {

const Color kRed = Color::colorWithCalibratedRed(1, 0, 0);
const QString kUndoName = QStringLiteral("Set Fill Color");

// A document with at least two canvases and the shapes a test puts on them. The loop adds canvases
// until there are two, however many a new document starts with, so canvas(0) and canvas(1) can be
// used.
struct StyleFixture {
    StyleFixture()
    {
        document = makeRef<GraphDocument>();
        while (document->models().size() < 2)
            document->addModel();
    }
    KMModel* canvas(int i) const { return document->models().at(i).get(); }
    // The shapes are set side by side without touching: the first starts at x = 10, the second at
    // 60, the third at 110, and each is 40 wide. The fixture keeps a reference, so the returned
    // pointer is good for as long as the fixture lives, even after the shape is moved into a
    // group.
    ShapedGraphic* shape(int canvasIndex = 0)
    {
        Ref<ShapedGraphic> made = Graphic::create<ShapedGraphic>();
        made->setBounds(QRectF(10 + 50 * shapes.size(), 10, 40, 30));
        canvas(canvasIndex)->insertGraphic(made, 0, nullptr);
        shapes.append(made);
        return made.get();
    }
    UndoManager* undo() const { return document->undoManager(); }
    // What every shape's style archives as, in one text.
    QByteArray archive() const
    {
        // Styles are listed in the order the shapes were made, not in canvas order, so two
        // archives can be compared as text. Groups and backgrounds are not in it, since they were
        // not made by shape().
        QVariantList styles;
        for (const Ref<ShapedGraphic>& s : shapes)
            styles.append(s->style()->propertyListRepresentation(nullptr, nullptr));
        return PropertyList::writeXML(styles);
    }
    // The event of the write-back ends, and with it the undo group.
    static void endEvent() { QCoreApplication::processEvents(); }

    Ref<GraphDocument> document;
    QList<Ref<ShapedGraphic>> shapes;
};

// Notes the sender of each change notice while it is alive. It listens to all senders, so a test
// can count the notices per canvas. The observer is registered under this object's address, so the
// destructor has to remove it, or the centre would go on calling into a dead object.
struct ChangeCounter {
    ChangeCounter()
    {
        NotificationCenter::defaultCenter().addObserver(this, GraphicsDidChangeNotification, nullptr,
                                                        [this](const Notification& n) { senders.append(n.sender); });
    }
    ~ChangeCounter() { NotificationCenter::defaultCenter().removeObserver(this); }
    QList<const void*> senders;
};

} // namespace

TEST(StylishInspectorPanel, AColourTurnsAFillOnAsSolidButKeepsADrawingBlendAndUndoRestoresTheArchive)
{
    StyleFixture f;
    ShapedGraphic* unfilled = f.shape();
    // The fill is off but has a radial type left in it, the case where a colour should turn it on
    // as solid. The second shape has a linear blend that is drawing and should keep it.
    unfilled->style()->fillStyle()->setDraws(false);
    unfilled->style()->fillStyle()->setFillType(FillStyleElement::RadialFill);
    ShapedGraphic* blended = f.shape();
    blended->style()->fillStyle()->setFillType(FillStyleElement::LinearFill);
    // Closes the undo group of the set-up and then forgets it, so that the write-back is the only
    // step on the stack. Without this the last check, that nothing is left to undo, would fail.
    f.endEvent();
    f.undo()->removeAllActions();
    const QByteArray before = f.archive();

    StylishProbe pane(FillElementName);
    pane.inspectObjects({inspected(unfilled), inspected(blended)});
    pane.setColor(kRed, kUndoName);
    f.endEvent();

    const FillStyleElement* fill = unfilled->style()->fillStyle();
    EXPECT_TRUE(fill->draws());
    EXPECT_EQ(fill->fillType(), FillStyleElement::SolidFill);
    EXPECT_EQ(fill->color(), kRed);
    EXPECT_EQ(blended->style()->fillStyle()->fillType(), FillStyleElement::LinearFill);
    EXPECT_EQ(blended->style()->fillStyle()->color(), kRed);
    EXPECT_EQ(f.undo()->undoActionName(), kUndoName);

    f.undo()->undo();
    // The archive covers whether the fill draws, its type and its colour, all of which the one
    // call changed on the first shape.
    EXPECT_EQ(f.archive(), before) << "one undo step brings back every element as it was";
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(StylishInspectorPanel, TheMixedStateTurnsTheElementOffEverywhereAndOnlyOnTurnsItOn)
{
    // State -1 is the mixed state of a check box; it acts like 0, so 1 alone turns the shadow on.
    const struct {
        int state;
        bool draws;
    } cases[] = {{-1, false}, {0, false}, {1, true}};
    for (const auto& c : cases) {
        StyleFixture f;
        ShapedGraphic* a = f.shape();
        ShapedGraphic* b = f.shape();
        // The second shape starts in the opposite state to the one expected, so in each case there
        // is at least one shadow that has to change.
        b->style()->shadowStyle()->setDraws(!c.draws);
        StylishProbe pane(ShadowElementName);
        pane.inspectObjects({inspected(a), inspected(b)});
        pane.setState(c.state, QStringLiteral("Set Shadow"));
        f.endEvent();
        EXPECT_EQ(a->style()->shadowStyle()->draws(), c.draws) << "state " << c.state;
        EXPECT_EQ(b->style()->shadowStyle()->draws(), c.draws) << "state " << c.state;
    }
}

TEST(StylishInspectorPanel, AGroupIsInspectedForItsUnlockedMembersAndOnlyThoseChange)
{
    StyleFixture f;
    ShapedGraphic* open = f.shape();
    ShapedGraphic* locked = f.shape();
    Ref<Group> group = Graphic::create<Group>();
    // The two shapes are the open and the locked one made above. The lock is set afterwards, on
    // the member and not on the group.
    group->setGraphics({f.shapes[0], f.shapes[1]});
    f.canvas(0)->insertGraphic(group, 0, nullptr);
    locked->setIsLocked(true);
    const bool lockedDrewBefore = locked->style()->shadowStyle()->draws();

    StylishProbe pane(ShadowElementName);
    EXPECT_TRUE(pane.mayInspectObject(inspected(group.get())));
    pane.inspectObjects({inspected(group.get())});
    // The group stands for its members: the list has the open member's shadow and nothing for the
    // locked one or for the group itself.
    EXPECT_EQ(pane.styleElements(), (QList<StyleElement*>{open->style()->shadowStyle()}));
    // Asks for the opposite of the present state, so the write-back is a real change and the
    // locked member would show it if it were reached.
    pane.setState(open->style()->shadowStyle()->draws() ? 0 : 1, QStringLiteral("Set Shadow"));
    f.endEvent();
    EXPECT_EQ(locked->style()->shadowStyle()->draws(), lockedDrewBefore);

    open->setIsLocked(true);
    EXPECT_FALSE(pane.mayInspectObject(inspected(group.get()))) << "only locked members are left";
    // Dimming needs every object to be locked; one new unlocked shape in the list is enough to
    // lift it.
    EXPECT_EQ(pane.shouldBeDimmedForObjects({inspected(open), inspected(locked)}), true);
    EXPECT_EQ(pane.shouldBeDimmedForObjects({inspected(open), inspected(f.shape())}), false);
}

TEST(StylishInspectorPanel, ASubgraphIsEditedThroughItsBackgroundAndItsMembersKeepTheirStyles)
{
    StyleFixture f;
    ShapedGraphic* member = f.shape();
    // Noted before the subgraph is made, so that the check at the end covers the grouping as well
    // as the write-back.
    const Color memberColour = member->style()->fillStyle()->color();
    Ref<Subgraph> subgraph = Subgraph::groupGraphics({member});
    ASSERT_TRUE(subgraph); // made in the member's place on the canvas

    StylishProbe pane(FillElementName);
    pane.inspectObjects({inspected(subgraph.get())});
    pane.setColor(kRed, kUndoName);
    f.endEvent();
    EXPECT_EQ(subgraph->backgroundGraphic()->style()->fillStyle()->color(), kRed);
    EXPECT_EQ(member->style()->fillStyle()->color(), memberColour);
}

TEST(StylishInspectorPanel, TwoCanvasesOfOneDocumentAreEachAnnouncedOnceUnderOneActionName)
{
    StyleFixture f;
    ShapedGraphic* a = f.shape(0);
    ShapedGraphic* b = f.shape(0);
    ShapedGraphic* c = f.shape(1);
    f.endEvent();
    f.undo()->removeAllActions();
    StylishProbe pane(FillElementName);
    // The canvases come in the order 0, 1, 0. Announcing at each change of canvas would tell
    // canvas 0 twice, so the counts below ask for the canvases to be gathered first.
    pane.inspectObjects({inspected(a), inspected(c), inspected(b)});
    // Made after the selection is inspected, so it counts the notices of the write-back alone.
    ChangeCounter changes;
    pane.setColor(kRed, kUndoName);
    // Checked before the event ends: the notices are sent during setColor itself, while the undo
    // group is closed by endEvent below.
    EXPECT_EQ(changes.senders.count(f.canvas(0)), 1);
    EXPECT_EQ(changes.senders.count(f.canvas(1)), 1);
    f.endEvent();
    EXPECT_EQ(f.undo()->undoActionName(), kUndoName);
    f.undo()->undo();
    EXPECT_FALSE(f.undo()->canUndo()) << "the three changes made one undo step";
}

TEST(StylishInspectorPanel, AnEmptySelectionIsDimmedAndAWriteBackChangesAndNamesNothing)
{
    StyleFixture f;
    ShapedGraphic* lockedOnly = f.shape();
    lockedOnly->setIsLocked(true);
    f.endEvent();
    f.undo()->removeAllActions();
    const QByteArray before = f.archive();
    // Nothing selected and nothing but a locked shape must come to the same: the pane is dimmed,
    // and a write-back that is made all the same sends no notice and leaves no undo step.
    for (const KIInspectedObjects& objects : {KIInspectedObjects{}, KIInspectedObjects{inspected(lockedOnly)}}) {
        StylishProbe pane(FillElementName);
        EXPECT_EQ(pane.shouldBeDimmedForObjects(objects), true);
        pane.inspectObjects(objects);
        ChangeCounter changes;
        pane.setColor(kRed, kUndoName);
        pane.setState(0, kUndoName);
        f.endEvent();
        EXPECT_TRUE(changes.senders.isEmpty());
        EXPECT_FALSE(f.undo()->canUndo());
        EXPECT_EQ(f.archive(), before);
    }
}
