#pragma once
// A slider that, while Shift is held during a drag, takes only the values of its tick marks.
#include <QSlider>

class KMSnappingSliderCell : public QSlider {
    Q_OBJECT
public:
    explicit KMSnappingSliderCell(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    // The modifier keys of the input event that last moved the slider.
    Qt::KeyboardModifiers currentEventModifiers() const { return m_modifiers; }
    // Whether the slider only takes tick-mark values now.
    bool allowsTickMarkValuesOnly() const { return m_tickMarkValuesOnly; }
    // The tick-mark value nearest to value.
    int closestTickMarkValueToValue(int value) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startStep(Qt::KeyboardModifiers modifiers);
    void snapPosition();

    Qt::KeyboardModifiers m_modifiers;
    bool m_tickMarkValuesOnly = false;
};
