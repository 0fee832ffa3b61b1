// Subgraphs made, collapsed and expanded through the canvas view's commands: the framed box with
// its margins, a line from outside ending on the collapsed box and on its real target again
// after expanding, undo of each step, the archive keeping the collapsed state, and styles by role.
#include "CanvasViewTestSupport.h"

#include "archiving/PropertyListImportContext.h"
#include "graphics/Connection.h"
#include "graphics/KMKnobTrackingState.h"
#include "graphics/Subgraph.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "Foundation/UndoManager.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// Three shapes in a row, a fourth 250 points below them, and a line from that one to the middle
// shape. Grouping the row leaves the line outside the subgraph with its head attached to a member,
// which is the situation the collapse test needs.
struct SubgraphViewFixture : ViewFixture {
    SubgraphViewFixture() : ViewFixture(QSize(600, 500), QSizeF(600, 600))
    {
        // The shapes start at x 100, 220 and 340, each 100 wide, so together they span 100..440 by
        // 100..150. The expected bounds further down are worked out from these numbers.
        for (int k = 0; k < 3; ++k)
            shapes.append(add(rectangle(QRectF(100 + 120 * k, 100, 100, 50))));
        outside = add(rectangle(QRectF(220, 400, 100, 50)));
        link = add(line(outside->center(), shapes[1]->center()));
        // Both ends are attached by connections, so the line follows its graphics and is not left
        // at the points it was drawn with.
        link->setTail(outside->newConnectionAtPoint(outside->bounds().center(), 0));
        link->setHead(shapes[1]->newConnectionAtPoint(shapes[1]->bounds().center(), 0));
        QApplication::processEvents();
        // The history starts empty, so an undo in a test reaches that test's own commands and not
        // the building of the canvas.
        document->undoManager()->removeAllActions();
    }
    bool send(const char* action) { return view->performAction(QString::fromLatin1(action), nullptr); }
    QString undoName() const { return document->undoManager()->undoActionName(); }
    // Where the line's head end lies now.
    QPointF headEnd() const { return link->pointAtIndex(link->pointCount() - 1); }
    // Null both when nothing is selected and when the first selected graphic is not a subgraph.
    Subgraph* selectedSubgraph() const { return dynamic_cast<Subgraph*>(view->selectedGraphics().value(0)); }

    QList<ShapedGraphic*> shapes;
    ShapedGraphic* outside = nullptr;
    LineGraphic* link = nullptr;
};

} // namespace

// The command builds a background box around the members, names its undo step and starts editing
// the box's title. One undo then has to bring the loose shapes back.
TEST(GraphicViewSubgraphTest, GroupingFramesTheMembersWithMarginsAndEditsTheTitle)
{
    SubgraphViewFixture f;
    f.selection()->selectGraphics({f.shapes[0], f.shapes[1], f.shapes[2]});
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("groupAsSubgraph:")), 1);
    f.send("groupAsSubgraph:");
    Subgraph* subgraph = f.selectedSubgraph();
    ASSERT_TRUE(subgraph);
    EXPECT_EQ(f.undoName(), QStringLiteral("Group as Subgraph"));
    // Members 100..440 × 100..150; margins left 9, top 25, right 9, bottom 9.
    EXPECT_EQ(subgraph->bounds(), QRectF(91, 75, 358, 84));
    ASSERT_TRUE(subgraph->backgroundGraphic());
    // The box fills the subgraph exactly, so the margins lie inside it.
    EXPECT_EQ(subgraph->backgroundGraphic()->bounds(), subgraph->bounds());
    EXPECT_EQ(subgraph->subGraphics().size(), 3);
    EXPECT_EQ(f.view->editingGraphic(), subgraph->backgroundGraphic());
    // The title edit that grouping began is ended first, and the undo below then takes back the
    // grouping.
    f.view->endEditing();
    QApplication::processEvents();

    f.document->undoManager()->undo();
    QApplication::processEvents();
    // Three shapes, the one outside and the line: the background box must be gone too.
    EXPECT_EQ(f.canvas->graphicCount(), 5);
    for (Graphic* shape : f.shapes)
        EXPECT_EQ(shape->group(), nullptr);
}

