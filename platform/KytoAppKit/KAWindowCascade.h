#pragma once
// Places new windows: near the frame asked for, moved aside from windows that must stay visible
// (floating panels), and stepped down and right of the window placed before when they would go
// where it went.
#include <QList>
#include <QRect>

class KAWindowCascade {
public:
    static constexpr int kCascadeStep = 22; // points, down and right

    // The one cascade that places document windows.
    static KAWindowCascade& shared();

    // A frame for a new window near starting, overlapping none of avoiding where it can, within
    // area (the usable part of the screen; empty for none).
    QRect nextWindowFrameFromStartingFrame(const QRect& starting, const QList<QRect>& avoiding, const QRect& area = {});

private:
    QRect m_lastStart; // where the last window would have gone before stepping
    int m_steps = 0;
};
