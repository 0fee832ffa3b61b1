#pragma once
// A style element that may be switched off and paints in one colour (fill, stroke, shadow).
#include "shapes/StyleElement.h"

#include <QColor>

class ColorStyleElement : public StyleElement {
public:
    bool draws() const { return m_draws; }
    void setDraws(bool draws) { m_draws = draws; }
    QColor color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }

private:
    QColor m_color = Qt::black;
    bool m_draws = true;
};
