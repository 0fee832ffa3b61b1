// Drawing a canvas of 10,000 shaped graphics with text into a 2,000 x 2,000 image, time per
// graphic, beside QPainter alone filling, stroking and drawing the same paths and strings in the
// same run: what the model's bookkeeping costs on top of the drawing itself.
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "shapes/Shape.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/AttributedString.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kShapedBenchColumns = 100;
constexpr int kShapedBenchRows = 100;
constexpr qreal kShapedBenchCanvasSide = 2000; // points, drawn at one pixel per point
constexpr qreal kShapedBenchCell = kShapedBenchCanvasSide / kShapedBenchColumns;
// Small enough that each graphic's two-digit label fits inside even a diamond's text rectangle, so
// both sides draw every string whole rather than wrapping or overflowing.
constexpr qreal kShapedBenchFontSize = 5;

Font shapedBenchFont()
{
    return Font::fontWithName("Helvetica", kShapedBenchFontSize);
}

QString shapedBenchLabel(int i)
{
    return QString::number(i % 100);
}

struct Canvas {
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    Ref<KMModel> canvas = makeRef<KMModel>();
    std::vector<ShapedGraphic*> shapes;
};

Canvas& sharedCanvas()
{
    static Canvas c = [] {
        Canvas made;
        made.document->addModel(made.canvas);
        const QStringList names = {"Rectangle", "Circle", "Diamond", "Star", "Hexagon"};
        QList<Ref<Graphic>> graphics;
        for (int i = 0; i < kShapedBenchColumns * kShapedBenchRows; ++i) {
            Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
            g->setShape(Shape::shapeWithShapeName(names[i % names.size()]));
            g->setBounds(QRectF((i % kShapedBenchColumns) * kShapedBenchCell + 2, (i / kShapedBenchColumns) * kShapedBenchCell + 2, kShapedBenchCell - 4, kShapedBenchCell - 4));
            g->style()->shadowStyle()->setDraws(false);
            g->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0.6, 0.8, 0.95));
            g->setTextContents(AttributedString(shapedBenchLabel(i), {{NSFontAttributeName, QVariant::fromValue(shapedBenchFont())}}));
            // The default padding is wider than a diamond's text rectangle at this size.
            g->textArea()->setPaddingAroundTextInPixels(0);
            made.shapes.push_back(g.get());
            graphics.append(g);
        }
        made.canvas->insertGraphics(graphics, 0, nullptr);
        return made;
    }();
    return c;
}

void BM_ShapedGraphicCanvas(benchmark::State& state)
{
    Canvas& c = sharedCanvas();
    RenderingView view(1);
    for (auto _ : state) {
        const QImage image = view.imageOfModel(c.canvas.get(), QRectF(0, 0, kShapedBenchCanvasSide, kShapedBenchCanvasSide));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["per graphic"] = benchmark::Counter(double(state.iterations()) * kShapedBenchColumns * kShapedBenchRows,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShapedGraphicCanvas)->Unit(benchmark::kMillisecond);

// The same outlines, fill and stroke colours and strings drawn by QPainter alone.
void BM_ShapedGraphicCanvasBareQPainter(benchmark::State& state)
{
    Canvas& c = sharedCanvas();
    struct Item {
        QPainterPath fill;
        QPainterPath stroke;
        QRectF textBox;
        QString text;
    };
    std::vector<Item> items;
    for (ShapedGraphic* g : c.shapes)
        items.push_back({g->solidPath()->toQPainterPath(), g->outlinePath()->toQPainterPath(), g->textArea()->textBounds(),
                         g->textArea()->contents()->string()});
    const QColor fill = QColor::fromRgbF(0.6f, 0.8f, 0.95f);
    const QPen pen(Qt::black, 1);
    for (auto _ : state) {
        const int side = static_cast<int>(kShapedBenchCanvasSide);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(shapedBenchFont().qFont());
        for (const Item& item : items) {
            painter.fillPath(item.fill, fill);
            painter.strokePath(item.stroke, pen);
            painter.drawText(item.textBox, Qt::AlignLeft | Qt::AlignVCenter, item.text);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["per graphic"] = benchmark::Counter(double(state.iterations()) * kShapedBenchColumns * kShapedBenchRows,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShapedGraphicCanvasBareQPainter)->Unit(benchmark::kMillisecond);

} // namespace
