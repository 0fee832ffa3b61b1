// Layout runs through a Graphviz program: the plain answer read and applied (centring, moves,
// curved lines), the program's failures reported with the canvas unchanged, cancelled runs never
// applied and never leaving a child process, the status notices, and a real "dot" run.
#include "LineTestSupport.h"

#include "layout/GraphvizPlainOutput.h"
#include "layout/LMGraphviz.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutDisplay.h"
#include "layout/LayoutManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <limits>
#include <stdexcept>

using namespace LineTest;

namespace {

// A stand-in layout program: a shell script named after the engine that answers with fixed text.
class FakeProgram {
public:
    // The script lies in a temporary directory of its own, and the engine is told to look for
    // programs there. That directory is a setting of the whole process, so only one FakeProgram
    // should be alive at a time. The file is closed before it can be run, since a system may
    // refuse to execute a file still open for writing.
    explicit FakeProgram(const QByteArray& body, const QString& engine = QStringLiteral("dot"))
    {
        QFile script(m_dir.filePath(engine));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n" + body);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LMGraphviz::setProgramDirectory(m_dir.path());
    }
    // A program that reads its input and prints answer.
    static QByteArray answering(const QByteArray& answer)
    {
        // Input is drained first so that the engine can write its whole graph without meeting a
        // closed pipe. The quoted EOF keeps the shell from expanding anything in the answer. The
        // answer has to end with a line break, or the closing EOF would join its last line and not
        // be recognised.
        return "cat > /dev/null\ncat <<'EOF'\n" + answer + "EOF\n";
    }
    // Puts the program directory back to empty, so that later tests such as the real dot run do
    // not look in a directory that is about to be deleted.
    ~FakeProgram() { LMGraphviz::setProgramDirectory(QString()); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Runs the main loop until the engine's program has answered (or a generous limit passes, so
// that a broken program fails the test instead of hanging it).
void waitForRun(const LayoutManager& engine)
{
    const QDeadlineTimer limit(30000);
    // Each wait ends after at most 50 ms, so the limit is looked at even when no event arrives.
    while (engine.isRunning() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // processEvents does not deliver deferred deletions when called outside a running event loop,
    // so objects released with deleteLater are deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool processExists(qint64 pid)
{
    // Signal 0 sends nothing and only asks whether the process can be reached. Any error but
    // ESRCH, such as a missing permission, still means that it exists. Ids of 0 or less are kept
    // out because kill takes them as process groups. A child that has ended but was not yet waited
    // for still counts as existing.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

struct RunCanvas : LineCanvas {
    // The centre of this canvas is (288, 360); the expected positions below are worked out from
    // it.
    RunCanvas() { canvas->setCanvasSize(QSizeF(576, 720)); }
    OutlineGraphic* node(const QRectF& bounds, qint32 id)
    {
        Ref<OutlineGraphic> g = shape(bounds);
        g->setUniqueID(id);
        return add(g);
    }
    LineGraphic* connect(Graphic* from, Graphic* to, qint32 type = LineStyleElement::StraightLine)
    {
        LineGraphic* l = add(line({from->bounds().center(), to->bounds().center()}, type));
        attachTail(l, from);
        attachHead(l, to);
        return l;
    }
    // Asks for a new engine, starts it and keeps layout's result in started, so tests can tell a
    // refused launch from a run that failed later. With wait false it returns while the program is
    // still running, and the test must finish or cancel the run itself.
    Ref<LayoutManager> run(KMError* error = nullptr, bool wait = true)
    {
        Ref<LayoutManager> engine = LayoutManager::layoutManagerForModel(canvas.get());
        started = engine->layout(error);
        if (wait)
            waitForRun(*engine);
        return engine;
    }
    bool started = false;
};

} // namespace

TEST(GraphvizPlainOutput, ReadsBothSpacingsAndRejectsShortLines)
{
    // Two spaces follow the node's name here and one in the next text; both must give the same
    // fields. The quoted blank label later in the line must not disturb the position read before
    // it.
    const std::optional<GraphvizPlainOutput> doubled =
        GraphvizPlainOutput::parse("graph 1 3 2\nnode n7  1.5 0.5 1 0.5 \" \" solid box black lightgrey\nstop\n", nullptr);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->width, 3);
    EXPECT_EQ(doubled->height, 2);
    ASSERT_EQ(doubled->entries.size(), 1);
    EXPECT_EQ(doubled->entries[0].uniqueID, 7);
    EXPECT_EQ(doubled->entries[0].center, QPointF(1.5, 0.5));

    const std::optional<GraphvizPlainOutput> single =
        GraphvizPlainOutput::parse("graph 1 3 2\nnode n7 1.5 0.5 1 0.5\nedge n7 n8 4 0 0 1 0 2 0 3 0 e12 1 1 solid black\n", nullptr);
    ASSERT_TRUE(single);
    ASSERT_EQ(single->entries.size(), 2);
    EXPECT_EQ(single->entries[0].center, QPointF(1.5, 0.5));
    // An edge is known by its label e12, not by the nodes at its ends. The 4 before the
    // coordinates announces four points, so eight numbers follow before the label.
    EXPECT_EQ(single->entries[1].uniqueID, 12);
    EXPECT_EQ(single->entries[1].points.size(), 4);

    // Empty text is a valid answer without entries, not an error; a run whose program prints
    // nothing relies on this.
    EXPECT_TRUE(GraphvizPlainOutput::parse({}, nullptr));
    const char* malformed[] = {
        "graph 1 2\n",                            // no height
        "graph 1 x 2\n",                          // not a number
        "graph 1 3 2\nedge n1 n2 9 0 0 1 1\n",    // fewer points than announced
        "graph 1 3 2\nedge n1 n2 -1 e4\n",        // a negative count
        "graph 1 3 2\nedge n1 n2 99999999999 \n", // a count beyond every limit
        "graph 1 3 2\nnode n1\n",                 // a node without position
        "graph 1 3 2\nnode n1  nan 1\n",          // not finite
        "graph 1 3 2\nnode n1  1e300 1\n",        // beyond the coordinate limit
        "graph 1 3 2\nnode n1  1.5x 1\n",         // a number followed by more
        "graph 1 3 2\nnode n1  0x10 1\n",         // hexadecimal
        "graph 1 3 2\nedge n1 n2 1x 0 0 e4\n",    // a count followed by more
    };
    for (const char* text : malformed) {
        QString error;
        // Every text must be refused as a whole and leave a message, even where its graph line is
        // sound.
        EXPECT_FALSE(GraphvizPlainOutput::parse(text, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(GraphvizPlainOutput, ReadsEitherLineBreakSignedAndExponentNumbersAndALastLineWithoutBreak)
{
    // Also ends right after the edge's label, without style fields and without a stop line.
    const std::optional<GraphvizPlainOutput> output =
        GraphvizPlainOutput::parse("graph 1 3 2\r\nnode n7 1.5e0 +0.5 1 0.5\r\nedge n7 n8 1 2.25 -1E-1 e12", nullptr);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->height, 2);
    ASSERT_EQ(output->entries.size(), 2);
    EXPECT_EQ(output->entries[0].uniqueID, 7);
    EXPECT_EQ(output->entries[0].center, QPointF(1.5, 0.5));
    EXPECT_EQ(output->entries[1].uniqueID, 12);
    // The count of 1 takes one pair, 2.25 and -1E-1, so the field after it is the label.
    EXPECT_EQ(output->entries[1].points, QList<QPointF>{QPointF(2.25, -0.1)});
}

TEST(GraphvizResults, TheAnswerIsCentredOnTheCanvasAndNodesMoveToTheirCentres)
{
    RunCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 72, 36), 1);
    FakeProgram program(FakeProgram::answering("graph 1 3 2\nnode n1  1.5 0.5 1 0.5\nstop\n"));
    KMError error;
    const Ref<LayoutManager> engine = f.run(&error);
    ASSERT_TRUE(f.started) << qPrintable(error.displayString());
    EXPECT_TRUE(engine->lastError().isNull()) << qPrintable(engine->lastError().displayString());
    // The graph of 3 by 2 inches is 216 by 144 points. Centred on 576 by 720 its corner lies at
    // ((576 - 216) / 2, (720 - 144) / 2) = (180, 288).
    EXPECT_EQ(engine->graphBounds().topLeft(), QPointF(180, 288));
    // Graphviz measures y from the bottom, so the node at (1.5, 0.5) inches lies 1.5 * 72 = 108
    // points from the left and (2 - 0.5) * 72 = 108 points from the top of the graph.
    EXPECT_EQ(a->bounds().center(), QPointF(180 + 108, 288 + 108));
    // The undo registered before the run brings the shape back.
    f.undo()->undo();
    EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));
}

namespace {
// A window showing the canvas that fails on its first redraw, midway through the animation.
class FailingLayoutDisplay : public LayoutDisplay {
public:
    bool isShowingModel(const KMModel*) const override { return true; }
    // Throws out of the middle of applying the answer, after shapes have begun to move, which is
    // when undo registration and the batching of changes have to be restored.
    void displayNow() override { throw std::runtime_error("drawing failed"); }
    void layoutDidFinish() override {}
};
FailingLayoutDisplay failingLayoutDisplay;
// The finder is a plain function and cannot capture a test's local object, so the display it
// returns is a file-level one.
LayoutDisplay* findFailingLayoutDisplay(KMModel*)
{
    return &failingLayoutDisplay;
}
} // namespace

TEST(GraphvizResults, AFailureWhileApplyingEndsTheRunWithUndoBackOn)
{
    RunCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 72, 36), 1);
    OutlineGraphic* b = f.node(QRectF(200, 0, 72, 36), 2);
    LineGraphic* ab = f.connect(a, b, LineStyleElement::CurvedLine);
    f.settle();
    // Taken before the run, because the line's points too must come back with one undo.
    const QList<QPointF> points = ab->pointArray().points();
    FakeProgram program(FakeProgram::answering(QStringLiteral("graph 1 3 2\nnode n1  0.5 1.5 1 0.5\nnode n2  2.5 0.5 1 0.5\n"
                                                              "edge n1 n2 4 0.5 1.5 1 1 2 1 2.5 0.5 e%1 solid black\nstop\n")
                                                   .arg(ab->uniqueID())
                                                   .toUtf8()));
    LayoutDisplay::setFinder(&findFailingLayoutDisplay);
    CanvasTest::NotificationRecorder recorder({KMModelLayoutStatusChangeNotification});
    const Ref<LayoutManager> engine = f.run();
    // Reset before the first ASSERT, which would leave the test at once and keep the failing
    // display in place for the tests after it.
    LayoutDisplay::setFinder(nullptr);
    ASSERT_TRUE(f.started);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(LayoutManager::activeLayoutCount(), 0);
    EXPECT_EQ(recorder.count(KMModelLayoutStatusChangeNotification, f.canvas.get()), 1);
    EXPECT_FALSE(engine->lastError().isNull());
    // Registration left off would silently drop every later undo of the document, and an open
    // batch would hold back its change notices.
    EXPECT_TRUE(f.undo()->isUndoRegistrationEnabled());
    EXPECT_FALSE(f.canvas->isAccumlatingGraphicChanges());
    EXPECT_NE(a->bounds(), QRectF(0, 0, 72, 36)); // the first step had moved it
    f.undo()->undo();
    // A single undo must take back the half-finished animation for both shapes and the line.
    EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));
    EXPECT_EQ(b->bounds(), QRectF(200, 0, 72, 36));
    EXPECT_EQ(ab->pointArray().points(), points);
}

