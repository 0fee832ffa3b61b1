#include "Graphics/EPSDataFromDrawing.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <cmath>
#include <vector>

namespace EPSDataFromDrawingDetail {

constexpr int kPointsPerInch = 72;      // one painter unit is one point
constexpr int kHexBytesPerLine = 36;    // image data lines stay within 80 columns
constexpr int kNumberPrecision = 4;     // decimals of coordinates: well below a device pixel
// The picture of one translucent area is at most this many pixels; a larger area is drawn at a
// lower resolution.
constexpr qreal kMaxBlendedPixels = 16.0 * 1024 * 1024;

QByteArray number(qreal value)
{
    if (!std::isfinite(value))
        value = 0;
    QByteArray text = QByteArray::number(value, 'f', kNumberPrecision);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

// Paints as PostScript operators, every primitive mapped to page coordinates first, so the
// output keeps one fixed y-down coordinate system set up by the prologue.
class PostScriptPaintEngine : public QPaintEngine {
public:
    PostScriptPaintEngine(QByteArray* out, qreal pixelsPerPoint)
        : QPaintEngine(PrimitiveTransform | PixmapTransform | PainterPaths), m_out(out), m_pixelsPerPoint(pixelsPerPoint)
    {
    }

    // The page in page coordinates: nothing outside it is drawn again.
    void setPage(const QRectF& page) { m_page = page; }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        const QPaintEngine::DirtyFlags flags = state.state();
        if (flags & DirtyTransform)
            m_transform = state.transform();
        if (flags & DirtyPen)
            m_pen = state.pen();
        if (flags & DirtyBrush)
            m_brush = state.brush();
        if (flags & DirtyBrushOrigin)
            m_brushOrigin = state.brushOrigin();
    }

    void drawPath(const QPainterPath& path) override
    {
        if (m_brush.style() != Qt::NoBrush)
            fill(m_transform.map(path), m_brush.color());
        if (m_pen.style() != Qt::NoPen && m_pen.brush().style() != Qt::NoBrush) {
            QPainterPathStroker stroker(m_pen);
            // A cosmetic pen keeps its width on the page whatever the transform.
            const QPainterPath outline =
                m_pen.isCosmetic() ? stroker.createStroke(m_transform.map(path)) : m_transform.map(stroker.createStroke(path));
            QPainterPath winding = outline;
            winding.setFillRule(Qt::WindingFill);
            fill(winding, m_pen.color());
        }
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        QPainterPath path;
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        if (mode != PolylineMode) {
            path.closeSubpath();
            drawPath(path);
            return;
        }
        const QBrush brush = m_brush;
        m_brush = Qt::NoBrush;
        drawPath(path);
        m_brush = brush;
    }

    // PostScript does not blend: an image with partly transparent pixels is blended here with
    // what lies beneath it, rasterised at the export resolution (see writeBlended); fully
    // transparent pixels alone are left out by a mask.
    void drawImage(const QRectF& rect, const QImage& image, const QRectF& source, Qt::ImageConversionFlags) override
    {
        const QImage part = image.copy(source.toAlignedRect()).convertToFormat(QImage::Format_ARGB32);
        if (part.isNull() || rect.isEmpty())
            return;
        const QTransform placed = QTransform(rect.width(), 0, 0, rect.height(), rect.x(), rect.y()) * m_transform;
        Mark mark = markWithClip();
        mark.image = part;
        mark.placed = placed;
        mark.bounds = placed.mapRect(QRectF(0, 0, 1, 1));
        m_marks.push_back(mark);
        if (part.hasAlphaChannel() && hasTranslucentPixels(part)) {
            QPainterPath area;
            area.addPolygon(placed.map(QPolygonF(QRectF(0, 0, 1, 1))));
            area.closeSubpath();
            writeBlended(area);
            return;
        }
        write("gsave\n");
        writeClip();
        writeImage(placed, part, part.hasAlphaChannel() && !isOpaque(part));
        write("grestore\n");
    }

    // The image's pixels at placed (the unit square to the page), behind a mask of its fully
    // transparent pixels when masked, in the current graphics state.
    void writeImage(const QTransform& placed, const QImage& part, bool masked)
    {
        write("[" + number(placed.m11()) + ' ' + number(placed.m12()) + ' ' + number(placed.m21()) + ' ' +
              number(placed.m22()) + ' ' + number(placed.dx()) + ' ' + number(placed.dy()) + "] concat\n");
        const QByteArray w = QByteArray::number(part.width()), h = QByteArray::number(part.height());
        const QByteArray samples = "/Width " + w + " /Height " + h + " /BitsPerComponent 8 /ImageMatrix [" + w +
                                   " 0 0 " + h + " 0 0]";
        write("/DeviceRGB setcolorspace\n");
        if (masked)
            write("<< /ImageType 3 /InterleaveType 1 /MaskDict << /ImageType 1 " + samples +
                  " /Decode [1 0] >> /DataDict << /ImageType 1 " + samples +
                  " /Decode [0 1 0 1 0 1] /DataSource currentfile /ASCIIHexDecode filter >> >> image\n");
        else
            write("<< /ImageType 1 " + samples +
                  " /Decode [0 1 0 1 0 1] /DataSource currentfile /ASCIIHexDecode filter >> image\n");
        QByteArray line;
        const auto put = [&](int byte) {
            line += QByteArray::number(byte | 0x100, 16).mid(1);
            if (line.size() >= kHexBytesPerLine * 2) {
                write(line + '\n');
                line.clear();
            }
        };
        for (int y = 0; y < part.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
            for (int x = 0; x < part.width(); ++x) {
                const int alpha = qAlpha(row[x]);
                if (masked)
                    put(alpha == 0 ? 0 : 255);
                put(overWhite(qRed(row[x]), alpha));
                put(overWhite(qGreen(row[x]), alpha));
                put(overWhite(qBlue(row[x]), alpha));
            }
        }
        write(line + ">\n");
    }

    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override
    {
        drawImage(rect, pixmap.toImage(), source, Qt::AutoColor);
    }

private:
    // Something painted, kept in page coordinates so that what lies beneath a translucent mark
    // can be drawn again: a filled path, or an image placed by a transform of the unit square.
    struct Mark {
        QRectF bounds;
        QPainterPath clip;
        bool clipped = false;
        QPainterPath path;
        QColor color;
        QImage image;
        QTransform placed;
    };

    Mark markWithClip() const
    {
        Mark mark;
        QPainter* p = painter();
        if (p && p->hasClipping()) {
            mark.clipped = true;
            mark.clip = m_transform.map(p->clipPath());
        }
        return mark;
    }

    static bool hasTranslucentPixels(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(row[x]) != 255 && qAlpha(row[x]) != 0)
                    return true;
        }
        return false;
    }

    // The last mark, translucent, inside area (page coordinates): PostScript paints opaquely, so
    // the marks that meet the area are drawn again as pixels at the export resolution, the last
    // blended over them as it would be on a page that blends, and the picture goes out over
    // white, clipped to the area and the clip: the vector marks stay everywhere else.
    void writeBlended(const QPainterPath& area)
    {
        const Mark& last = m_marks.back();
        QRectF region = area.boundingRect();
        if (last.clipped)
            region = region.intersected(last.clip.boundingRect());
        region = region.intersected(m_page);
        if (region.isEmpty())
            return;
        qreal pixelsPerPoint = m_pixelsPerPoint;
        const qreal pixels = region.width() * region.height() * pixelsPerPoint * pixelsPerPoint;
        if (pixels > kMaxBlendedPixels)
            pixelsPerPoint *= std::sqrt(kMaxBlendedPixels / pixels);
        const QRect pixelRect(QPoint(0, 0), (region.size() * pixelsPerPoint).toSize().expandedTo(QSize(1, 1)));
        QImage picture(pixelRect.size(), QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull())
            return;
        picture.fill(Qt::white);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QTransform toPixels = QTransform::fromTranslate(-region.x(), -region.y()) *
                                        QTransform::fromScale(pixelRect.width() / region.width(), pixelRect.height() / region.height());
            for (const Mark& mark : m_marks) {
                if (!mark.bounds.intersects(region))
                    continue;
                p.save();
                if (mark.clipped) {
                    p.setTransform(toPixels);
                    p.setClipPath(mark.clip);
                }
                if (mark.image.isNull()) {
                    p.setTransform(toPixels);
                    p.fillPath(mark.path, mark.color);
                } else {
                    p.setTransform(QTransform::fromScale(1.0 / mark.image.width(), 1.0 / mark.image.height()) * mark.placed * toPixels);
                    p.drawImage(QPointF(0, 0), mark.image);
                }
                p.restore();
            }
        }
        write("gsave\n");
        writeClip();
        writePath(area);
        write(area.fillRule() == Qt::WindingFill ? "clip\n" : "eoclip\n");
        writeImage(QTransform(region.width(), 0, 0, region.height(), region.x(), region.y()),
                   picture.convertToFormat(QImage::Format_ARGB32), false);
        write("grestore\n");
    }

    static bool isOpaque(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(row[x]) != 255)
                    return false;
        }
        return true;
    }
    static int overWhite(int value, int alpha) { return (value * alpha + 255 * (255 - alpha) + 127) / 255; }

    void write(const QByteArray& text) { m_out->append(text); }

    void writePath(const QPainterPath& path)
    {
        write("newpath\n");
        for (int index = 0; index < path.elementCount(); ++index) {
            const QPainterPath::Element element = path.elementAt(index);
            if (element.isMoveTo()) {
                write(number(element.x) + ' ' + number(element.y) + " m\n");
            } else if (element.isLineTo()) {
                write(number(element.x) + ' ' + number(element.y) + " l\n");
            } else if (element.isCurveTo() && index + 2 < path.elementCount()) {
                const QPainterPath::Element c2 = path.elementAt(index + 1), end = path.elementAt(index + 2);
                write(number(element.x) + ' ' + number(element.y) + ' ' + number(c2.x) + ' ' + number(c2.y) + ' ' +
                      number(end.x) + ' ' + number(end.y) + " c\n");
                index += 2;
            }
        }
    }

    void writeClip()
    {
        QPainter* p = painter();
        if (!p || !p->hasClipping())
            return;
        const QPainterPath clip = m_transform.map(p->clipPath());
        writePath(clip);
        write(clip.fillRule() == Qt::WindingFill ? "clip\n" : "eoclip\n");
    }

    void fill(const QPainterPath& path, const QColor& color)
    {
        if (path.isEmpty() || color.alpha() == 0)
            return;
        Mark mark = markWithClip();
        mark.path = path;
        mark.color = color;
        mark.bounds = path.boundingRect();
        m_marks.push_back(mark);
        if (color.alpha() != 255) {
            writeBlended(path);
            return;
        }
        write("gsave\n");
        writeClip();
        const QColor rgb = color.toRgb();
        write(number(rgb.redF()) + ' ' + number(rgb.greenF()) + ' ' + number(rgb.blueF()) + " setrgbcolor\n");
        writePath(path);
        write(path.fillRule() == Qt::WindingFill ? "fill\ngrestore\n" : "eofill\ngrestore\n");
    }

    QByteArray* m_out;
    const qreal m_pixelsPerPoint;
    std::vector<Mark> m_marks; // everything painted so far, in order
    QRectF m_page;
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
    QPointF m_brushOrigin;
};

