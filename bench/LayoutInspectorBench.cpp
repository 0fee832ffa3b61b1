// A layout of the 1,000-node graph started from the layout pane's Layout button, with the canvas
// shown in its document window and dot running as a child process: how long the window's main
// loop is busy at a stretch while the program runs (every event it handles meanwhile, a pointer
// moving over the canvas every 8 ms among them), beside the click that starts the run and the
// pass that applies the answer. Counters: "dot_wait_max_ms" (the longest gap between two pointer
// moves while dot runs, the interval included; goal under 16), "dot_wait_max_cpu_ms" (the most
// main-thread processor time in one such gap), "dot_wait_over_16ms" (how many such gaps),
// "click_ms", "apply_ms" and "apply_cpu_ms" (the gap that held the answer's pass),
// "after_max_ms" and "after_max_cpu_ms" (the longest gap in the moments after it, which hold the
// repaint, the sidebars' updates and the thumbnail that the answer's changes bring),
// "whole_ms", "cpu_ms" (this process) and "dot_cpu_ms" (the child).
#include "ThousandNodeGraph.h"

#include "canvas/GraphicView.h"
#include "drawing/KMCanvasImages.h"
#include "drawing/KMImageCaches.h"
#include "inspectors/LayoutInspector.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"

#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoInspector/KIInspector.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int kRunLimitMs = 240000;
constexpr int kPointerIntervalMs = 8;
constexpr double kFrameMs = 16;
// How long the pointer goes on moving after the answer's pass, and how long the window is left
// to draw itself before the click: longer than any idle work the changes queue takes to come
// round.
constexpr int kSettleMs = 500;

double cpuMilliseconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The gaps between the pointer's moves: a move every kPointerIntervalMs is handled late by as
// long as the loop was busy with something else. The gap in which the run ended holds the pass
// that applied the answer and is kept apart.
// Each gap is also counted in the main thread's own processor time, which a busy machine does
// not lengthen: a long gap of little processor time is the machine's, not the program's.
struct LoopWatch {
    void tick()
    {
        const double cpuNow = threadCpuMilliseconds();
        if (m_last.isValid()) {
            const double ms = double(m_last.nsecsElapsed()) / 1e6;
            const double cpu = cpuNow - m_lastCpu;
            if (runEnded && applyMs < 0) {
                applyMs = ms;
                applyCpuMs = cpu;
            } else if (runEnded) {
                afterLongest = std::max(afterLongest, ms);
                afterLongestCpu = std::max(afterLongestCpu, cpu);
            } else {
                longest = std::max(longest, ms);
                longestCpu = std::max(longestCpu, cpu);
                if (ms > kFrameMs)
                    ++overFrame;
            }
        }
        m_last.start();
        m_lastCpu = cpuNow;
    }
    static double threadCpuMilliseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    bool runEnded = false;
    double applyMs = -1;
    double applyCpuMs = -1;
    double longest = 0;
    double longestCpu = 0;
    double afterLongest = 0;
    double afterLongestCpu = 0;
    int overFrame = 0;

private:
    QElapsedTimer m_last;
    double m_lastCpu = 0;
};

