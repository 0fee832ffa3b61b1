#include "LogCapture.h"
#include "PaintTestSupport.h"
#include "TestSupport.h"

#include "graphics/GraphicCacheDrawing.h"
#include "graphics/OffscreenDrawingView.h"
#include "styles/ShadowStyleElement.h"
#include "styles/ShadowTentBlur.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <barrier>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace PaintTest;
using namespace StyleTest;

namespace {

// The blur as written out: each output the weighted sum of the n taps around it over 65536,
// zero beyond the ends.
std::vector<int> naiveBlur(const std::vector<int>& line, quint32 taps)
{
    const QVector<quint32> w = ShadowTentBlur::getTentDistribution(taps);
    const int half = int(taps / 2);
    std::vector<int> out(line.size());
    for (int x = 0; x < int(line.size()); ++x) {
        quint64 sum = 0;
        for (int k = 0; k < int(taps); ++k) {
            const int i = x - half + k;
            if (i >= 0 && i < int(line.size()))
                sum += quint64(w[k]) * quint64(line[size_t(i)]);
        }
        out[size_t(x)] = int(sum / 65536);
    }
    return out;
}

// The blurred alpha of a whole image, as written out: across the rows, then down the columns.
std::vector<std::vector<int>> naiveBlurredAlpha(const QImage& silhouette, quint32 blurSize)
{
    const int w = silhouette.width();
    const int h = silhouette.height();
    const quint32 n = ShadowTentBlur::kernelSize(blurSize, quint32(w), quint32(h));
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < h; ++y) {
        std::vector<int> line;
        for (int x = 0; x < w; ++x)
            line.push_back(qAlpha(silhouette.pixel(x, y)));
        rows.push_back(naiveBlur(line, n));
    }
    std::vector<std::vector<int>> result(static_cast<size_t>(h), std::vector<int>(size_t(w)));
    for (int x = 0; x < w; ++x) {
        std::vector<int> column;
        for (int y = 0; y < h; ++y)
            column.push_back(rows[size_t(y)][size_t(x)]);
        const std::vector<int> blurred = naiveBlur(column, n);
        for (int y = 0; y < h; ++y)
            result[size_t(y)][size_t(x)] = blurred[size_t(y)];
    }
    return result;
}

// The blurred and tinted alpha of a whole image, as written out, for a shadow colour of alpha byte a.
std::vector<std::vector<int>> naiveShadowAlpha(const QImage& silhouette, quint32 blurSize, int a)
{
    std::vector<std::vector<int>> result = naiveBlurredAlpha(silhouette, blurSize);
    for (std::vector<int>& row : result)
        for (int& value : row)
            value = value == 255 ? a : value * a / 256;
    return result;
}

std::vector<int> alphaRow(const QImage& image, int y)
{
    std::vector<int> row;
    for (int x = 0; x < image.width(); ++x)
        row.push_back(qAlpha(image.pixel(x, y)));
    return row;
}

// The stored (premultiplied) pixel.
QRgb raw(const QImage& image, int x, int y)
{
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

QImage renderedShadow(PaintedGraphic* g, float pixelsPerPoint, KMAbstractDrawingView* view = nullptr,
                      GraphicCacheDrawing* cache = nullptr)
{
    QImage image;
    g->prepareToDraw();
    g->style()->shadowStyle()->drawWithoutVectorIntoImage(image, pixelsPerPoint, view, cache);
    return image;
}

} // namespace

// The weights for 1 to 10 taps: the tent rising to the middle, scaled to 16.16 with the
// shortfall on the middle tap, summing to exactly 65536.
TEST(ShadowTentBlur, TentWeightsForOneToTenTaps)
{
    const std::vector<std::vector<quint32>> table = {
        {65536},
        {32768, 32768},
        {10922, 43692, 10922},
        {8192, 24576, 24576, 8192},
        {7281, 14562, 21850, 14562, 7281},
        {4681, 9362, 18724, 18726, 9362, 4681},
        {4096, 8192, 12288, 16384, 12288, 8192, 4096},
        {2978, 5956, 8934, 14890, 14910, 8934, 5956, 2978},
        {2621, 5242, 7863, 10484, 13116, 10484, 7863, 5242, 2621},
        {2048, 4096, 6144, 8192, 12288, 12288, 8192, 6144, 4096, 2048},
    };
    for (quint32 n = 1; n <= 10; ++n) {
        const QVector<quint32> weights = ShadowTentBlur::getTentDistribution(n);
        EXPECT_EQ(std::vector<quint32>(weights.begin(), weights.end()), table[n - 1]) << n << " taps";
    }
    for (quint32 n = 1; n <= ShadowTentBlur::kMaxTaps; ++n) {
        const QVector<quint32> weights = ShadowTentBlur::getTentDistribution(n);
        EXPECT_EQ(std::accumulate(weights.begin(), weights.end(), quint32(0)), 65536u) << n;
    }
}

