#pragma once
// Fixtures of the text drawing tests: a text graphic that draws its outline and its text and
// clips to its turned bounds, a view that reports what drawing asked of it and whom it edits,
// and a measure of where ink landed in an image.
#include "PaintTestSupport.h"
#include "TextAreaTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <climits>
#include <optional>

namespace TextDrawingTest {

class DrawnText : public TextAreaTest::TextGraphic {
public:
    QPainterPath outline() const
    {
        const QRectF b = bounds();
        QPainterPath path;
        path.addRect(b);
        return QTransform()
            .translate(b.center().x(), b.center().y())
            .rotate(rotation())
            .translate(-b.center().x(), -b.center().y())
            .map(path);
    }
    bool clipPaths(QPainter& painter) override
    {
        painter.setClipPath(outline(), Qt::IntersectClip);
        return true;
    }
    void drawInView(KMAbstractDrawingView* view) override
    {
        if (showOutline) {
            view->painter()->save();
            view->painter()->setPen(QPen(QColor(190, 190, 190), 0));
            view->painter()->drawPath(outline());
            view->painter()->restore();
        }
        text->drawInView(view);
    }
    bool showOutline = false;
};

// A text graphic whose bounds and text bounds are both bounds.
inline Ref<DrawnText> drawnText(const QRectF& bounds, const AttributedString& contents, float rotation = 0,
                                qint32 flow = TextArea::FlowOverflow, bool wraps = true)
{
    Ref<DrawnText> g = Graphic::create<DrawnText>();
    g->text = makeRef<TextAreaTest::Text>(g.get());
    g->reallySetBounds(bounds);
    if (rotation != 0)
        g->reallySetRotation(rotation);
    g->position()->setTextFlow(flow);
    g->position()->setAutoWrap(wraps);
    g->text->setContents(contents);
    g->text->setBounds(bounds);
    return g;
}

inline TextAttributes styled(const QString& fontName, qreal size, NSTextAlignment alignment = NSLeftTextAlignment)
{
    return {{NSFontAttributeName, TextAreaTest::font(fontName, size)},
            {NSParagraphStyleAttributeName, TextAreaTest::paragraph(alignment)}};
}

// A painter view that counts the anti-aliasing shifts drawing asks for (drawing reached its
// glyphs) and answers which text it edits.
class ProbeView : public PaintTest::PainterView {
public:
    using PainterView::PainterView;
    QPointF antialiasShiftToReverse() const override
    {
        ++shifts;
        return {};
    }
    Graphic* editingGraphic() const override { return editing; }
    const TextArea* editingTextArea() const override { return editor; }
    void startEditingTextArea(TextArea* text, const QPointF* click) override
    {
        started = text;
        clickedAt = click ? std::optional<QPointF>(*click) : std::nullopt;
    }

    mutable int shifts = 0;
    Graphic* editing = nullptr;
    const TextArea* editor = nullptr;
    TextArea* started = nullptr;
    std::optional<QPointF> clickedAt;
};

// The bounding box of the pixels darker than threshold in every channel's sum, in pixels; empty
// when there are none.
inline QRect inkBox(const QImage& image, int threshold = 600, const QRect& within = {})
{
    const QRect area = within.isNull() ? image.rect() : within.intersected(image.rect());
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) < threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    return left == INT_MAX ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The number of pixels that are not white outside rect.
inline int inkOutside(const QImage& image, const QRect& rect)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!rect.contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255))
                ++count;
    return count;
}

} // namespace TextDrawingTest
