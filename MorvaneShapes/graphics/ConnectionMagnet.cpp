#include "graphics/ConnectionMagnet.h"

#include <cmath>

bool ConnectionMagnet::isEqual(const ConnectionMagnet* other) const
{
    if (!other)
        return false;
    // Unit locations are archived as 32-bit floats: compare at that precision.
    const float dx = float(m_magnetLocation.x()) - float(other->m_magnetLocation.x());
    const float dy = float(m_magnetLocation.y()) - float(other->m_magnetLocation.y());
    return std::abs(dx) < kEqualityTolerance && std::abs(dy) < kEqualityTolerance;
}