// The kernel: the blur size up to 64 taps, limited by the bitmap's sides, 2, 4 and 6 raised to
// the next odd size.
TEST(ShadowTentBlur, KernelSizes)
{
    struct Case {
        const char* name;
        quint32 blurSize, width, height, taps;
    };
    const Case cases[] = {
        {"fuzziness 8 at 1 pixel per point", 17, 200, 200, 17},
        {"fuzziness 0", 1, 200, 200, 1},
        {"fuzziness 40 at 2 pixels per point", 161, 400, 400, 64},
        {"a frame 20 pixels wide", 40, 20, 400, 38},
        {"a frame 20 pixels high", 40, 400, 20, 38},
        {"4 becomes 5", 4, 100, 100, 5},
        {"2 becomes 3", 2, 100, 100, 3},
        {"6 becomes 7", 6, 100, 100, 7},
        {"8 stays even", 8, 100, 100, 8},
        {"a side of 1 never limits", 9, 1, 100, 9},
        {"a side of 2", 9, 2, 100, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShadowTentBlur::kernelSize(c.blurSize, c.width, c.height), c.taps) << c.name;
}

// The constant-time blur of a line equals the weighted sum written out, for every kernel size
// on random lines with opaque and clear runs, and on lines as long as a shadow image's side, whose
// running sums pass 32 bits.
TEST(ShadowTentBlur, LineBlurEqualsTheWeightedSum)
{
    QRandomGenerator random(20);
    const int cases = TestSupport::randomCaseCount(300);
    for (int c = 0; c < cases; ++c) {
        const int length = int(random.bounded(1, 90));
        const quint32 taps = quint32(random.bounded(1, 65));
        std::vector<int> line(static_cast<size_t>(length));
        for (int& a : line) {
            const quint32 kind = random.bounded(4);
            a = kind == 0 ? 0 : kind == 1 ? 255 : int(random.bounded(256));
        }
        if (c % 3 == 0) // long runs
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = (i / 10) % 2 ? 255 : 0;
        std::vector<quint8> in(line.begin(), line.end());
        std::vector<quint8> out(static_cast<size_t>(length));
        ShadowTentBlur::blurLine(in.data(), out.data(), length, taps);
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), naiveBlur(line, taps))
            << "case " << c << ", " << taps << " taps, length " << length;
    }
    const struct {
        int length;
        quint32 taps;
    } longLines[] = {{6000, 17}, {ShadowStyleElement::kMaxShadowImageSide, 2}, {ShadowStyleElement::kMaxShadowImageSide, 63}};
    for (const auto& c : longLines) {
        std::vector<int> line(static_cast<size_t>(c.length), 255);
        for (int i = 0; i < c.length; i += int(random.bounded(1, 200)))
            line[size_t(i)] = int(random.bounded(256));
        std::vector<quint8> in(line.begin(), line.end());
        std::vector<quint8> out(static_cast<size_t>(c.length));
        ShadowTentBlur::blurLine(in.data(), out.data(), c.length, c.taps);
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), naiveBlur(line, c.taps))
            << c.taps << " taps, length " << c.length;
    }
}