TEST(GraphvizResults, LockedShapesDoNotMove)
{
    RunCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 72, 36), 1);
    a->setIsLocked(true);
    f.canvas->layoutInfo()->setLayoutEngine("neato");
    // The answer gives the locked shape a new centre all the same, so it is the applying step that
    // has to leave it alone.
    FakeProgram program(FakeProgram::answering("graph 1 3 2\nnode n1  1.5 0.5 1 0.5\nstop\n"), "neato");
    f.run();
    EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));
}

TEST(GraphvizResults, CurvedLinesGetPointsByTheirSplinesLength)
{
    struct Case {
        // Lengths are in points while the program's answer is in inches, hence the division by 72
        // below.
        qreal length; // points
        int interiorPoints;
    };
    for (const Case c : {Case{250, 2}, Case{1200, 9}, Case{90, 0}}) {
        RunCanvas f;
        OutlineGraphic* a = f.node(QRectF(0, 0, 40, 20), 1);
        OutlineGraphic* b = f.node(QRectF(300, 0, 40, 20), 2);
        LineGraphic* l = f.connect(a, b, LineStyleElement::CurvedLine);
        const qreal inches = c.length / 72;
        // The four control points lie evenly spaced on a horizontal line, so the curve's length is
        // simply its last x. For 250 points that is 250 / 72, about 3.47 inches.
        const QByteArray edge = QStringLiteral("edge n1 n2 4 0 1 %1 1 %2 1 %3 1 e%4 1 1 solid black\n")
                                    .arg(inches / 3).arg(2 * inches / 3).arg(inches).arg(l->uniqueID()).toUtf8();
        FakeProgram program(FakeProgram::answering("graph 1 20 20\n" + edge + "stop\n"));
        f.run();
        // The two end points are not counted: they belong to the line whatever its length, and a
        // short spline of 90 points adds none between them.
        EXPECT_EQ(l->pointCount() - 2, c.interiorPoints) << c.length;
    }
}

