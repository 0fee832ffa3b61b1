/*
 * Stacks two auto-repeating arrow buttons whose clicks go through step, which adds or subtracts
 * the current increment, clamps the result and emits action, even when a limit left the value
 * unchanged.
 */
#include "inspectors/KMStepper.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

KMStepper::KMStepper(QWidget* parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {m_up, m_down}) {
        button->setFixedSize(16, 11);
        button->setAutoRepeat(true);
        layout->addWidget(button);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { step(m_increment); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-m_increment); });
}

void KMStepper::setValue(double value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
}

void KMStepper::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum is raised to it, since std::clamp needs ordered bounds: 5 and 2
    // become 5 and 5.
    m_maximum = std::max(minimum, maximum);
    setValue(m_value);
}

void KMStepper::step(double delta)
{
    setValue(m_value + delta);
    emit action();
}
