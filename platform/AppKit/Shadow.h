#pragma once
// A drop shadow of drawn text or graphics: offset (points, y up as the text system stores it),
// blur radius (points) and colour.
#include <QColor>
#include <QSizeF>

class Shadow {
public:
    Shadow() = default;
    Shadow(QSizeF offset, qreal blurRadius, QColor color)
        : m_offset(offset), m_blurRadius(std::max<qreal>(0, blurRadius)), m_color(color) {}

    QSizeF shadowOffset() const { return m_offset; }
    void setShadowOffset(QSizeF offset) { m_offset = offset; }
    qreal shadowBlurRadius() const { return m_blurRadius; }
    void setShadowBlurRadius(qreal radius) { m_blurRadius = std::max<qreal>(0, radius); }
    // Black at one third opacity unless set.
    QColor shadowColor() const { return m_color; }
    void setShadowColor(QColor color) { m_color = color; }

    friend bool operator==(const Shadow& a, const Shadow& b)
    {
        return a.m_offset == b.m_offset && a.m_blurRadius == b.m_blurRadius && a.m_color == b.m_color;
    }

private:
    QSizeF m_offset;
    qreal m_blurRadius = 0;
    QColor m_color = QColor(0, 0, 0, 85);
};