// Follows the line's head through collapse, expand and the undo of both. The line is drawn to the
// collapsed box but stays attached to the hidden member, and that is how it finds its way back.
TEST(GraphicViewSubgraphTest, CollapsingMovesALineFromOutsideOntoTheBoxAndExpandingBack)
{
    SubgraphViewFixture f;
    // Taken before grouping, as the place the head must return to whenever the subgraph is open.
    const QPointF onMember = f.headEnd();
    f.selection()->selectGraphics({f.shapes[0], f.shapes[1], f.shapes[2]});
    f.send("groupAsSubgraph:");
    f.view->endEditing();
    Subgraph* subgraph = f.selectedSubgraph();
    ASSERT_TRUE(subgraph);
    const QRectF expanded = subgraph->bounds();
    QApplication::processEvents();

    f.send("collapseSubgraph:");
    EXPECT_TRUE(subgraph->isCollapsed());
    EXPECT_EQ(f.undoName(), QStringLiteral("Collapse"));
    // The top-left corner stays put and the size becomes 100 by 50. The box therefore runs from y
    // 75 to 125, and 125 is where the head is expected.
    EXPECT_EQ(subgraph->bounds(), QRectF(expanded.topLeft(), QSizeF(100, 50)));
    // While collapsed, `graphics()` holds a single graphic although the members still belong to
    // the subgraph; those are reached through `subGraphics()`.
    EXPECT_EQ(subgraph->graphics().size(), 1);
    // The head now ends on the collapsed box's bottom edge.
    EXPECT_NEAR(f.headEnd().y(), expanded.y() + 50, 1.5);
    EXPECT_EQ(f.link->headGraphic(), f.shapes[1]) << "the line itself is not edited";
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("collapseSubgraph:")), 0);
    QApplication::processEvents();

    f.send("expandSubgraph:");
    EXPECT_FALSE(subgraph->isCollapsed());
    EXPECT_EQ(f.undoName(), QStringLiteral("Expand"));
    EXPECT_EQ(subgraph->bounds(), expanded);
    EXPECT_NEAR(f.headEnd().y(), onMember.y(), 1.5);
    QApplication::processEvents();

    // Undoing the expansion has to move the line's end as well as the box, and the second undo has
    // to restore the full bounds from before the collapse.
    f.document->undoManager()->undo();
    EXPECT_TRUE(subgraph->isCollapsed());
    EXPECT_NEAR(f.headEnd().y(), expanded.y() + 50, 1.5);
    f.document->undoManager()->undo();
    EXPECT_FALSE(subgraph->isCollapsed());
    EXPECT_EQ(subgraph->bounds(), expanded);
    EXPECT_NEAR(f.headEnd().y(), onMember.y(), 1.5);
}

