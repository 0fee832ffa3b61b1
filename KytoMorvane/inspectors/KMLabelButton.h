#pragma once
// A button that serves as a label: clicking it acts, but it never takes the keyboard focus.
#include <QPushButton>

class KMLabelButton : public QPushButton {
    Q_OBJECT
public:
    explicit KMLabelButton(QWidget* parent = nullptr) : QPushButton(parent) { setFocusPolicy(Qt::NoFocus); }
    bool acceptsFirstResponder() const { return false; }
};