TEST(GraphvizResults, AMalformedAnswerChangesNothingAndIsReported)
{
    RunCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 72, 36), 1);
    // The node line is sound, but the edge after it announces 40 points and gives one. The whole
    // answer must be read before anything is applied, or the shape would already have moved.
    FakeProgram program(FakeProgram::answering("graph 1 3 2\nnode n1  1.5 0.5 1 0.5\nedge n1 n1 40 1 1\n"));
    CanvasTest::NotificationRecorder recorder({KMModelLayoutStatusChangeNotification});
    const Ref<LayoutManager> engine = f.run();
    EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));
    EXPECT_FALSE(engine->lastError().isNull());
    EXPECT_TRUE(engine->lastError().localizedFailureReason().contains("edge line")) << qPrintable(engine->lastError().displayString());
    EXPECT_EQ(recorder.count(KMModelLayoutStatusChangeNotification, f.canvas.get()), 1);
    EXPECT_EQ(LayoutManager::activeLayoutCount(), 0);
    EXPECT_TRUE(f.undo()->isUndoRegistrationEnabled());
}

TEST(GraphvizResults, AFailingOrMissingProgramIsAClearError)
{
    RunCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 72, 36), 1);
    {
        // What the program writes to its error output must reach the user as the reason, together
        // with the failure shown by the exit status.
        FakeProgram program("cat > /dev/null\necho 'syntax error in line 3' >&2\nexit 1\n");
        const Ref<LayoutManager> engine = f.run();
        EXPECT_TRUE(engine->lastError().localizedFailureReason().contains("syntax error in line 3"))
            << qPrintable(engine->lastError().displayString());
        EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));
    }
    {
        FakeProgram program("exit 0\n", QStringLiteral("neato")); // the directory holds no "dot"
        // Emptied so that canUndo below speaks of this run alone, which was refused before launch
        // and may not leave a step behind.
        f.undo()->removeAllActions();
        KMError error;
        f.run(&error);
        EXPECT_FALSE(f.started);
        EXPECT_TRUE(error.localizedFailureReason().contains("could not be found")) << qPrintable(error.displayString());
        EXPECT_FALSE(f.undo()->canUndo());
        EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));
    }
    {
        f.canvas->layoutInfo()->setLayoutType(7); // names no engine
        KMError error;
        f.run(&error);
        EXPECT_FALSE(f.started);
        EXPECT_FALSE(error.isNull());
    }
}

