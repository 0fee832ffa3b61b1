/*
 * Places and orders crossings along a line.
 */
#include "lines/LineCrossing.h"

float LineCrossing::oldPosition() const
{
    if (m_effectiveSegmentCount <= 0)
        return 0.0f;
    // Segments count from 1: segment 3 of 4 at 0.5 gives 2.5 / 4 = 0.625.
    return float((m_segment - 1 + m_parameter) / m_effectiveSegmentCount);
}

int LineCrossing::compare(const LineCrossing& other) const
{
    if (m_segment != other.m_segment)
        return m_segment < other.m_segment ? -1 : 1;
    if (m_parameter != other.m_parameter)
        return m_parameter < other.m_parameter ? -1 : 1;
    return 0;
}