// A collapsed subgraph with unusual margins is written out and read back, and the copy is compared
// field by field. Afterwards the same archive with damaged margins must be refused.
TEST(GraphicViewSubgraphTest, ArchiveKeepsTheCollapsedStateSizeMarginsAndMembers)
{
    SubgraphViewFixture f;
    f.selection()->selectGraphics({f.shapes[0], f.shapes[1]});
    f.send("groupAsSubgraph:");
    f.view->endEditing();
    Subgraph* subgraph = f.selectedSubgraph();
    ASSERT_TRUE(subgraph);
    // Four different numbers, so a swapped side or pair would show in the copy.
    subgraph->setTopLeftMarginsAndBottomRightMargins(QSizeF(12, 30), QSizeF(6, 4));
    subgraph->collapse();
    // Resizing the collapsed box does not change the stored collapsed size at once. The copy still
    // reports 100 by 50 after loading and takes over 150 by 60 when it expands.
    subgraph->backgroundGraphic()->setBounds(QRectF(subgraph->bounds().topLeft(), QSizeF(150, 60)));

    const QVariantMap archive = subgraph->propertyListRepresentation(nullptr);
    // The class is written as a plain group and a separate flag marks the subgraph, so the reader
    // must look at the flag to build the right type. The collapsed state is the text YES, not a
    // boolean.
    EXPECT_EQ(archive.value("Class").toString(), QStringLiteral("Group"));
    EXPECT_TRUE(archive.value("isSubgraph").toBool());
    EXPECT_EQ(archive.value("Collapsed").toString(), QStringLiteral("YES"));
    Ref<PropertyListImportContext> in = makeRef<PropertyListImportContext>();
    in->beginModelImport({}, nullptr);
    const Ref<Graphic> loaded = Graphic::graphicWithPropertyListRepresentation(archive, in.get());
    auto* copy = dynamic_cast<Subgraph*>(loaded.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isCollapsed());
    EXPECT_EQ(copy->collapsedSize(), QSizeF(100, 50));
    EXPECT_EQ(copy->topLeftMargins(), QSizeF(12, 30));
    EXPECT_EQ(copy->bottomRightMargins(), QSizeF(6, 4));
    // The copy has both members although `graphics()` gives a single one: loading must not lose
    // what the collapsed box hides.
    EXPECT_EQ(copy->subGraphics().size(), 2);
    EXPECT_EQ(copy->graphics().size(), 1);
    // Expanding keeps the size the collapsed box was given for the next collapse.
    copy->expand();
    EXPECT_EQ(copy->collapsedSize(), QSizeF(150, 60));

    // Margins that are not four numbers make the subgraph unreadable, not a crash.
    QVariantMap damaged = archive;
    // The rest of the archive stays as it was, so the refusal can be due only to the margins.
    damaged.insert("Margins", QVariantList{1.0, 2.0});
    EXPECT_FALSE(Graphic::graphicWithPropertyListRepresentation(damaged, in.get()));
}

// The same drag runs plainly and from the centre. The pulled side takes its margin from the
// distance to the members, and from the centre the opposite side takes the same margin.
TEST(GraphicViewSubgraphTest, DraggingASideHandleChangesTheMarginsNotTheMembers)
{
    for (const bool fromCenter : {false, true}) {
        SubgraphViewFixture f;
        f.selection()->selectGraphics({f.shapes[0], f.shapes[1], f.shapes[2]});
        f.send("groupAsSubgraph:");
        f.view->endEditing();
        Subgraph* subgraph = f.selectedSubgraph();
        ASSERT_TRUE(subgraph);
        const QRectF member = f.shapes[2]->bounds();
        KMKnobTrackingState state;
        state.knob = 6; // right middle
        state.fromCenter = fromCenter;
        // 20 points right of the inner box's right edge (members end at 440).
        subgraph->updateGraphicByTrackingKnob(&state, QPointF(460, 120), f.view);
        // The members end at 440 and the drag at 460, so the right margin is 20. The bottom one
        // keeps its 9.
        EXPECT_EQ(subgraph->bottomRightMargins(), QSizeF(20, 9));
        EXPECT_EQ(subgraph->topLeftMargins(), QSizeF(fromCenter ? 20 : 9, 25));
        // The left edge is 100 − 9 = 91, or 100 − 20 = 80 from the centre, and the right edge is
        // 460, which gives widths of 369 and 380. The height stays 25 + 50 + 9 = 84.
        EXPECT_EQ(subgraph->bounds(), QRectF(fromCenter ? 80 : 91, 75, fromCenter ? 380 : 369, 84));
        EXPECT_EQ(f.shapes[2]->bounds(), member);
    }
}