namespace {
// A window that records the failures it is told of.
class FailureRecordingDisplay : public LayoutDisplay {
public:
    // Says it shows no model, yet it must still be told of a failure.
    bool isShowingModel(const KMModel*) const override { return false; }
    void displayNow() override {}
    void layoutDidFinish() override {}
    void layoutDidFail(const KMError& error) override { failures.append(error); }
    QList<KMError> failures;
};
// Set for the time of one run, so that the finder can reach a display living on the test's stack.
FailureRecordingDisplay* failureRecordingDisplay = nullptr;
LayoutDisplay* findFailureRecordingDisplay(KMModel*)
{
    return failureRecordingDisplay;
}
} // namespace

TEST(GraphvizResults, ARunThatFailsAfterLaunchTellsTheWindowAndLeavesNoUndoStep)
{
    struct Case {
        const char* name;
        QByteArray program;
        const char* reason;
    };
    const Case cases[] = {
        {"program fails", "cat > /dev/null\necho 'bad separation' >&2\nexit 1\n", "bad separation"},
        {"malformed answer", FakeProgram::answering("graph 1 3 2\nnode n1  1.5 0.5 1 0.5\nedge n1 n1 40 1 1\n"), "edge line"},
    };
    for (const Case& c : cases) {
        RunCanvas f;
        OutlineGraphic* a = f.node(QRectF(0, 0, 72, 36), 1);
        f.settle();
        FakeProgram program(c.program);
        FailureRecordingDisplay display;
        failureRecordingDisplay = &display;
        LayoutDisplay::setFinder(&findFailureRecordingDisplay);
        Ref<LayoutManager> engine;
        {
            // The undo step closes before the waiting begins, so the failure arrives when the step
            // that held the launch is already complete. The run then has to remove that step, or
            // the user would be left with an undo that does nothing.
            const CanvasTest::UndoStep step(f.document.get());
            engine = f.run(nullptr, false);
        }
        waitForRun(*engine);
        // The display dies with this round of the loop, so both pointers are cleared before an
        // ASSERT can leave the test.
        LayoutDisplay::setFinder(nullptr);
        failureRecordingDisplay = nullptr;
        ASSERT_TRUE(f.started) << c.name;
        ASSERT_EQ(display.failures.size(), 1) << c.name;
        EXPECT_TRUE(display.failures.front().localizedFailureReason().contains(QLatin1String(c.reason)))
            << c.name << ": " << qPrintable(display.failures.front().displayString());
        EXPECT_FALSE(f.undo()->canUndo()) << c.name;
        EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36)) << c.name;
    }
}

