#include "inspectors/KMStepper.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kStepperWidth = 15;  // points
constexpr int kStepperHeight = 22; // points
} // namespace

KMStepper::KMStepper(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int KMStepper::intValue() const { return int(std::lround(m_value)); }

void KMStepper::setDoubleValue(double value)
{
    if (!std::isfinite(value))
        value = m_minimum;
    m_value = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
    update();
}

void KMStepper::setMinValue(double minimum)
{
    m_minimum = minimum;
    setDoubleValue(m_value);
}

void KMStepper::setMaxValue(double maximum)
{
    m_maximum = maximum;
    setDoubleValue(m_value);
}

void KMStepper::step(bool up, Qt::KeyboardModifiers modifiers)
{
    m_modifiers = modifiers;
    setDoubleValue(m_value + (up ? m_increment : -m_increment));
    emit action();
}

QSize KMStepper::sizeHint() const { return {kStepperWidth, kStepperHeight}; }

void KMStepper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const QRect upper(0, 0, width(), height() / 2);
    const QRect lower(0, height() / 2, width(), height() - height() / 2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.drawLine(QPointF(1, height() / 2.0), QPointF(width() - 1, height() / 2.0));
    option.rect = upper.adjusted(2, 2, -2, -1);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowUp, &option, &painter, this);
    option.rect = lower.adjusted(2, 1, -2, -2);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, this);
}

void KMStepper::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    step(event->position().y() < height() / 2.0, event->modifiers());
}

void KMStepper::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        step(event->key() == Qt::Key_Up, event->modifiers());
    else
        QWidget::keyPressEvent(event);
}
