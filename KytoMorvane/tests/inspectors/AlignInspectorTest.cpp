// The align pane on shapes of one canvas: which operations are enabled by how many graphics can
// move (a lone locked one being the anchor) and by the to-page switch, the button images and tool
// tips, the 3 × 3 widget's regions and its drags, the read-only document, and a spacing typed but
// not entered that still counts; each operation is one undo step that restores the archive.
#include "PaneFixture.h"

#include "inspectors/AlignInspector.h"
#include "inspectors/AlignmentView.h"
#include "inspectors/UnitTextField.h"

#include "AppKit/ScriptedEventSource.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

namespace {

struct Fixture : PaneFixture<AlignInspector> {
    explicit Fixture(int count) : PaneFixture<AlignInspector>(count, QStringLiteral("test.Align")) { inspectAll(); }
    // The shapes and their canvas, as the window hands them on.
    void inspectAll(int count = -1)
    {
        KIInspectedObjects objects;
        for (qsizetype i = 0; i < (count < 0 ? shapes.size() : count); ++i)
            objects.append(InspectorTestSupport::inspected(shapes[i].get()));
        objects.append(InspectorTestSupport::inspected(canvas()));
        pane->inspectObjects(objects);
        settle();
        if (undo()) // a read-only document keeps none
            undo()->removeAllActions();
    }
    void setToPage(bool on)
    {
        QCheckBox* box = pane->toPageButton();
        if ((box->checkState() == Qt::Checked) != on)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        settle();
    }
    struct Enabled {
        bool align, make, distribute;
    };
    Enabled enabled() const
    {
        return {pane->alignRowButton()->isEnabled() && pane->alignColumnButton()->isEnabled(),
                pane->makeRowButton()->isEnabled() && pane->makeColumnButton()->isEnabled(),
                pane->distributeRowButton()->isEnabled() && pane->distributeColumnButton()->isEnabled()};
    }
};

// Counts the widget's choices.
struct Choices : AlignmentViewTarget {
    void setRowAlignment(int row, int column) override { made.append({row, column}); }
    QList<QPair<int, int>> made;
};

void track(AlignmentView& view, QPointF down, std::initializer_list<QPointF> drags)
{
    ScriptedEventSource source;
    QPointF last = down;
    for (QPointF at : drags) {
        last = at;
        source.addEvent(Event::mouse(EventType::LeftMouseDragged, at));
    }
    source.addEvent(Event::mouse(EventType::LeftMouseUp, last));
    view.trackMouse(Event::mouse(EventType::LeftMouseDown, down), source);
}

} // namespace

TEST(AlignInspector, ALoneLockedGraphicIsTheAnchorAndTheSwitchLetsOneGraphicAlignToTheCanvas)
{
    Fixture f(3);
    f.shapes[1]->setIsLocked(true);
    f.inspectAll(2);
    Fixture::Enabled e = f.enabled();
    EXPECT_TRUE(e.align);
    EXPECT_TRUE(e.make);
    EXPECT_FALSE(e.distribute);
    // With the switch on the canvas is the anchor, and the locked graphic no longer counts.
    f.setToPage(true);
    e = f.enabled();
    EXPECT_TRUE(e.align);
    EXPECT_FALSE(e.make);
    EXPECT_TRUE(e.distribute);

    f.shapes[1]->setIsLocked(false);
    f.setToPage(false);
    f.inspectAll(3);
    EXPECT_TRUE(f.enabled().distribute);

    f.canvas()->setColumnAlignment(0);
    f.inspectAll(1);
    f.setToPage(true);
    e = f.enabled();
    EXPECT_TRUE(e.align);
    EXPECT_FALSE(e.make);
    EXPECT_TRUE(e.distribute);
    EXPECT_EQ(AlignInspector::imageNameOfButton(f.pane->alignColumnButton()), QStringLiteral("AlignPageColumnLeft"));
    EXPECT_EQ(f.pane->alignColumnButton()->toolTip(), QStringLiteral("Align to the left of the canvas"));
    EXPECT_EQ(AlignInspector::imageNameOfButton(f.pane->distributeRowButton()), QStringLiteral("DistributePageRow"));
    f.setToPage(false);
    EXPECT_EQ(AlignInspector::imageNameOfButton(f.pane->alignColumnButton()), QStringLiteral("AlignColumnLeft"));
    EXPECT_EQ(f.pane->alignColumnButton()->toolTip(), QStringLiteral("Align left edges"));
}

