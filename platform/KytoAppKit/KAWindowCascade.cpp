#include "KytoAppKit/KAWindowCascade.h"

KAWindowCascade& KAWindowCascade::shared()
{
    static KAWindowCascade cascade;
    return cascade;
}

QRect KAWindowCascade::nextWindowFrameFromStartingFrame(const QRect& starting, const QList<QRect>& avoiding, const QRect& area)
{
    QRect frame = starting;
    const auto fits = [&area](const QRect& rect) { return area.isEmpty() || area.contains(rect); };
    // Aside of each window to avoid: to its right, else to its left, else where it was.
    for (const QRect& other : avoiding) {
        if (!frame.intersects(other))
            continue;
        const QRect right = frame.translated(other.right() + 1 - frame.left(), 0);
        const QRect left = frame.translated(other.left() - 1 - frame.right(), 0);
        if (fits(right))
            frame = right;
        else if (fits(left))
            frame = left;
    }
    // Windows placed one after another from the same place would hide each other: each one more
    // step down and right, back to the start when the steps leave the area.
    m_steps = frame == m_lastStart ? m_steps + 1 : 0;
    m_lastStart = frame;
    const QRect stepped = frame.translated(kCascadeStep * m_steps, kCascadeStep * m_steps);
    if (fits(stepped))
        return stepped;
    m_steps = 0;
    return frame;
}