TEST(GraphvizResults, UnknownEnginesAndSettingsThatAreNotNumbersAreRefusedBeforeLaunch)
{
    RunCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 72, 36), 1);
    // The name holds a null character. Read as a C string it would end there and pass as dot, so
    // the check has to see the full string.
    f.canvas->layoutInfo()->setLayoutEngine(QStringLiteral("dot\u0000 -O /tmp/x"));
    f.settle();
    KMError error;
    f.run(&error);
    EXPECT_FALSE(f.started);
    EXPECT_TRUE(error.localizedFailureReason().contains(QLatin1String("unknown"))) << qPrintable(error.displayString());
    // The message may quote the name but not carry the null character, which could cut the text
    // short wherever it is shown.
    EXPECT_FALSE(error.localizedFailureReason().contains(QChar(0)));
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));

    // A document's infinite separation keeps the default; so does one set later.
    LayoutInfo* info = f.canvas->layoutInfo();
    // Goes through the archived form to put in values that a damaged document could hold. Loading
    // must replace them with the defaults, 0.1 and 0.5, and not pass them on to the DOT text.
    QVariantMap archived = info->propertyListRepresentation();
    archived.insert(QStringLiteral("neatoSeparation"), -std::numeric_limits<double>::infinity());
    archived.insert(QStringLiteral("dotRankSep"), std::numeric_limits<double>::quiet_NaN());
    info->loadPropertyListRepresentation(archived);
    EXPECT_FLOAT_EQ(info->valueForKey(QStringLiteral("neatoSeparation")).toFloat(), 0.1f);
    EXPECT_FLOAT_EQ(info->valueForKey(QStringLiteral("dotRankSep")).toFloat(), 0.5f);
    info->setValue(std::numeric_limits<double>::infinity(), QStringLiteral("dotNodeSep"));
    EXPECT_FLOAT_EQ(info->valueForKey(QStringLiteral("dotNodeSep")).toFloat(), 0.25f);
}

TEST(GraphvizResults, ACancelledRunIsNeverAppliedAndLeavesNoProcess)
{
    RunCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 72, 36), 1);
    // Answers at once but stays running: the answer counts only once the program has ended.
    FakeProgram program("cat > /dev/null\necho 'graph 1 3 2'\necho 'node n1  1.5 0.5 1 0.5'\nexec sleep 60\n");
    const Ref<LayoutManager> first = f.run(nullptr, false);
    ASSERT_TRUE(f.started);
    auto* graphviz = dynamic_cast<LMGraphviz*>(first.get());
    ASSERT_TRUE(graphviz);
    // The script ends in exec, so this id belongs to the sleeping program itself. Without exec,
    // stopping the shell could leave the sleep behind unnoticed.
    const qint64 pid = graphviz->processId();
    EXPECT_TRUE(processExists(pid));
    // Gives the engine a chance to receive the early output, which must not end the run.
    QCoreApplication::processEvents();

    // A new engine for the canvas cancels the running one.
    const Ref<LayoutManager> second = LayoutManager::layoutManagerForModel(f.canvas.get());
    EXPECT_FALSE(first->isRunning());
    // Checked without running the main loop in between: cancelling has to stop the child and wait
    // for it, since an ended child that nobody waited for would still be found.
    EXPECT_FALSE(processExists(pid));
    // Delivers whatever the cancelled run may still have queued, so that a late answer would show
    // in the bounds below.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));
    EXPECT_EQ(LayoutManager::activeLayoutCount(), 0);
}

