// The layout pane on a canvas of shapes and lines: the engine cells and pages (only the five
// known engines), lengths kept in inches and shown in points, separations and overlap, the own
// length of lines shown mixed by order, layouts started by automatic layout and by the button by
// target, the read-only document, and the busy indicator driven by a test clock; the settings'
// changes are single undo steps that restore the archive.
#include "PaneFixture.h"

#include "inspectors/LayoutInspector.h"
#include "inspectors/UnitTextField.h"

#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"
#include "graphics/Connection.h"
#include "lines/LineGraphic.h"

#include <QDeadlineTimer>

namespace {

constexpr int kRunLimitMs = 30000; // a layout of a few shapes by the real program

struct Fixture : PaneFixture<LayoutInspector> {
    explicit Fixture(int count = 3) : PaneFixture<LayoutInspector>(count, QStringLiteral("test.Layout"))
    {
        canvas()->setCanvasSize(QSizeF(800, 800));
        LayoutManager::setClock([this] { return clock; });
        inspectAll();
    }
    ~Fixture()
    {
        for (LayoutManager* running = LayoutManager::isStillLayingOutModel(canvas()); running;
             running = LayoutManager::isStillLayingOutModel(canvas()))
            running->cancelLayout();
        LayoutManager::setClock({});
    }
    void inspectAll(const QList<Graphic*>& graphics = {})
    {
        KIInspectedObjects objects;
        for (Graphic* graphic : graphics)
            objects.append(InspectorTestSupport::inspected(graphic));
        if (graphics.isEmpty())
            for (const Ref<ShapedGraphic>& shape : shapes)
                objects.append(InspectorTestSupport::inspected(shape.get()));
        objects.append(InspectorTestSupport::inspected(canvas()));
        pane->inspectObjects(objects);
        settle();
        if (undo())
            undo()->removeAllActions();
    }
    // A line from one shape to another: only attached lines count as lines for layouts.
    LineGraphic* connect(int tail, int head)
    {
        Ref<LineGraphic> line = Graphic::create<LineGraphic>();
        const QPointF from = shapes[tail]->bounds().center();
        const QPointF to = shapes[head]->bounds().center();
        line->addPoint(from);
        line->addPoint(to);
        canvas()->insertGraphic(line, 0, nullptr);
        line->setTail(shapes[tail]->newConnectionAtPoint(from, 0));
        line->setHead(shapes[head]->newConnectionAtPoint(to, 0));
        settle();
        undo()->removeAllActions();
        return line.get();
    }
    LayoutInfo* info() const { return canvas()->layoutInfo(); }
    static void click(KMTagMatrix* matrix, int tag)
    {
        QTest::mouseClick(matrix, Qt::LeftButton, {}, matrix->cellFrameWithTag(tag).center());
        settle();
    }
    // The run that has gone on for more than a second by the test clock.
    LayoutManager* runningLayout()
    {
        clock += 2;
        return LayoutManager::isStillLayingOutModel(canvas());
    }
    // The program answers and the run ends, as the main loop delivers it.
    static void finish(LayoutManager* running)
    {
        // The run lets go of itself when its answer is applied.
        const Ref<LayoutManager> run(running);
        ASSERT_NE(running, nullptr);
        const QDeadlineTimer limit(kRunLimitMs);
        while (run->isRunning() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
    }

    double clock = 1000;
};

} // namespace

TEST(LayoutInspector, OnlyTheFiveKnownEnginesHaveACellAndAPage)
{
    Fixture f;
    const struct {
        const char* engine;
        int cell;
        const char* tab;
    } cases[] = {{"dot", 0, "1"}, {"neato", 1, "2"}, {"fdp", 3, "4"}, {"twopi", 4, "5"}, {"sfdp", -1, "6"}, {"", 0, "1"}};
    for (const auto& k : cases) {
        f.info()->setLayoutEngine(QString::fromLatin1(k.engine));
        f.pane->setNeedsUpdate();
        f.settle();
        EXPECT_EQ(f.pane->graphvizEngineMatrix()->selectedTag(), k.cell) << k.engine;
        EXPECT_EQ(f.pane->selectedTabIdentifier(), QString::fromLatin1(k.tab)) << k.engine;
    }
    EXPECT_EQ(LayoutInspector::tagForEngine(QStringLiteral("circo")), 2);

    // No name stored is the hierarchical engine (the canvas's layout type); choosing a cell
    // stores its engine.
    f.undo()->removeAllActions();
    const QByteArray before = f.archive();
    Fixture::click(f.pane->graphvizEngineMatrix(), 2);
    EXPECT_EQ(f.info()->layoutEngine(), QStringLiteral("circo"));
    EXPECT_EQ(f.pane->selectedTabIdentifier(), QStringLiteral("3"));
    f.settle();
    f.undo()->undo();
    f.settle();
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(QString::fromUtf8(f.archive()), QString::fromUtf8(before));
}

TEST(LayoutInspector, AFreshCanvasShowsItsLengthsInPointsAndNoSeparationWhileOverlapIsOn)
{
    Fixture f;
    LayoutInspector& pane = *f.pane;
    EXPECT_FLOAT_EQ(pane.dotRankSep()->floatValue(), 36);
    EXPECT_FLOAT_EQ(pane.dotNodeSep()->floatValue(), 18);
    EXPECT_EQ(pane.neatoLineLength()->value(), 144);
    for (QSlider* separation : {pane.neatoSeparationSlider(), pane.circoSeparationSlider(), pane.twopiSeparationSlider()})
        EXPECT_EQ(separation->value(), 0);
    EXPECT_EQ(pane.neatoModelMatrix()->selectedTag(), 0) << "shortpath when never set";
    EXPECT_EQ(pane.circoMinDistSlider()->maximum(), 108);

    // Overlap off shows the stored separation; moving the slider to 0 turns overlap on again, as
    // one undo step.
    f.info()->setLayoutEngine(QStringLiteral("neato"));
    f.pane->setNeedsUpdate();
    f.settle();
    QTest::mouseClick(pane.neatoOverlapCheckbox(), Qt::LeftButton, {}, QPoint(8, pane.neatoOverlapCheckbox()->height() / 2));
    f.settle();
    EXPECT_FALSE(f.info()->valueForKey(QStringLiteral("neatoOverlap")).toBool());
    EXPECT_EQ(pane.neatoSeparationSlider()->value(), 10) << "0.1 of the separation";
    f.undo()->removeAllActions();
    const QByteArray before = f.archive();
    pane.neatoSeparationSlider()->setFocus();
    QTest::keyClick(pane.neatoSeparationSlider(), Qt::Key_Home);
    f.settle();
    EXPECT_TRUE(f.info()->valueForKey(QStringLiteral("neatoOverlap")).toBool());
    EXPECT_EQ(pane.neatoSeparationSlider()->value(), 0);
    EXPECT_TRUE(pane.neatoOverlapCheckbox()->isChecked());
    f.undo()->undo();
    f.settle();
    EXPECT_FALSE(f.undo()->canUndo()) << "separation and overlap are one step";
    EXPECT_EQ(QString::fromUtf8(f.archive()), QString::fromUtf8(before));

    // A typed rank separation is stored in inches.
    Fixture::type(pane.dotRankSep(), QStringLiteral("54"));
    EXPECT_DOUBLE_EQ(f.info()->valueForKey(QStringLiteral("dotRankSep")).toDouble(), 0.75);
}

TEST(LayoutInspector, TheOwnLengthBoxIsMixedOnlyWhenTheFirstLineHasNone)
{
    Fixture f;
    LineGraphic* plain = f.connect(0, 1);
    LineGraphic* own = f.connect(1, 2);
    own->setLineLength(1.5);
    f.inspectAll({plain, own});
    QCheckBox* box = f.pane->neatoDefaultLineLengthCheckbox();
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(f.pane->neatoIndividualLineLength()->isEnabled());

    f.inspectAll({own, plain});
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(f.pane->neatoIndividualLineLength()->value(), 108);
    EXPECT_EQ(f.pane->neatoLineWeightSlider()->value(), 1);

    // Off takes both lines' own lengths away, in one step.
    const QByteArray before = f.archive();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    f.settle();
    EXPECT_FALSE(own->lineLength().isValid());
    EXPECT_FALSE(plain->lineLength().isValid());
    EXPECT_FALSE(f.pane->neatoIndividualLineLength()->isEnabled());
    f.undo()->undo();
    f.settle();
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(QString::fromUtf8(f.archive()), QString::fromUtf8(before));

    // Shapes alone: no line controls.
    f.inspectAll();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(f.pane->neatoLineWeightSlider()->isEnabled());
}

TEST(LayoutInspector, AutomaticLayoutLaysOutTheWholeCanvasAndTheButtonLaysOutTheTarget)
{
    Fixture f;
    f.info()->setLayoutTarget(2);
    f.inspectAll({f.shapes[0].get(), f.shapes[1].get()});

    // The button with target 2: the selection only, within its own bounds.
    QTest::mouseClick(f.pane->layoutButton(), Qt::LeftButton);
    LayoutManager* run = f.runningLayout();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->graphics().size(), 2);
    EXPECT_TRUE(run->usingGraphicBounds());
    Fixture::finish(run);

