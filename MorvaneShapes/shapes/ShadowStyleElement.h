#pragma once
// The drop shadow of a style: its offset from the graphic and how far it blurs.
#include "shapes/ColorStyleElement.h"

#include <QPointF>

class ShadowStyleElement : public ColorStyleElement {
public:
    QPointF shadowVector() const { return m_vector; } // points, y down
    void setShadowVector(QPointF vector) { m_vector = vector; }
    float fuzziness() const { return m_fuzziness; } // blur radius in points
    void setFuzziness(float fuzziness) { m_fuzziness = fuzziness; }

private:
    QPointF m_vector{0, 2};
    float m_fuzziness = 3.0f;
};
