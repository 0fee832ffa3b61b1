/*
 * Paints one fill of a graphic by the simplest route that can show it. draw() first tries a plain
 * brush, then clips to the outline and chooses between a tiled pattern, the painter's own gradient
 * and a blend image computed per pixel and stretched. drawCGBlend refuses before it touches the
 * painter, so draw() can still go on to the image routes. The routes that draw a rectangle share
 * applyFrame, which turns the painter, so they wrap it in save and restore. Zoom and pixel size
 * are set by draw() before it runs these steps.
 */
#include "styles/FillDrawing.h"

#include "geometry/KMQuickDraw.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "styles/FillBlendGeometry.h"
#include "styles/FillStyleElement.h"

#include "AppKit/BezierPath.h"
#include "Graphics/Gradient.h"
#include "Graphics/GraphicsContext.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

std::atomic<bool> allowCGBlend{true};

namespace {

// A colour of a blend: its pattern pixels when it is a pattern, else its fixed components.
struct BlendSource {
    FillDrawing::Components fixed;
    QImage bitmap;
};

BlendSource blendSource(const Color& color)
{
    BlendSource source;
    source.bitmap = FillDrawing::bitmapForColor(color);
    // A pattern has no RGB form: its fixed components stay zero and its pixels come from the bitmap.
    if (const std::optional<Color> rgb = color.calibratedRGBColor())
        source.fixed = {float(rgb->redComponent()), float(rgb->greenComponent()), float(rgb->blueComponent()),
                        float(rgb->alphaComponent())};
    return source;
}

FillDrawing::Components componentsOf(const BlendSource& source, int column, int row)
{
    return source.bitmap.isNull() ? source.fixed : FillDrawing::componentsAt(source.bitmap, column, row);
}

// A colour value as a byte: negative and not-a-number values become 0, values past 255 stay 255.
uchar byteOf(float value)
{
    // Written as a negated test because every ordered comparison with a not-a-number value is
    // false, so such a value also ends here instead of reaching the cast, which is undefined for
    // it.
    if (!(value > 0))
        return 0;
    return value >= 255 ? 255 : uchar(value);
}

// The pixel side for a length in pixels: rounded up, at least 1, within the arithmetic's range.
quint32 pixelSide(double length)
{
    const double side = std::ceil(length);
    if (!(side > 0))
        return 1;
    return side >= FillDrawing::kMaxPixelSide ? FillDrawing::kMaxPixelSide : std::max<quint32>(1, quint32(side));
}

QImage newImage(QSize size, QImage::Format format)
{
    if (size.isEmpty())
        return {};
    return QImage(size, format); // null when it cannot be allocated
}

int samplesPerPixel(const QImage& bitmap)
{
    return bitmap.format() == QImage::Format_RGB888 ? 3 : 4;
}

} // namespace

FillDrawing::FillDrawing(const FillStyleElement& fill, Graphic& graphic, KMAbstractDrawingView* view)
    : m_fill(fill), m_graphic(graphic), m_view(view), m_painter(view ? view->painter() : nullptr)
{
}

void FillDrawing::draw()
{
    if (!m_fill.draws() || !m_painter)
        return;
    if (const std::optional<QBrush> brush = plainBrush(m_fill)) {
        m_graphic.fillPaths(*m_painter, *brush);
        return;
    }
    const Color& color = m_fill.color();
    // plainBrush has already taken every plain colour, so solid is true here only for a pattern
    // colour, either in a solid fill or as both ends of a two-colour gradient.
    const bool solid = m_fill.fillType() == FillStyleElement::SolidFill
        || (!m_fill.tripleBlend() && color == m_fill.gradientColor());
    const QRectF bounds = m_graphic.bounds();
    const float rotation = m_graphic.rotation();
    m_painter->save();
    if (!m_graphic.clipPaths(*m_painter)) {
        m_painter->restore();
        return;
    }
    const double pixelsPerPoint = m_view ? m_view->pixelsPerPoint() : 1.0;
    m_trueZoom = float(pixelsPerPoint);
    // Zooming in does not add pixels: at 3 pixels per point the level stays 1 and a 200-point side
    // gives 200 pixels, while at 0.5 it gives 100.
    m_zoomLevel = pixelsPerPoint <= 1 ? float(pixelsPerPoint) : 1.0f;
    const quint32 width = pixelSide(bounds.width() * m_zoomLevel);
    const quint32 height = pixelSide(bounds.height() * m_zoomLevel);
    m_pixelSize = QSize(int(width), int(height));
    if (m_view)
        m_view->reverseAntialiasShift();
    // One point larger than the bounds, so that the picture reaches the outline's anti-aliased edge.
    const QRectF rect(bounds.x(), bounds.y(), bounds.width() + 1, bounds.height() + 1);
    if (solid) {
        drawPattern(rect, rotation, width, height);
    } else if (!drawCGBlend(rect, rotation, width, height)) {
        // setMiddleFraction does not limit its argument, so a fraction outside 0 to 1 can arrive
        // here; a three-colour fill is then drawn as a blend of its two end colours.
        const float middle = m_fill.middleFraction();
        if (m_fill.tripleBlend() && middle >= 0 && middle <= 1)
            drawTripleBlend(rect, rotation, width, height);
        else
            drawBlend(rect, rotation, width, height);
    }
    m_painter->restore();
}