    // Automatic layout on: an engine change lays out everything within the canvas.
    QCheckBox* automatic = f.pane->autoLayoutButton();
    QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(8, automatic->height() / 2));
    EXPECT_EQ(f.info()->autoLayout(), 2);
    Fixture::finish(f.runningLayout());
    Fixture::click(f.pane->graphvizEngineMatrix(), 1);
    run = f.runningLayout();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->graphics().size(), f.canvas()->graphics().size());
    EXPECT_FALSE(run->usingGraphicBounds());
    Fixture::finish(run);
    EXPECT_EQ(f.info()->layoutEngine(), QStringLiteral("neato"));
}

TEST(LayoutInspector, TheBusyIndicatorShowsAfterASecondOfARunAndHidesAtItsEnd)
{
    Fixture f;
    QProgressBar* indicator = f.pane->progressIndicator();
    EXPECT_TRUE(indicator->isHidden());
    QTest::mouseClick(f.pane->layoutButton(), Qt::LeftButton);
    // Within the first second the run is not yet shown.
    f.pane->updateProgressButton();
    EXPECT_TRUE(indicator->isHidden());
    LayoutManager* run = f.runningLayout();
    ASSERT_NE(run, nullptr);
    LayoutManager::delayedQueueTest(run);
    EXPECT_FALSE(indicator->isHidden());
    Fixture::finish(run);
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Layout")));
}

