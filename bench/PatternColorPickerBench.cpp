// Recognising a pattern colour, as the colour panel does for every colour it is given and the
// export does for every pattern fill: the worst case, the last pattern with its colours in the
// order tried second, renders every pattern twice (46 renders).
#include "inspectors/KMPatternColorPicker.h"

#include "AppKit/Color.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RecognisePatternColourWorstCase(benchmark::State& state)
{
    const Color foreground = Color::colorWithCalibratedRed(0.9, 0.2, 0.1);
    const Color background = Color::colorWithCalibratedRed(0.1, 0.3, 0.8, 0.5);
    const int last = KMPatternColorPicker::kPatternCount;
    const std::optional<Color> colour = KMPatternColorPicker::patternColorAtIndex(last, foreground, background);
    if (!colour) {
        state.SkipWithError("the pattern images are missing");
        return;
    }
    std::optional<Color> fg, bg;
    for (auto _ : state) {
        const int index = KMPatternColorPicker::indexOfPattern(*colour, &fg, &bg);
        benchmark::DoNotOptimize(index);
        if (index != last) {
            state.SkipWithError("not recognised");
            return;
        }
    }
}
BENCHMARK(BM_RecognisePatternColourWorstCase)->Unit(benchmark::kMillisecond)->MinTime(1)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
