#pragma once
// A button that serves as a label: clicking it acts, but it never takes the keyboard focus, and
// it is as wide as its text (a push button's usual minimum width would squeeze the field beside it
// in a narrow pane).
#include <QFontMetrics>
#include <QPushButton>

class KMLabelButton : public QPushButton {
    Q_OBJECT
public:
    explicit KMLabelButton(QWidget* parent = nullptr) : QPushButton(parent) { setFocusPolicy(Qt::NoFocus); }
    bool acceptsFirstResponder() const { return false; }

    QSize sizeHint() const override
    {
        return QSize(QFontMetrics(font()).horizontalAdvance(text()) + kPadding, QPushButton::sizeHint().height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static constexpr int kPadding = 6; // pixels beside the text
};
