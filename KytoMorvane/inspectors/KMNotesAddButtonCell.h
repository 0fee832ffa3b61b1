#pragma once
// The notes pane's add button: drawn as a button, then framed in a light grey line so that it
// reads as part of the table above it.
#include <QPushButton>

class KMNotesAddButtonCell : public QPushButton {
public:
    static constexpr qreal kFrameWhite = 0.7; // calibrated white of the frame
    static constexpr qreal kFrameWidth = 1;   // points

    explicit KMNotesAddButtonCell(const QString& title, QWidget* parent = nullptr) : QPushButton(title, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
