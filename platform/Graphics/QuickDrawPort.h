#pragma once
// A destination of QuickDraw drawing operations: a picture recorder, a painter, or a test log.
// The picture reader plays recorded opcodes into any port.
#include "Graphics/QuickDraw.h"

#include <QImage>

class QuickDrawPort {
public:
    virtual ~QuickDrawPort() = default;
    virtual void penSize(QuickDraw::Point size) = 0;
    virtual void penPattern(const QuickDraw::Pattern& pattern) = 0;
    virtual void penMode(int16_t mode) = 0;
    virtual void foreColor(const QuickDraw::RGBColor& color) = 0;
    virtual void backColor(const QuickDraw::RGBColor& color) = 0;
    virtual void clipRect(const QuickDraw::Rect& rect) = 0;
    virtual void line(QuickDraw::Point from, QuickDraw::Point to) = 0;
    virtual void frameRect(const QuickDraw::Rect& rect) = 0;
    virtual void paintRect(const QuickDraw::Rect& rect) = 0;
    virtual void frameOval(const QuickDraw::Rect& rect) = 0;
    virtual void paintOval(const QuickDraw::Rect& rect) = 0;
    virtual void framePoly(const QuickDraw::Polygon& poly) = 0;
    virtual void paintPoly(const QuickDraw::Polygon& poly) = 0;
    // Pixels drawn to fill destination (opaque: the picture's own background is in them); ports
    // that show no pixels ignore them.
    virtual void directBits(const QuickDraw::Rect& destination, const QImage& pixels)
    {
        Q_UNUSED(destination);
        Q_UNUSED(pixels);
    }
    // Mac Roman bytes drawn with the baseline's left end at location; ports that show no text
    // ignore it.
    virtual void text(QuickDraw::Point location, const QuickDraw::TextStyle& style, const QByteArray& bytes)
    {
        Q_UNUSED(location);
        Q_UNUSED(style);
        Q_UNUSED(bytes);
    }
};