struct PaneOnWindow {
    PaneOnWindow()
    {
        // The program's thumbnails, as the sidebar shows them, and its image caches, as its
        // windows draw through them.
        KMCanvasImages::install();
        KMImageCaches::install();
        document = makeRef<KMMorvaneDocument>();
        canvas = document->models().first().get();
        document->undoManager()->disableUndoRegistration();
        ThousandNodeGraph::insertInto(canvas);
        document->undoManager()->enableUndoRegistration();
        canvas->layoutInfo()->setLayoutEngine(QStringLiteral("dot"));
        auto made = std::make_unique<MorvaneWindowController>();
        controller = made.get();
        document->addWindowController(std::move(made));
        controller->window()->resize(1280, 800);
        controller->showWindow();
        pane = makeRef<LayoutInspector>();
        pane->initWithDictionary({{QStringLiteral("identifier"), QStringLiteral("bench.Layout")}}, QString());
        pane->inspectionView()->setParent(&host);
        host.show();
        pane->inspectObjects({KIInspectedObject{Ref<KFObject>(canvas), {}}});
        // The window draws itself, its sidebars and its thumbnail before the click, as it has
        // before a user can press the button: that first drawing is not the layout's.
        QTimer wake; // the loop waits for events; this one comes every frame
        wake.start(int(kFrameMs));
        const QDeadlineTimer drawn(kSettleMs);
        while (!drawn.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ~PaneOnWindow()
    {
        pane->inspectionView()->setParent(nullptr);
        document->close();
    }
    Ref<KMMorvaneDocument> document;
    KMModel* canvas = nullptr;
    MorvaneWindowController* controller = nullptr; // owned by the document
    QWidget host;
    Ref<LayoutInspector> pane;
};

void BM_LayoutFromThePaneKeepsTheWindowResponsive(benchmark::State& state)
{
    double dotWaitMax = 0, dotWaitMaxCpu = 0, click = 0, apply = 0, applyCpu = 0, afterMax = 0, afterMaxCpu = 0, whole = 0,
           cpu = 0, dotCpu = 0;
    int over = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PaneOnWindow f;
        GraphicView* view = f.controller->graphicView();
        QTimer pointer;
        pointer.setTimerType(Qt::PreciseTimer);
        int step = 0;
        LoopWatch watch;
        QObject::connect(&pointer, &QTimer::timeout, view, [view, &step, &watch] {
            watch.tick();
            ++step;
            const QPointF at(100 + step % 200, 100 + step % 150);
            QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &move);
        });
        const double cpuBefore = cpuMilliseconds(RUSAGE_SELF);
        const double childBefore = cpuMilliseconds(RUSAGE_CHILDREN);
        state.ResumeTiming();

        QElapsedTimer wholeTimer;
        wholeTimer.start();
        QElapsedTimer timer;
        timer.start();
        f.pane->layoutButton()->click();
        click += double(timer.nsecsElapsed()) / 1e6;
        if (LayoutManager::activeLayoutCount() == 0) {
            state.SkipWithError("the layout program could not be started");
            return;
        }
        // While dot runs, every pass of the loop is timed; the pass that applies the answer ends
        // the run and is timed apart.
        char endObserver = 0;
        NotificationCenter::defaultCenter().addObserver(&endObserver, KMModelLayoutStatusChangeNotification, f.canvas, [&watch](const Notification&) {
            if (LayoutManager::activeLayoutCount() == 0)
                watch.runEnded = true;
        });
        pointer.start(kPointerIntervalMs);
        const QDeadlineTimer limit(kRunLimitMs);
        // The loop waits for events as the program's does (the pointer wakes it every few ms).
        while (LayoutManager::activeLayoutCount() > 0 && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The gap that held the answer's pass ends at the next pointer move.
        while (watch.applyMs < 0 && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        whole += double(wholeTimer.nsecsElapsed()) / 1e6;
        const QDeadlineTimer settle(kSettleMs);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        pointer.stop();
        NotificationCenter::defaultCenter().removeObserver(&endObserver);
        state.PauseTiming();
        if (!watch.runEnded || watch.applyMs < 0) {
            const std::string why = "the layout did not finish: running " + std::to_string(LayoutManager::activeLayoutCount()) + ", ended "
                + std::to_string(watch.runEnded) + ", apply " + std::to_string(watch.applyMs);
            state.SkipWithError(why.c_str());
            return;
        }
        apply += watch.applyMs;
        applyCpu += watch.applyCpuMs;
        afterMax = std::max(afterMax, watch.afterLongest);
        afterMaxCpu = std::max(afterMaxCpu, watch.afterLongestCpu);
        dotWaitMax = std::max(dotWaitMax, watch.longest);
        dotWaitMaxCpu = std::max(dotWaitMaxCpu, watch.longestCpu);
        over += watch.overFrame;
        cpu += cpuMilliseconds(RUSAGE_SELF) - cpuBefore;
        dotCpu += cpuMilliseconds(RUSAGE_CHILDREN) - childBefore;
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["dot_wait_max_ms"] = dotWaitMax; // the longest of all runs
    state.counters["dot_wait_max_cpu_ms"] = dotWaitMaxCpu;
    state.counters["dot_wait_over_16ms"] = over / runs;
    state.counters["click_ms"] = click / runs;
    state.counters["apply_ms"] = apply / runs;
    state.counters["apply_cpu_ms"] = applyCpu / runs;
    state.counters["after_max_ms"] = afterMax; // the longest of all runs
    state.counters["after_max_cpu_ms"] = afterMaxCpu;
    state.counters["whole_ms"] = whole / runs;
    state.counters["cpu_ms"] = cpu / runs;
    state.counters["dot_cpu_ms"] = dotCpu / runs;
}
BENCHMARK(BM_LayoutFromThePaneKeepsTheWindowResponsive)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