class PostScriptDevice : public QPaintDevice {
public:
    PostScriptDevice(const QSizeF& size, QByteArray* out, qreal pixelsPerPoint) : m_size(size), m_engine(out, pixelsPerPoint)
    {
        m_engine.setPage(QRectF(QPointF(), size));
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return int(std::ceil(m_size.width()));
        case PdmHeight:
            return int(std::ceil(m_size.height()));
        case PdmWidthMM:
            return int(std::ceil(m_size.width() * 25.4 / kPointsPerInch));
        case PdmHeightMM:
            return int(std::ceil(m_size.height() * 25.4 / kPointsPerInch));
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 24;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return kPointsPerInch;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSizeF m_size;
    mutable PostScriptPaintEngine m_engine;
};

} // namespace EPSDataFromDrawingDetail

QByteArray EPSDataFromDrawing(const QRectF& bounds, const std::function<void(QPainter& painter)>& draw, qreal dotsPerInch)
{
    using namespace EPSDataFromDrawingDetail;
    if (bounds.isEmpty() || !draw)
        return {};
    QByteArray body;
    {
        const qreal pixelsPerPoint = dotsPerInch > 0 && std::isfinite(dotsPerInch) ? dotsPerInch / kPointsPerInch : 1.0;
        PostScriptDevice device(bounds.size(), &body, pixelsPerPoint);
        QPainter painter;
        if (!painter.begin(&device))
            return {};
        painter.translate(-bounds.topLeft());
        draw(painter);
        painter.end();
    }
    // The procedures are defined after save, so the restore at the end takes them away again
    // and the file leaves the dictionaries of whatever includes it as it found them.
    QByteArray eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + QByteArray::number(int(std::ceil(bounds.width()))) +
                     ' ' + QByteArray::number(int(std::ceil(bounds.height()))) +
                     "\n%%Creator: KytoMorvane\n%%LanguageLevel: 3\n%%Pages: 1\n%%EndComments\n"
                     "%%Page: 1 1\nsave\n/m /moveto load def /l /lineto load def /c /curveto load def\n0 " +
                     number(bounds.height()) + " translate 1 -1 scale\n";
    eps += body;
    eps += "restore\nshowpage\n%%Trailer\n%%EOF\n";
    return eps;
}
