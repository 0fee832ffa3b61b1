// Laying out and measuring large styled texts: what a user waits for when a big text shape is
// drawn, sized or edited.
#include "AppKit/Font.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"

#include <QColor>
#include <benchmark/benchmark.h>

namespace {

// Builds a styled text of the asked length and times TextLayoutManager on it in two ways. The
// first benchmark gives the storage a new manager and container on each pass, so no earlier layout
// is reused; the second keeps one manager attached and inserts a character before each
// measurement. Both make the text outside the timed loop, and both give the manager its container
// before the storage gets the manager.
constexpr qreal kBenchContainerWidth = 400; // points

// Paragraphs of about 500 characters, a style run every few words cycling through fonts,
// sizes and colours, with alternating alignments.
Ref<TextStorage> makeStyledText(qsizetype characters)
{
    static const char* const kWords[] = {"diagram", "shape", "connector", "layer", "canvas", "stencil",
                                         "magnet", "orthogonal", "label", "group", "style", "outline"};
    QString text;
    // The loop can overshoot by at most 10 characters (a ten-letter word and its separator added
    // when one is wanting), so the buffer need not grow.
    text.reserve(characters + 16);
    int word = 0;
    while (text.size() < characters) {
        text += QLatin1String(kWords[word % 12]);
        ++word;
        text += word % 80 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    // The length must be exact, because the throughput is counted from the argument.
    text.truncate(characters);
    auto storage = makeRef<TextStorage>(text);
    const Font fonts[] = {Font::fontWithName(QStringLiteral("Helvetica"), 12),
                          Font::fontWithName(QStringLiteral("Times-Bold"), 14),
                          Font::fontWithName(QStringLiteral("Courier"), 11)};
    const QColor colours[] = {Qt::black, Qt::darkBlue, Qt::darkRed};
    ParagraphStyle justified;
    justified.setAlignment(NSJustifiedTextAlignment);
    ParagraphStyle centred;
    centred.setAlignment(NSCenterTextAlignment);
    storage->beginEditing();
    int run = 0;
    // Runs ignore word and paragraph ends. Fonts and colours repeat every three runs and
    // alignments every two, so the combination repeats after six. For 10,000 characters, run 270
    // starts at 9,990 and is cut to 10.
    for (qsizetype at = 0; at < text.size(); at += 37, ++run) {
        const NSRange r{at, std::min<qsizetype>(37, text.size() - at)};
        storage->setAttributes({{NSFontAttributeName, QVariant::fromValue(fonts[run % 3])},
                                {NSForegroundColorAttributeName, colours[run % 3]},
                                {NSParagraphStyleAttributeName, QVariant::fromValue(run % 2 ? justified : centred)}},
                               r);
    }
    storage->endEditing();
    return storage;
}

void BM_TextLayoutFromScratch(benchmark::State& state)
{
    const Ref<TextStorage> storage = makeStyledText(state.range(0));
    for (auto _ : state) {
        auto manager = makeRef<TextLayoutManager>();
        auto container = makeRef<TextContainer>(QSizeF(kBenchContainerWidth, kTextContainerUnlimitedSize));
        manager->addTextContainer(container);
        storage->addLayoutManager(manager.get());
        benchmark::DoNotOptimize(manager->glyphRangeForTextContainer(container.get()));
        benchmark::DoNotOptimize(manager->usedRectForTextContainer(container.get()));
        // Detached within the pass, so that the storage has one layout manager at a time.
        storage->removeLayoutManager(manager.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextLayoutFromScratch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Typing one character into a laid-out text and measuring again: only one paragraph is
// laid out anew.
void BM_TextLayoutAfterTyping(benchmark::State& state)
{
    const Ref<TextStorage> storage = makeStyledText(state.range(0));
    auto manager = makeRef<TextLayoutManager>();
    auto container = makeRef<TextContainer>(QSizeF(kBenchContainerWidth, kTextContainerUnlimitedSize));
    manager->addTextContainer(container);
    storage->addLayoutManager(manager.get());
    // Measures the whole text once before the loop, which then times only what follows an
    // insertion.
    manager->usedRectForTextContainer(container.get());
    qsizetype at = storage->length() / 2;
    for (auto _ : state) {
        storage->replaceCharactersInRange({at, 0}, QStringLiteral("x"));
        benchmark::DoNotOptimize(manager->usedRectForTextContainer(container.get()));
        // The step is longer than a paragraph of the starting text, so successive insertions fall
        // in different ones. The modulo takes the length after the insertion: from 99,850, with
        // 100,051 characters, the next place is 796.
        at = (at + 997) % storage->length();
    }
    storage->removeLayoutManager(manager.get());
}
BENCHMARK(BM_TextLayoutAfterTyping)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace
