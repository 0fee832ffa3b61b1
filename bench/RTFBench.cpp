// Reading and writing the RTF of large styled texts: what a user waits for when a document with
// big texts opens or saves, or a large text is pasted.
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/RTFReader.h"
#include "AppKit/RTFWriter.h"

#include <benchmark/benchmark.h>

namespace RTFBench {

// Paragraphs of about 400 characters with a style run every 37 characters cycling through
// fonts, sizes, colours and underlines, alternating paragraph styles, and some non-ASCII text.
AttributedString makeStyledText(qsizetype characters)
{
    // One word holds a Latin-1 accent and another holds characters beyond Latin-1, so both kinds
    // of non-ASCII text recur in every cycle of eight words.
    static const char16_t* const kWords[] = {u"diagram", u"shape", u"connector", u"caf\u00e9",
                                             u"canvas", u"\u65e5\u672c", u"magnet", u"label"};
    QString text;
    // The loop stops only once the target is reached, so the last word and its separator can
    // overshoot by up to 9 characters ("connector" plus one, from one short); the spare 16 avoids
    // a reallocation.
    text.reserve(characters + 16);
    int word = 0;
    while (text.size() < characters) {
        text += QString::fromUtf16(kWords[word % 8]);
        ++word;
        // The count is already incremented, so a newline follows every 60th word. Eight words with
        // separators take 52 characters, which makes a paragraph about 390.
        text += word % 60 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    // Cuts the overshoot, possibly inside a word, so the length equals the benchmark's argument
    // exactly.
    text.truncate(characters);
    const Font fonts[] = {Font::fontWithName(QStringLiteral("Helvetica"), 12),
                          Font::fontWithName(QStringLiteral("Times-Bold"), 14),
                          Font::fontWithName(QStringLiteral("Courier"), 11)};
    const Color colours[] = {Color::colorWithCalibratedWhite(0), Color::colorWithCalibratedRed(0, 0, 0.5),
                             Color::colorWithCalibratedRed(0.5, 0, 0)};
    ParagraphStyle justified;
    justified.setAlignment(NSJustifiedTextAlignment);
    justified.setHeadIndent(18);
    ParagraphStyle centred;
    centred.setAlignment(NSCenterTextAlignment);
    AttributedString out(text);
    int run = 0;
    for (qsizetype at = 0; at < text.size(); at += 37, ++run) {
        // Font and colour share one index and so change together. With the paragraph style on a
        // cycle of 2 and the underline on one of 5, a combination returns after 30 runs, or 1,110
        // characters.
        TextAttributes attributes{{NSFontAttributeName, QVariant::fromValue(fonts[run % 3])},
                                  {NSForegroundColorAttributeName, QVariant::fromValue(colours[run % 3])},
                                  {NSParagraphStyleAttributeName, QVariant::fromValue(run % 2 ? justified : centred)}};
        if (run % 5 == 0)
            attributes.insert(NSUnderlineStyleAttributeName, int(NSUnderlineStyleSingle));
        // The last run is clipped to the text's end: 100,000 characters leave 26 for it.
        out.setAttributes(attributes, {at, std::min<qsizetype>(37, text.size() - at)});
    }
    return out;
}

void BM_RTFRead(benchmark::State& state)
{
    const AttributedString text = makeStyledText(state.range(0));
    // The RTF is made before the loop, so the writer's cost stays out of the reading time.
    const QByteArray rtf = RTFFromRange(text, {0, text.length()});
    for (auto _ : state) {
        const auto read = attributedStringFromRTF(rtf);
        benchmark::DoNotOptimize(read);
    }
    // Throughput counts bytes of RTF, markup included, not characters of text.
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["rtf_bytes"] = double(rtf.size());
}
BENCHMARK(BM_RTFRead)->Arg(100'000)->Arg(700'000)->Unit(benchmark::kMillisecond);

void BM_RTFWrite(benchmark::State& state)
{
    const AttributedString text = makeStyledText(state.range(0));
    for (auto _ : state) {
        // The byte array is released at the end of each round, so freeing it is timed too.
        const QByteArray rtf = RTFFromRange(text, {0, text.length()});
        benchmark::DoNotOptimize(rtf);
    }
}
BENCHMARK(BM_RTFWrite)->Arg(100'000)->Arg(700'000)->Unit(benchmark::kMillisecond);

} // namespace RTFBench
