/*
 * Paints a palette cell as a ground over the whole frame and then a picture placed from the lower
 * left corner; without a picture the highlight is ignored and just the grey ground remains.
 */
#include "inspectors/KMShapeCell.h"

#include "shapes/Shape.h"

#include <QPainter>
#include <QPalette>

namespace {
constexpr qreal kShapeCellGroundWhite = 0.9;
constexpr int kShapeCellImageInsetX = 2; // points from the frame's left
constexpr int kShapeCellImageInsetY = 3; // points up from the frame's bottom
constexpr qreal kShapeCellDisabledFraction = 0.5;
} // namespace

void KMShapeCell::setRepresentedObject(Shape* shape) { m_shape = Ref<Shape>(shape); }

void KMShapeCell::drawWithFrame(QPainter& painter, const QRect& frame, bool highlighted, bool focused, const QPalette& palette) const
{
    QColor ground = QColor::fromRgbF(kShapeCellGroundWhite, kShapeCellGroundWhite, kShapeCellGroundWhite);
    if (highlighted && !m_image.isNull())
        ground = focused ? palette.color(QPalette::Active, QPalette::Highlight) : palette.color(QPalette::Inactive, QPalette::Highlight);
    painter.fillRect(frame, ground);
    drawInteriorWithFrame(painter, frame);
}

void KMShapeCell::drawInteriorWithFrame(QPainter& painter, const QRect& frame) const
{
    if (m_image.isNull())
        return;
    // y runs down, so the inset is taken off the bottom: a 20 point high picture in a 28 point
    // frame starts at 28 - 3 - 20 = 5. The device-independent size makes a 40 pixel picture with a
    // ratio of 2 count as 20 points.
    const QSizeF size = m_image.deviceIndependentSize();
    const QPointF topLeft(frame.x() + kShapeCellImageInsetX, frame.y() + frame.height() - kShapeCellImageInsetY - size.height());
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!isEnabled())
        painter.setOpacity(kShapeCellDisabledFraction);
    painter.drawImage(topLeft, m_image);
    painter.restore();
}