// The coverage is the written-out blur, on planes that leave the kernel room and that do not, with
// kernels with and without single taps beside the tent's two boxes, and on planes wider and taller
// than the columns blurred at once; each level is the least of those that tint to the same pixel
// (so that equal coverages under one colour are equal shadows), and tinted it is the shadow.
TEST(ShadowTentBlur, CoverageIsTheWrittenOutBlurInItsLeastLevels)
{
    const struct {
        const char* name;
        int width, height;
        quint32 blurSize;
    } cases[] = {
        {"one pixel", 1, 1, 17},         {"narrower than the kernel", 3, 40, 17}, {"three taps", 30, 20, 3},
        {"eight taps", 25, 31, 8},       {"seventeen taps", 54, 48, 17},          {"sixty-four taps", 150, 90, 64},
        {"wide", 2100, 70, 64},          {"tall", 70, 2100, 64},
    };
    const Color colors[] = {Color::colorWithCalibratedRed(0, 0, 0, 0.5), Color::colorWithCalibratedRed(0.2, 0.4, 0.8, 0.7),
                            Color::colorWithCalibratedRed(1, 0.5, 0, 1)};
    QRandomGenerator random(31);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage silhouette(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
        silhouette.fill(Qt::transparent);
        {
            QPainter painter(&silhouette);
            for (int i = 0; i < 6; ++i)
                painter.fillRect(QRectF(random.bounded(c.width), random.bounded(c.height), random.bounded(c.width) + 1,
                                        random.bounded(c.height) + 1),
                                 QColor(0, 0, 0, int(random.bounded(256))));
        }
        for (int i = 0; i < c.width * c.height / 20; ++i)
            silhouette.setPixel(int(random.bounded(c.width)), int(random.bounded(c.height)), qRgba(0, 0, 0, int(random.bounded(256))));
        const auto expected = naiveBlurredAlpha(silhouette, c.blurSize);
        for (const Color& color : colors) {
            const QRgb full = ShadowTentBlur::fullCoverageColor(color);
            const QImage coverage = ShadowTentBlur::blurredCoverage(silhouette, c.blurSize, full);
            ASSERT_EQ(coverage.format(), QImage::Format_Alpha8);
            ASSERT_EQ(coverage.size(), silhouette.size());
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const quint8 level = coverage.constScanLine(y)[x];
                    const int blurred = expected[size_t(y)][size_t(x)];
                    ASSERT_LE(level, blurred) << x << "," << y;
                    ASSERT_EQ(ShadowTentBlur::coverageTint(level, full), ShadowTentBlur::coverageTint(quint8(blurred), full))
                        << x << "," << y;
                    ASSERT_TRUE(level == 0
                                || ShadowTentBlur::coverageTint(level - 1, full) != ShadowTentBlur::coverageTint(level, full))
                        << x << "," << y;
                }
            QImage shadow = silhouette.copy();
            ASSERT_TRUE(ShadowTentBlur::convertToShadowUsingTent(shadow, c.blurSize, color));
            QImage tinted;
            ShadowTentBlur::tintCoverage(coverage, full, tinted);
            EXPECT_EQ(tinted, shadow);
        }
    }
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(0);
    EXPECT_TRUE(ShadowTentBlur::blurredCoverage(grey, 5, qRgba(0, 0, 0, 255)).isNull());
}

// The shadow of a 20 × 20 square at fuzziness 4 (9 taps) in the default colour, black at
// alpha 0.75 (alpha byte 191): the alpha across its middle and across its top edge.
TEST(ShadowRendering, ProfileOfASquare)
{
    Ref<PaintedGraphic> g = painted({0, 0, 20, 20});
    g->style()->shadowStyle()->setFuzziness(4);
    EXPECT_EQ(g->style()->shadowStyle()->shadowFrameWithoutVector(), QRectF(-5, -5, 30, 30));
    const QImage image = renderedShadow(g.get(), 1);
    ASSERT_EQ(image.size(), QSize(30, 30));
    const std::vector<int> middle = {0,   7,   22,  45,  75,  114, 143, 167, 182, 191, 191, 191, 191, 191, 191,
                                     191, 191, 191, 191, 191, 191, 182, 167, 143, 114, 75,  45,  22,  7,   0};
    const std::vector<int> edge = {0,   4,   13,  26,  44,  67,  85,  99,  108, 114, 114, 114, 114, 114, 114,
                                   114, 114, 114, 114, 114, 114, 108, 99,  85,  67,  44,  26,  13,  4,   0};
    EXPECT_EQ(alphaRow(image, 15), middle);
    EXPECT_EQ(alphaRow(image, 5), edge);
    EXPECT_EQ(raw(image, 15, 15), qRgba(0, 0, 0, 191)) << "the shadow colour exactly where all is opaque";
}

