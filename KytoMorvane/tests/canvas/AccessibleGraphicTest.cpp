// A screen reader walking a canvas: the view is a group of its graphics, front-most first; a group
// has its members as children; each graphic reads as static text named by its kind with its texts
// as value; elements of one graphic are equal, and the one action selects the graphic alone.
#include "TrackingWindowSupport.h"

#include "canvas/AccessibleGraphic.h"
#include "canvas/GraphicViewAccessibility.h"

#include "graphics/Group.h"
#include "text/TextArea.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <gtest/gtest.h>

using CanvasTracking::TrackingWindow;

namespace {

// Four graphics in a known stacking order: Alpha and Beta inside a group, and a line in front of
// it. The canvas therefore has two top-level graphics, the line at index 0 and the group at index
// 1, and the tests below rely on those positions.
struct AccessibleCanvas : TrackingWindow {
    AccessibleCanvas()
    {
        alpha = labelled(QRectF(40, 40, 80, 60), QStringLiteral("Alpha"));
        beta = labelled(QRectF(160, 40, 80, 60), QStringLiteral("Beta"));
        // Beta comes after Alpha in the group and so lies in front: it is the group's child 0,
        // while the group's value still reads "Alpha, Beta".
        group = Group::groupGraphics({alpha, beta});
        line = addLine(QPointF(40, 300), QPointF(300, 300)); // in front of the group
        settle();
    }
    ShapedGraphic* labelled(const QRectF& bounds, const QString& text)
    {
        ShapedGraphic* shape = addRectangle(bounds);
        shape->textArea()->setContents(text);
        return shape;
    }
    QAccessibleInterface* accessibleCanvas() const { return QAccessible::queryAccessibleInterface(view); }
    // Accessibility rectangles and hit tests use screen coordinates, so a canvas point goes
    // through widget coordinates to global ones, rounded to whole pixels.
    QPoint onScreen(QPointF canvasPoint) const { return view->mapToGlobal(view->convertToWidget(canvasPoint).toPoint()); }

    ShapedGraphic* alpha = nullptr;
    ShapedGraphic* beta = nullptr;
    Ref<Group> group;
    LineGraphic* line = nullptr;
};

} // namespace

TEST(AccessibleGraphicTest, ACanvasIsAGroupOfItsGraphicsAndAGroupOfItsMembers)
{
    AccessibleCanvas w;
    QAccessibleInterface* canvas = w.accessibleCanvas();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->role(), QAccessible::Grouping);
    // Two and not four: Alpha and Beta are reached through their group and are not listed again by
    // the canvas.
    ASSERT_EQ(canvas->childCount(), 2);
    QAccessibleInterface* front = canvas->child(0);
    QAccessibleInterface* back = canvas->child(1);
    ASSERT_TRUE(front && back);
    EXPECT_EQ(static_cast<AccessibleGraphic*>(front)->graphic(), w.line);
    EXPECT_EQ(static_cast<AccessibleGraphic*>(back)->graphic(), w.group.get());
    EXPECT_EQ(canvas->indexOfChild(back), 1);

    // One row for each element in the tree. Names are compared by their beginning only, values and
    // child counts exactly; the row's name is printed with a failure to tell which element it was.
    struct Expected {
        QAccessibleInterface* element;
        const char* name;
        const char* value;
        int children;
    } const expected[] = {
        {front, "Line", "", 0},
        {back, "Group", "Alpha, Beta", 2},
        {back->child(0), "Rectangle", "Beta", 0},
        {back->child(1), "Rectangle", "Alpha", 0},
    };
    for (const Expected& e : expected) {
        ASSERT_TRUE(e.element) << e.name;
        EXPECT_EQ(e.element->role(), QAccessible::StaticText) << e.name;
        EXPECT_TRUE(e.element->text(QAccessible::Name).startsWith(QString::fromLatin1(e.name)))
            << e.element->text(QAccessible::Name).toStdString();
        EXPECT_EQ(e.element->text(QAccessible::Value), QString::fromLatin1(e.value)) << e.name;
        EXPECT_EQ(e.element->childCount(), e.children) << e.name;
    }
    // Members lead back to their group, top-level graphics to the canvas.
    EXPECT_EQ(back->child(0)->parent(), back);
    EXPECT_EQ(back->parent(), canvas);
    EXPECT_EQ(back->indexOfChild(back->child(1)), 1);
    // The element sits where the graphic is drawn.
    EXPECT_EQ(back->child(1)->rect().topLeft(), w.onScreen(QPointF(40, 40)));
}

