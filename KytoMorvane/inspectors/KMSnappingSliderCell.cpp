/*
 * Notes the modifier keys of each press, move or key event before QSlider handles it. When that
 * handling then triggers an action, the pending knob position is pulled to the nearest tick if
 * Shift was down and ticks are shown.
 */
#include "inspectors/KMSnappingSliderCell.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

KMSnappingSliderCell::KMSnappingSliderCell(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    // Each move of the knob is seen before its value goes out, so a snapped value is the only
    // one sent.
    connect(this, &QAbstractSlider::actionTriggered, this, [this] { snapPosition(); });
}

int KMSnappingSliderCell::closestTickMarkValueToValue(int value) const
{
    // The page step stands in for an unset interval; if that is zero too, the value passes
    // unchanged, which avoids a division by zero.
    const int interval = tickInterval() > 0 ? tickInterval() : pageStep();
    if (interval <= 0)
        return value;
    const double ticks = std::round(double(value - minimum()) / interval);
    // With a range of 0 to 95 and ticks of 10, 95 rounds up to 100 and is clamped back to 95.
    return std::clamp(int(minimum() + ticks * interval), minimum(), maximum());
}

void KMSnappingSliderCell::startStep(Qt::KeyboardModifiers modifiers)
{
    m_modifiers = modifiers;
    m_tickMarkValuesOnly = tickPosition() != NoTicks && modifiers.testFlag(Qt::ShiftModifier);
}

void KMSnappingSliderCell::snapPosition()
{
    if (!m_tickMarkValuesOnly)
        return;
    const int snapped = closestTickMarkValueToValue(sliderPosition());
    if (snapped != sliderPosition())
        setSliderPosition(snapped);
}

void KMSnappingSliderCell::mousePressEvent(QMouseEvent* event)
{
    startStep(event->modifiers());
    QSlider::mousePressEvent(event);
}

void KMSnappingSliderCell::mouseMoveEvent(QMouseEvent* event)
{
    startStep(event->modifiers());
    QSlider::mouseMoveEvent(event);
}

void KMSnappingSliderCell::keyPressEvent(QKeyEvent* event)
{
    startStep(event->modifiers());
    QSlider::keyPressEvent(event);
}
