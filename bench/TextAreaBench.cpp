// Sizing and laying out the texts of a large organisation chart: 10,000 boxes of one to five
// short lines each that fit themselves to their text. Time per box, beside the same lines laid
// out by bare QTextLayout in the same run (two layouts per box in both: one to size the text,
// one at the width it is drawn at).
#include "AppKit/Font.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "styles/MorvaneStyle.h"
#include "text/PooledTextLayout.h"
#include "text/TextArea.h"
#include "styles/TextPositionStyleElement.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kBoxes = 10'000;

// A chart box: its style says that it fits its text.
class ChartBox : public Graphic {
public:
    Ref<MorvaneStyle> createDefaultStyle() override
    {
        Ref<MorvaneStyle> style = makeRef<MorvaneStyle>();
        Ref<TextPositionStyleElement> position = makeRef<TextPositionStyleElement>();
        position->setTextFlow(TextArea::FlowResizeGraphic);
        position->setAutoWrap(false);
        style->addStyleElement(position, TextPositionElementName);
        return style;
    }
};

// The chart's text areas.
class ChartText final : public TextArea {
public:
    using TextArea::TextArea;
};

// Names, titles, departments, telephone numbers and addresses, one to five lines per box.
std::vector<QStringList> chartLines()
{
    static const char* const kFirst[] = {"Anna", "Bertrand", "Chiara", "Dmitri", "Eleanor", "Farid", "Grete", "Hiroshi"};
    static const char* const kLast[] = {"Lindqvist", "Okafor", "Moreau", "Petrov", "Whitfield", "Haddad", "Nakamura"};
    static const char* const kTitles[] = {"Vice President", "Senior Engineer", "Programme Manager", "Analyst",
                                          "Head of Procurement", "Designer"};
    static const char* const kDepartments[] = {"Research and Development", "Finance", "Operations", "Sales, Northern Region"};
    std::mt19937 random(21);
    std::vector<QStringList> boxes;
    boxes.reserve(kBoxes);
    for (int i = 0; i < kBoxes; ++i) {
        QStringList lines;
        lines << QStringLiteral("%1 %2").arg(kFirst[random() % 8], kLast[random() % 7]);
        const int count = 1 + int(random() % 5);
        if (count > 1)
            lines << QLatin1String(kTitles[random() % 6]);
        if (count > 2)
            lines << QLatin1String(kDepartments[random() % 4]);
        if (count > 3)
            lines << QStringLiteral("+44 20 7946 %1").arg(1000 + i % 9000);
        if (count > 4)
            lines << QStringLiteral("%1.%2@example.org").arg(lines.first().section(' ', 0, 0).toLower()).arg(i);
        boxes.push_back(lines);
    }
    return boxes;
}

TextAttributes chartAttributes()
{
    ParagraphStyle centred;
    centred.setAlignment(NSCenterTextAlignment);
    return {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica"), 12))},
            {NSParagraphStyleAttributeName, QVariant::fromValue(centred)}};
}

void BM_TextAreaSizeAndLayOutChart(benchmark::State& state)
{
    const std::vector<QStringList> lines = chartLines();
    const TextAttributes attributes = chartAttributes();
    std::vector<Ref<ChartBox>> boxes;
    std::vector<Ref<ChartText>> texts;
    for (const QStringList& box : lines) {
        Ref<ChartBox> g = Graphic::create<ChartBox>();
        Ref<ChartText> text = makeRef<ChartText>(g.get());
        text->setIsLoading(true);
        text->setContents(AttributedString(box.join(QLatin1Char('\n')), attributes));
        text->setBounds(QRectF(0, 0, 20, 20));
        boxes.push_back(g);
        texts.push_back(text);
    }
    for (auto _ : state) {
        for (const Ref<ChartText>& text : texts) {
            text->setBounds(QRectF(0, 0, 20, 20));
            text->setIsLoading(false); // fits the box to its text
            const QRectF drawn = text->textBounds();
            PooledTextLayout layout(text->displayContents(), QSizeF(drawn.width(), 1e10), text->hyphenationFactor());
            benchmark::DoNotOptimize(layout.layoutManager()->usedRectForTextContainer(layout.textContainer()));
            text->setIsLoading(true);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
    state.counters["per box"] = benchmark::Counter(double(state.iterations()) * kBoxes,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextAreaSizeAndLayOutChart)->Unit(benchmark::kMillisecond);

// The same lines through QTextLayout alone: each line laid out once to measure the box and once
// at the width found.
void BM_BareQTextLayoutChart(benchmark::State& state)
{
    const std::vector<QStringList> lines = chartLines();
    const QFont font = Font::fontWithName(QStringLiteral("Helvetica"), 12).qFont();
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const auto layOut = [&](const QString& line, qreal width, qreal* widest, qreal* height) {
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width);
            l.setPosition(QPointF(0, *height));
            *height += l.height();
            *widest = std::max(*widest, l.naturalTextWidth());
        }
        layout.endLayout();
    };
    for (auto _ : state) {
        for (const QStringList& box : lines) {
            qreal widest = 0, height = 0;
            for (const QString& line : box)
                layOut(line, 5000, &widest, &height);
            qreal drawnWidest = 0, drawnHeight = 0;
            for (const QString& line : box)
                layOut(line, std::ceil(widest), &drawnWidest, &drawnHeight);
            benchmark::DoNotOptimize(drawnHeight);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
    state.counters["per box"] = benchmark::Counter(double(state.iterations()) * kBoxes,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareQTextLayoutChart)->Unit(benchmark::kMillisecond);

} // namespace
