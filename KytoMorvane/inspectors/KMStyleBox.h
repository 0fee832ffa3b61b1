#pragma once
// The rounded, softly shaded box drawn behind the style tray.
#include <QWidget>

class KMStyleBox : public QWidget {
public:
    static constexpr qreal kCornerRadius = 3; // points

    explicit KMStyleBox(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