// The answer is read away from the main thread: until it is applied the run goes on, and a run
// cancelled while its answer is being read never applies it.
TEST(GraphvizResults, AnAnswerBeingReadKeepsTheRunGoingAndACancelMeanwhileDropsIt)
{
    const QByteArray answer = "graph 1 3 2\nnode n1  1.5 0.5 1 0.5\nstop\n";
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled while reading" : "read and applied");
        RunCanvas f;
        OutlineGraphic* a = f.node(QRectF(0, 0, 72, 36), 1);
        // This program prints nothing and would outlast the test; the answer is handed to the
        // engine directly, which fixes the moment at which reading begins.
        FakeProgram program("exec sleep 60\n");
        const Ref<LayoutManager> engine = f.run(nullptr, false);
        ASSERT_TRUE(f.started);
        auto* graphviz = dynamic_cast<LMGraphviz*>(engine.get());
        ASSERT_TRUE(graphviz);
        graphviz->completedReading(answer);
        // Holds however fast the worker is, because its result can be applied only once the main
        // loop runs again.
        EXPECT_TRUE(engine->isRunning());
        EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));
        if (cancel)
            engine->cancelLayout();
        // The order matters: the worker finishes first, then the main loop delivers its result. A
        // cancelled run is thus tested with a finished reading waiting for it.
        QThreadPool::globalInstance()->waitForDone();
        waitForRun(*engine);
        QCoreApplication::processEvents();
        EXPECT_FALSE(engine->isRunning());
        EXPECT_EQ(LayoutManager::activeLayoutCount(), 0);
        // (36, 18) is the centre of the untouched shape; (288, 396) is the position from the
        // answer after centring.
        EXPECT_EQ(a->bounds().center(), cancel ? QPointF(36, 18) : QPointF(180 + 108, 288 + 108));
        if (!cancel) {
            f.undo()->undo();
            EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));
        }
    }
}