// The shadow frame grows by fuzziness + 1 and rounds its size up; fuzziness 0 tints the
// silhouette without blurring it.
TEST(ShadowRendering, FrameAndUnblurredSilhouette)
{
    Ref<PaintedGraphic> g = painted({0.5, 0.5, 20.3, 10});
    ShadowStyleElement* shadow = g->style()->shadowStyle();
    EXPECT_EQ(shadow->shadowFrameWithoutVector(), QRectF(-8.5, -8.5, 39, 28));
    shadow->setFuzziness(0);
    shadow->setColor(Color::colorWithCalibratedRed(1, 0, 0, 0.5));
    g->reallySetBounds({0, 0, 10, 10});
    const QImage image = renderedShadow(g.get(), 1);
    ASSERT_EQ(image.size(), QSize(12, 12));
    EXPECT_EQ(raw(image, 1, 1), qRgba(127, 0, 0, 127));
    EXPECT_EQ(raw(image, 10, 10), qRgba(127, 0, 0, 127));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(11, 5)), 0);
}

// A shadow wider than an image may be is rendered at fewer pixels per point and stretched over
// its frame.
TEST(ShadowRendering, OversizedFramesAreRenderedCoarser)
{
    Ref<PaintedGraphic> g = painted({0, 0, 50000, 10});
    const QImage image = renderedShadow(g.get(), 2);
    EXPECT_LE(image.width(), ShadowStyleElement::kMaxShadowImageSide);
    EXPECT_GT(image.width(), ShadowStyleElement::kMaxShadowImageSide / 2);
    EXPECT_EQ(image.height(), int(std::ceil(28 * image.width() / 50018.0)));
}

// A silhouette opaque up to the bitmap's edges is blurred there like anywhere else, with
// nothing beyond the edge, and keeps the shadow colour; a bitmap of other samples is refused.
TEST(ShadowTentBlur, EdgesAndUnsupportedBitmaps)
{
    QImage image(10, 6, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const auto expected = naiveShadowAlpha(image, 5, 255);
    ASSERT_TRUE(ShadowTentBlur::convertToShadowUsingTent(image, 5, Color::colorWithCalibratedRed(0, 0, 1, 1)));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), expected[size_t(y)][size_t(x)]) << x << "," << y;
    EXPECT_LT(qAlpha(image.pixel(9, 5)), 255);
    EXPECT_EQ(raw(image, 9, 5), qRgba(0, 0, qAlpha(raw(image, 9, 5)), qAlpha(raw(image, 9, 5))));

    QImage grey(8, 8, QImage::Format_Grayscale16);
    grey.fill(Qt::white);
    const QImage before = grey;
    EXPECT_FALSE(ShadowTentBlur::convertToShadowUsingTent(grey, 5, Color()));
    EXPECT_EQ(grey, before);

    // The same numbers in the byte order R, G, B, A.
    QImage bytes(30, 30, QImage::Format_RGBA8888_Premultiplied);
    bytes.fill(Qt::transparent);
    QPainter(&bytes).fillRect(QRect(5, 5, 20, 20), Qt::black);
    ASSERT_TRUE(ShadowTentBlur::convertToShadowUsingTent(bytes, 9, Color::colorWithCalibratedWhite(0, 0.75)));
    EXPECT_EQ(bytes.constScanLine(15)[4 * 4 + 3], 75);
}

// Direct drawing: nothing below 0.25 pixels per point; otherwise the shadow at its offset,
// rendered at no less than one pixel per point.
TEST(ShadowRendering, DirectDrawing)
{
    Ref<PaintedGraphic> g = painted({10, 10, 20, 20});
    ShadowStyleElement* shadow = g->style()->shadowStyle();
    shadow->setFuzziness(0);
    shadow->setShadowVector({0, 6});
    shadow->setColor(Color::colorWithCalibratedRed(0, 0, 0, 1));
    g->prepareToDraw();
    const QImage none = paint({50, 50}, 0.2, [&](PainterView& v) { g->drawShadowInView(&v); });
    EXPECT_EQ(none.pixel(4, 6), qRgb(255, 255, 255));

    const QImage drawn = paint({50, 50}, 1, [&](PainterView& v) { g->drawShadowInView(&v); });
    EXPECT_EQ(drawn.pixel(20, 33), qRgb(0, 0, 0)) << "below the graphic, moved by the vector";
    EXPECT_EQ(drawn.pixel(20, 12), qRgb(255, 255, 255)) << "above it nothing";

    const QImage half = paint({25, 25}, 0.5, [&](PainterView& v) { g->drawShadowInView(&v); });
    EXPECT_EQ(half.pixel(10, 16), qRgb(0, 0, 0));
    shadow->setDraws(false);
    const QImage off = paint({50, 50}, 1, [&](PainterView& v) { g->drawShadowInView(&v); });
    EXPECT_EQ(off.pixel(20, 33), qRgb(255, 255, 255));
}