std::optional<QBrush> FillDrawing::plainBrush(const FillStyleElement& fill)
{
    if (!fill.draws())
        return std::nullopt;
    const Color& color = fill.color();
    // Equal end colours make a two-colour gradient plain, but a three-colour gradient may still
    // differ in the middle, so equal ends are not enough for it.
    const bool solid = fill.fillType() == FillStyleElement::SolidFill || (!fill.tripleBlend() && color == fill.gradientColor());
    if (!solid || color.colorSpace() == Color::ColorSpace::Pattern)
        return std::nullopt;
    return color.brush();
}

void FillDrawing::drawQuickdraw(const FillStyleElement& fill, Graphic& graphic)
{
    if (!fill.draws() || fill.fillType() != FillStyleElement::SolidFill
        || fill.color().colorSpace() == Color::ColorSpace::Pattern)
        return;
    StyleElement::setQuickdrawColor(fill.color());
    if (const BezierPath* path = graphic.solidPath())
        drawQuickdrawPathAndFill(*path, true);
}

QRectF FillDrawing::applyFrame(const QRectF& rect, float rotation) const
{
    // The origin moves to the centre before the turn, so that the rectangle rotates about its own
    // middle. For a rectangle at (10, 20) of 100 × 50 the origin becomes (60, 45) and the answer
    // is (-50, -25, 100, 50). The painter stays turned, so the caller must save and restore it.
    m_painter->translate(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
    m_painter->rotate(rotation);
    return QRectF(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height());
}

bool FillDrawing::drawCGBlend(const QRectF& rect, float rotation, quint32 width, quint32 height)
{
    Q_UNUSED(width);
    Q_UNUSED(height);
    if (m_view && m_view->isEPS() && m_view->isPrinting())
        return false;
    if (!allowCGBlend.load(std::memory_order_relaxed))
        return false;
    if (m_view && m_view->useOldGradients())
        return false;
    QList<Color> colors{m_fill.color(), m_fill.gradientColor()};
    if (m_fill.tripleBlend())
        colors.append(m_fill.middleColor());
    // Grey goes with either RGB or CMYK colours, but RGB and CMYK colours in one gradient are
    // refused, as is any other model.
    bool rgb = false;
    bool cmyk = false;
    for (const Color& c : colors) {
        if (!isOkayColorSpace(c))
            return false;
        switch (c.colorSpaceModel()) {
        case Color::ColorSpaceModel::Gray: break;
        case Color::ColorSpaceModel::RGB: rgb = true; break;
        case Color::ColorSpaceModel::CMYK: cmyk = true; break;
        default: return false;
        }
    }
    if (rgb && cmyk)
        return false;

    const Color& start = m_fill.color();
    // A two-colour blend gets its half-and-half mix as a middle stop, so that middleFraction moves
    // the halfway point just as it does in blendImage. There may be no such mix, and then the
    // image route takes over.
    std::optional<Color> middle = m_fill.tripleBlend() ? std::optional<Color>(m_fill.middleColor())
                                                       : start.blendedColorWithFraction(0.5, m_fill.gradientColor());
    if (!middle)
        return false;
    const float fraction = m_fill.middleFraction();
    QList<std::pair<Color, qreal>> stops;
    // With the fraction at 0 the start and middle stops would share position 0, so the start
    // colour is left out. A fraction of 0.25 gives stops at 0, 0.25 and 1.
    if (fraction == 0)
        stops = {{*middle, 0.0}, {m_fill.gradientColor(), 1.0}};
    else
        stops = {{start, 0.0}, {*middle, qreal(fraction)}, {m_fill.gradientColor(), 1.0}};
    const Gradient gradient(stops);

    m_painter->save();
    const QRectF frame = applyFrame(rect, rotation);
    {
        GraphicsContext context(m_painter);
        if (m_fill.fillType() == FillStyleElement::RadialFill) {
            // gradientCenter is an offset in fractions of the whole side, 0.5 being an edge;
            // doubling it counts in half sides, so that the edge becomes 1.
            const QPointF center = m_fill.gradientCenter();
            gradient.drawInRect(context, frame, QPointF(2 * center.x(), 2 * center.y()));
        } else {
            gradient.drawInRect(context, frame, qreal(m_fill.gradientAngle()));
        }
    }
    m_painter->restore();
    return true;
}

void FillDrawing::drawBlend(const QRectF& rect, float rotation, quint32 width, quint32 height)
{
    drawBlendImage(false, rect, rotation, width, height);
}

void FillDrawing::drawTripleBlend(const QRectF& rect, float rotation, quint32 width, quint32 height)
{
    drawBlendImage(true, rect, rotation, width, height);
}

void FillDrawing::drawBlendImage(bool triple, const QRectF& rect, float rotation, quint32 width, quint32 height)
{
    const QImage image = blendImage(triple, rotation, width, height);
    // Without an image the outline is still filled, with the start colour alone; the RGB form is
    // preferred, and the colour's own conversion serves when it has none.
    if (image.isNull()) {
        const std::optional<Color> rgb = m_fill.color().calibratedRGBColor();
        m_graphic.fillPaths(*m_painter, QBrush(rgb ? rgb->toQColor() : m_fill.color().toQColor()));
        return;
    }
    drawStretched(image, rect, rotation);
}

QImage FillDrawing::blendImage(bool triple, float rotation, quint32 width, quint32 height) const
{
    BlendSource sources[3] = {blendSource(m_fill.color()), blendSource(m_fill.gradientColor()), {}};
    if (triple)
        sources[2] = blendSource(m_fill.middleColor());
    const bool patterns = std::any_of(std::begin(sources), std::end(sources),
                                      [](const BlendSource& s) { return !s.bitmap.isNull(); });
    // Only images without pattern pixels are capped at 256 a side: a smooth ramp stretches well,
    // while tiles drawn into so small an image would grow when it is stretched to the frame.
    const QSize plainSize(int(std::min(width, kMaxPlainBlendSide)), int(std::min(height, kMaxPlainBlendSide)));
    QImage image = newImage(patterns ? reducedToPatternLimit(width, height) : plainSize,
                            QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) {
        if (!patterns)
            return {};
        image = newImage(plainSize, QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull())
            return {};
        // Pattern colours then blend as their zero components.
        for (BlendSource& source : sources)
            source.bitmap = QImage();
    }

    const int w = image.width();
    const int h = image.height();
    const FillBlendGeometry geometry(m_fill.fillType(), m_fill.gradientAngle(), m_fill.gradientCenter(), rotation,
                                     w, h);
    const float f = m_fill.middleFraction();
    constexpr int kStart = 0;
    constexpr int kEnd = 1;
    constexpr int kMiddle = 2;
    for (int j = 0; j < h; ++j) {
        uchar* pixel = image.scanLine(j);
        for (int i = 0; i < w; ++i, pixel += 4) {
            const float t = geometry.fraction(i, j, w, h);
            // A middle fraction of exactly 0 or 1 leaves no room on one side: a pixel at or
            // beyond that end of the gradient takes the colour of that end.
            float u;
            int a;
            int b;
            // With f = 0.25, t = 0.1 lies 0.1 / 0.25 = 0.4 of the way from start to middle, and t
            // = 0.625 lies 0.375 / 0.75 = 0.5 of the way from middle to end.
            if (triple) {
                if (t < f) {
                    u = f != 0 ? t / f : 0.0f;
                    a = kStart;
                    b = kMiddle;
                } else {
                    u = f != 1 ? (t - f) / (1 - f) : 1.0f;
                    a = kMiddle;
                    b = kEnd;
                }
            } else {
                a = kStart;
                b = kEnd;
                // Both halves bend one ramp so that u is 0.5 at t = f. With f = 0.25, t = 0.125
                // gives 0.25 and t = 0.625 gives 0.375 × 0.5 / 0.75 + 0.5 = 0.75.
                if (f > t)
                    u = f != 0 ? t * 0.5f / f : 0.0f;
                else
                    u = f != 1 ? (t - f) * 0.5f / (1 - f) + 0.5f : 1.0f;
            }
            const Components ca = componentsOf(sources[a], i, j);
            const Components cb = componentsOf(sources[b], i, j);
            // The colours are mixed unpremultiplied and then multiplied by the mixed alpha, as the
            // image's premultiplied format requires. Linear fractions may run outside 0 to 1, and
            // byteOf keeps the results within a byte.
            const float alpha = (1 - u) * ca.alpha + u * cb.alpha;
            pixel[0] = byteOf(((1 - u) * ca.red + u * cb.red) * alpha * 255);
            pixel[1] = byteOf(((1 - u) * ca.green + u * cb.green) * alpha * 255);
            pixel[2] = byteOf(((1 - u) * ca.blue + u * cb.blue) * alpha * 255);
            pixel[3] = byteOf(alpha * 255);
        }
    }
    return image;
}

void FillDrawing::drawPattern(const QRectF& rect, float rotation, quint32 width, quint32 height)
{
    const QImage bitmap = bitmapForColor(m_fill.color());
    // A translucent pattern goes through an image of tiles; an opaque one, or a pattern without a
    // bitmap, is left to the colour's own brush.
    if (bitmapHasAlpha(bitmap)) {
        const QImage tiles = patternImage(width, height);
        if (!tiles.isNull())
            drawStretched(tiles, rect, rotation);
        return;
    }
    m_painter->save();
    const QRectF frame = applyFrame(rect, rotation);
    // The tiles start at the frame's corner, as in the translucent case.
    m_painter->setBrushOrigin(frame.topLeft());
    m_painter->fillRect(frame, m_fill.color().brush());
    m_painter->restore();
}

QImage FillDrawing::patternImage(quint32 width, quint32 height) const
{
    const QImage bitmap = bitmapForColor(m_fill.color());
    // The pattern's bytes are copied as they are, so the image needs the unpremultiplied format,
    // unlike a blend image.
    QImage image = newImage(reducedToPatternLimit(width, height), QImage::Format_RGBA8888);
    if (bitmap.isNull() || image.isNull())
        return {};
    const int samples = samplesPerPixel(bitmap);
    const int pw = bitmap.width();
    const int ph = bitmap.height();
    for (int j = 0; j < image.height(); ++j) {
        const uchar* source = bitmap.constScanLine(j % ph);
        uchar* pixel = image.scanLine(j);
        for (int i = 0; i < image.width(); ++i, pixel += 4) {
            // The remainder repeats the tile: with a pattern 8 pixels wide, column 19 reads
            // pattern column 3.
            const uchar* from = source + (i % pw) * samples;
            pixel[0] = from[0];
            pixel[1] = from[1];
            pixel[2] = from[2];
            pixel[3] = samples == 4 ? from[3] : 255;
        }
    }
    return image;
}

void FillDrawing::drawStretched(const QImage& image, const QRectF& rect, float rotation) const
{
    m_painter->save();
    const QRectF frame = applyFrame(rect, rotation);
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->drawImage(frame, image);
    m_painter->restore();
}

QSize FillDrawing::reducedToPatternLimit(quint32 width, quint32 height)
{
    // The product is taken in 64 bits, because two sides of 2^24 give 2^48, far past 32 bits.
    const qint64 area = qint64(width) * qint64(height);
    if (area <= kMaxPatternBlendPixels)
        return QSize(int(width), int(height));
    const double scale = double(kMaxPatternBlendPixels) / double(area);
    return QSize(int(width * scale), int(height * scale));
}

QImage FillDrawing::bitmapForColor(const Color& color)
{
    if (color.colorSpace() != Color::ColorSpace::Pattern || color.patternImage().isNull())
        return {};
    // The fixed format lets the byte loops index red, green, blue and alpha in memory order on any
    // machine.
    return color.patternImage().convertToFormat(QImage::Format_RGBA8888);
}

FillDrawing::Components FillDrawing::componentsAt(const QImage& bitmap, int column, int row)
{
    const int width = bitmap.width();
    const int height = bitmap.height();
    if (width <= 0 || height <= 0)
        return {};
    // Wrapped into the bitmap whatever the sign, so that no position reads outside it.
    column = ((column % width) + width) % width;
    row = ((row % height) + height) % height;
    const int samples = samplesPerPixel(bitmap);
    const uchar* pixel = bitmap.constScanLine(row) + column * samples;
    return {pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f, samples == 4 ? pixel[3] / 255.0f : 1.0f};
}

bool FillDrawing::bitmapHasAlpha(const QImage& bitmap)
{
    // Three-byte pixels hold no alpha, and reading a fourth byte would hit the next pixel.
    if (bitmap.isNull() || samplesPerPixel(bitmap) != 4)
        return false;
    for (int y = 0; y < bitmap.height(); ++y) {
        const uchar* pixel = bitmap.constScanLine(y);
        for (int x = 0; x < bitmap.width(); ++x)
            if (pixel[4 * x + 3] != 255)
                return true;
    }
    return false;
}

bool FillDrawing::isOkayColorSpace(const Color& color)
{
    return color.alphaComponent() >= 1 && color.colorSpace() != Color::ColorSpace::Pattern
        && color.colorSpace() != Color::ColorSpace::Named;
}
