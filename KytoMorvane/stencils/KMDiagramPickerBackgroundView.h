#pragma once
// The soft grey backdrop of the choosers: one-point rows from grey 0.74 at the bottom to grey
// 0.93 towards the top.
#include <QWidget>

class KMDiagramPickerBackgroundView : public QWidget {
public:
    static constexpr float kBottomWhite = 0.74f;
    static constexpr float kTopWhite = 0.93f;

    using QWidget::QWidget;

    // The colour of the row that lies rowFromBottom points above the bottom of a view height
    // points high.
    static QColor rowColor(int rowFromBottom, qreal height);
    // Fills bounds row by row; returns how many rows were filled (none for zero height).
    static int fillRows(QPainter& painter, const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
};
