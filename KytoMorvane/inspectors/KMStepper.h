#pragma once
// A pair of small arrows that step a number up or down between bounds, the panes' steppers:
// a click on the upper half adds the increment, on the lower half takes it away, as do the up
// and down keys. It remembers the modifier keys of the click that sent its action, since some
// panes act differently while one is held.
#include <QWidget>

class KMStepper : public QWidget {
    Q_OBJECT
public:
    explicit KMStepper(QWidget* parent = nullptr);

    double doubleValue() const { return m_value; }
    int intValue() const;
    // Shows value, kept within the bounds; sends no action.
    void setDoubleValue(double value);
    double minValue() const { return m_minimum; }
    double maxValue() const { return m_maximum; }
    double increment() const { return m_increment; }
    void setMinValue(double minimum);
    void setMaxValue(double maximum);
    void setIncrement(double increment) { m_increment = increment; }

    // One step up (true) or down, as a click does: the value moves and the action is sent
    // (also at a bound, where the value stays).
    void step(bool up, Qt::KeyboardModifiers modifiers = {});
    // The modifier keys held when the last action was sent.
    Qt::KeyboardModifiers currentEventModifiers() const { return m_modifiers; }

    QSize sizeHint() const override;

signals:
    void action();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 59;
    double m_increment = 1;
    Qt::KeyboardModifiers m_modifiers;
};
