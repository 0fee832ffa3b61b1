#pragma once
// The outline settings of a style: the pen width and how corners join.
#include "shapes/ColorStyleElement.h"

class StrokeStyleElement : public ColorStyleElement {
public:
    static constexpr int kMiterJoin = 0;
    static constexpr int kRoundJoin = 1;
    static constexpr int kBevelJoin = 2;

    float lineWidth() const { return m_lineWidth; } // points
    void setLineWidth(float width) { m_lineWidth = width; }
    int lineJoin() const { return m_lineJoin; }
    void setLineJoin(int join) { m_lineJoin = join; }

private:
    float m_lineWidth = 1.0f;
    int m_lineJoin = kMiterJoin;
};
