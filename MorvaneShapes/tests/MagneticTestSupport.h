#pragma once
// A magnetic graphic whose outline is the ellipse inscribed in its bounds, and a graphic that
// records what its connections relay.
#include "graphics/Connection.h"
#include "graphics/KMMagneticGraphic.h"

#include "AppKit/BezierPath.h"

#include <QRectF>

namespace MagneticTest {

class EllipseGraphic : public KMMagneticGraphic {
public:
    BezierPath* solidPath() override
    {
        m_outline = BezierPath::bezierPathWithOvalInRect(QRectF(-0.5, -0.5, 1, 1));
        m_outline.transformUsingAffineTransform(transform());
        return &m_outline;
    }

private:
    BezierPath m_outline;
};

inline Ref<EllipseGraphic> ellipse(const QRectF& bounds = QRectF(0, 0, 100, 100))
{
    Ref<EllipseGraphic> g = Graphic::create<EllipseGraphic>();
    g->reallySetBounds(bounds);
    return g;
}

// The owner of connection ends: counts the moves and deletions relayed to it.
class DependentGraphic : public Graphic {
public:
    void connectionDidMove(Connection*) override { ++moves; }
    void connectionDidDelete(Connection*) override { ++deletions; }
    int moves = 0;
    int deletions = 0;
};

} // namespace MagneticTest