// Drawn directly, only what the painter can show is rendered (with the blur's reach around it),
// at the view's scale, however large the graphic: a shadow of bounds near the float limit is
// still a small image, and the part that shows is the shadow colour.
TEST(ShadowRendering, DirectDrawingRendersOnlyWhatTheViewShows)
{
    class Recording : public PaintedGraphic {
    public:
        void drawInView(KMAbstractDrawingView* view) override
        {
            device = view->painter()->device()->width() * qint64(view->painter()->device()->height());
            scale = view->pixelsPerPoint();
            PaintedGraphic::drawInView(view);
        }
        qint64 device = 0;
        double scale = 0;
    };
    const QRectF bounds[] = {{-1e6, -1e6, 2e6, 2e6}, {-1.7e38, -1.7e38, 3.4e38, 3.4e38}, {20, -1e6, 10, 2e6}};
    for (const QRectF& b : bounds) {
        SCOPED_TRACE(b.width());
        Ref<Recording> g = Graphic::create<Recording>();
        g->reallySetBounds(b);
        g->style()->strokeStyle()->setDraws(false);
        ShadowStyleElement* shadow = g->style()->shadowStyle();
        shadow->setFuzziness(2);
        shadow->setShadowVector({3, 4});
        shadow->setColor(Color::colorWithCalibratedRed(0, 0, 0, 1));
        g->prepareToDraw();
        const QImage drawn = paint({50, 40}, 1, [&](PainterView& v) { g->drawShadowInView(&v); });
        EXPECT_EQ(g->scale, 1.0);
        EXPECT_LE(g->device, qint64(50 + 2 * 3 + 2) * (40 + 2 * 3 + 2));
        // Qt's rasterizer cannot place edges near the float limit; the others show the shadow.
        if (b.width() < 1e30) {
            EXPECT_EQ(drawn.pixel(27, 20), qRgb(0, 0, 0));
        }
    }
}

// An exception while the graphic is drawn is logged and what was drawn still casts a shadow;
// through a graphic cache, the canvas view is passed on only at one pixel per point.
TEST(ShadowRendering, FailuresAndGraphicCaches)
{
    class Throwing : public PaintedGraphic {
    public:
        void drawInView(KMAbstractDrawingView* view) override
        {
            PaintedGraphic::drawInView(view);
            throw std::logic_error("broken");
        }
    };
    Ref<Throwing> g = Graphic::create<Throwing>();
    g->reallySetBounds({0, 0, 10, 10});
    g->style()->strokeStyle()->setDraws(false);
    g->style()->shadowStyle()->setFuzziness(0);
    g->prepareToDraw();
    LogCapture log;
    QImage image;
    g->style()->shadowStyle()->drawWithoutVectorIntoImage(image, 1, nullptr, nullptr);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("Shadow cache exception in [")) << log.lines().first().toStdString();
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 191);

    class Cache : public GraphicCacheDrawing {
    public:
        void drawGraphic(Graphic* graphic, KMAbstractDrawingView* view) override
        {
            outer = static_cast<OffscreenDrawingView*>(view)->outerView();
            graphic->drawInView(view);
        }
        KMAbstractDrawingView* outer = nullptr;
    };
    Ref<PaintedGraphic> plain = painted({0, 0, 10, 10});
    QImage canvas(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    for (const double scale : {1.0, 2.0}) {
        PainterView view(&painter, scale);
        Cache cache;
        const QImage shadow = renderedShadow(plain.get(), float(scale), &view, &cache);
        EXPECT_EQ(cache.outer, scale == 1.0 ? &view : nullptr) << scale;
        EXPECT_EQ(shadow.width(), int(std::ceil(28 * scale))) << scale;
    }
}

