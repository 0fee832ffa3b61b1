// Writing and reading the archived form of a long styled text, as documents whose texts hold
// attachments or special colours store and open them.
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/AttributedStringArchive.h"

#include <benchmark/benchmark.h>

namespace TypedStreamBench {

constexpr int kParagraphs = 2000;
constexpr int kStyles = 40; // distinct run dictionaries, reused over the text

// kParagraphs paragraphs of three runs each, in kStyles fonts, sizes and colours.
AttributedString longStyledText()
{
    AttributedString text;
    for (int i = 0; i < kParagraphs; ++i) {
        const int style = i % kStyles;
        const TextAttributes attributes{
            {NSFontAttributeName, QVariant::fromValue(Font::fontWithName(style % 2 ? QStringLiteral("Helvetica") : QStringLiteral("Times-Roman"), 9 + style))},
            {NSForegroundColorAttributeName, QVariant::fromValue(Color::colorWithCalibratedRed(style / 40.0, 0.5, 0.25, 0.5))},
        };
        text.appendAttributedString(AttributedString(QStringLiteral("Paragraph %1 says ").arg(i), attributes));
        TextAttributes bold = attributes;
        bold[NSFontAttributeName] = QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica-Bold"), 12));
        text.appendAttributedString(AttributedString(QStringLiteral("something bold"), bold));
        text.appendAttributedString(AttributedString(QStringLiteral(" and ends.\n"), attributes));
    }
    return text;
}

void BM_ArchiveLongStyledText(benchmark::State& state)
{
    const AttributedString text = longStyledText();
    for (auto _ : state)
        benchmark::DoNotOptimize(archivedDataWithRootObject(text));
    state.counters["runs"] = double(text.runCount());
}
BENCHMARK(BM_ArchiveLongStyledText)->Unit(benchmark::kMillisecond);

void BM_UnarchiveLongStyledText(benchmark::State& state)
{
    const QByteArray archive = archivedDataWithRootObject(longStyledText());
    for (auto _ : state)
        benchmark::DoNotOptimize(unarchiveAttributedString(archive));
    state.counters["bytes"] = double(archive.size());
}
BENCHMARK(BM_UnarchiveLongStyledText)->Unit(benchmark::kMillisecond);

} // namespace TypedStreamBench