TEST(AlignInspector, TheWidgetsRegionsCountBothQuarterLimitsAsCentre)
{
    AlignmentView view;
    const qreal w = view.width();
    const QPointF c = view.center();
    const struct {
        QPointF at;
        int column, row;
    } cases[] = {
        {c, 1, 1},
        {c + QPointF(0.25 * w, -0.25 * w), 1, 1},
        {c + QPointF(-0.25 * w, 0.25 * w), 1, 1},
        {c + QPointF(0.25 * w + 0.01, -0.25 * w - 0.01), 2, 0},
        {c + QPointF(-0.25 * w - 0.01, 0.25 * w + 0.01), 0, 2},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(view.horizontalAlignmentForPoint(k.at), k.column) << k.at.x();
        EXPECT_EQ(view.verticalAlignmentForPoint(k.at), k.row) << k.at.y();
    }

    // A drag tells of each region change once, not of every move inside a region.
    Choices choices;
    view.setTarget(&choices);
    view.setRowAlignment(1, 1);
    track(view, c + QPointF(1, 1), {c + QPointF(2, 3), c + QPointF(0.4 * w, 0), c + QPointF(0.45 * w, 2), c + QPointF(0.45 * w, 0.4 * w)});
    const QList<QPair<int, int>> expected = {{1, 2}, {2, 2}};
    EXPECT_EQ(choices.made, expected);
}

TEST(AlignInspector, APressInTheWidgetStoresTheAlignmentsOnTheCanvasAsOneStep)
{
    Fixture f(2);
    AlignmentView* view = f.pane->alignmentView();
    f.canvas()->setRowAlignment(1);
    f.canvas()->setColumnAlignment(1);
    f.undo()->removeAllActions();
    f.settle();
    const QByteArray before = f.archive();
    // The press runs the widget's tracking loop; the release comes from within it.
    const QPoint topRight(view->width() - 4, 4);
    QTimer::singleShot(0, view, [view, topRight] { QTest::mouseRelease(view, Qt::LeftButton, {}, topRight); });
    QTest::mousePress(view, Qt::LeftButton, {}, topRight);
    f.settle();
    EXPECT_EQ(f.canvas()->rowAlignment(), 0);
    EXPECT_EQ(f.canvas()->columnAlignment(), 2);
    EXPECT_EQ(AlignInspector::imageNameOfButton(f.pane->alignColumnButton()), QStringLiteral("AlignColumnRight"));
    EXPECT_EQ(AlignInspector::imageNameOfButton(f.pane->alignRowButton()), QStringLiteral("AlignRowTop"));
    EXPECT_EQ(view->imageNameForSpot(0, 2).left(12), QStringLiteral("AlignWidgetH"));
    EXPECT_EQ(view->imageNameForSpot(1, 1), QStringLiteral("AlignWidgetD"));
    f.undo()->undo();
    f.settle();
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(QString::fromUtf8(f.archive()), QString::fromUtf8(before));
}

TEST(AlignInspector, ASpacingTypedButNotEnteredIsWrittenAndUsedByMakeColumn)
{
    Fixture f(3);
    f.shapes[0]->setBounds(QRectF(10, 10, 40, 30));
    f.shapes[1]->setBounds(QRectF(90, 100, 40, 30));
    f.shapes[2]->setBounds(QRectF(30, 200, 40, 30));
    f.settle();
    f.undo()->removeAllActions();
    const QByteArray before = f.archive();
    UnitTextField* rowSpacing = f.pane->rowSpacingField();
    rowSpacing->setFocus();
    rowSpacing->selectAll();
    QTest::keyClicks(rowSpacing, QStringLiteral("12"));
    QTest::mouseClick(f.pane->makeColumnButton(), Qt::LeftButton);
    f.settle();
    EXPECT_FLOAT_EQ(f.canvas()->rowSpacing(), 12);
    // Left edges (column alignment 0) against the first, 12 points apart from top to bottom.
    EXPECT_EQ(f.shapes[0]->bounds(), QRectF(10, 10, 40, 30));
    EXPECT_EQ(f.shapes[1]->bounds(), QRectF(10, 52, 40, 30));
    EXPECT_EQ(f.shapes[2]->bounds(), QRectF(10, 94, 40, 30));
    f.expectOneStep("Align Column", before);

    // Nothing or less is no spacing.
    rowSpacing->setStringValue(QStringLiteral("-5"));
    f.pane->rowSpacingFieldAction();
    EXPECT_FLOAT_EQ(f.canvas()->rowSpacing(), 12);
}

TEST(AlignInspector, AReadOnlyDocumentDisablesEveryControlAndEmptiesTheFields)
{
    Fixture f(3);
    EXPECT_FALSE(f.pane->columnSpacingField()->text().isEmpty());
    f.document->setReadOnly(true);
    f.inspectAll();
    for (QWidget* control : std::initializer_list<QWidget*>{
             f.pane->alignmentView(), f.pane->columnSpacingField(), f.pane->rowSpacingField(), f.pane->toPageButton(), f.pane->alignRowButton(),
             f.pane->alignColumnButton(), f.pane->makeRowButton(), f.pane->makeColumnButton(), f.pane->distributeRowButton(),
             f.pane->distributeColumnButton()})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_TRUE(f.pane->columnSpacingField()->text().isEmpty());
    EXPECT_TRUE(f.pane->rowSpacingField()->text().isEmpty());
    // The widget's choice reaches no canvas.
    f.pane->setRowAlignment(2, 2);
    EXPECT_NE(f.canvas()->rowAlignment(), 2);
}