// Cache workers draw one graphic at once: a rotated translucent gradient (drawn through the
// blend image) with its shadow, from eight threads at four scales together, many times; every
// picture equals the one drawn alone at its scale.
TEST(FillAndShadowThreads, OneGraphicDrawnFromSeveralThreadsAtOnce)
{
    Ref<PaintedGraphic> g = painted({6, 8, 60, 40}, 30);
    FillStyleElement* fill = g->style()->fillStyle();
    fill->setFillType(FillStyleElement::LinearFill);
    fill->setColor(kHalfRed);
    fill->setGradientColor(kBlue);
    fill->setGradientAngle(20);
    g->style()->shadowStyle()->setFuzziness(5);
    g->prepareToDraw();

    const double scales[] = {0.5, 1.0, 1.5, 3.0};
    const auto draw = [&](double scale) {
        return paint({int(90 * scale), int(90 * scale)}, scale, [&](PainterView& v) {
            g->drawShadowInView(&v);
            g->drawInView(&v);
        });
    };
    std::vector<QImage> alone;
    for (const double scale : scales)
        alone.push_back(draw(scale));

    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    std::vector<std::vector<QImage>> drawn(kThreads);
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                start.arrive_and_wait();
                drawn[size_t(t)].push_back(draw(scales[(t + round) % 4]));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < kRounds; ++round)
            ASSERT_EQ(drawn[size_t(t)][size_t(round)], alone[size_t((t + round) % 4)])
                << "thread " << t << ", round " << round;
}

// The same interleaving made deterministic: in the middle of a drawing (while the fill clips to
// the outline, and while the shadow's direct drawing has the graphic drawn into its image) the
// same graphic is drawn again at another scale, as another worker would at that moment; neither
// drawing disturbs the other.
TEST(FillAndShadowThreads, ADrawingInterleavedInsideAnotherIsUndisturbed)
{
    class Reentrant : public PaintedGraphic {
    public:
        bool clipPaths(QPainter& painter) override
        {
            if (std::exchange(interleaveFill, false))
                nestedFill = paint({45, 45}, 0.5, [&](PainterView& v) { drawInView(&v); });
            return PaintedGraphic::clipPaths(painter);
        }
        void drawInView(KMAbstractDrawingView* view) override
        {
            if (std::exchange(interleaveShadow, false))
                nestedShadow = paint({180, 180}, 2, [&](PainterView& v) { drawShadowInView(&v); });
            PaintedGraphic::drawInView(view);
        }
        bool interleaveFill = false;
        bool interleaveShadow = false;
        QImage nestedFill;
        QImage nestedShadow;
    };
    Ref<Reentrant> g = Graphic::create<Reentrant>();
    g->reallySetBounds({6, 8, 60, 40});
    g->reallySetRotation(30);
    g->style()->strokeStyle()->setDraws(false);
    FillStyleElement* fill = g->style()->fillStyle();
    fill->setFillType(FillStyleElement::LinearFill);
    fill->setColor(kHalfRed);
    fill->setGradientColor(kBlue);
    g->style()->shadowStyle()->setFuzziness(5);
    g->prepareToDraw();

    const auto fillAt = [&](double scale) {
        return paint({int(90 * scale), int(90 * scale)}, scale, [&](PainterView& v) { g->drawInView(&v); });
    };
    const QImage fillAlone = fillAt(1);
    const QImage fillHalf = fillAt(0.5);
    const auto shadowAt = [&](double scale) {
        return paint({int(90 * scale), int(90 * scale)}, scale, [&](PainterView& v) { g->drawShadowInView(&v); });
    };
    const QImage shadowAlone = shadowAt(1);
    const QImage shadowDouble = shadowAt(2);

    g->interleaveFill = true;
    EXPECT_EQ(fillAt(1), fillAlone);
    EXPECT_EQ(g->nestedFill, fillHalf);
    g->interleaveShadow = true;
    EXPECT_EQ(shadowAt(1), shadowAlone);
    EXPECT_EQ(g->nestedShadow, shadowDouble);
}
