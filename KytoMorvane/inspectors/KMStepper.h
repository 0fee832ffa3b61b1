#pragma once
// A pair of small up and down arrows beside a number field: it holds a value within a minimum and
// a maximum, moves it by its increment, and sends the same action as its field.
#include <QWidget>

class QToolButton;

class KMStepper : public QWidget {
    Q_OBJECT
public:
    explicit KMStepper(QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Kept within the minimum and the maximum; sends no action.
    void setValue(double value);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setRange(double minimum, double maximum);
    double increment() const { return m_increment; }
    void setIncrement(double increment) { m_increment = increment; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    // The user moved the value.
    void action();

private:
    void step(double delta);

    QToolButton* m_up;
    QToolButton* m_down;
    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 100;
    double m_increment = 1;
};
