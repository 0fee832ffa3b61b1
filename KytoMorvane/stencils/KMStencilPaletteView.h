#pragma once
// The stencil browser's status bar background: a grey gradient, darker while its window is key,
// under a two-line border along the top edge.
#include <QWidget>

class KMStencilPaletteView : public QWidget {
public:
    // Calibrated whites of the gradient, bottom to top.
    static constexpr qreal kKeyBottom = 0.59, kKeyTop = 0.77;
    static constexpr qreal kNotKeyBottom = 0.81, kNotKeyTop = 0.91;

    explicit KMStencilPaletteView(QWidget* parent = nullptr);

    // Paints the bar as it is for a window that is (or is not) key.
    void drawBackground(QPainter& painter, bool key) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};
