#pragma once
// The drop shadow of a style: a blurred silhouette of the graphic in the shadow colour, offset by
// a vector. Its colour and draws flag report the shadow change bit.
#include "shapes/ColorStyleElement.h"

#include <QPointF>

class ShadowStyleElement : public ColorStyleElement {
public:
    ShadowStyleElement();
    ~ShadowStyleElement() override;
    MORVANE_STYLE_ELEMENT_FACTORY(ShadowStyleElement)

    Color defaultColor() const override { return Color::colorWithCalibratedWhite(0, 0.75); }
    qint32 changeType() const override { return 0x4; }

    QPointF shadowVector() const { return m_vector; } // points, y down
    void setShadowVector(QPointF vector) { m_vector = vector; }
    float fuzziness() const { return m_fuzziness; } // blur radius in points
    void setFuzziness(float fuzziness) { m_fuzziness = fuzziness; }

protected:
    void copySettingsTo(StyleElement& copy) const override;

private:
    QPointF m_vector{0, 4};
    float m_fuzziness = 8.0f;
};