TEST(GraphvizResults, QuittingCancelsEveryRun)
{
    RunCanvas f;
    f.node(QRectF(0, 0, 72, 36), 1);
    FakeProgram program("exec sleep 60\n");
    const Ref<LayoutManager> engine = f.run(nullptr, false);
    ASSERT_TRUE(engine->isRunning());
    const qint64 pid = dynamic_cast<LMGraphviz*>(engine.get())->processId();
    EXPECT_TRUE(processExists(pid));
    // Must do its work before it returns, as no event loop runs after quitting; the checks that
    // follow therefore process no events.
    LayoutManager::appWillTerminate();
    EXPECT_EQ(LayoutManager::activeLayoutCount(), 0);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(processExists(pid));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(GraphvizResults, StatusNoticesAtOneSecondAndAtTheEnd)
{
    double clock = 100;
    // The clock is moved by hand and captured by reference, so it has to be given back before this
    // test's local variable is gone.
    LayoutManager::setClock([&clock] { return clock; });
    RunCanvas f;
    f.node(QRectF(0, 0, 72, 36), 1);
    FakeProgram program("exec sleep 60\n");
    CanvasTest::NotificationRecorder recorder({KMModelLayoutStatusChangeNotification});
    const Ref<LayoutManager> engine = f.run(nullptr, false);
    // The run started at 100. At 100 and 100.5 it counts as too young to mention, at 101.5 it has
    // passed one second and is returned.
    EXPECT_EQ(LayoutManager::isStillLayingOutModel(f.canvas.get()), nullptr);
    clock += 0.5;
    EXPECT_EQ(LayoutManager::isStillLayingOutModel(f.canvas.get()), nullptr);
    clock += 1.0;
    EXPECT_EQ(LayoutManager::isStillLayingOutModel(f.canvas.get()), engine.get());
    // Called directly instead of waiting for the timer. It posts the notice for a run that is
    // still going; the end of the run posts the second one.
    LayoutManager::delayedQueueTest(engine.get());
    EXPECT_EQ(recorder.count(KMModelLayoutStatusChangeNotification, f.canvas.get()), 1);
    engine->cancelLayout();
    EXPECT_EQ(recorder.count(KMModelLayoutStatusChangeNotification, f.canvas.get()), 2);
    LayoutManager::delayedQueueTest(engine.get()); // no longer running: nothing
    EXPECT_EQ(recorder.count(KMModelLayoutStatusChangeNotification, f.canvas.get()), 2);
    LayoutManager::setClock({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(GraphvizResults, AnEmptySelectionDoesNothing)
{
    RunCanvas f;
    CanvasTest::NotificationRecorder recorder({KMModelLayoutStatusChangeNotification});
    const Ref<LayoutManager> engine = LayoutManager::layoutManagerForModel(f.canvas.get());
    // Having nothing to lay out counts as success, but no run starts, and so no status notice is
    // posted either.
    EXPECT_TRUE(engine->layoutGraphics({}, false));
    EXPECT_FALSE(engine->isRunning());
    EXPECT_TRUE(recorder.posted.empty());
}

TEST(GraphvizResults, RealDotLaysAChainOutTopToBottom)
{
    RunCanvas f;
    // The shapes start out of order, with a lowest on the canvas, so the column found below can
    // come only from the lines between them. No FakeProgram is set up, so this test needs an
    // installed dot.
    OutlineGraphic* a = f.node(QRectF(300, 500, 72, 36), 1);
    OutlineGraphic* b = f.node(QRectF(0, 0, 72, 36), 2);
    OutlineGraphic* c = f.node(QRectF(400, 40, 72, 36), 3);
    LineGraphic* ab = f.connect(a, b);
    f.connect(b, c);
    KMError error;
    const Ref<LayoutManager> engine = f.run(&error);
    ASSERT_TRUE(f.started) << qPrintable(error.displayString());
    ASSERT_TRUE(engine->lastError().isNull()) << qPrintable(engine->lastError().displayString());
    const QPointF ca = a->bounds().center();
    const QPointF cb = b->bounds().center();
    const QPointF cc = c->bounds().center();
    // One column in the middle of the canvas, ranks evenly spaced (at least the shape's height
    // plus the rank separation of half an inch; the lines' labels, which name them, take room too).
    EXPECT_NEAR(ca.x(), 288, 1);
    EXPECT_NEAR(cb.x(), 288, 1);
    EXPECT_NEAR(cc.x(), 288, 1);
    // The shape's 36 points plus half an inch of separation, another 36, make 72.
    EXPECT_GE(cb.y() - ca.y(), 72);
    EXPECT_NEAR(cc.y() - cb.y(), cb.y() - ca.y(), 1);
    // The outer centres lie evenly about the middle of the canvas, 720 / 2 = 360.
    EXPECT_NEAR((ca.y() + cc.y()) / 2, 360, 1);
    EXPECT_EQ(ab->pointCount(), 2); // a straight line alone stays straight
}

TEST(GraphvizResults, TargetsChooseTheGraphicsAndAnEmptyAnswerMovesNothing)
{
    RunCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 72, 36), 1);
    OutlineGraphic* b = f.node(QRectF(100, 0, 72, 36), 2);
    f.node(QRectF(200, 0, 72, 36), 3);
    f.connect(a, b);
    FakeProgram program("cat > /dev/null\n"); // answers nothing
    struct Case {
        int target;
        bool withView;
        qsizetype expected;
    };
    // The canvas holds three shapes and one line, four graphics in all. Target 2 takes the view's
    // selection, here b alone, and falls back to all four when there is no view.
    for (const Case c : {Case{2, false, 4}, Case{3, false, 4}, Case{1, false, 3}, Case{2, true, 1}, Case{0, true, 4}}) {
        f.canvas->layoutInfo()->setLayoutTarget(c.target);
        const Ref<LayoutManager> engine = LayoutManager::layoutManagerForModel(f.canvas.get());
        const LayoutViewState view{{b}, nullptr};
        CanvasTest::NotificationRecorder recorder({KMModelLayoutStatusChangeNotification});
        ASSERT_TRUE(engine->layoutInView(c.withView ? &view : nullptr, {}));
        waitForRun(*engine);
        EXPECT_EQ(engine->graphics().size(), c.expected) << c.target << c.withView;
        EXPECT_TRUE(engine->lastError().isNull());
        // An empty answer still completes a run, so its end is announced, unlike an empty
        // selection, which starts none.
        EXPECT_EQ(recorder.count(KMModelLayoutStatusChangeNotification, f.canvas.get()), 1);
    }
    EXPECT_EQ(a->bounds(), QRectF(0, 0, 72, 36));
    EXPECT_EQ(b->bounds(), QRectF(100, 0, 72, 36));
}
