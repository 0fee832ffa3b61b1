// Shadow rendering of a large shape, what every cache miss of a shadowed graphic costs: the
// shape drawn into an image, its alpha blurred with the tent kernel and tinted, at fuzziness 8
// and 64, against Qt's own blur of the same silhouette (QGraphicsBlurEffect on a pixmap item,
// rendered through a QGraphicsScene into an image) at the same radius. The "MP/s" counter is
// megapixels of shadow image per second of wall time (Qt's blur may use more than one thread).
#include "document/GraphDocument.h" // Graphic.h uses these inline
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace ShadowBench {

constexpr qreal kSide = 1000; // points

// A shape that fills its bounds with its fill colour.
class Square : public Graphic {
public:
    void drawInView(KMAbstractDrawingView* view) override
    {
        if (QPainter* painter = view ? view->painter() : nullptr)
            painter->fillRect(bounds(), style()->fillStyle()->color().toQColor());
    }
};

Ref<Graphic> square(float fuzziness)
{
    Ref<Graphic> g = Graphic::create<Square>();
    Ref<MorvaneStyle> style = makeRef<MorvaneStyle>();
    style->addStyleElement(makeRef<ShadowStyleElement>(), ShadowElementName);
    Ref<StrokeStyleElement> stroke = makeRef<StrokeStyleElement>();
    stroke->setDraws(false);
    style->addStyleElement(stroke, StrokeElementName);
    style->addStyleElement(makeRef<FillStyleElement>(), FillElementName);
    g->setStyle(style);
    g->reallySetBounds(QRectF(0, 0, kSide, kSide));
    style->shadowStyle()->setFuzziness(fuzziness);
    g->prepareToDraw();
    return g;
}

void reportPixels(benchmark::State& state, const QSize& size)
{
    state.counters["MP/s"] = benchmark::Counter(double(size.width()) * size.height() * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.counters["pixels"] = double(size.width()) * size.height();
}

} // namespace ShadowBench

static void BM_ShadowRenderTent(benchmark::State& state)
{
    const Ref<Graphic> g = ShadowBench::square(float(state.range(0)));
    const ShadowStyleElement* shadow = g->style()->shadowStyle();
    QImage image;
    for (auto _ : state) {
        shadow->drawWithoutVectorIntoImage(image, 1, nullptr, nullptr);
        benchmark::DoNotOptimize(image.constBits());
    }
    ShadowBench::reportPixels(state, image.size());
}
BENCHMARK(BM_ShadowRenderTent)->Arg(8)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_ShadowQtBlurEffect(benchmark::State& state)
{
    // The same silhouette in an image of the shadow's size, blurred by Qt at the same radius.
    const qreal radius = qreal(state.range(0));
    const int margin = int(radius) + 1;
    const QSize size(int(ShadowBench::kSide) + 2 * margin, int(ShadowBench::kSide) + 2 * margin);
    QImage silhouette(size, QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    QPainter(&silhouette).fillRect(QRect(margin, margin, int(ShadowBench::kSide), int(ShadowBench::kSide)), Qt::black);
    QGraphicsScene scene(QRectF(QPointF(0, 0), QSizeF(size)));
    auto* item = scene.addPixmap(QPixmap::fromImage(silhouette));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius);
    item->setGraphicsEffect(blur);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), scene.sceneRect());
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    ShadowBench::reportPixels(state, size);
}
BENCHMARK(BM_ShadowQtBlurEffect)->Arg(8)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
