#pragma once
// Draws QuickDraw operations with a QPainter: the pen is a rectangle that hangs below and to the
// right of the path, frames lie inside their rectangles, paints fill with the foreground colour.
#include "Graphics/QuickDrawPort.h"

#include <QColor>

class QPainter;

class QuickDrawPainterPort : public QuickDrawPort {
public:
    explicit QuickDrawPainterPort(QPainter* painter);

    void penSize(QuickDraw::Point size) override;
    void penPattern(const QuickDraw::Pattern& pattern) override;
    void penMode(int16_t mode) override;
    void foreColor(const QuickDraw::RGBColor& color) override;
    void backColor(const QuickDraw::RGBColor& color) override;
    void clipRect(const QuickDraw::Rect& rect) override;
    void line(QuickDraw::Point from, QuickDraw::Point to) override;
    void frameRect(const QuickDraw::Rect& rect) override;
    void paintRect(const QuickDraw::Rect& rect) override;
    void frameOval(const QuickDraw::Rect& rect) override;
    void paintOval(const QuickDraw::Rect& rect) override;
    void framePoly(const QuickDraw::Polygon& poly) override;
    void paintPoly(const QuickDraw::Polygon& poly) override;
    void directBits(const QuickDraw::Rect& destination, const QImage& pixels) override;
    void text(QuickDraw::Point location, const QuickDraw::TextStyle& style, const QByteArray& bytes) override;

private:
    void frame(const QuickDraw::Rect& rect, bool oval);

    QPainter* m_painter;
    QColor m_fore = Qt::black;
    QuickDraw::Point m_penSize{1, 1};
};