TEST(LayoutInspector, AReadOnlyDocumentDimsThePaneAndItsControlsHearOfTheChangeOnce)
{
    Fixture f;
    int heard = 0;
    f.pane->observeEnableControls([&heard](bool) { ++heard; });
    EXPECT_TRUE(f.pane->enableControls());
    EXPECT_EQ(f.pane->shouldBeDimmed(), false);
    f.pane->setNeedsUpdate();
    f.settle();
    EXPECT_EQ(heard, 0) << "no change, no notice";

    f.document->setReadOnly(true);
    f.inspectAll();
    EXPECT_EQ(f.pane->shouldBeDimmed(), true);
    EXPECT_FALSE(f.pane->enableControls());
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(f.pane->autoLayoutButton()->isEnabled());
    EXPECT_FALSE(f.pane->graphvizEngineMatrix()->isEnabled());
    EXPECT_FALSE(f.pane->dotRankSep()->isEnabled());
    EXPECT_EQ(f.pane->selectedTabIdentifier(), QStringLiteral("6"));
    f.pane->layoutGraph();
    EXPECT_EQ(LayoutManager::activeLayoutCount(), 0);
}

TEST(LayoutInspector, RanksShowByShapeAndTheSameRankCellNeedsTwoShapes)
{
    Fixture f;
    f.inspectAll({f.shapes[0].get()});
    EXPECT_FALSE(f.pane->rankMatrix()->isCellEnabled(3));
    EXPECT_EQ(f.pane->rankMatrix()->selectedTag(), 0);

    f.inspectAll({f.shapes[0].get(), f.shapes[1].get()});
    EXPECT_TRUE(f.pane->rankMatrix()->isCellEnabled(3));
    const QByteArray before = f.archive();
    Fixture::click(f.pane->rankMatrix(), 3);
    EXPECT_EQ(f.pane->rankMatrix()->selectedTag(), 3);
    EXPECT_EQ(f.info()->rankForGraphic(f.shapes[0].get()), 0);
    f.undo()->undo();
    f.settle();
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(QString::fromUtf8(f.archive()), QString::fromUtf8(before));

    f.info()->makeGraphicsMinRank({f.shapes[0].get()});
    f.pane->setNeedsUpdate();
    f.settle();
    EXPECT_EQ(f.pane->rankMatrix()->selectedTag(), -1) << "first rank beside unconstrained";
}
