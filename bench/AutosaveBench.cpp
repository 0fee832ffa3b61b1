// The pause an autosave makes in the window: the time the autosave round of the document
// controller keeps the main thread, with the 10,000-shape document edited and open. Whatever is
// written off the main thread is waited for between rounds, outside the measured time. Second
// arg: shapes moved between rounds, as the user goes on editing (outside the measured time).
// Third arg: 1 lets the turns of the event loop that archive for the autosave run first, with
// autosaving on, as they do in the minutes before a user's first autosave: "turns_ms" is their
// total time, "turn_max_ms" the longest, "turns" their number. "first_ms" is the first round's
// pause (with arg 0: nothing kept from an earlier autosave nor made in turns); "rest_ms" the mean
// pause of the rounds after it.
#include "BenchDocuments.h"

#include "shell/KMDocumentController.h"
#include "shell/KMMorvaneDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

#if __has_include("shell/KMAutosaveStore.h")
#include "shell/KMAutosaveStore.h"
#define MORVANE_AUTOSAVE_STORE 1
#endif

static void BM_AutosavePause(benchmark::State& state)
{
    // The copies go to a folder of the benchmark's own, never the user's.
    static QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    Ref<KMMorvaneDocument> document =
        BenchDocuments::makeConnectedShapesDocument<KMMorvaneDocument>(int(state.range(0)), KMMorvaneDocument::create());
    document->setPreferredFileType(GraphDocument::FlatFileType);
    document->markChangedByReadingOtherContents(); // edited: the autosave takes it
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    controller.addDocument(document);
    if (state.range(2) != 0) {
        controller.setAutosavingDelay(3600); // on; no autosave of its own within the benchmark
        QElapsedTimer turns;
        turns.start();
        double totalSeconds = 0;
        double longestSeconds = 0;
        int count = 0;
        while (controller.isKeepingGraphicArchives() && turns.elapsed() < 600000) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            const double seconds = double(turn.nsecsElapsed()) / 1e9;
            totalSeconds += seconds;
            longestSeconds = std::max(longestSeconds, seconds);
            ++count;
        }
        controller.setAutosavingDelay(0);
        state.counters["turns_ms"] = totalSeconds * 1e3;
        state.counters["turn_max_ms"] = longestSeconds * 1e3;
        state.counters["turns"] = count;
    }
    const QList<Ref<Graphic>> graphics = document->models().first()->allGraphics();
    const int moved = int(state.range(1));
    int round = 0;
    double restSeconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < moved && round > 0; ++i) {
            Graphic* graphic = graphics[(round * 7919 + i * 104729) % graphics.size()].get();
            graphic->setBounds(graphic->bounds().translated(1, 0));
        }
        QElapsedTimer timer;
        timer.start();
        if (controller.autosaveDocuments() != 1)
            state.SkipWithError("the document was not autosaved");
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (round++ == 0)
            state.counters["first_ms"] = seconds * 1e3;
        else
            restSeconds += seconds;
#ifdef MORVANE_AUTOSAVE_STORE
        controller.autosaveStore().waitForWrites();
#endif
    }
    if (round > 1)
        state.counters["rest_ms"] = restSeconds / (round - 1) * 1e3;
    document->close();
#ifdef MORVANE_AUTOSAVE_STORE
    controller.autosaveStore().waitForWrites();
#endif
}
BENCHMARK(BM_AutosavePause)->Args({10000, 0, 0})->Args({10000, 0, 1})->Args({10000, 10, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