namespace {

// A subgraph of two shapes and a line between them, on the fixture's canvas.
Ref<Subgraph> subgraphOfTwoAndALine(SubgraphViewFixture& f, qreal y)
{
    ShapedGraphic* left = f.add(rectangle(QRectF(20, y, 60, 40)));
    ShapedGraphic* right = f.add(rectangle(QRectF(140, y, 60, 40)));
    // The line runs between the two centres without being attached to either shape; it is there to
    // give the subgraph a member with a line's role.
    LineGraphic* inner = f.add(line(left->center(), right->center()));
    return Subgraph::groupGraphics({left, right, inner});
}

// Invalid when the graphic has no such style element.
QColor fillOf(const Graphic* graphic)
{
    const FillStyleElement* fill = graphic->style() ? graphic->style()->fillStyle() : nullptr;
    return fill ? fill->color().toQColor() : QColor();
}

QColor strokeOf(const Graphic* graphic)
{
    const StrokeStyleElement* stroke = graphic->style() ? graphic->style()->strokeStyle() : nullptr;
    return stroke ? stroke->color().toQColor() : QColor();
}

} // namespace

// A subgraph's style has separate parts for the box, the member shapes and the lines. Copying it
// from one subgraph to another must put each part on its own role, after which the two count as
// similar.
TEST(GraphicViewSubgraphTest, StylesGoByRoleAndSimilarityComparesTheRepresentatives)
{
    SubgraphViewFixture f;
    const Ref<Subgraph> styled = subgraphOfTwoAndALine(f, 300);
    const Ref<Subgraph> plain = subgraphOfTwoAndALine(f, 380);
    ASSERT_TRUE(styled && plain);
    // Red, orange, blue and green each stand for one role, so a colour that ends up on the wrong
    // kind of graphic is noticed.
    styled->backgroundGraphic()->style()->fillStyle()->setColor(Color::fromQColor(Qt::red));
    styled->backgroundGraphic()->style()->strokeStyle()->setColor(Color::fromQColor(QColor(255, 128, 0)));
    // Colours one shape and one line, which stand for their kind when the style is collected;
    // applying it must reach every member of the other subgraph.
    styled->findAShapeOrTable()->style()->fillStyle()->setColor(Color::fromQColor(Qt::blue));
    styled->findALine()->style()->strokeStyle()->setColor(Color::fromQColor(Qt::green));
    EXPECT_FALSE(styled->isSimilarToGraphic(plain.get(), StyleFilterAll));

    QVariantMap style;
    styled->addStyleToDictionary(StyleFilterAll, style);
    ASSERT_TRUE(plain->canApplyStyle(style));
    // A bare fill, as for a plain shape, is refused: it does not say which role it is meant for.
    EXPECT_FALSE(plain->canApplyStyle(QVariantMap{{QStringLiteral("Fill"), QVariantMap()}}));
    plain->applyStyle(style);
    EXPECT_EQ(fillOf(plain->backgroundGraphic()), QColor(Qt::red));
    for (const Ref<Graphic>& member : plain->subGraphics()) {
        if (dynamic_cast<LineGraphic*>(member.get()))
            EXPECT_EQ(strokeOf(member.get()), QColor(Qt::green));
        else
            EXPECT_EQ(fillOf(member.get()), QColor(Qt::blue));
    }
    EXPECT_TRUE(styled->isSimilarToGraphic(plain.get(), StyleFilterAll));
    // A subgraph and a single shape are not similar, whatever their colours.
    EXPECT_FALSE(styled->isSimilarToGraphic(f.shapes[0], StyleFilterAll));

    // Without a line style the lines take the background's.
    QVariantMap entry = style.value(QStringLiteral("SubgraphStyle")).toMap();
    // `entry` is a copy, so `style` keeps its line part. The third subgraph receives the box and
    // shape parts without it.
    entry.remove(QStringLiteral("LineStyle"));
    const Ref<Subgraph> third = subgraphOfTwoAndALine(f, 460);
    third->applyStyle({{QStringLiteral("SubgraphStyle"), entry}});
    EXPECT_EQ(strokeOf(third->findALine()), QColor(255, 128, 0));
}