// Equality and hash go by the view and the graphic, not by the address of the element: two
// separately built elements for Alpha match, while one for Beta does not.
TEST(AccessibleGraphicTest, ElementsOfOneGraphicAreEqualAndHashAlike)
{
    AccessibleCanvas w;
    const AccessibleGraphic first(w.view, w.alpha);
    const AccessibleGraphic second(w.view, w.alpha);
    const AccessibleGraphic other(w.view, w.beta);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(qHash(first), qHash(second));
    EXPECT_TRUE(first != other);
    // The same graphic paired with another view makes a different element, so the view has to take
    // part in the comparison.
    TrackingWindow elsewhere;
    EXPECT_TRUE(first != AccessibleGraphic(elsewhere.view, w.alpha));
    // The canvas hands out one element per graphic, so the accessibility system sees one object.
    EXPECT_EQ(GraphicViewAccessibility::elementFor(w.view, w.alpha), GraphicViewAccessibility::elementFor(w.view, w.alpha));
    // The element the canvas hands out also equals one built by hand for the same pair.
    EXPECT_TRUE(*GraphicViewAccessibility::elementFor(w.view, w.alpha) == first);
}

TEST(AccessibleGraphicTest, HitTestsFocusAndTheActionFollowTheCanvas)
{
    AccessibleCanvas w;
    QAccessibleInterface* canvas = w.accessibleCanvas();
    // The centre of Beta: 160 + 80 / 2 across and 40 + 60 / 2 down. The check below asks only that
    // some graphic's element is hit, not whether it is the member or its group.
    const QPoint onBeta = w.onScreen(QPointF(200, 70));
    QAccessibleInterface* hit = canvas->childAt(onBeta.x(), onBeta.y());
    ASSERT_TRUE(dynamic_cast<AccessibleGraphic*>(hit));
    // Well below the line at y 300 and clear of the group, so no graphic is hit and the canvas
    // answers with itself.
    const QPoint empty = w.onScreen(QPointF(500, 500));
    EXPECT_EQ(canvas->childAt(empty.x(), empty.y()), canvas);

    // Focus follows the selection: null while nothing is selected, then the element of the
    // selected graphic.
    EXPECT_EQ(canvas->focusChild(), nullptr);
    w.selection()->selectGraphic(w.line);
    QAccessibleInterface* line = canvas->child(0);
    EXPECT_EQ(canvas->focusChild(), line);
    EXPECT_TRUE(line->state().focused);

    // Whatever the action, the graphic ends up selected alone.
    QAccessibleInterface* group = canvas->child(1);
    QAccessibleActionInterface* actions = group->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    EXPECT_FALSE(actions->localizedActionDescription(QAccessibleActionInterface::pressAction()).isEmpty());
    // The line is still selected at this point, so finding the group alone afterwards shows that
    // the action replaces the selection and does not extend it.
    actions->doAction(QStringLiteral("anything"));
    EXPECT_EQ(w.selection()->selectedGraphics(), QList<Graphic*>{w.group.get()});
    EXPECT_TRUE(group->state().focused);
    EXPECT_FALSE(line->state().focused);
}

// An element can outlive its graphic, because a screen reader may hold on to it. It must then
// report itself invalid and give empty text, and the canvas must stop listing it.
TEST(AccessibleGraphicTest, AnElementWhoseGraphicIsGoneIsInvalidAndReplaced)
{
    AccessibleCanvas w;
    // Asking first makes the canvas hold an element for the line, so the removal below has one to
    // drop.
    ASSERT_TRUE(GraphicViewAccessibility::elementFor(w.view, w.line));
    const AccessibleGraphic copy(w.view, w.line);
    w.canvas()->removeGraphic(w.line);
    // The undo stack can keep a removed graphic alive for a later undo; clearing it lets the line
    // really go. The fixture's line pointer must not be used after this.
    w.undo()->removeAllActions();
    QApplication::processEvents();
    EXPECT_FALSE(copy.isValid());
    EXPECT_TRUE(copy.text(QAccessible::Name).isEmpty());
    // The count falls from two to one, and the group moves from index 1 to index 0.
    EXPECT_EQ(w.accessibleCanvas()->childCount(), 1);
    EXPECT_EQ(static_cast<AccessibleGraphic*>(w.accessibleCanvas()->child(0))->graphic(), w.group.get());
}
